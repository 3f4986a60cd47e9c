#pragma once

#include "clipboard/Clip.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class QMimeData;

namespace kestrove {

// What a new copy becomes in the history.
struct Captured {
    Clip clip;
    std::optional<QByteArray> png; // the picture of an image clip
};

// A picture copy whose PNG bytes and key are still to be made: off the main thread, since a
// screenshot of a large screen takes a while to encode and hash.
struct PendingPicture {
    Clip clip;        // id, kind, date, app filled in; the key comes with the bytes
    QByteArray bytes; // as the clipboard gave them
    bool png = false; // already PNG; otherwise any picture type Qt reads
};

struct CaptureOutcome {
    std::optional<Captured> ready;
    std::optional<PendingPicture> picture;
    bool nothing() const { return !ready && !picture; }
};

namespace capture {
inline constexpr qsizetype textLimit = 500000;      // UTF-8 bytes; a text must be shorter
inline constexpr qsizetype pictureLimit = 11999999; // PNG bytes; a picture may be this long
} // namespace capture

// The clipboard types that mark a copy as secret or passing, so that it is never kept: the
// markers of password managers and of apps that put something on the clipboard for a moment.
// Those of `secretHintTypes` count only when their value says "secret".
const QStringList& skippedTypes();
const QStringList& secretHintTypes();
// Whether a copy with these types and data carries one of the markers.
bool carriesSkipMarker(const QMimeData& data);

// Decides what the clipboard's content becomes: nothing, a clip ready to add, or a picture to
// finish off the main thread. Reads `data` only.
CaptureOutcome captureFrom(const QMimeData& data, const std::optional<QString>& app, double now);

// The PNG bytes and key of a picture copy; none when the picture can't be read or its PNG
// form is over the limit. Safe on any thread.
std::optional<Captured> finishPicture(PendingPicture picture);

} // namespace kestrove
