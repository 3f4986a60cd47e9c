#pragma once

#include "tools/JobResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kestrove::Organizer {

// The groups loose files are sorted into, in the order of the plan, the window's rows and the
// moves. A group's folder is named by the localized English name (folderName).
enum class Group { screenshots, images, pdfs, videos, audio, documents, archives, installers };

inline constexpr std::array<Group, 8> allGroups{Group::screenshots, Group::images,    Group::pdfs,
                                                Group::videos,      Group::audio,     Group::documents,
                                                Group::archives,    Group::installers};

// "Screenshots", "Images", "PDFs", "Videos", "Audio", "Documents", "Archives", "Installers".
QString rawValue(Group group);
// The group's folder name in the interface language.
QString folderName(Group group);
// The symbol the organizer window shows for the group.
QString symbol(Group group);

// The group of one file, from its name alone: the file is never opened. None for downloads
// still in progress, files without an extension and anything no group takes.
std::optional<Group> classify(const QString& file);

struct PlanEntry {
    Group group;
    QStringList files; // paths, in code-point order of their normalised names
    friend bool operator==(const PlanEntry&, const PlanEntry&) = default;
};
using Plan = QList<PlanEntry>;

// The plain files at the top of `folder` that have a group, by group in group order. Hidden
// items, folders, links and everything else stay out. Throws PlatformError with the system's
// reason when the folder can't be listed.
Plan makePlan(const QString& folder);

// Moves one file of a plan into its group folder under its name or the next free number. The
// scan and the move are moments apart: a file that is gone, or is no longer a plain file, is
// refused with its error and left as it is. Throws.
std::optional<Move> moveIntoGroup(const QString& file, const QString& groupFolder);

// Moves the files of the plan's chosen groups, the plan the user saw and nothing else, into
// their group folders under `folder`: a file that came later stays where it is. A group folder
// that exists is reused, a name taken in it gets the next free number, and nothing is ever
// replaced. A planned file that is gone or is no longer a plain file by the time it is moved
// fails alone, with its name. A group folder that can't be made ends the run there. Folders the
// run made are listed in `createdFolders`, so that Undo removes exactly those once they are
// empty again. Never throws.
JobResult organize(const QString& folder, const Plan& plan, const QSet<Group>& chosen);

} // namespace kestrove::Organizer
