#include "platform/text/Ocr.h"

#include "platform/PlatformError.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kestrove::platform {

namespace {

bool holdsEnglish(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("eng.traineddata")));
}

// Tesseract parallelises its recogniser with OpenMP, asking for a fixed team size in each
// parallel region, which overrides omp_set_num_threads. We read pages in parallel ourselves, so
// every engine must stay on its own thread. OMP_THREAD_LIMIT would cap the teams, but libgomp
// reads it once when it is loaded, before main, so the app can't set it for itself. Allowing no
// active parallel level on the calling thread makes every region run on that thread alone,
// whatever size it asks for; the runtime is looked up without linking to it.
void keepToOneThread()
{
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels) setLevels(0);
}

QString utf8(char* text)
{
    const QString result = QString::fromUtf8(text).trimmed();
    delete[] text;
    return result;
}

QRect boxOf(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it.BoundingBox(level, &left, &top, &right, &bottom)) return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Loading the language data takes longer than reading a screenful, so engines are kept once
// made and lent to one caller at a time; up to four stay loaded for the life of the program.
class EnginePool {
public:
    struct Return {
        EnginePool* pool;
        void operator()(tesseract::TessBaseAPI* api) const { pool->giveBack(api); }
    };
    using Lent = std::unique_ptr<tesseract::TessBaseAPI, Return>;

    Lent take(const QString& data, bool turkish)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (data == data_ && turkish == turkish_ && !idle_.empty()) {
                tesseract::TessBaseAPI* api = idle_.back().release();
                idle_.pop_back();
                return Lent(api, Return{this});
            }
        }
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // The engine's chatter (resolution estimates, warnings) is not ours to show.
        api->SetVariable("debug_file", "/dev/null");
        const QByteArray path = QFile::encodeName(data);
        if (api->Init(path.constData(), turkish ? "eng+tur" : "eng", tesseract::OEM_LSTM_ONLY) != 0)
            throw PlatformError(QStringLiteral("The text-recognition data can't be loaded"));
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (data != data_ || turkish != turkish_) {
                idle_.clear();
                data_ = data;
                turkish_ = turkish;
            }
        }
        return Lent(api.release(), Return{this});
    }

private:
    // Each engine holds some 30 MB of language data; the finder reads with up to four at once.
    static constexpr size_t kKept = 4;

    void giveBack(tesseract::TessBaseAPI* api)
    {
        std::unique_ptr<tesseract::TessBaseAPI> owned(api);
        owned->Clear();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (idle_.size() < kKept) idle_.push_back(std::move(owned));
    }

    std::mutex mutex_;
    QString data_;
    bool turkish_ = false;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
};

EnginePool& engines()
{
    static EnginePool pool;
    return pool;
}

} // namespace

QString tessdataFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("TESSDATA_PREFIX");
    if (holdsEnglish(fromEnvironment)) return QDir::cleanPath(fromEnvironment);
    if (holdsEnglish(fromEnvironment + QStringLiteral("/tessdata")))
        return QDir::cleanPath(fromEnvironment + QStringLiteral("/tessdata"));
    const QStringList candidates = {QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"),
                                    QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata"),
                                    QStringLiteral("/usr/share/tessdata"), QStringLiteral("/usr/local/share/tessdata"),
                                    QStringLiteral("/usr/local/share/tesseract-ocr/5/tessdata")};
    for (const QString& folder : candidates)
        if (holdsEnglish(folder)) return folder;
    return {};
}

QList<OcrLine> recognizeText(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    keepToOneThread();
    // The image library reports boxes it clips on small pictures on the console; they are not errors.
    static const int quiet = setMsgSeverity(L_SEVERITY_NONE);
    Q_UNUSED(quiet);

    const QString data = tessdataFolder();
    if (data.isEmpty()) throw PlatformError(QStringLiteral("The English text-recognition data isn't installed"));
    const bool turkish = QFileInfo::exists(QDir(data).filePath(QStringLiteral("tur.traineddata")));

    const EnginePool::Lent api = engines().take(data, turkish);
    api->SetPageSegMode(tesseract::PSM_AUTO);

    // Read see-through parts as paper, not as black.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, static_cast<int>(rgb.bytesPerLine()));
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    api->SetSourceResolution(dpi >= 70 && dpi <= 2400 ? dpi : 300);

    if (api->Recognize(nullptr) != 0) throw PlatformError(QStringLiteral("The text couldn't be recognised"));

    QList<OcrLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it) return lines;
    bool open = false;
    bool inWord = false;
    // Symbol by symbol, so that each word also knows where its characters are.
    do {
        if (it->Empty(tesseract::RIL_SYMBOL)) continue;
        if (!open || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            if (open && lines.last().text.isEmpty()) lines.removeLast();
            lines.append({utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE)), boxOf(*it, tesseract::RIL_TEXTLINE), {}});
            open = true;
            inWord = false;
        }
        if (!inWord || it->IsAtBeginningOf(tesseract::RIL_WORD)) {
            const QString word = utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            inWord = !word.isEmpty();
            if (inWord)
                lines.last().words.append(
                    {word, boxOf(*it, tesseract::RIL_WORD), it->Confidence(tesseract::RIL_WORD), {}});
        }
        if (inWord) {
            const QString symbol = utf8(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (!symbol.isEmpty())
                lines.last().words.last().symbols.append({symbol, boxOf(*it, tesseract::RIL_SYMBOL)});
        }
    } while (it->Next(tesseract::RIL_SYMBOL));
    if (open && lines.last().text.isEmpty()) lines.removeLast();
    return lines;
}

} // namespace kestrove::platform
