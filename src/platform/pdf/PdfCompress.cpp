#include "platform/pdf/PdfCompress.h"

#include "platform/images/VipsStart.h"
#include "platform/pdf/PdfSupport.h"
#include "platform/system/Heap.h"
#include "platform/system/Process.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <vips/vips8>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace kestrove::platform {

namespace {

// One image XObject to rewrite: its stored or decoded data and what it may shrink to. The
// data stays in the PDF library's own buffer: a copy would double what one image holds.
struct ImageWork {
    QPDFObjectHandle image;
    std::shared_ptr<Buffer> pixels; // 8-bit samples, rows packed
    std::shared_ptr<Buffer> jpegIn; // or, for a JPEG image, the JPEG itself, decoded while shrinking
    int width = 0;
    int height = 0;
    int bands = 0;
    int longestSide = 0; // the most pixels worth keeping on the longer side
    size_t oldSize = 0;  // the image's stream as stored
    std::string jpeg;    // the new stream, empty when nothing better was made
    int newWidth = 0;
    int newHeight = 0;
};

int componentsOf(QPDFObjectHandle space)
{
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceRGB" || name == "/CalRGB") return 3;
        if (name == "/DeviceGray" || name == "/CalGray") return 1;
        return 0;
    }
    if (space.isArray() && space.getArrayNItems() >= 2 && space.getArrayItem(0).isName()) {
        const std::string family = space.getArrayItem(0).getName();
        if (family == "/CalRGB") return 3;
        if (family == "/CalGray") return 1;
        if (family == "/ICCBased") {
            auto stream = space.getArrayItem(1);
            if (stream.isStream() && stream.getDict().getKey("/N").isInteger()) {
                const auto n = stream.getDict().getKey("/N").getIntValue();
                return n == 1 || n == 3 ? static_cast<int>(n) : 0;
            }
        }
    }
    return 0; // CMYK, indexed, separations: JPEG here would change the colours
}

// Whether the image is one this compressor may rewrite, and its components when it is.
int rewritableComponents(QPDFObjectHandle image)
{
    auto dict = image.getDict();
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return 0;
    if (!dict.getKey("/BitsPerComponent").isInteger() || dict.getKey("/BitsPerComponent").getIntValue() != 8) return 0;
    if (dict.hasKey("/Decode")) return 0;
    if (dict.getKey("/Mask").isArray()) return 0; // a colour key would not survive lossy pixels
    auto smask = dict.getKey("/SMask");
    if (smask.isStream() && smask.getDict().hasKey("/Matte")) return 0; // the mask would need the same size
    auto filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    if (filter.isName() && filter.getName() == "/JPXDecode") return 0;
    return componentsOf(dict.getKey("/ColorSpace"));
}

bool onlyJpeg(QPDFObjectHandle image)
{
    auto dict = image.getDict();
    auto filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    if (!filter.isName() || filter.getName() != "/DCTDecode") return false;
    // An inverted Adobe transform or a colour transform set by hand is left to the library.
    auto parms = dict.getKey("/DecodeParms");
    return !(parms.isDictionary() && parms.hasKey("/ColorTransform"));
}

// A JPEG decoded at a power-of-two fraction of its size, as large as the target still needs.
// A hundredth short of it is near enough: a page scanned at twice the resolution then decodes
// a quarter of its pixels and needs no resampling, rather than all of them for one pixel more.
vips::VImage shrunkJpeg(const ImageWork& work)
{
    const int longer = std::max(work.width, work.height);
    const double enough = 0.99 * work.longestSide;
    int shrink = 1;
    while (shrink < 8 && work.longestSide > 0 && longer / (shrink * 2) >= enough) shrink *= 2;
    VipsBlob* blob = vips_blob_new(nullptr, work.jpegIn->getBuffer(), work.jpegIn->getSize());
    try {
        auto picture = vips::VImage::jpegload_buffer(
            blob, vips::VImage::option()->set("shrink", shrink)->set("access", VIPS_ACCESS_SEQUENTIAL));
        vips_area_unref(VIPS_AREA(blob));
        return picture;
    } catch (...) {
        vips_area_unref(VIPS_AREA(blob));
        throw;
    }
}

void encode(ImageWork& work, int quality)
{
    try {
        vips::VImage picture;
        if (work.jpegIn) {
            picture = shrunkJpeg(work);
            if (picture.bands() != work.bands) throw vips::VError("unexpected bands");
        } else {
            const size_t size =
                static_cast<size_t>(work.width) * static_cast<size_t>(work.height) * static_cast<size_t>(work.bands);
            picture = vips::VImage::new_from_memory(work.pixels->getBuffer(), size, work.width, work.height, work.bands,
                                                    VIPS_FORMAT_UCHAR);
        }
        picture = picture.copy(vips::VImage::option()->set(
            "interpretation", work.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
        const int longer = std::max(picture.width(), picture.height());
        if (work.longestSide > 0 && longer > work.longestSide)
            picture = picture.resize(static_cast<double>(work.longestSide) / longer);
        // The JPEG encoder takes the rows one after another however many workers compute them:
        // more would only hold rows waiting for it.
        picture = picture.copy();
        picture.set(VIPS_META_CONCURRENCY, 1);
        VipsBlob* blob = picture.jpegsave_buffer(
            vips::VImage::option()->set("Q", quality)->set("optimize_coding", true)->set("strip", true));
        size_t length = 0;
        const void* data = vips_blob_get(blob, &length);
        if (length > 0 && length < work.oldSize) {
            work.jpeg.assign(static_cast<const char*>(data), length);
            work.newWidth = picture.width();
            work.newHeight = picture.height();
        }
        vips_area_unref(VIPS_AREA(blob));
    } catch (const vips::VError&) {
        work.jpeg.clear(); // the image stays as it was
    }
    work.pixels.reset();
    work.jpegIn.reset();
}

// The rewritten images wait in a file beside the target until the writer asks for them, so a
// long scan holds one page's image at a time rather than all of them.
class SpilledImages {
public:
    struct Part {
        qint64 at = 0;
        qint64 length = 0;
    };

    explicit SpilledImages(const QString& beside) : file_(beside + QStringLiteral(".images-XXXXXX"))
    {
        if (!file_.open()) throw PlatformError(file_.errorString());
    }

    Part add(const std::string& data)
    {
        const Part part{end_, qint64(data.size())};
        if (!file_.seek(part.at) || file_.write(data.data(), part.length) != part.length)
            throw PlatformError(file_.errorString());
        end_ += part.length;
        return part;
    }

    // Hands a part to the writer; one that can't be read back whole fails the writing.
    void pipe(const Part& part, Pipeline* pipeline)
    {
        if (!file_.flush() || !file_.seek(part.at)) throw PlatformError(file_.errorString());
        std::vector<unsigned char> chunk(65536);
        for (qint64 left = part.length; left > 0;) {
            const qint64 got =
                file_.read(reinterpret_cast<char*>(chunk.data()), std::min<qint64>(left, qint64(chunk.size())));
            if (got <= 0) throw PlatformError(QStringLiteral("a rewritten image couldn't be read back"));
            pipeline->write(chunk.data(), size_t(got));
            left -= got;
        }
        pipeline->finish();
    }

private:
    QTemporaryFile file_;
    qint64 end_ = 0;
};

} // namespace

void writeCompressedPdf(const QString& source, const QString& target, const PdfImageSettings& settings)
{
    startVips();
    // Page images are tens of megabytes apiece: each goes back to the system once encoded.
    keepHeapSteady();
    guarded([&] {
        SpilledImages spilled(target);
        QPDF pdf;
        openQuietly(pdf, source);
        QPDFPageDocumentHelper documentPages(pdf);
        documentPages.pushInheritedAttributesToPage();

        // Each image once, with the largest page it is drawn on: an image can't show more
        // detail than its page at the chosen resolution.
        std::map<QPDFObjGen, std::pair<QPDFObjectHandle, double>> images;
        std::vector<QPDFObjGen> order;
        for (auto& page : documentPages.getAllPages()) {
            const auto box = page.getCropBox().getArrayAsRectangle();
            const double longer = std::max(std::abs(box.urx - box.llx), std::abs(box.ury - box.lly));
            page.forEachImage(true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, std::string const&) {
                auto [it, added] = images.try_emplace(image.getObjGen(), image, longer);
                if (added)
                    order.push_back(image.getObjGen());
                else
                    it->second.second = std::max(it->second.second, longer);
            });
        }

        // One image at a time: images in parallel gain no time and hold the pixels of each at
        // once, which for page scans is tens of megabytes apiece (measured in
        // bench/pdf-compare.sh).
        for (const QPDFObjGen& id : order) {
            auto& [image, pageSide] = images.at(id);
            const int bands = rewritableComponents(image);
            if (bands == 0) continue;
            auto dict = image.getDict();
            if (!dict.getKey("/Width").isInteger() || !dict.getKey("/Height").isInteger()) continue;
            ImageWork work;
            work.image = image;
            work.width = static_cast<int>(dict.getKey("/Width").getIntValue());
            work.height = static_cast<int>(dict.getKey("/Height").getIntValue());
            work.bands = bands;
            if (work.width < 32 || work.height < 32) continue;
            work.longestSide = static_cast<int>(std::ceil(pageSide / 72.0 * settings.pixelsPerInch));
            try {
                if (onlyJpeg(image)) {
                    work.jpegIn = image.getRawStreamData();
                    work.oldSize = work.jpegIn->getSize();
                } else {
                    auto length = dict.getKey("/Length");
                    work.oldSize = length.isInteger() && length.getIntValue() > 0
                                       ? static_cast<size_t>(length.getIntValue())
                                       : image.getRawStreamData()->getSize();
                    work.pixels = image.getStreamData(qpdf_dl_all);
                    const size_t expected =
                        static_cast<size_t>(work.width) * static_cast<size_t>(work.height) * static_cast<size_t>(bands);
                    if (work.pixels->getSize() < expected) continue; // damaged or not what it says
                }
            } catch (const std::exception&) {
                continue; // a filter the library can't decode: left alone
            }
            encode(work, settings.jpegQuality);
            if (work.jpeg.empty()) continue;
            const SpilledImages::Part part = spilled.add(work.jpeg);
            image.replaceStreamData([&spilled, part](Pipeline* pipeline) { spilled.pipe(part, pipeline); },
                                    QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(work.newWidth));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(work.newHeight));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        }

        documentPages.removeUnreferencedResources();
        writeQuietly(pdf, target, [](QPDFWriter& w) {
            w.setPreserveEncryption(false);
            w.setObjectStreamMode(qpdf_o_generate);
            w.setCompressStreams(true);
            w.setDecodeLevel(qpdf_dl_generalized);
        });
    });
}

bool writeRewrittenPdf(const QString& source, const QString& target, int timeLimitMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (program.isEmpty()) return false;
    // Ghostscript reads "%d" and the like in an output name as a page number: a "%" of the
    // folder's name is written doubled. "-f" ends the options, whatever the input is named.
    QString output = target;
    output.replace(u'%', QStringLiteral("%%"));
    const ProcessOutcome outcome = runProcess(
        program,
        {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
         QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dPDFSETTINGS=/ebook"),
         QStringLiteral("-sOutputFile=") + output, QStringLiteral("-f"), source},
        timeLimitMs);
    if (outcome.started && !outcome.timedOut && outcome.exitStatus == 0 && QFile(target).size() > 0) return true;
    QFile::remove(target);
    return false;
}

} // namespace kestrove::platform
