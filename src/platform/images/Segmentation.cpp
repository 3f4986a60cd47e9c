#include "platform/images/Segmentation.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include <algorithm>
#include <cmath>

namespace kestrove::platform {

namespace {

constexpr int workingSide = 480;

cv::Mat normalised(const cv::Mat& map)
{
    cv::Mat out;
    cv::normalize(map, out, 0, 1, cv::NORM_MINMAX, CV_32F);
    return out;
}

// How far each pixel's colour lies from the colours along the picture's border, which are taken
// as the background's.
cv::Mat borderContrast(const cv::Mat& lab)
{
    const int band = std::max(2, std::min(lab.cols, lab.rows) / 25);
    cv::Mat border(lab.size(), CV_8U, cv::Scalar(0));
    border(cv::Rect(0, 0, lab.cols, band)).setTo(255);
    border(cv::Rect(0, lab.rows - band, lab.cols, band)).setTo(255);
    border(cv::Rect(0, 0, band, lab.rows)).setTo(255);
    border(cv::Rect(lab.cols - band, 0, band, lab.rows)).setTo(255);
    cv::Scalar mean, deviation;
    cv::meanStdDev(lab, mean, deviation, border);
    cv::Mat distance(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3f* row = lab.ptr<cv::Vec3f>(y);
        float* out = distance.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            double sum = 0;
            for (int c = 0; c < 3; ++c) {
                const double d = (row[x][c] - mean[c]) / (deviation[c] + 4.0);
                sum += d * d;
            }
            out[x] = float(std::sqrt(sum));
        }
    }
    return normalised(distance);
}

cv::Mat centrePrior(cv::Size size)
{
    cv::Mat prior(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double dx = (x + 0.5) / size.width - 0.5, dy = (y + 0.5) / size.height - 0.5;
            prior.at<float>(y, x) = float(std::exp(-(dx * dx + dy * dy) / (2 * 0.3 * 0.3)));
        }
    return prior;
}

// Only the components that matter: the largest and those at least a tenth of its size.
cv::Mat mainComponents(const cv::Mat& binary)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8);
    int largest = 0;
    for (int i = 1; i < count; ++i) largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
    cv::Mat kept(binary.size(), CV_8U, cv::Scalar(0));
    for (int i = 1; i < count; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) * 10 >= largest) kept.setTo(255, labels == i);
    return kept;
}

// How clearly two regions differ in colour: the distance of their mean colours over their
// spread. A real subject stands apart (2 and more on test scenes); a region cut out of an even
// texture does not (below 0.1).
double separation(const cv::Mat& lab, const cv::Mat& inside, const cv::Mat& outside)
{
    if (cv::countNonZero(inside) == 0 || cv::countNonZero(outside) == 0) return 0;
    cv::Scalar meanIn, spreadIn, meanOut, spreadOut;
    cv::meanStdDev(lab, meanIn, spreadIn, inside);
    cv::meanStdDev(lab, meanOut, spreadOut, outside);
    double distance = 0, spread = 0;
    for (int c = 0; c < 3; ++c) {
        distance += (meanIn[c] - meanOut[c]) * (meanIn[c] - meanOut[c]);
        spread += spreadIn[c] * spreadIn[c] + spreadOut[c] * spreadOut[c];
    }
    return std::sqrt(distance) / std::max(1e-6, std::sqrt(spread));
}

} // namespace

QImage subjectMask(const QImage& image)
{
    if (image.isNull() || image.width() < 8 || image.height() < 8) return {};
    // Work on a reduced, opaque copy; the mask is scaled back up at the end.
    const double scale = std::min(1.0, double(workingSide) / std::max(image.width(), image.height()));
    const QSize small(std::max(8, int(image.width() * scale)), std::max(8, int(image.height() * scale)));
    QImage rgb(small, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), small), image);
    }
    cv::Mat bgr;
    cv::cvtColor(
        cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine())),
        bgr, cv::COLOR_RGB2BGR);

    try {
        cv::Mat smooth, lab;
        cv::GaussianBlur(bgr, smooth, cv::Size(5, 5), 0);
        // An even picture has nothing to stand out (and would only keep GrabCut busy).
        cv::Scalar mean, deviation;
        cv::meanStdDev(smooth, mean, deviation);
        if (std::max({deviation[0], deviation[1], deviation[2]}) < 3) return {};
        smooth.convertTo(lab, CV_32F, 1.0 / 255);
        cv::cvtColor(lab, lab, cv::COLOR_BGR2Lab);

        cv::Mat saliency;
        auto detector = cv::saliency::StaticSaliencySpectralResidual::create();
        detector->computeSaliency(smooth, saliency);
        cv::GaussianBlur(saliency, saliency, cv::Size(0, 0), 4);
        const cv::Mat estimate =
            (0.35 * normalised(saliency) + 0.65 * borderContrast(lab)).mul(centrePrior(bgr.size()));
        cv::Mat likely = normalised(estimate);

        // Seeds: the border is background; what stands out is probably the subject, its
        // strongest part surely; GrabCut settles the rest from the colours.
        cv::Mat seed8;
        likely.convertTo(seed8, CV_8U, 255);
        cv::Mat otsu;
        const double cut = cv::threshold(seed8, otsu, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::Mat mask(bgr.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
        mask.setTo(cv::GC_PR_FGD, seed8 > cut);
        mask.setTo(cv::GC_FGD, seed8 > std::min(250.0, cut + (255 - cut) * 0.6));
        const int band = std::max(2, std::min(bgr.cols, bgr.rows) / 50);
        mask(cv::Rect(0, 0, bgr.cols, band)).setTo(cv::GC_BGD);
        mask(cv::Rect(0, bgr.rows - band, bgr.cols, band)).setTo(cv::GC_BGD);
        mask(cv::Rect(0, 0, band, bgr.rows)).setTo(cv::GC_BGD);
        mask(cv::Rect(bgr.cols - band, 0, band, bgr.rows)).setTo(cv::GC_BGD);
        if (cv::countNonZero(mask == cv::GC_FGD) == 0 || cv::countNonZero(mask == cv::GC_PR_BGD) == 0) return {};

        cv::Mat background, foreground;
        cv::grabCut(bgr, mask, cv::Rect(), background, foreground, 5, cv::GC_INIT_WITH_MASK);
        cv::Mat subject = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
        cv::morphologyEx(subject, subject, cv::MORPH_OPEN, kernel);
        cv::morphologyEx(subject, subject, cv::MORPH_CLOSE, kernel);
        subject = mainComponents(subject);

        const double covered = double(cv::countNonZero(subject)) / double(subject.total());
        if (covered < 0.005 || covered > 0.95) return {};
        // A patch GrabCut cut out of a texture is no subject.
        if (separation(lab, subject, subject == 0) < 0.4) return {};

        // Back to full size with soft edges.
        cv::Mat full;
        cv::resize(subject, full, cv::Size(image.width(), image.height()), 0, 0, cv::INTER_LINEAR);
        const double feather = std::max(0.6, 0.8 / scale);
        cv::GaussianBlur(full, full, cv::Size(0, 0), feather);
        QImage result(image.width(), image.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < full.rows; ++y) std::copy_n(full.ptr<uchar>(y), full.cols, result.scanLine(y));
        return result;
    } catch (const cv::Exception&) {
        return {};
    }
}

} // namespace kestrove::platform
