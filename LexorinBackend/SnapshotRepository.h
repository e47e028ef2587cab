#pragma once

#include "SnapshotValidator.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

class DatabaseSession;

// One kept snapshot, as listed.
struct SnapshotVersion {
    qint64 version = 0;
    QDateTime storedAt;
    SnapshotCounts counts;
};

// Each learner's snapshots: the current one (the highest version) and the 20 before
// it. An upload is one transaction: the version is counted up on the learner's row
// (which serialises uploads of one learner, also across server instances), the
// snapshot is inserted and versions past the history are deleted; a crash at any
// moment leaves the old state or the new one. An upload equal to the current snapshot
// byte for byte changes nothing, so repeated uploads do not push history out.
class SnapshotRepository {
public:
    static constexpr qint64 keptEarlierVersions = 20;

    struct StoreOutcome {
        qint64 version = 0;  // the current version afterwards
        bool stored = false; // false: equal to the current snapshot, nothing changed
    };

    explicit SnapshotRepository(DatabaseSession& session);

    // Throws BackendError: learner when the learner was revoked meanwhile, storage
    // when the database fails (nothing changes then).
    StoreOutcome store(qint64 learnerId, const QByteArray& body, SnapshotCounts counts, const QDateTime& now);

    std::optional<QByteArray> current(qint64 learnerId);
    std::optional<QByteArray> version(qint64 learnerId, qint64 version);
    // Newest first.
    QList<SnapshotVersion> versions(qint64 learnerId);

private:
    DatabaseSession& m_session;
};
