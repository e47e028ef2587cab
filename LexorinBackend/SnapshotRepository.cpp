#include "SnapshotRepository.h"

#include "BackendError.h"
#include "DatabaseSession.h"

#include <QCryptographicHash>

SnapshotRepository::SnapshotRepository(DatabaseSession& session) : m_session(session) {}

SnapshotRepository::StoreOutcome SnapshotRepository::store(qint64 learnerId, const QByteArray& body,
                                                           SnapshotCounts counts, const QDateTime& now)
{
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    DatabaseSession::WriteTransaction transaction(m_session);

    // Taking the next number locks the learner's row until the end of the transaction.
    QSqlQuery counted =
        m_session.run("numbering the snapshot",
                      QStringLiteral("UPDATE learners SET last_version = last_version + 1 "
                                     "WHERE id = ? AND token_sha256 IS NOT NULL RETURNING last_version"),
                      {learnerId});
    if (!counted.next()) {
        throw BackendError(BackendError::Kind::learner, QStringLiteral("the learner's token was revoked"));
    }
    const qint64 next = counted.value(0).toLongLong();
    counted.finish();

    QSqlQuery latest = m_session.run("reading the current snapshot's digest",
                                     QStringLiteral("SELECT version, body_sha256 FROM snapshots "
                                                    "WHERE learner_id = ? ORDER BY version DESC LIMIT 1"),
                                     {learnerId});
    if (latest.next() && latest.value(1).toByteArray() == digest) {
        const qint64 current = latest.value(0).toLongLong();
        latest.finish();
        return {current, false}; // the transaction rolls back, the number too
    }
    latest.finish();

    m_session.run(
        "storing the snapshot",
        QStringLiteral("INSERT INTO snapshots (learner_id, version, stored_at, card_count, "
                       "event_count, body_sha256, body) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {learnerId, next, now.toUTC().toString(Qt::ISODate), counts.cards, counts.events, digest, body});
    m_session.run("dropping snapshots past the history",
                  QStringLiteral("DELETE FROM snapshots WHERE learner_id = ? AND version < ?"),
                  {learnerId, next - keptEarlierVersions});
    transaction.commit();
    return {next, true};
}

std::optional<QByteArray> SnapshotRepository::current(qint64 learnerId)
{
    QSqlQuery query = m_session.run("reading the current snapshot",
                                    QStringLiteral("SELECT body FROM snapshots WHERE learner_id = ? "
                                                   "ORDER BY version DESC LIMIT 1"),
                                    {learnerId});
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toByteArray();
}

std::optional<QByteArray> SnapshotRepository::version(qint64 learnerId, qint64 version)
{
    QSqlQuery query =
        m_session.run("reading a snapshot version",
                      QStringLiteral("SELECT body FROM snapshots WHERE learner_id = ? AND version = ?"),
                      {learnerId, version});
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toByteArray();
}

QList<SnapshotVersion> SnapshotRepository::versions(qint64 learnerId)
{
    QSqlQuery query =
        m_session.run("listing the snapshots",
                      QStringLiteral("SELECT version, stored_at, card_count, event_count "
                                     "FROM snapshots WHERE learner_id = ? ORDER BY version DESC"),
                      {learnerId});
    QList<SnapshotVersion> versions;
    while (query.next()) {
        SnapshotVersion version;
        version.version = query.value(0).toLongLong();
        version.storedAt = QDateTime::fromString(query.value(1).toString(), Qt::ISODate).toUTC();
        version.counts = {query.value(2).toLongLong(), query.value(3).toLongLong()};
        versions.append(version);
    }
    return versions;
}
