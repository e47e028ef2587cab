#pragma once

#include "DatabaseLocation.h"
#include "SnapshotRepository.h"
#include "SnapshotValidator.h"
#include "TokenRegistry.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QThreadPool>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DatabaseSession;

// The database work of the server, off its network thread. Two workers, each one
// thread with its own connection: one checks tokens and reads, the other validates
// and stores uploads one at a time, so a large upload never delays a token check and
// uploads never contend for the write lock. A worker whose connection failed opens a
// new one for its next job (a restarted PostgreSQL server is picked up again).
class BackendStorage {
public:
    explicit BackendStorage(DatabaseLocation location);
    ~BackendStorage();

    BackendStorage(const BackendStorage&) = delete;
    BackendStorage& operator=(const BackendStorage&) = delete;

    // Opens both connections now; throws BackendError when the database is unusable.
    void open();

    struct UploadOutcome {
        SnapshotCheck check;                     // a refused snapshot stores nothing
        SnapshotRepository::StoreOutcome stored; // when the check passed
    };

    QCoro::Task<std::optional<Learner>> authenticate(QString token);
    QCoro::Task<UploadOutcome> upload(qint64 learnerId, QByteArray body);
    // The current snapshot, or the kept `version`.
    QCoro::Task<std::optional<QByteArray>> snapshot(qint64 learnerId, std::optional<qint64> version);
    QCoro::Task<QList<SnapshotVersion>> versions(qint64 learnerId);
    // Whether the database answers a read of its tables and (a file database) has room
    // for an upload: nothing when it does, else why not.
    QCoro::Task<std::optional<QString>> problem(qint64 roomForAnUpload);

private:
    class Worker {
    public:
        explicit Worker(const DatabaseLocation& location);
        ~Worker();

        // The job on the worker's connection. A connection that has been idle a while is
        // checked first and opened afresh when the server has dropped it (a restarted
        // PostgreSQL), so the first request after a restart does not fail.
        template <typename T> QFuture<T> run(std::function<T(DatabaseSession&)> job);

    private:
        static constexpr std::chrono::seconds idleBeforeACheck{2};
        const DatabaseLocation m_location;
        QThreadPool m_thread;
        std::unique_ptr<DatabaseSession> m_session; // used on m_thread only
        QElapsedTimer m_sinceLastJob;               // used on m_thread only
    };

    Worker m_reader;
    Worker m_writer;
};
