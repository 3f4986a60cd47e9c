#pragma once

#include "core/Dial.h"
#include "core/FileKind.h"

namespace kestrove {

// The default dial for `count` dragged files of one kind, before the user's arrangement. The
// kind decides the slices; the count only the caption ("Drop" for one file, "%d files").
Dial makeFileDial(FileKind kind, int count);

// The dial of system tools. Its first slice shows whether keep awake runs, its sixth whether
// focus mode is on.
Dial makeQuickDial(bool awakeOn, bool focusOn);

// A slice titled More, symbol "ellipsis", action `more`, holding the given options.
DialSlice moreSlice(const QList<DialOption>& options);

// "MP4" or "MOV", action convertVideo, no symbol.
DialOption convertVideoOption(VideoFormat format);

// "64k", "96k" or "128k", action compressAudio, no symbol.
DialOption compressAudioOption(AudioSize size);

} // namespace kestrove
