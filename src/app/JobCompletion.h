#pragma once

#include "card/CardContent.h"
#include "core/Action.h"
#include "tools/JobResult.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrove {

// What the card says about a finished job, by the first rule that applies: the job's note
// alone; the moves it made (always offered for putting back, also after a drop); the files it
// made, with the sizes line for the compressing tools, where they were saved and how many
// failed; its first failure alone as an error; or "Already there" for a job that did nothing.
// `savingFolder` is the folder the settings send results to (none: beside the originals).
CardContent resultContent(const JobResult& result, const Action& action, bool dropped,
                          const std::optional<QString>& savingFolder);

// The busy card of a job: "Working…" with the one file's name, or "%d files".
CardContent workingCard(const QStringList& files);

// The busy card while dropped content is received: "Receiving…", with "%d files" for more
// than one item.
CardContent receivingCard(int itemCount);

// The error card for a finished text.
CardContent errorCard(const QString& text);

// The card after putting moves back; `failed` is how many could not be.
CardContent putBackCard(int failed);

// Adds "Some files didn't arrive" as the detail's last line.
void notePartialDrop(CardContent& content);

// Deletes the files among `files` that lie in the inbox of received files (links resolved);
// every other file is left alone, and errors are ignored.
void cleanInbox(const QStringList& files, const QString& temporaryFolder);

} // namespace kestrove
