#pragma once

// Checks a window as a reader sees it: every label's and button's text fits the room its
// widget has (unless it is cut with "…" on purpose), and every text stands out from what is
// behind it by at least 4.5 : 1. Header-only so that every test program can use it.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace kestrove::testing {

// WCAG's relative luminance of an opaque colour.
inline double luminance(QRgb colour)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

inline double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace fit {

inline QString plain(const QString& text)
{
    QString shown = text;
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return shown;
}

inline bool shows(const QWidget& widget, const QWidget& root)
{
    return widget.isVisible() && widget.isVisibleTo(&root) && widget.width() > 0 && widget.height() > 0;
}

// The text a widget shows and where, in its own coordinates; none for widgets that show no
// plain text of their own (pictures, rich text, custom drawing).
struct Text {
    QString text;
    QRect room;   // where the text may go
    QSize needed; // what it takes
};

inline std::optional<Text> textOf(const QWidget& widget)
{
    const QFontMetrics fm(widget.font());
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return std::nullopt;
        const int margin = label->margin();
        QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
        return Text{text, room, needed.size()};
    }
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    if (!button || button->text().isEmpty()) return std::nullopt;
    const QString text = plain(button->text());
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    QRect room;
    if (qobject_cast<const QPushButton*>(button))
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    else if (qobject_cast<const QCheckBox*>(button))
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    else if (qobject_cast<const QRadioButton*>(button))
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    else
        return std::nullopt; // drawn by itself
    return Text{text, room, QSize(fm.horizontalAdvance(text) + icon, fm.height())};
}

// What of `rect` (in root's coordinates) the widget's parents up to root leave in view.
inline QRect shownPart(const QWidget& widget, const QWidget& root, QRect rect)
{
    for (const QWidget* parent = widget.parentWidget(); parent && parent != &root; parent = parent->parentWidget())
        rect &= QRect(parent->mapTo(&root, QPoint()), parent->size());
    return rect;
}

} // namespace fit

// "Class 'text': needs W × H, has W × H" for every text under `root` that doesn't fit.
inline QStringList cutTexts(const QWidget& root)
{
    QStringList cut;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* w : root.findChildren<QWidget*>()) widgets << w;
    for (const QWidget* widget : widgets) {
        if (!fit::shows(*widget, root)) continue;
        const std::optional<fit::Text> text = fit::textOf(*widget);
        if (!text || text->text.contains(QChar(0x2026))) continue; // cut with an ellipsis on purpose
        if (text->needed.width() > text->room.width() + 1 || text->needed.height() > text->room.height() + 1)
            cut << QStringLiteral("%1 '%2': needs %3 x %4, has %5 x %6")
                       .arg(QString::fromLatin1(widget->metaObject()->className()), text->text)
                       .arg(text->needed.width())
                       .arg(text->needed.height())
                       .arg(text->room.width())
                       .arg(text->room.height());
    }
    return cut;
}

// "'text': 2.9 : 1" for every enabled text under `root`, wholly in view, whose strongest pixel
// in `picture` (a grab of `root` at one pixel per point) stands out from the commonest one by
// less than 4.5 : 1.
inline QStringList faintTexts(const QWidget& root, const QImage& picture)
{
    QStringList faint;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!fit::shows(*widget, root) || !widget->isEnabled()) continue;
        const std::optional<fit::Text> text = fit::textOf(*widget);
        if (!text || text->text.trimmed().isEmpty()) continue;
        // A row scrolled half out of view shows only part of its text, or none of it: nothing
        // to judge its contrast by.
        const QRect room(widget->mapTo(&root, text->room.topLeft()), text->room.size());
        if (fit::shownPart(*widget, root, room) != room) continue;
        const QRect area = room.intersected(picture.rect());
        if (area.width() < 2 || area.height() < 2) continue;
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrast(it.key(), background));
        if (best < 4.5) faint << QStringLiteral("'%1': %2 : 1").arg(text->text).arg(best, 0, 'f', 2);
    }
    return faint;
}

// Fails the test for every cut or faint text of the window as it is shown now.
inline void expectReadable(QWidget& window, const std::string& name)
{
    const QStringList cut = cutTexts(window);
    EXPECT_TRUE(cut.isEmpty()) << name << ", cut:\n" << cut.join(u'\n').toStdString();
    const QStringList faint = faintTexts(window, window.grab().toImage());
    EXPECT_TRUE(faint.isEmpty()) << name << ", too faint:\n" << faint.join(u'\n').toStdString();
}

} // namespace kestrove::testing
