/*
 * Expands printf-style texts against a list of typed values. formatText walks the text once and
 * copies ordinary characters; at a '%' it has parseDirective read the placeholder into a
 * Directive, then render turns that and one value into text, with pad applying the width. A
 * placeholder that can't be parsed stays in the output as written, while one whose value is
 * missing or of the wrong kind disappears.
 */
#include "core/Format.h"

#include <cmath>

namespace kestrove {

namespace {

struct Directive {
    int position = 0; // 1-based when the text names it, 0 for the next value in order
    bool zeroPad = false;
    bool leftAlign = false;
    bool plusSign = false;
    int width = 0;
    // -1 means that no precision was written, which differs from an explicit 0: "%f" gives six
    // decimals, "%.0f" none.
    int precision = -1;
    QChar conversion;
};

// The values arrive as long long or double, so size letters carry no information and are skipped:
// "%lld" reads like "%d".
bool isLengthModifier(QChar c)
{
    return c == u'l' || c == u'h' || c == u'q' || c == u'z' || c == u't' || c == u'j';
}

// Reads the placeholder that starts after a '%' at `i`; returns false when the text there is
// not a placeholder this formatter knows, leaving it to be copied as written.
bool parseDirective(const QString& f, qsizetype& i, Directive& directive)
{
    // Work on a copy, so that `i` moves only on success; after a failure the caller must discard
    // the half-filled directive.
    qsizetype j = i;
    auto digits = [&](int& out) {
        bool any = false;
        out = 0;
        while (j < f.size() && f[j].isDigit()) {
            out = out * 10 + f[j].digitValue();
            ++j;
            any = true;
        }
        return any;
    };
    qsizetype start = j;
    int number = 0;
    // Digits are a position only when '$' follows; otherwise they are read again as flags and
    // width. In "%04.1f" the first pass reads 4, then the rewind lets '0' set zeroPad and 4 become
    // the width.
    if (digits(number) && j < f.size() && f[j] == u'$' && number > 0) {
        directive.position = number;
        ++j;
    } else {
        j = start;
    }
    while (j < f.size()) {
        QChar c = f[j];
        if (c == u'0')
            directive.zeroPad = true;
        else if (c == u'-')
            directive.leftAlign = true;
        else if (c == u'+')
            directive.plusSign = true;
        else if (c == u' ' || c == u'#') {
        } else
            break;
        ++j;
    }
    digits(directive.width);
    if (j < f.size() && f[j] == u'.') {
        ++j;
        // digits stores 0 when no digit follows the point, so "%.f" means precision 0.
        digits(directive.precision);
        if (directive.precision < 0) directive.precision = 0;
    }
    while (j < f.size() && isLengthModifier(f[j])) ++j;
    // The text ended before a conversion letter, as in "50%", so the sign is copied as it stands.
    if (j >= f.size()) return false;
    QChar c = f[j];
    static const QString known = QStringLiteral("diufFeEgGxX@sc");
    if (!known.contains(c)) return false;
    directive.conversion = c;
    i = j + 1;
    return true;
}

QString pad(QString body, const Directive& directive, bool numeric)
{
    // The width is a minimum: a longer body is never cut.
    if (body.size() >= directive.width) return body;
    qsizetype fill = directive.width - body.size();
    if (directive.leftAlign) return body + QString(fill, u' ');
    if (directive.zeroPad && numeric) {
        // Zeros go between the sign and the digits: -5 in width 4 becomes "-005".
        qsizetype signAt = (body.startsWith(u'-') || body.startsWith(u'+')) ? 1 : 0;
        return body.left(signAt) + QString(fill, u'0') + body.mid(signAt);
    }
    return QString(fill, u' ') + body;
}

std::optional<QString> render(const Directive& directive, const FormatArg& arg)
{
    const QChar c = directive.conversion;
    if (c == u'@' || c == u's') {
        if (auto s = std::get_if<QString>(&arg)) return pad(*s, directive, false);
        if (auto n = std::get_if<long long>(&arg)) return pad(QString::number(*n), directive, false);
        return std::nullopt;
    }
    if (c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u'c') {
        const long long* n = std::get_if<long long>(&arg);
        // A double is refused here, so "%d" never silently truncates 2.5.
        if (!n) return std::nullopt;
        if (c == u'c') return QString(QChar(static_cast<char16_t>(*n)));
        QString body;
        if (c == u'x' || c == u'X') {
            // A negative value shows its 64-bit two's complement, even if it came from an int: -1
            // gives sixteen f digits.
            body = QString::number(static_cast<unsigned long long>(*n), 16);
            if (c == u'X') body = body.toUpper();
        } else {
            body = QString::number(*n);
            if (directive.plusSign && *n >= 0) body.prepend(u'+');
        }
        return pad(body, directive, true);
    }
    // Floating point; an integer value is accepted where a number is plainly meant.
    double v = 0;
    if (auto d = std::get_if<double>(&arg))
        v = *d;
    else if (auto n = std::get_if<long long>(&arg))
        v = static_cast<double>(*n);
    else
        return std::nullopt;
    const int precision = directive.precision < 0 ? 6 : directive.precision;
    char kind = 'f';
    if (c == u'e' || c == u'E')
        kind = static_cast<char>(c.toLatin1());
    else if (c == u'g' || c == u'G')
        kind = static_cast<char>(c.toLatin1());
    QString body = std::isfinite(v) ? QString::number(v, kind, precision)
                                    : (std::isnan(v) ? QStringLiteral("nan")
                                                     : (v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")));
    if (directive.plusSign && v >= 0) body.prepend(u'+');
    // "inf" and "nan" are filled with spaces even when zero padding is asked for.
    return pad(body, directive, std::isfinite(v));
}

} // namespace

QString formatText(const QString& format, const std::vector<FormatArg>& args)
{
    QString out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format[i];
        if (ch != u'%') {
            out += ch;
            ++i;
            continue;
        }
        // This must come before parseDirective, which doesn't know '%' as a conversion; both signs
        // would then be copied.
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        qsizetype at = i + 1;
        Directive directive;
        if (!parseDirective(format, at, directive)) {
            out += ch;
            ++i;
            continue;
        }
        // Only placeholders without a position advance `next`, and they do so even if their value
        // turns out unusable, so later ones keep their own values.
        std::size_t index = directive.position > 0 ? static_cast<std::size_t>(directive.position - 1) : next++;
        if (index < args.size()) {
            if (auto text = render(directive, args[index])) out += *text;
        }
        i = at;
    }
    return out;
}

} // namespace kestrove
