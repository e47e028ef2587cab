/*
 * Tests the learner token registry, the snapshot repository and the worker-backed storage against
 * both SQLite and PostgreSQL. Most slots have a `_data` twin that delegates to eachDatabase_data,
 * so they run once per database kind, and each one calls BACKEND_REQUIRE_DATABASE before it builds
 * a fresh ScratchDatabase. The direct tests open a DatabaseSession on that database's location and
 * build a TokenRegistry and a SnapshotRepository on the same session. The BackendStorage tests
 * open the storage first and then wait on each asynchronous call with awaited. Learners are
 * usually added through a session of their own.
 */
#include "AsyncTest.h"
#include "BackendError.h"
#include "BackendStorage.h"
#include "BackendTestSupport.h"
#include "DatabaseSession.h"
#include "SnapshotRepository.h"
#include "TokenRegistry.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using BackendTest::DatabaseKind;
using BackendTest::ScratchDatabase;

// Registers DatabaseKind as a metatype, which QTest::addColumn and QFETCH need to carry it as a
// test-data column.
Q_DECLARE_METATYPE(BackendTest::DatabaseKind)

namespace {

// A fixed instant, so the timestamps the storage returns can be compared exactly; later moments
// are derived from it with addSecs.
const QDateTime now = QDateTime::fromString(u"2025-03-01T08:15:00Z"_s, Qt::ISODate);

// Runs the action and returns the kind of the BackendError it throws. If the action returns
// normally, qFatal ends the whole test run instead of failing just one test. Exceptions of any
// other type propagate out of this function.
BackendError::Kind errorKindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const BackendError& error) {
        return error.kind();
    }
    qFatal("no BackendError was thrown");
}

} // namespace

// The learners' tokens and snapshots, on SQLite and on PostgreSQL alike.
class BackendStorageTest : public QObject {
    Q_OBJECT

private slots:
    // One row per database kind; every `_data` slot below delegates here, so each such test runs
    // once on SQLite and once on PostgreSQL.
    void eachDatabase_data()
    {
        QTest::addColumn<DatabaseKind>("kind");
        QTest::newRow("sqlite") << DatabaseKind::sqlite;
        QTest::newRow("postgresql") << DatabaseKind::postgresql;
    }

    void createsTheSchemaOnceAndChecksItsVersion_data() { eachDatabase_data(); }
    void createsTheSchemaOnceAndChecksItsVersion()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        QString token;
        {
            // The first session creates the schema. The block closes it before the database is
            // opened again.
            DatabaseSession session(database.location());
            token = TokenRegistry(session).addLearner(u"alice"_s, now);
        }
        {
            DatabaseSession reopened(database.location()); // the schema is there: nothing is created again
            QCOMPARE(TokenRegistry(reopened).authenticate(token)->name, u"alice"_s);
        }
        // Writes a different version straight into the schema table, so the next session must
        // refuse to open with a schema-kind error.
        database.execute(u"UPDATE backend_schema SET version = 2"_s);
        try {
            DatabaseSession refused(database.location());
            QFAIL("opened a database of another schema version");
        } catch (const BackendError& error) {
            QCOMPARE(error.kind(), BackendError::Kind::schema);
            // QVERIFY2 prints the actual description if its fixed ending does not match.
            QVERIFY2(error.description().endsWith(
                         u"has schema version 2; this lexorin-backend knows version 1 only"_s),
                     qPrintable(error.description()));
        }
    }

    void tokensAreStoredAsDigestsOnly_data() { eachDatabase_data(); }
    void tokensAreStoredAsDigestsOnly()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        DatabaseSession session(database.location());
        TokenRegistry registry(session);
        const QString alice = registry.addLearner(u"alice"_s, now);
        const QString bob = registry.addLearner(u"bob"_s, now);
        QVERIFY(alice != bob);

        QCOMPARE(registry.authenticate(alice)->name, u"alice"_s);
        QCOMPARE(registry.authenticate(bob)->name, u"bob"_s);
        QVERIFY(registry.authenticate(alice)->id != registry.authenticate(bob)->id);
        // A freshly made token that was never registered matches no learner.
        QCOMPARE(registry.authenticate(TokenRegistry::newToken()), std::nullopt);
        // Change the last character to one it is not, so the altered token always differs.
        const QChar otherLast = alice.back() == u'A' ? u'B' : u'A';
        QCOMPARE(registry.authenticate(alice.left(alice.size() - 1) + otherLast), std::nullopt);
        QCOMPARE(registry.authenticate(QString()), std::nullopt);
        // Input shaped like SQL is treated as an ordinary token and matches nothing.
        QCOMPARE(registry.authenticate(u"' OR 1=1 --"_s), std::nullopt);

        // Ordering by name puts alice before bob. Column 1 must hold exactly TokenRegistry::digest
        // of each issued token.
        QSqlQuery stored = session.run("reading", u"SELECT name, token_sha256 FROM learners ORDER BY name"_s);
        QVERIFY(stored.next());
        QCOMPARE(stored.value(1).toByteArray(), TokenRegistry::digest(alice));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(1).toByteArray(), TokenRegistry::digest(bob));
        // Ends the read on the query before the raw file is inspected.
        stored.finish();
        if (kind == DatabaseKind::sqlite) {
            // Reads the raw SQLite file, plus its write-ahead log if one exists, because recent
            // writes may still be only in the log.
            QFile file(database.location().sqliteFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray everything = file.readAll();
            QFile wal(database.location().sqliteFile + u"-wal"_s);
            if (wal.open(QIODevice::ReadOnly)) {
                everything += wal.readAll();
            }
            // The name appears in clear text, which shows the scan reaches stored data. Neither
            // the whole token nor its tail from index 4 onward may appear.
            QVERIFY(everything.contains("alice"));
            QVERIFY(!everything.contains(alice.toLatin1()));
            QVERIFY(!everything.contains(alice.mid(4).toLatin1()));
            // The database file must not be readable by group or others.
            QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
        }
    }

    void revokingKeepsTheSnapshotsAndAddingAgainIssuesANewToken_data() { eachDatabase_data(); }
    void revokingKeepsTheSnapshotsAndAddingAgainIssuesANewToken()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        DatabaseSession session(database.location());
        TokenRegistry registry(session);
        SnapshotRepository snapshots(session);
        const QString first = registry.addLearner(u"alice"_s, now);
        const qint64 id = registry.authenticate(first)->id;
        // A snapshot stored before the revocation, so the test can check that it survives it.
        snapshots.store(id, BackendTest::snapshot(2), {2, 2}, now);

        // Adding a name that already exists, or a name containing a space, fails with the learner
        // kind.
        QCOMPARE(errorKindOf([&] { registry.addLearner(u"alice"_s, now); }), BackendError::Kind::learner);
        QCOMPARE(errorKindOf([&] { registry.addLearner(u"two words"_s, now); }), BackendError::Kind::learner);
        registry.revokeLearner(u"alice"_s, now.addSecs(60));
        QCOMPARE(registry.authenticate(first), std::nullopt);
        // Revoking an already revoked learner and revoking an unknown name both fail with the
        // learner kind.
        QCOMPARE(errorKindOf([&] { registry.revokeLearner(u"alice"_s, now); }), BackendError::Kind::learner);
        QCOMPARE(errorKindOf([&] { registry.revokeLearner(u"nobody"_s, now); }), BackendError::Kind::learner);
        // An upload that was admitted before the revocation is refused when it is stored.
        QCOMPARE(errorKindOf([&] {
                     snapshots.store(id, BackendTest::snapshot(3), {3, 3}, now);
                 }),
                 BackendError::Kind::learner);

        // The revoked learner is still listed with its revocation time. keptVersions is 1 because
        // the refused upload above left no row.
        QList<LearnerSummary> learners = registry.learners();
        QCOMPARE(learners.size(), 1);
        QCOMPARE(learners[0].name, u"alice"_s);
        QCOMPARE(learners[0].revokedAt, std::optional<QDateTime>(now.addSecs(60)));
        QCOMPARE(learners[0].keptVersions, 1);

        // Adding the revoked name again issues a new token for the same id. The old token stays
        // refused and the earlier snapshot is still current.
        const QString second = registry.addLearner(u"alice"_s, now.addSecs(120));
        QVERIFY(second != first);
        QCOMPARE(registry.authenticate(second)->id, id);
        QCOMPARE(registry.authenticate(first), std::nullopt);
        QCOMPARE(snapshots.current(id), std::optional<QByteArray>(BackendTest::snapshot(2)));
        // The new token clears revokedAt. createdAt keeps the first addition's time, and
        // lastUploadAt is the time of the upload made before the revocation.
        learners = registry.learners();
        QCOMPARE(learners[0].revokedAt, std::nullopt);
        QCOMPARE(learners[0].createdAt, now);
        QCOMPARE(learners[0].lastUploadAt, std::optional<QDateTime>(now));
    }

    void keepsTheCurrentSnapshotAndTwentyBefore_data() { eachDatabase_data(); }
    void keepsTheCurrentSnapshotAndTwentyBefore()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        DatabaseSession session(database.location());
        TokenRegistry registry(session);
        SnapshotRepository snapshots(session);
        const qint64 alice = registry.authenticate(registry.addLearner(u"alice"_s, now))->id;
        const qint64 bob = registry.authenticate(registry.addLearner(u"bob"_s, now))->id;
        QCOMPARE(snapshots.current(alice), std::nullopt);
        QVERIFY(snapshots.versions(alice).isEmpty());

        // Uploads 1 to 25 at now+1 s to now+25 s. Each one is stored and gets the next version
        // number.
        for (int upload = 1; upload <= 25; ++upload) {
            const SnapshotRepository::StoreOutcome outcome =
                snapshots.store(alice, BackendTest::snapshot(upload), {upload, upload}, now.addSecs(upload));
            QCOMPARE(outcome.version, upload);
            QVERIFY(outcome.stored);
        }
        const QList<SnapshotVersion> kept = snapshots.versions(alice);
        // Retention keeps the current snapshot plus 20 before it, newest first: 25 down to 5,
        // which is 21 entries. Version 4 was dropped and 26 never existed.
        QCOMPARE(kept.size(), 21);
        QCOMPARE(kept.first().version, 25);
        QCOMPARE(kept.last().version, 5);
        QCOMPARE(kept.first().storedAt, now.addSecs(25));
        QCOMPARE(kept.first().counts, (SnapshotCounts{25, 25}));
        QCOMPARE(kept.last().counts, (SnapshotCounts{5, 5}));
        QCOMPARE(snapshots.current(alice), std::optional<QByteArray>(BackendTest::snapshot(25)));
        QCOMPARE(snapshots.version(alice, 5), std::optional<QByteArray>(BackendTest::snapshot(5)));
        QCOMPARE(snapshots.version(alice, 4), std::nullopt);
        QCOMPARE(snapshots.version(alice, 26), std::nullopt);

        // Another learner sees none of it and numbers from 1.
        QCOMPARE(snapshots.current(bob), std::nullopt);
        QCOMPARE(snapshots.version(bob, 25), std::nullopt);
        // Version numbers are per learner, so bob starts at 1.
        QCOMPARE(snapshots.store(bob, BackendTest::snapshot(1, u"bob"_s), {1, 1}, now).version, 1);
    }

    void aRepeatedUploadChangesNothing_data() { eachDatabase_data(); }
    void aRepeatedUploadChangesNothing()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        DatabaseSession session(database.location());
        TokenRegistry registry(session);
        SnapshotRepository snapshots(session);
        const qint64 alice = registry.authenticate(registry.addLearner(u"alice"_s, now))->id;
        snapshots.store(alice, BackendTest::snapshot(1), {1, 1}, now);
        snapshots.store(alice, BackendTest::snapshot(2), {2, 2}, now);
        // Uploading the same content as the current snapshot returns the current version with
        // stored false and adds no row.
        const SnapshotRepository::StoreOutcome again =
            snapshots.store(alice, BackendTest::snapshot(2), {2, 2}, now);
        QCOMPARE(again.version, 2);
        QVERIFY(!again.stored);
        QCOMPARE(snapshots.versions(alice).size(), 2);
        // The number taken for the repeat was given back.
        QCOMPARE(snapshots.store(alice, BackendTest::snapshot(1), {1, 1}, now).version, 3);
    }

    void aFailedUploadLeavesEverythingAsItWas_data() { eachDatabase_data(); }
    void aFailedUploadLeavesEverythingAsItWas()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        // The database refuses the insert half-way through the upload's transaction.
        if (kind == DatabaseKind::sqlite) {
            {
                // Opened and closed only to create the schema, so the snapshots table exists
                // before the trigger is attached to it.
                DatabaseSession creating(database.location());
            }
            // SQLite trigger that aborts any snapshot insert whose card_count is 13.
            database.execute(u"CREATE TRIGGER refuse BEFORE INSERT ON snapshots WHEN NEW.card_count = 13 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        } else {
            {
                DatabaseSession creating(database.location());
            }
            // PostgreSQL needs a trigger function first, then a row trigger that calls it.
            database.execute(
                u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF NEW.card_count = 13 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$"_s);
            database.execute(
                u"CREATE TRIGGER refuse BEFORE INSERT ON snapshots FOR EACH ROW EXECUTE FUNCTION refuse()"_s);
        }
        DatabaseSession session(database.location());
        TokenRegistry registry(session);
        SnapshotRepository snapshots(session);
        const qint64 alice = registry.authenticate(registry.addLearner(u"alice"_s, now))->id;
        snapshots.store(alice, BackendTest::snapshot(1), {1, 1}, now);

        // snapshot(13) with counts {13, 13} reaches the trigger, and the store reports the storage
        // kind.
        QCOMPARE(errorKindOf([&] {
                     snapshots.store(alice, BackendTest::snapshot(13), {13, 13}, now);
                 }),
                 BackendError::Kind::storage);
        // The transaction was rolled back: version 1 is still current and is the only one kept.
        QCOMPARE(snapshots.current(alice), std::optional<QByteArray>(BackendTest::snapshot(1)));
        QCOMPARE(snapshots.versions(alice).size(), 1);
        QCOMPARE(snapshots.store(alice, BackendTest::snapshot(2), {2, 2}, now).version, 2); // no number lost
    }

    void theServersWorkersCheckStoreAndRead_data() { eachDatabase_data(); }
    void theServersWorkersCheckStoreAndRead()
    {
        QFETCH(DatabaseKind, kind);
        BACKEND_REQUIRE_DATABASE(kind);
        ScratchDatabase database(kind);
        // The storage is opened before use. The learner is added through a separate session, so
        // the storage must read rows written by another connection.
        BackendStorage storage(database.location());
        storage.open();
        QString token;
        {
            DatabaseSession session(database.location());
            token = TokenRegistry(session).addLearner(u"alice"_s, now);
        }
        // The awaited result's value wraps the optional Learner. The outer value() unwraps it and
        // throws if the call produced none.
        const std::optional<Learner> alice = awaited(storage.authenticate(token)).value.value();
        QCOMPARE(alice->name, u"alice"_s);

        // A body whose cards array holds a bare number fails the record-rules check, and nothing
        // is stored.
        const auto refused = awaited(storage.upload(alice->id, "{\"cards\":[1],\"activity\":[]}"));
        QCOMPARE(refused.value->check.problem, SnapshotCheck::Problem::breaksRecordRules);
        QVERIFY(awaited(storage.versions(alice->id)).value->isEmpty());

        // A valid snapshot passes the check with counts {4, 4} and becomes version 1.
        const auto stored = awaited(storage.upload(alice->id, BackendTest::snapshot(4)));
        QCOMPARE(stored.value->check.problem, SnapshotCheck::Problem::none);
        QCOMPARE(stored.value->check.counts, (SnapshotCounts{4, 4}));
        QCOMPARE(stored.value->stored.version, 1);
        // A nullopt version asks for the current snapshot.
        QCOMPARE(*awaited(storage.snapshot(alice->id, std::nullopt)).value,
                 std::optional<QByteArray>(BackendTest::snapshot(4)));
        // Version 2 was never stored, so nothing is returned.
        QCOMPARE(*awaited(storage.snapshot(alice->id, 2)).value, std::nullopt);
        QCOMPARE(awaited(storage.versions(alice->id)).value->size(), 1);
    }

    // Runs only on PostgreSQL and so has no data rows.
    void aWorkerReconnectsAfterItsConnectionDies()
    {
        BACKEND_REQUIRE_DATABASE(DatabaseKind::postgresql);
        ScratchDatabase database(DatabaseKind::postgresql);
        BackendStorage storage(database.location());
        storage.open();
        QString token;
        {
            DatabaseSession session(database.location());
            token = TokenRegistry(session).addLearner(u"alice"_s, now);
        }
        QVERIFY(awaited(storage.authenticate(token)).value.has_value());
        // The server ends every connection to the database, as a restart would.
        database.execute(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                         "WHERE datname = current_database() AND pid <> pg_backend_pid()"_s);
        // The first call after the connections are killed may either succeed or fail. If it fails,
        // the error must be of the storage kind.
        const auto first = awaited(storage.authenticate(token));
        if (first.error) {
            QCOMPARE(first.errorAs<BackendError>()->kind(), BackendError::Kind::storage);
        }
        // The next call must succeed, which shows the worker opened a new connection.
        const auto second = awaited(storage.authenticate(token));
        QVERIFY(!second.error);
        QCOMPARE((*second.value)->name, u"alice"_s);
    }
};

// Generates a main that runs the tests without a GUI application. The moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(BackendStorageTest)
#include "tst_backendstorage.moc"
