#include "DeckLock.h"

#include "common/LexorinError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

DeckLock::DeckLock(const QString& lockFilePath, std::chrono::milliseconds patience)
{
    using namespace std::chrono;
    m_descriptor = ::open(QFile::encodeName(lockFilePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0) {
        throw FileSystemError(
            QStringLiteral("Не удалось заблокировать локальную колоду: %1").arg(systemReason(errno)));
    }
    // Poll rather than block, so that a writer that hangs (or is stopped) while
    // holding the lock gives an error here instead of freezing the caller.
    const auto deadline = steady_clock::now() + patience;
    milliseconds pause(1);
    while (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || steady_clock::now() >= deadline) {
            ::close(m_descriptor);
            throw FileSystemError(QStringLiteral("Не удалось заблокировать локальную колоду: %1")
                                      .arg(error == EWOULDBLOCK
                                               ? QStringLiteral("колода занята другой программой")
                                               : systemReason(error)));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(16));
    }
}

DeckLock::~DeckLock()
{
    // Closing the descriptor releases the lock.
    ::close(m_descriptor);
}
