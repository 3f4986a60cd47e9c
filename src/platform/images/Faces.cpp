#include "platform/images/Faces.h"

#include "platform/PlatformError.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kestrove::platform {

namespace {

// The longest side a picture is searched at: a 24-pixel face of a 4000-pixel photo is still
// 24 pixels there; larger pictures are reduced to it.
constexpr int kLongestSide = 4096;
// The smallest face the frontal cascade looks for, in pixels of the searched copy; the profile
// cascade looks at half that scale, for faces from twice this size.
constexpr int kSmallestFace = 24;

double overlap(const QRect& a, const QRect& b)
{
    const QRect both = a & b;
    if (both.isEmpty()) return 0;
    const double shared = double(both.width()) * both.height();
    return shared / std::min(double(a.width()) * a.height(), double(b.width()) * b.height());
}

// A cascade read once for the life of the program. A classifier keeps working buffers while it
// detects, so one caller at a time uses each.
struct Cascade {
    cv::CascadeClassifier classifier;
    std::mutex busy;
};

struct Cascades {
    Cascade frontal;
    Cascade profile;
    Cascade mirroredProfile;
};

const Cascades* cascades()
{
    static const std::unique_ptr<Cascades> loaded = []() -> std::unique_ptr<Cascades> {
        const QString folder = faceCascadeFolder();
        if (folder.isEmpty()) return nullptr;
        auto all = std::make_unique<Cascades>();
        all->frontal.classifier.load((folder + QStringLiteral("/haarcascade_frontalface_default.xml")).toStdString());
        // The LBP profile cascade finds turned faces about as well in a quarter of the time.
        const QString lbp = folder + QStringLiteral("/../lbpcascades/lbpcascade_profileface.xml");
        const std::string profile =
            (QFileInfo::exists(lbp) ? lbp : folder + QStringLiteral("/haarcascade_profileface.xml")).toStdString();
        all->profile.classifier.load(profile);
        all->mirroredProfile.classifier.load(profile);
        if (all->frontal.classifier.empty()) return nullptr;
        return all;
    }();
    return loaded.get();
}

// The faces one cascade finds in a grey picture, in its pixels.
std::vector<cv::Rect> detect(Cascade& cascade, const cv::Mat& grey, int smallest)
{
    std::vector<cv::Rect> found;
    if (cascade.classifier.empty() || grey.cols < smallest || grey.rows < smallest) return found;
    const std::lock_guard<std::mutex> lock(cascade.busy);
    // Steps of 1.2 with three neighbours still find the smallest faces between two steps; the
    // finer steps cost twice the time for nothing more.
    cascade.classifier.detectMultiScale(grey, found, 1.2, 3, 0, cv::Size(smallest, smallest));
    return found;
}

// Faces in pixels of the given picture, from a copy `scale` times smaller and, with a width, mirrored.
void addFaces(const std::vector<cv::Rect>& found, double scale, int mirrorWidth, QList<QRect>& faces)
{
    for (const cv::Rect& r : found) {
        const int x = mirrorWidth > 0 ? mirrorWidth - r.x - r.width : r.x;
        const QRect face(qRound(x * scale), qRound(r.y * scale), qRound(r.width * scale), qRound(r.height * scale));
        const bool seen =
            std::any_of(faces.cbegin(), faces.cend(), [&](const QRect& other) { return overlap(face, other) > 0.4; });
        if (!seen) faces << face;
    }
}

} // namespace

QString faceCascadeFolder()
{
    for (const char* folder : {"/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades"})
        if (QFileInfo::exists(QString::fromLatin1(folder) + QStringLiteral("/haarcascade_frontalface_default.xml")))
            return QString::fromLatin1(folder);
    return {};
}

QList<QRect> detectFaces(const QImage& image)
{
    QList<QRect> faces;
    const Cascades* loaded = cascades();
    // Finding no face because the detectors are missing must not read as a picture without faces.
    if (!loaded) throw PlatformError(QStringLiteral("The face detectors aren't installed"));
    if (image.isNull() || image.width() < kSmallestFace || image.height() < kSmallestFace) return faces;
    auto& all = const_cast<Cascades&>(*loaded);

    // One grey, evened-out copy, bounded in size, serves every pass.
    const double reduce = std::min(1.0, double(kLongestSide) / std::max(image.width(), image.height()));
    const QImage grey8 = (reduce < 1 ? image.scaled(qRound(image.width() * reduce), qRound(image.height() * reduce),
                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                     : image)
                             .convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey8.height(), grey8.width(), CV_8UC1, const_cast<uchar*>(grey8.constBits()),
                       size_t(grey8.bytesPerLine()));
    cv::Mat grey;
    cv::equalizeHist(view, grey);
    const double back = 1 / reduce;

    // Turned faces are looked for on a half-size copy, the other way round on its mirror image.
    // One pass after the other: each already spreads over every core, and side by side they
    // only fight for them.
    cv::Mat half;
    cv::resize(grey, half, cv::Size(grey.cols / 2, grey.rows / 2), 0, 0, cv::INTER_AREA);
    cv::Mat mirrored;
    cv::flip(half, mirrored, 1);
    addFaces(detect(all.frontal, grey, kSmallestFace), back, 0, faces);
    addFaces(detect(all.profile, half, kSmallestFace), 2 * back, 0, faces);
    addFaces(detect(all.mirroredProfile, mirrored, kSmallestFace), 2 * back, mirrored.cols, faces);
    return faces;
}

} // namespace kestrove::platform
