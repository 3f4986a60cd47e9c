#pragma once

#include "tools/JobContext.h"
#include "tools/JobResult.h"
#include "tools/Marks.h"
#include "tools/Pdfs.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrove {

// The save work of the editors that draw on pictures. Each runs over the files one after the
// other with the same editor data for every file, one output or one failure per file, and
// never throws.

// A new picture made from one decoded picture; throws with the finished text.
using PictureChange = std::function<QImage(const QImage& picture)>;

// One file through the picture pipeline: decoded upright at full size, changed, written in the
// format the original's kind calls for (quality 0.92, no metadata but the colour profile) and
// placed beside the original with `suffix`. Returns the placed path; throws with the finished
// text of the first step that failed.
QString changePicture(const JobContext& ctx, const QString& file, const QString& suffix, const PictureChange& change);

// The marks drawn at full size, " annotated".
JobResult annotateJob(const JobContext& ctx, const QStringList& files, const QList<Mark>& marks);
// Each picture on the backdrop, " background".
JobResult backdropJob(const JobContext& ctx, const QStringList& files, const Backdrop& backdrop);

// The pages (from 0) of each PDF, in the order given, as one new PDF, " pages".
JobResult extractPagesJob(const JobContext& ctx, const QStringList& files, const QList<int>& pages);
// Each PDF rebuilt from the page list, " organized".
JobResult organizePagesJob(const JobContext& ctx, const QStringList& files, const QList<PageEdit>& edits);

} // namespace kestrove
