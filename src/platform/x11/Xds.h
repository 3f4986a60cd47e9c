#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kestrove::platform {

// The direct-save protocol of X drags (XDS, "XdndDirectSave0"): a source that has no file yet
// proposes a name in a property of its window; the target answers with the URI of the file to
// write and then asks for the XdndDirectSave0 data, to which the source answers "S" (saved),
// "F" (failed: send the data instead) or "E" (error).

// The source of the running drag when it offers direct save: its window (the owner of the
// XDND selection) and the name it proposes (UTF-8, or Latin-1 when it is not). `display`
// empty: the app's own X connection.
struct XdsSource {
    quint32 window = 0;
    QString proposedName;
};
std::optional<XdsSource> xdsSource(const QByteArray& display = {});

// Tells the source where to write: the XdndDirectSave0 property of its window becomes `uri`.
bool setXdsDestination(quint32 window, const QByteArray& uri, const QByteArray& display = {});

} // namespace kestrove::platform
