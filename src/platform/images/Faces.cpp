#include "platform/images/Faces.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

namespace kestrove::platform {

namespace {

double overlap(const QRect& a, const QRect& b)
{
    const QRect both = a & b;
    if (both.isEmpty()) return 0;
    const double shared = double(both.width()) * both.height();
    return shared / std::min(double(a.width()) * a.height(), double(b.width()) * b.height());
}

void addFaces(cv::CascadeClassifier& cascade, const cv::Mat& grey, bool mirrored, QList<QRect>& faces)
{
    std::vector<cv::Rect> found;
    const int smallest = std::max(24, std::min(grey.cols, grey.rows) / 40);
    cascade.detectMultiScale(grey, found, 1.1, 5, 0, cv::Size(smallest, smallest));
    for (const cv::Rect& r : found) {
        const QRect face(mirrored ? grey.cols - r.x - r.width : r.x, r.y, r.width, r.height);
        const bool seen = std::any_of(faces.cbegin(), faces.cend(), [&](const QRect& other) { return overlap(face, other) > 0.4; });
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
    const QString folder = faceCascadeFolder();
    if (folder.isEmpty() || image.isNull()) return faces;
    const QImage grey8 = image.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey8.height(), grey8.width(), CV_8UC1, const_cast<uchar*>(grey8.constBits()),
                       size_t(grey8.bytesPerLine()));
    cv::Mat grey;
    cv::equalizeHist(view, grey);

    cv::CascadeClassifier frontal((folder + QStringLiteral("/haarcascade_frontalface_default.xml")).toStdString());
    if (!frontal.empty()) addFaces(frontal, grey, false, faces);
    cv::CascadeClassifier profile((folder + QStringLiteral("/haarcascade_profileface.xml")).toStdString());
    if (!profile.empty()) {
        // The profile cascade knows faces turned one way; the mirrored picture gives the other.
        addFaces(profile, grey, false, faces);
        cv::Mat flipped;
        cv::flip(grey, flipped, 1);
        addFaces(profile, flipped, true, faces);
    }
    return faces;
}

} // namespace kestrove::platform
