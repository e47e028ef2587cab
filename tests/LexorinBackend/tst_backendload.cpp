#include "BackendTestSupport.h"
#include "UploadCampaign.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using BackendTest::BackendProcess;
using BackendTest::DatabaseKind;
using BackendTest::ScratchDatabase;

Q_DECLARE_METATYPE(BackendTest::DatabaseKind)

namespace {

constexpr int learnerCount = 50;
constexpr int cardsEach = 1000;

// 20 each when measuring (scripts/measure-backend); 5 in the sanitizer build, where a
// round of 1,000 uploads takes minutes.
int uploadsEach()
{
    const int asked = qEnvironmentVariableIntValue("LEXORIN_BACKEND_LOAD_UPLOADS");
    return asked > 0 ? asked : 5;
}

} // namespace

// 50 learners each upload a 1,000-card snapshot again and again, all at once, to the
// real program: no upload fails and every learner ends with their last upload.
// Throughput and the 95th-percentile latency are printed (figures, not pass marks:
// this suite runs with sanitizers; scripts/measure-backend takes them from an
// optimised build with 20 uploads each).
class BackendLoadTest : public QObject {
    Q_OBJECT

private slots:
    void fiftyLearnersUploadAtOnce_data();
    void fiftyLearnersUploadAtOnce();
};

void BackendLoadTest::fiftyLearnersUploadAtOnce_data()
{
    QTest::addColumn<DatabaseKind>("kind");
    QTest::newRow("sqlite") << DatabaseKind::sqlite;
    QTest::newRow("postgresql") << DatabaseKind::postgresql;
}

void BackendLoadTest::fiftyLearnersUploadAtOnce()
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
    BackendProcess server({u"--listen"_s, u"127.0.0.1:0"_s, u"--database"_s, database.url()}, environment);
    QVERIFY2(server.start(), server.errorOutput().constData());

    auto body = [](int learner, int upload) {
        return BackendTest::snapshot(cardsEach, u"l%1-u%2"_s.arg(learner).arg(upload));
    };
    const qint64 bytesEach = body(0, 0).size();
    const int uploads = uploadsEach();
    UploadCampaign campaign(server.url(), tokens, uploads, body);
    QElapsedTimer clock;
    clock.start();
    campaign.start();
    QVERIFY2(QTest::qWaitFor([&] { return campaign.isFinished(); }, 500'000), "the uploads took too long");
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    QList<qint64> latencies;
    for (const UploadCampaign::Learner& learner : campaign.learners()) {
        QVERIFY2(learner.failures == 0, learner.lastFailure.constData());
        QCOMPARE(learner.acknowledged, uploads - 1);
        latencies.append(learner.latenciesMicroseconds);
    }
    std::sort(latencies.begin(), latencies.end());
    const qint64 p95 = latencies.at(qsizetype(latencies.size() * 95 / 100));
    qInfo("%s: %d uploads of %lld bytes in %.1f s: %.1f uploads/s, %.1f MB/s; latency median %.0f ms, p95 "
          "%.0f ms",
          QTest::currentDataTag(), learnerCount * uploads, bytesEach, seconds,
          learnerCount * uploads / seconds, learnerCount * uploads * bytesEach / seconds / 1e6,
          latencies.at(latencies.size() / 2) / 1000.0, p95 / 1000.0);

    // Every learner's current snapshot is their last upload.
    QNetworkAccessManager network;
    for (int learner = 0; learner < learnerCount; ++learner) {
        QNetworkRequest request(server.url().resolved(QUrl(u"/api/v1/snapshot"_s)));
        request.setRawHeader("Authorization", "Bearer " + tokens[learner]);
        QNetworkReply* reply = network.get(request);
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000));
        QCOMPARE(QCryptographicHash::hash(reply->readAll(), QCryptographicHash::Sha256),
                 campaign.learners()[learner].sentDigests.last());
        delete reply;
    }
}

QTEST_GUILESS_MAIN(BackendLoadTest)
#include "tst_backendload.moc"
