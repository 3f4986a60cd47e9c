#pragma once

#include <QString>
#include <stdexcept>

namespace kestrove {

// Why a tool left a file as it was because there was nothing for it to do. A recipe passes over
// such a step and goes on; it compares this code, never the text, so that a translation (or a
// language switched while a job runs) can't turn "nothing to do" into a failure.
enum class NothingToDo { no, alreadySmall, alreadyUnderSize, alreadySearchable };

// The one error type of the tools: it carries the finished user-facing text, already passed
// through localize where it is thrown.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& text, NothingToDo reason = NothingToDo::no)
        : std::runtime_error(text.toStdString()), text_(text), reason_(reason)
    {}
    // The error of a tool that had nothing to do, with the text that says why.
    static ToolError nothingToDo(NothingToDo reason);

    const QString& text() const { return text_; }
    NothingToDo reason() const { return reason_; }

private:
    QString text_;
    NothingToDo reason_;
};

// The finished text of each reason: "Already as small as it gets", "It's already under that
// size", "This PDF is already searchable"; empty for `no`.
QString nothingToDoText(NothingToDo reason);

// The text a user is shown for any failure: a ToolError's or PlatformError's own text, else
// what the exception says.
QString errorText(const std::exception& error);

} // namespace kestrove
