#pragma once

#include <QByteArray>
#include <QString>

namespace AtomicFile {

// Replaces the file at `path` with `bytes` so that a crash at any moment leaves the
// old content or the new, never a mix: the bytes go to a temporary file beside it,
// which is flushed to disk and renamed over the target; the folder is synced after
// the rename. On failure the target is untouched and FileSystemError is thrown with
// `failureLead` (a Russian sentence start) followed by the system's reason.
void write(const QString& path, const QByteArray& bytes, const QString& failureLead);

} // namespace AtomicFile
