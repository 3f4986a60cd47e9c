#pragma once

#include <QString>
#include <stdexcept>

namespace kestrove {

// The one error type of the tools: it carries the finished user-facing text, already passed
// through localize where it is thrown.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The text a user is shown for any failure: a ToolError's or PlatformError's own text, else
// what the exception says.
QString errorText(const std::exception& error);

} // namespace kestrove
