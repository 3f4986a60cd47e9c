/*
 * Draws named symbols as glyphs of an icon font. A constant table maps each name to a codepoint; a
 * hash over it answers lookups, and the font is registered with Qt on first need. drawSymbol joins
 * the two and paints text with the caller's painter, while symbolPixmap wraps it in a pixmap kept
 * in Qt's application-wide cache. The hash and the font family are worked out once per process and
 * kept, so a QGuiApplication must exist before the first drawing.
 */
#include "platform/desktop/Icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QtMath>

namespace kestrove::platform {

namespace {

// Chosen for what the slice does on this desktop, not for a likeness to any other icon set.
constexpr IconEntry table[] = {
    {"archivebox", "archive", 0xe149},
    {"arrow.down", "arrow_downward", 0xe5db},
    {"arrow.down.circle", "arrow_circle_down", 0xf181},
    {"arrow.down.right.and.arrow.up.left", "close_fullscreen", 0xf1cf},
    {"arrow.left", "arrow_back", 0xe5c4},
    {"arrow.left.arrow.right", "swap_horiz", 0xe8d4},
    {"arrow.right", "arrow_forward", 0xe5c8},
    {"arrow.right.and.line.vertical.and.arrow.left", "merge", 0xeb98},
    {"arrow.right.doc.on.clipboard", "drive_file_move", 0xe675},
    {"arrow.up", "arrow_upward", 0xe5d8},
    {"arrow.up.left.and.arrow.down.right", "open_in_full", 0xf1ce},
    {"arrow.up.right", "call_made", 0xe0b2},
    {"arrow.uturn.backward", "undo", 0xe166},
    {"backward.fill", "skip_previous", 0xe045},
    {"calendar", "calendar_today", 0xe935},
    {"camera", "photo_camera", 0xe412},
    {"camera.viewfinder", "screenshot_monitor", 0xec08},
    {"checkmark", "check", 0xe5ca},
    {"chevron.down", "expand_more", 0xe5cf},
    {"chevron.left", "chevron_left", 0xe5cb},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"chevron.up", "expand_less", 0xe5ce},
    {"circle", "radio_button_unchecked", 0xe836}, // an outline, as the annotate tool draws it
    {"circle.grid.cross", "apps", 0xe5c3},
    {"circle.lefthalf.filled", "contrast", 0xeb37},
    {"circle.slash", "block", 0xe14b},
    {"command", "keyboard_command_key", 0xeae7},
    {"crop", "crop", 0xe3be},
    {"cup.and.saucer", "coffee", 0xefef},
    {"cup.and.saucer.fill", "local_cafe", 0xe541},
    {"display", "desktop_windows", 0xe30c},
    {"doc", "description", 0xe873},
    {"doc.on.clipboard", "content_paste", 0xe14f},
    {"doc.on.doc", "file_copy", 0xe173},
    {"doc.richtext", "picture_as_pdf", 0xe415},
    {"doc.text", "description", 0xe873},
    {"dot.radiowaves.left.and.right", "wifi_tethering", 0xe1e2},
    {"ellipsis", "more_horiz", 0xe5d3},
    {"ellipsis.circle", "more_horiz", 0xe5d3},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"eye", "visibility", 0xe8f4},
    {"eye.slash", "visibility_off", 0xe8f5},
    {"eye.slash.fill", "visibility_off", 0xe8f5},
    {"eyedropper", "colorize", 0xe3b8},
    {"face.smiling", "emoji_emotions", 0xea22},
    {"film", "movie", 0xe02c},
    {"folder", "folder", 0xe2c7},
    {"folder.badge.plus", "create_new_folder", 0xe2cc},
    {"forward.fill", "skip_next", 0xe044},
    {"gauge.with.needle", "speed", 0xe9e4},
    {"gearshape", "settings", 0xe8b8},
    {"info.circle", "info", 0xe88e},
    {"keyboard", "keyboard", 0xe312},
    {"laptopcomputer", "laptop", 0xe31e},
    {"link", "link", 0xe157},
    {"list.clipboard", "assignment", 0xe85d},
    {"location.slash", "location_off", 0xe0c7},
    {"lock", "lock", 0xe897},
    {"macwindow", "web_asset", 0xe069},
    {"magnifyingglass", "search", 0xe8b6},
    {"moon.fill", "dark_mode", 0xe51c},
    {"moon.zzz", "bedtime", 0xef44},
    {"music.note", "music_note", 0xe405},
    {"number", "numbers", 0xeac7},
    {"paintbrush", "brush", 0xe3ae},
    {"pause.fill", "pause", 0xe034},
    {"pencil", "edit", 0xe3c9},
    {"pencil.tip", "create", 0xe150},
    {"pencil.tip.crop.circle", "draw", 0xe746},
    {"person.and.background.dotted", "portrait", 0xe416},
    {"photo", "image", 0xe3f4},
    {"photo.artframe", "filter_frames", 0xe3de},
    {"photo.on.rectangle", "photo_library", 0xe413},
    {"photo.stack", "gif_box", 0xe7a3},
    {"play.fill", "play_arrow", 0xe037},
    {"plus", "add", 0xe145},
    {"plus.square.on.square", "library_add", 0xe02e},
    {"qrcode.viewfinder", "qr_code_scanner", 0xf206},
    {"rectangle", "crop_square", 0xe3c6},
    {"rectangle.3.group", "dashboard", 0xe871},
    {"rectangle.dashed", "highlight_alt", 0xef52},
    {"rectangle.grid.2x2", "grid_view", 0xe9b0},
    {"rectangle.split.2x2", "auto_awesome_mosaic", 0xe660},
    {"rectangle.stack", "filter_none", 0xe3e0},
    {"rotate.right", "rotate_right", 0xe41a},
    {"scalemass", "scale", 0xeb5f},
    {"scissors", "content_cut", 0xe14e},
    {"scope", "center_focus_strong", 0xe3b4},
    {"shippingbox", "inventory_2", 0xe1a1},
    {"signature", "history_edu", 0xea3e},
    {"speaker.slash", "volume_off", 0xe04f},
    {"speaker.slash.fill", "volume_off", 0xe04f},
    {"speaker.wave.2.fill", "volume_up", 0xe050},
    {"square.and.arrow.down", "save_alt", 0xe171},
    {"square.and.arrow.up", "ios_share", 0xe6b8},
    {"square.grid.2x2", "apps", 0xe5c3},
    {"square.stack", "layers", 0xe53b},
    {"star", "star_border", 0xe83a},
    {"star.fill", "star", 0xe838},
    {"sun.max.fill", "light_mode", 0xe518},
    {"terminal", "terminal", 0xeb8e},
    {"text.alignleft", "format_align_left", 0xe236},
    {"text.magnifyingglass", "find_in_page", 0xe880},
    {"text.viewfinder", "document_scanner", 0xe5fa},
    {"textformat", "text_fields", 0xe262},
    {"thermometer.high", "thermostat", 0xf076},
    {"timeline.selection", "timeline", 0xe922},
    {"trash", "delete", 0xe872},
    {"wand.and.stars", "auto_fix_high", 0xe663},
    {"waveform", "graphic_eq", 0xe1b8},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle.fill", "cancel", 0xe5c9},
};

// Built on the first lookup. The copied entries hold pointers to string literals, which live as
// long as the program. Were a symbol listed twice, the later row would win here.
const QHash<QString, IconEntry>& index()
{
    static const QHash<QString, IconEntry> byName = [] {
        QHash<QString, IconEntry> map;
        for (const IconEntry& entry : table) map.insert(QString::fromLatin1(entry.symbol), entry);
        return map;
    }();
    return byName;
}

// The family name the font registered under, or empty when it could not be loaded.
const QString& iconFamily()
{
    static const QString family = [] {
        // Runs once, and a failure is remembered too: a font installed while the program runs is
        // picked up at the next start.
        const QString file = iconFontFile();
        if (file.isEmpty()) return QString();
        const int id = QFontDatabase::addApplicationFont(file);
        // A font that failed to load has the id -1, for which Qt returns an empty list.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace

// The span refers to the constant array itself, so it stays valid for the whole run and may be
// kept.
std::span<const IconEntry> iconTable()
{
    return table;
}

std::optional<IconEntry> iconFor(const QString& symbol)
{
    // The match is exact and case-sensitive: "trash" gives the codepoint 0xe872, "Trash" gives
    // none.
    const auto found = index().constFind(symbol);
    if (found == index().constEnd()) return std::nullopt;
    return *found;
}

QString iconFontFile()
{
    static const char* const candidates[] = {
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
        "/usr/local/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
    };
    // The first path that exists wins. The disk is asked at each call, unlike in iconFamily, which
    // keeps its first answer.
    for (const char* path : candidates)
        if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    return {};
}

QFont iconFont(qreal pixelSize)
{
    QFont font;
    if (!iconFamily().isEmpty()) font = QFont(iconFamily());
    // Qt wants a whole pixel size above zero: 17.6 becomes 18, and 0.3, which rounds to 0, is
    // raised to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    // Keeps Qt from borrowing a glyph from another font when this one lacks the codepoint; an
    // unrelated picture could appear otherwise.
    font.setStyleStrategy(QFont::NoFontMerging);
    // Hinting would pull the outlines onto the pixel grid and bend the icons' shapes at small
    // sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& colour, qreal pixelSize)
{
    const auto entry = iconFor(symbol);
    // Tested before the painter is touched, so on false the caller can draw something else with
    // its state unchanged. The family test matters because iconFont would otherwise hand back the
    // application font, which has no such icons.
    if (!entry || iconFamily().isEmpty()) return false;
    // The font and pen are set on the caller's painter, so its own are put back afterwards.
    painter.save();
    painter.setFont(iconFont(pixelSize));
    painter.setPen(colour);
    // One QChar is enough because the table's codepoints all fit in 16 bits; an icon above 0xffff
    // would need a surrogate pair and a wider field.
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(entry->codepoint)));
    painter.restore();
    return true;
}

QPixmap symbolPixmap(const QString& symbol, qreal pixelSize, const QColor& colour, qreal devicePixelRatio)
{
    // Checked before the cache, so unknown names leave no entries there.
    if (!iconFor(symbol)) return {};
    // Everything that changes the picture has to be in the key, or one variant would be returned
    // for another. The colour goes in with its alpha, as hex: opaque red is "ffff0000". The prefix
    // keeps these keys apart from other users of the shared cache.
    const QString key = QStringLiteral("kestrove-icon:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(pixelSize)
                            .arg(colour.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    // Rounded up so the icon's edge isn't cut: 18 at a ratio of 1.25 is 22.5, which makes 23
    // device pixels.
    const int side = qCeil(pixelSize * devicePixelRatio);
    pixmap = QPixmap(side, side);
    // Set before painting, since the painter then works in device-independent units and the
    // rectangle below can use pixelSize unscaled.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is cached and returned; a pixmap should not
        // be copied while it is being painted on.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // With the font missing this draws nothing, and the transparent pixmap is cached and
        // returned like any other.
        drawSymbol(painter, QRectF(0, 0, pixelSize, pixelSize), symbol, colour, pixelSize);
    }
    // The cache may turn down or later drop a pixmap; that costs a redraw, as the result is
    // returned either way.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace kestrove::platform
