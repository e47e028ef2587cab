/*
 * Checks that killing the backend at random moments never leaves a learner with a snapshot they
 * did not send or one older than their last acknowledged upload. Learners are added once through
 * the command line, and their tokens are reused for every server start on the same scratch
 * database. Each round starts a server and checks every learner's current snapshot and last listed
 * version against SHA-256 digests of everything that learner sent. It then runs an UploadCampaign,
 * kills the server after a random delay, and appends that round's digests and acknowledged index
 * to running per-learner records. The loop starts the server kills + 1 times, and the last start
 * only checks.
 */
#include "BackendTestSupport.h"
#include "SnapshotValidator.h"
#include "UploadCampaign.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using BackendTest::BackendProcess;
using BackendTest::DatabaseKind;
using BackendTest::ScratchDatabase;

// Lets the enum travel through QTest::addColumn and QFETCH as a data column.
Q_DECLARE_METATYPE(BackendTest::DatabaseKind)

namespace {

constexpr int learnerCount = 4;
constexpr int kills = 20;

// Blocking GET with a bearer token that waits up to 30 s, aborting on timeout. The status is
// written through the pointer, and an absent status reads as 0.
QByteArray get(QNetworkAccessManager& network, const QUrl& url, const QByteArray& token, int* status)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = network.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
    }
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

} // namespace

// The server is killed (SIGKILL) at random moments while learners upload, again and
// again. After every restart each learner's snapshot is one whole upload: one they
// sent, never a mix of two or a cut-off one, and never older than the last upload the
// server acknowledged.
class BackendFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void everyKillLeavesWholeUploads_data();
    void everyKillLeavesWholeUploads();
};

void BackendFaultsTest::everyKillLeavesWholeUploads_data()
{
    QTest::addColumn<DatabaseKind>("kind");
    QTest::newRow("sqlite") << DatabaseKind::sqlite;
    QTest::newRow("postgresql") << DatabaseKind::postgresql;
}

void BackendFaultsTest::everyKillLeavesWholeUploads()
{
    QFETCH(DatabaseKind, kind);
    BACKEND_REQUIRE_DATABASE(kind);
    QTemporaryDir folder;
    const QProcessEnvironment environment = BackendTest::environmentIn(folder.path());
    ScratchDatabase database(kind);
    QList<QByteArray> tokens;
    for (int learner = 0; learner < learnerCount; ++learner) {
        const BackendTest::CommandResult added = BackendTest::runBackend(
            {u"add-user"_s, u"learner%1"_s.arg(learner), u"--database"_s, database.url()}, environment);
        QCOMPARE(added.exitCode, 0);
        tokens.append(added.out.trimmed());
    }

    // The printed seed replays the same card counts and kill delays when fed back into the
    // generator.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);
    // Everything each learner ever sent, and the index of the last acknowledged upload.
    std::vector<QList<QByteArray>> sent(learnerCount);
    // Indices point into the learner's whole sent list across all rounds; -1 means nothing
    // acknowledged yet.
    std::vector<int> acknowledged(learnerCount, -1);
    QNetworkAccessManager network;
    int killedMidUpload = 0;
    int acknowledgedUploads = 0;

    for (int round = 0; round <= kills; ++round) {
        BackendProcess server({u"--listen"_s, u"127.0.0.1:0"_s, u"--database"_s, database.url()},
                              environment);
        QVERIFY2(server.start(), server.errorOutput().constData());

        for (int learner = 0; learner < learnerCount; ++learner) {
            int status = 0;
            QUrl current = server.url();
            current.setPath(u"/api/v1/snapshot"_s);
            const QByteArray body = get(network, current, tokens[learner], &status);
            // A 404 is accepted only while no upload of that learner has been acknowledged. An
            // unacknowledged upload may still be stored, and the checks below then treat it like
            // any other.
            if (acknowledged[learner] < 0 && status == 404) {
                continue; // nothing acknowledged, nothing stored yet
            }
            QCOMPARE(status, 200);
            // The body's digest must match one of the learner's sent uploads, and its position
            // must not come before the acknowledged one.
            const qsizetype index =
                sent[learner].indexOf(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
            QVERIFY2(
                index >= 0,
                qPrintable(
                    u"round %1, learner %2: a snapshot nobody sent (%3 bytes)"_s.arg(round).arg(learner).arg(
                        body.size())));
            QVERIFY2(
                index >= acknowledged[learner],
                qPrintable(u"round %1, learner %2: upload %3 was acknowledged, %4 is current"_s.arg(round)
                               .arg(learner)
                               .arg(acknowledged[learner])
                               .arg(index)));
            QCOMPARE(SnapshotCheck::of(body).problem, SnapshotCheck::Problem::none);
            // Every kept version is whole as well.
            QUrl list = server.url();
            list.setPath(u"/api/v1/snapshots"_s);
            const QJsonArray versions = QJsonDocument::fromJson(get(network, list, tokens[learner], &status))
                                            .object()[u"versions"_s]
                                            .toArray();
            QVERIFY(!versions.isEmpty() && versions.size() <= 21);
            QUrl oldest = current;
            // Fetches, via the version query, the entry the list names last, which must also be a
            // whole upload the learner sent.
            oldest.setQuery(u"version=%1"_s.arg(versions.last().toObject()[u"version"_s].toInteger()));
            const QByteArray oldestBody = get(network, oldest, tokens[learner], &status);
            QVERIFY(sent[learner].contains(QCryptographicHash::hash(oldestBody, QCryptographicHash::Sha256)));
        }
        if (round == kills) {
            break;
        }

        // Uploads of 200 to 3000 cards (about 70 KB to 1 MB), each learner's tagged by
        // round and number, so every upload differs from every other.
        UploadCampaign campaign(server.url(), tokens, 1000, [round, &random](int learner, int upload) {
            return BackendTest::snapshot(200 + int(random.bounded(2800)),
                                         u"r%1-l%2-u%3"_s.arg(round).arg(learner).arg(upload));
        });
        campaign.start();
        // 100 + bounded(600) gives a kill after 100 to 699 ms of uploading.
        const int delay = 100 + int(random.bounded(600));
        QTest::qWait(delay);
        server.kill();
        // The campaign must notice the dead server and stop within 30 s before its results are
        // read.
        QVERIFY(QTest::qWaitFor([&] { return campaign.isFinished(); }, 30000));
        for (int learner = 0; learner < learnerCount; ++learner) {
            const UploadCampaign::Learner& result = campaign.learners()[learner];
            const int before = int(sent[learner].size());
            sent[learner].append(result.sentDigests);
            if (result.acknowledged >= 0) {
                // Offsets this round's index by the digests already stored: with 7 earlier uploads
                // and this round's upload 2 acknowledged, acknowledged becomes 9.
                acknowledged[learner] = before + result.acknowledged;
                acknowledgedUploads += result.acknowledged + 1;
            }
            // More digests than acknowledged + 1 means at least one sent upload got no answer. For
            // example, 5 sent and index 3 acknowledged gives 5 > 4, counted as cut by a kill.
            if (int(result.sentDigests.size()) > result.acknowledged + 1) {
                ++killedMidUpload;
            }
        }
    }
    qInfo("%d kills; %d uploads acknowledged, %d cut by a kill", kills, acknowledgedUploads, killedMidUpload);
    // Both counts must be positive, so the run really exercised kills during uploads and finished
    // uploads.
    QVERIFY(killedMidUpload > 0);
    QVERIFY(acknowledgedUploads > 0);
}

QTEST_GUILESS_MAIN(BackendFaultsTest)
#include "tst_backendfaults.moc"
