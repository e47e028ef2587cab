/*
 * Runs the backend's database work on two Workers, a reader and a writer. Each Worker is a
 * one-thread pool that owns its own DatabaseSession. Every operation is a coroutine that awaits
 * the QFuture of a job queued on one of them. Uploads go to the writer; authentication, snapshot
 * reads, version lists and the health check go to the reader, so reads do not queue behind
 * uploads. Each Worker opens its connection when its first job runs, probes it after an idle spell
 * and drops it after a storage error, so the next job reconnects.
 */
#include "BackendStorage.h"

#include "BackendError.h"
#include "DatabaseSession.h"
#include "common/WorkerThread.h"
#include "store/DeckFile.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QStorageInfo>

#include <malloc.h>

namespace {

// An upload past this size does not leave its reading buffers behind.
constexpr qsizetype largeUpload = 4 * 1024 * 1024;

} // namespace

BackendStorage::Worker::Worker(const DatabaseLocation& location) : m_location(location)
{
    // One thread that never expires: the connection belongs to it.
    m_thread.setMaxThreadCount(1);
    m_thread.setExpiryTimeout(-1);
}

// The session is destroyed on its own thread, the one that created it, before the pool is waited
// out.
BackendStorage::Worker::~Worker()
{
    runOnWorkerThread<bool>(m_thread, [this] {
        m_session.reset();
        return true;
    }).waitForFinished();
    m_thread.waitForDone();
}

// Every job of one Worker runs on its single thread, one at a time, so no two jobs ever use the
// session at once.
template <typename T> QFuture<T> BackendStorage::Worker::run(std::function<T(DatabaseSession&)> job)
{
    return runOnWorkerThread<T>(m_thread, [this, job = std::move(job)]() -> T {
        // After idleBeforeACheck has passed without a job, a SELECT 1 probes the connection. A
        // failing probe drops the session, so a fresh one is opened below instead of the job
        // failing.
        if (m_session && m_sinceLastJob.isValid() &&
            m_sinceLastJob.elapsed() >= std::chrono::milliseconds(idleBeforeACheck).count()) {
            try {
                m_session->run("checking the connection", QStringLiteral("SELECT 1")).finish();
            } catch (const BackendError&) {
                m_session.reset(); // dropped by the server: a new connection below
            }
        }
        m_sinceLastJob.start();
        if (!m_session) {
            m_session = std::make_unique<DatabaseSession>(m_location);
        }
        try {
            return job(*m_session);
        } catch (const BackendError& error) {
            // Only storage errors drop the connection; other kinds leave it open, and the error
            // reaches the awaiting coroutine either way.
            if (error.kind() == BackendError::Kind::storage) {
                m_session.reset();
            }
            throw;
        }
    });
}

BackendStorage::BackendStorage(DatabaseLocation location) : m_reader(location), m_writer(location) {}

BackendStorage::~BackendStorage() = default;

void BackendStorage::open()
{
    // The writer first: it creates the schema of a new database.
    m_writer.run<bool>([](DatabaseSession&) { return true; }).waitForFinished();
    // Each call blocks until its Worker has run a job, so both sessions exist before open returns.
    m_reader.run<bool>([](DatabaseSession&) { return true; }).waitForFinished();
}

QCoro::Task<std::optional<Learner>> BackendStorage::authenticate(QString token)
{
    QFuture<std::optional<Learner>> future = m_reader.run<std::optional<Learner>>(
        [token](DatabaseSession& session) { return TokenRegistry(session).authenticate(token); });
    std::optional<Learner> learner = co_await future;
    co_return learner;
}

QCoro::Task<BackendStorage::UploadOutcome> BackendStorage::upload(qint64 learnerId, QByteArray body)
{
    // The snapshot is checked on the writer's thread, and only a snapshot with no problem is
    // stored. Otherwise stored keeps its default and check carries the reason.
    QFuture<UploadOutcome> future = m_writer.run<UploadOutcome>([learnerId, body](DatabaseSession& session) {
        UploadOutcome outcome;
        outcome.check = SnapshotCheck::of(body);
        // For example, a 5 MiB body is over the 4 MiB threshold and triggers the release, while a
        // 1 MiB body does not.
        if (body.size() > largeUpload) {
            // The reader keeps buffers as large as the largest deck it read; after a large
            // upload they go, and the allocator gives the pages back to the system.
            releaseDeckDecodingBuffers();
            malloc_trim(0);
        }
        if (outcome.check.problem == SnapshotCheck::Problem::none) {
            outcome.stored = SnapshotRepository(session).store(learnerId, body, outcome.check.counts,
                                                               QDateTime::currentDateTimeUtc());
        }
        return outcome;
    });
    UploadOutcome outcome = co_await future;
    co_return outcome;
}

QCoro::Task<std::optional<QByteArray>> BackendStorage::snapshot(qint64 learnerId,
                                                                std::optional<qint64> version)
{
    QFuture<std::optional<QByteArray>> future =
        m_reader.run<std::optional<QByteArray>>([learnerId, version](DatabaseSession& session) {
            SnapshotRepository repository(session);
            // A given version reads that kept version; without one, the current snapshot is read.
            return version ? repository.version(learnerId, *version) : repository.current(learnerId);
        });
    std::optional<QByteArray> body = co_await future;
    co_return body;
}

QCoro::Task<QList<SnapshotVersion>> BackendStorage::versions(qint64 learnerId)
{
    QFuture<QList<SnapshotVersion>> future = m_reader.run<QList<SnapshotVersion>>(
        [learnerId](DatabaseSession& session) { return SnapshotRepository(session).versions(learnerId); });
    QList<SnapshotVersion> versions = co_await future;
    co_return versions;
}

// Acts as a health probe: it returns nothing when storage is usable, and otherwise a reason for
// the operator.
QCoro::Task<std::optional<QString>> BackendStorage::problem(qint64 roomForAnUpload)
{
    QFuture<std::optional<QString>> future = m_reader.run<std::optional<QString>>(
        [roomForAnUpload](DatabaseSession& session) -> std::optional<QString> {
            // The query proves the connection answers; if it fails, the error reaches the catch
            // below and is returned as its description.
            session.run("reading the learners", QStringLiteral("SELECT COUNT(*) FROM learners")).finish();
            if (session.isPostgresql()) {
                return std::nullopt;
            }
            // Only for SQLite is free space read, on the database file's directory; storage info
            // that cannot be read skips the check. For example, with roomForAnUpload at 64 MiB and
            // 10 MiB free, the reason names 67108864 bytes.
            const QStorageInfo disk(QFileInfo(session.location().sqliteFile).absolutePath());
            if (disk.isValid() && disk.bytesAvailable() < roomForAnUpload) {
                return QStringLiteral("the database's disk has less than %1 bytes free").arg(roomForAnUpload);
            }
            return std::nullopt;
        });
    try {
        std::optional<QString> found = co_await future;
        co_return found;
    } catch (const BackendError& error) {
        // A BackendError becomes the returned reason instead of a throw; other exceptions still
        // propagate.
        co_return error.description();
    }
}
