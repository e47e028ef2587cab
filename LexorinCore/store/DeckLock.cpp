/*
 * Takes an exclusive flock on a deck's lock file and keeps the deck's generation in it as one
 * 33-byte line. The public constructor creates the file, while ifPresent opens only an existing
 * one. Both hand the descriptor to the private constructor, which polls for the lock until the
 * patience runs out. While the lock is held, generation reads the line and setGeneration rewrites
 * it; peekGeneration reads it without taking the lock. The lock lasts as long as the descriptor,
 * which moves with the object and is closed by its destructor.
 */
#include "DeckLock.h"

#include "common/LexorinError.h"
#include "common/SystemErrorText.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 32 hexadecimal digits and a line break.
constexpr std::size_t generationTextSize = 33;

QString systemReason(int error)
{
    return SystemErrorText::describe(error, QString::fromLocal8Bit(std::strerror(error)));
}

FileSystemError lockError(int error)
{
    return FileSystemError(QStringLiteral("Не удалось заблокировать локальную колоду"),
                           error == EWOULDBLOCK ? QStringLiteral("колода занята другой программой")
                                                : systemReason(error));
}

// Asks for one byte more than the line, so a file longer than 33 bytes reads 34 and is rejected
// just like a shorter one. Each half must be exactly 16 hexadecimal digits, all consumed by
// from_chars.
std::optional<DeckGeneration> readGeneration(int descriptor)
{
    char text[generationTextSize + 1];
    ssize_t count;
    do {
        count = ::pread(descriptor, text, sizeof text, 0);
    } while (count < 0 && errno == EINTR);
    if (count != static_cast<ssize_t>(generationTextSize) || text[generationTextSize - 1] != '\n') {
        return std::nullopt;
    }
    DeckGeneration generation;
    for (std::size_t half = 0; half < 2; ++half) {
        const char* first = text + half * 16;
        const auto [end, error] = std::from_chars(first, first + 16, generation.value[half], 16);
        if (error != std::errc() || end != first + 16) {
            return std::nullopt;
        }
    }
    if (generation == DeckGeneration{}) {
        return std::nullopt; // zero means no lock file; a file that says so says nothing
    }
    return generation;
}

// O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock; a newly
// created file gets mode 0644.
int openLockFile(const QString& path, int flags)
{
    int descriptor;
    do {
        descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

} // namespace

// Draws again until the value is non-zero, because zero is reserved for a missing lock file.
DeckGeneration DeckGeneration::fresh()
{
    DeckGeneration generation;
    while (generation == DeckGeneration{}) {
        QRandomGenerator::system()->generate(generation.value.begin(), generation.value.end());
    }
    return generation;
}

DeckLock::DeckLock(const QString& lockFilePath, std::chrono::milliseconds patience)
    : DeckLock(openLockFile(lockFilePath, O_RDWR | O_CREAT), patience)
{
}

std::optional<DeckLock> DeckLock::ifPresent(const QString& lockFilePath, std::chrono::milliseconds patience)
{
    const int descriptor = openLockFile(lockFilePath, O_RDWR);
    // Any other open failure still reaches the private constructor with a descriptor of -1, which
    // throws using the errno that open left.
    if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return std::nullopt;
    }
    return DeckLock(descriptor, patience);
}

DeckLock::DeckLock(int descriptor, std::chrono::milliseconds patience) : m_descriptor(descriptor)
{
    using namespace std::chrono;
    if (m_descriptor < 0) {
        throw lockError(errno);
    }
    // Poll rather than block, so that a writer that hangs (or is stopped) while
    // holding the lock gives an error here instead of freezing the caller.
    const auto deadline = steady_clock::now() + patience;
    // The pause doubles up to a cap: 1, 2, 4, 8, 16, 16 ms and so on. An EINTR retries at once
    // without sleeping.
    milliseconds pause(1);
    while (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        // The destructor does not run when a constructor throws, so the descriptor is closed here
        // before throwing.
        if (error != EWOULDBLOCK || steady_clock::now() >= deadline) {
            ::close(m_descriptor);
            throw lockError(error);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(16));
    }
}

// Leaves the source at -1, so only the moved-to object closes the descriptor and releases the
// lock.
DeckLock::DeckLock(DeckLock&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

DeckLock::~DeckLock()
{
    // Closing the descriptor releases the lock.
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::optional<DeckGeneration> DeckLock::generation() const
{
    return readGeneration(m_descriptor);
}

void DeckLock::setGeneration(const DeckGeneration& generation)
{
    char text[generationTextSize];
    for (std::size_t half = 0; half < 2; ++half) {
        char* first = text + half * 16;
        std::memset(first, '0', 16);
        // Right-aligned in its 16 digits.
        char digits[16];
        // to_chars writes lowercase digits without leading zeros, so 0xabc gives three digits,
        // copied into the last three places of a field of zeros: 0000000000000abc.
        const auto end = std::to_chars(digits, digits + 16, generation.value[half], 16).ptr;
        const auto length = static_cast<std::size_t>(end - digits);
        std::memcpy(first + 16 - length, digits, length);
    }
    text[generationTextSize - 1] = '\n';
    // One write at the start of the file: a reader sees the old line or the new one.
    ssize_t written;
    do {
        written = ::pwrite(m_descriptor, text, sizeof text, 0);
    } while (written < 0 && errno == EINTR);
    // A short write sets no errno, so it is reported as EIO.
    if (written != static_cast<ssize_t>(sizeof text)) {
        throw FileSystemError(QStringLiteral("Не удалось сохранить локальную колоду"),
                              systemReason(written < 0 ? errno : EIO));
    }
    // Anything after the line (written by something else) would hide the generation.
    struct stat status {};
    // When fstat fails, the truncation is skipped.
    if (::fstat(m_descriptor, &status) == 0 && status.st_size != static_cast<off_t>(sizeof text)) {
        if (::ftruncate(m_descriptor, sizeof text) != 0) {
            throw FileSystemError(QStringLiteral("Не удалось сохранить локальную колоду"),
                                  systemReason(errno));
        }
    }
}

std::optional<DeckGeneration> DeckLock::peekGeneration(const QString& lockFilePath)
{
    const int descriptor = openLockFile(lockFilePath, O_RDONLY);
    if (descriptor < 0) {
        // A missing file or folder means the zero generation; any other open failure gives
        // nothing.
        if (errno == ENOENT || errno == ENOTDIR) {
            return DeckGeneration{};
        }
        return std::nullopt;
    }
    const std::optional<DeckGeneration> generation = readGeneration(descriptor);
    ::close(descriptor);
    return generation;
}
