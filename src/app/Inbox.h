#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestrove {

// Files that arrive without a place of their own (promised files, dragged picture data) are
// kept in the inbox "kestrove-inbox" of the private temporary folder, one fresh folder per
// drop, until the job that used them deletes them or the next launch clears the folder.

// Picture data dragged without any file.
struct RawImage {
    QByteArray data;
    QString ext; // "png" or "tiff"
    bool operator==(const RawImage&) const = default;
};

// The inbox folder (it may not exist yet).
QString inboxFolder();
// A new, empty folder of the inbox, named by a new UUID, private to the user. Throws
// PlatformError with the system's reason when it cannot be made.
QString makeInboxFolder();
// Empties the private temporary folder, the inbox and what a job killed half-way left there
// included (links are removed, never followed); the folder itself stays. Failures are
// ignored. Called once at launch, before any job can run.
void clearInbox();

// Creates an empty file in `folder` under `name`, or, when that is taken, "stem 2.ext" up to
// "stem 999.ext", never replacing anything, and answers its path. Throws PlatformError for a
// failure other than a taken name, ToolError "The result couldn't be saved" when every name is
// taken.
QString createFreeFile(const QString& folder, const QString& name);

// The same, kept open: the descriptor the file was created with (O_EXCL, O_NOFOLLOW), so that
// what is written goes into that very file even if its name is pointed elsewhere meanwhile.
// Closes the descriptor when it goes.
class CreatedFile {
public:
    CreatedFile(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~CreatedFile();
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    const QString& path() const { return path_; }
    // Writes all of the data through the descriptor; false (nothing more written) on failure.
    bool writeAll(const QByteArray& data) const;
    // Whether the name is still a regular file of its own (no link put in its place) and, with
    // `same`, still the file the descriptor holds.
    bool stillAtItsName(bool same) const;

private:
    QString path_;
    int fd_;
};
std::unique_ptr<CreatedFile> createFreeFileOpen(const QString& folder, const QString& name);

// The files of a drop with every file whose name is not UTF-8 (`bytesOfNames`, DropContent)
// replaced by a stand-in in `folder`: the same file under its readable name, linked or copied
// there, so that a job can read it and, like any received file, places its result in Downloads.
// Throws PlatformError when a stand-in can't be made.
QStringList standInsForDrop(const QStringList& files, const QMap<QString, QByteArray>& bytesOfNames,
                            const QString& folder);

// Writes dragged picture data into `folder` as "image.png" (or "image 2.png" and so on when
// taken) and answers the path; throws as createFreeFile does, or PlatformError when writing
// fails (nothing is left behind then).
QString saveRawImage(const RawImage& image, const QString& folder);

} // namespace kestrove
