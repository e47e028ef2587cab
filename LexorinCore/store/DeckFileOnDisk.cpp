/*
 * Reads and writes the deck file with raw POSIX calls, so each result carries a stamp of the exact
 * file touched. read opens the file, fstats it, sizes the buffer with room for parser padding and
 * reads until the buffer is full. writeAtomically creates an exclusive temporary file beside the
 * deck and copies the old deck's permissions to it. It then writes, fdatasyncs and fstats it,
 * renames it over the target and syncs the folder. stamp lets callers compare what stands at the
 * path now with what they last read or wrote, and Descriptor closes each opened file on every
 * exit, throws included.
 */
#include "DeckFileOnDisk.h"

#include "CardStoreError.h"
#include "common/LexorinError.h"
#include "common/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <simdjson.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return SystemErrorText::describe(error, QString::fromLocal8Bit(std::strerror(error)));
}

FileSystemError writeError(int error)
{
    return FileSystemError(QStringLiteral("Не удалось сохранить локальную колоду"), systemReason(error));
}

// All six values come from one stat result, so they describe one file at one moment, and exists is
// always true here.
DeckFileStamp stampOf(const struct stat& status)
{
    return DeckFileStamp{true,
                         static_cast<quint64>(status.st_dev),
                         static_cast<quint64>(status.st_ino),
                         static_cast<qint64>(status.st_size),
                         static_cast<qint64>(status.st_mtim.tv_sec),
                         static_cast<qint64>(status.st_mtim.tv_nsec)};
}

// ENOTDIR counts as missing: a path whose folder part is a plain file cannot hold a deck either.
bool isMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_descriptor; }
    // Closes now; false (with errno set) when closing reported an error.
    bool close()
    {
        // Swapping in -1 first turns a second close into a no-op that reports success. The
        // destructor after an explicit close() is such a second close.
        const int descriptor = std::exchange(m_descriptor, -1);
        return descriptor < 0 || ::close(descriptor) == 0;
    }

private:
    int m_descriptor;
};

int openFile(const QByteArray& path, int flags, mode_t mode = 0)
{
    int descriptor;
    // Retries only when a signal interrupted the open; any other failure returns -1 with errno
    // set. O_CLOEXEC keeps the descriptor out of child processes.
    do {
        descriptor = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Makes the rename itself durable.
void syncFolder(const QString& folder)
{
    // A folder that cannot be opened or synced is ignored: the rename has already happened and is
    // not undone.
    const Descriptor descriptor(openFile(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY));
    if (descriptor.get() >= 0) {
        ::fsync(descriptor.get());
    }
}

bool writeAll(int descriptor, const char* data, std::size_t size)
{
    // write may take fewer bytes than asked, so the loop moves past what was written until
    // everything is out, and retries on EINTR.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

namespace DeckFileOnDisk {

std::optional<DeckFileStamp> stamp(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        return stampOf(status);
    }
    // Any stat failure other than absence gives nothing, so a caller cannot mistake an unreadable
    // path for a missing deck.
    if (isMissing(errno)) {
        return DeckFileStamp{};
    }
    return std::nullopt;
}

DeckFileStamp read(const QString& path, QByteArray& buffer)
{
    buffer.clear();
    const Descriptor file(openFile(QFile::encodeName(path), O_RDONLY));
    // A missing file or folder is a normal state and gives a not-exists stamp with an empty
    // buffer; any other open failure is unreadable data.
    if (file.get() < 0) {
        if (isMissing(errno)) {
            return DeckFileStamp{};
        }
        throw CardStoreError(CardStoreError::Kind::unreadableData);
    }
    struct stat status {};
    // Only a regular file is read, so a folder or device at the path counts as unreadable. The
    // stamp returned at the end comes from this same fstat.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw CardStoreError(CardStoreError::Kind::unreadableData);
    }
    // Spare capacity lets the parser read the buffer in place instead of copying it;
    // a little more lets the next, slightly larger deck fit too.
    const auto size = static_cast<qsizetype>(status.st_size);
    const qsizetype needed = size + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
    // The buffer grows only when it lacks room, and then by an eighth extra: when 8000 bytes are
    // needed, 9000 are reserved.
    if (buffer.capacity() < needed) {
        buffer.reserve(needed + needed / 8);
    }
    // Resizing within the reserved capacity keeps the spare bytes behind the contents, where the
    // parser's padding goes.
    buffer.resize(size);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t count = ::read(file.get(), buffer.data() + done, static_cast<std::size_t>(size - done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // An error, or the file shrank while it was read.
            throw CardStoreError(CardStoreError::Kind::unreadableData);
        }
        done += count;
    }
    return stampOf(status);
}

DeckFileStamp writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    // Whether a file stands at the path now decides whether its permission bits are copied; a new
    // deck gets the new-file mode.
    const bool replacing = ::stat(target.constData(), &existing) == 0;

    QByteArray temporary;
    int descriptor = -1;
    // Each name is the target plus a random base-36 suffix. O_EXCL refuses a name that already
    // exists, so a collision just tries another name, with 17 attempts in all before it fails.
    for (int attempt = 0; descriptor < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // Read and write for everyone the user's file-creation mask allows, like any
        // new file; a replaced deck keeps its own permissions below.
        descriptor = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (descriptor < 0 && (errno != EEXIST || attempt >= 16)) {
            throw writeError(errno);
        }
    }
    Descriptor file(descriptor);
    // fail closes and removes the temporary file and returns the error to throw, so no partial
    // temporary file stays after a later step fails.
    const auto fail = [&](int error) {
        file.close();
        ::unlink(temporary.constData());
        return writeError(error);
    };
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    if (replacing && ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
        throw fail(errno);
    }
    struct stat written {};
    // The data reach the disk before the rename, so a crash cannot leave the deck's name on an
    // empty or partial file.
    if (!writeAll(file.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        ::fdatasync(file.get()) != 0 || ::fstat(file.get(), &written) != 0) {
        throw fail(errno);
    }
    // The stamp is taken from the file itself, before it has a name anyone else could
    // replace; renaming changes neither its identity nor its modification time.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        throw fail(errno);
    }
    // The close result is not checked here: the data were synced and the rename is done.
    file.close();
    syncFolder(QFileInfo(path).absolutePath());
    return stampOf(written);
}

void createFolder(const QString& folder)
{
    std::error_code error;
    // create_directories succeeds when the folder already exists. The error_code form reports
    // failure without throwing, and the failure is rethrown here as FileSystemError naming the
    // folder.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                        error);
    if (error) {
        throw FileSystemError(
            QStringLiteral("Не удалось создать папку локальной колоды"),
            QStringLiteral("%1 (%2)").arg(
                SystemErrorText::describe(error.value(), QString::fromLocal8Bit(error.message())), folder));
    }
}

} // namespace DeckFileOnDisk
