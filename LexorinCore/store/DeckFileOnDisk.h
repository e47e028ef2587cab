#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which file stands at the deck's path: its identity (device and inode), size and
// modification time to the nanosecond, or that there is none. Two looks at the path
// that give the same stamp saw the same file, unless it was rewritten in place to
// the same size within one tick of the file system's clock, or replaced by a file
// that reused the inode within that tick; the deck's generation (DeckLock) covers
// what the store's own writers do.
struct DeckFileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    friend bool operator==(const DeckFileStamp&, const DeckFileStamp&) = default;
};

// The deck file's bytes on disk: read whole, written whole and atomically.
namespace DeckFileOnDisk {

// The stamp of what is at `path` now; nothing when that cannot be told.
std::optional<DeckFileStamp> stamp(const QString& path);

// Reads the whole file into `buffer` (with spare capacity for the JSON parser's
// padding) and gives the stamp of the file that was read. A missing file (or
// folder) gives an empty buffer and a stamp that says so. Throws
// CardStoreError::unreadableData when the file exists but cannot be read.
DeckFileStamp read(const QString& path, QByteArray& buffer);

// Replaces the file with `bytes` so that a crash at any moment leaves the old deck or
// the new one: the bytes go to a temporary file beside it, which is flushed to disk
// and renamed over it, and the folder is synced after the rename. The file keeps the
// permissions of the one it replaces. Gives the stamp of the file written. Throws
// FileSystemError; on failure the old file is untouched and no temporary file stays.
DeckFileStamp writeAtomically(const QString& path, const QByteArray& bytes);

// Creates the folder and every folder above it that is missing. Throws
// FileSystemError.
void createFolder(const QString& folder);

} // namespace DeckFileOnDisk
