/*
 * Writes a file through QSaveFile and then syncs its folder, turning any failure into a
 * FileSystemError that carries the system's reason.
 */
#include "AtomicFile.h"

#include "LexorinError.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Makes the rename itself durable.
void syncFolder(const QString& folder)
{
    // When the folder cannot be opened, the sync is skipped and no error is raised.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

namespace AtomicFile {

void write(const QString& path, const QByteArray& bytes, const QString& failureLead)
{
    QSaveFile file(path);
    // Without the direct-write fallback, QSaveFile never writes into the target in place, so a
    // failure leaves the old content whole.
    file.setDirectWriteFallback(false);
    // Cleared so that a stale value from an earlier call is not read as the reason for this
    // write's failure.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The failed call's errno, read before cleaning up can change it.
        const int code = errno;
        const QString reason = SystemErrorText::describe(code, file.errorString());
        // Discards the temporary file, since the target was never touched.
        file.cancelWriting();
        throw FileSystemError(failureLead, reason);
    }
    // Runs only after a successful commit, which is the rename.
    syncFolder(QFileInfo(path).absolutePath());
}

} // namespace AtomicFile
