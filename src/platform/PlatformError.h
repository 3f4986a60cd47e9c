#pragma once

#include <QString>
#include <stdexcept>

namespace kestrove {

// A failure reported by the desktop or a library underneath (a file system error, a decoder
// that gave up). Its text is shown as it stands; the tools pass it on unchanged.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace kestrove
