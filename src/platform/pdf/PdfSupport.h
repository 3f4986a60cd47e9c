#pragma once

// Shared by the PDF files of the platform layer only: opening and writing with the PDF library
// without its console output, and its exceptions turned into PlatformError.

#include "platform/PlatformError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QString>

#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace kestrove::platform {

// Runs work and turns the PDF library's exceptions into PlatformError with its text.
template <typename Work>
auto guarded(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const PlatformError&) {
        throw;
    } catch (const std::exception& e) {
        throw PlatformError(QString::fromUtf8(e.what()));
    }
}

inline void openQuietly(QPDF& pdf, const QString& path)
{
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
}

// The same, with a file of up to `mostBytes` read into memory at once: the library reads a file
// in small pieces, seeking before each, which costs more than the parsing for the many small
// objects of a page tree. Larger files are read from disk as they are. Returns the bytes held
// in memory (0 for a file read from disk), which stay until the document is gone.
inline qint64 openWholeQuietly(QPDF& pdf, const QString& path, qint64 mostBytes, const char* password = nullptr)
{
    pdf.setSuppressWarnings(true);
    const QByteArray name = QFile::encodeName(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= mostBytes) {
        auto bytes = std::make_unique<Buffer>(size_t(file.size()));
        const qint64 size = qint64(bytes->getSize());
        if (size == 0 || file.read(reinterpret_cast<char*>(bytes->getBuffer()), size) == size) {
            // The input source owns the buffer from here on.
            pdf.processInputSource(std::make_shared<BufferInputSource>(name.toStdString(), bytes.release(), true),
                                   password);
            return size;
        }
    }
    pdf.processFile(name.constData(), password);
    return 0;
}

inline void writeQuietly(QPDF& pdf, const QString& path, const std::function<void(QPDFWriter&)>& configure)
{
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    if (configure) configure(writer);
    writer.write();
}

// A password as the bytes the library takes (UTF-8), wiped when it goes out of scope.
class Secret {
public:
    explicit Secret(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        bytes_.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        explicit_bzero(utf8.data(), static_cast<size_t>(utf8.size()));
    }
    // Takes the bytes as they are and wipes the caller's copy.
    explicit Secret(QByteArray&& bytes)
    {
        bytes_.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    ~Secret() { explicit_bzero(bytes_.data(), bytes_.size()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const char* data() const { return bytes_.c_str(); }

private:
    std::string bytes_;
};

} // namespace kestrove::platform
