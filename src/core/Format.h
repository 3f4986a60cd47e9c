#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

namespace kestrove {

// One value for a placeholder of a printf-style interface text.
using FormatArg = std::variant<long long, double, QString>;

// Fills a printf-style text: %d %i %ld %lld %u (integers), %f with an optional precision
// such as %.1f or %04.1f, %x %X with width and zero padding such as %02X, %@ and %s (texts),
// %% (a percent sign), and the positional forms %1$d, %2$@ and so on, which a translation
// uses to put the values of its English key in another order. A placeholder without a value,
// or with a value of the wrong kind, is left out rather than guessed.
QString formatText(const QString& format, const std::vector<FormatArg>& args);

inline FormatArg formatArg(int v)
{
    return static_cast<long long>(v);
}
inline FormatArg formatArg(long v)
{
    return static_cast<long long>(v);
}
inline FormatArg formatArg(long long v)
{
    return v;
}
inline FormatArg formatArg(unsigned v)
{
    return static_cast<long long>(v);
}
inline FormatArg formatArg(double v)
{
    return v;
}
inline FormatArg formatArg(const QString& v)
{
    return v;
}
inline FormatArg formatArg(const char* v)
{
    return QString::fromUtf8(v);
}

template <typename... Args>
QString format(const QString& text, const Args&... args)
{
    return formatText(text, std::vector<FormatArg>{formatArg(args)...});
}

} // namespace kestrove
