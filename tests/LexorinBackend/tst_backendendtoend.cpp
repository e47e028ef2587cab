#include "BackendTestSupport.h"
#include "store/DeckFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using BackendTest::BackendProcess;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run cli(const QStringList& arguments, const QProcessEnvironment& environment, const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LEXORIN_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    Run run;
    if (process.waitForFinished(60000)) {
        run.exitCode = process.exitCode();
    } else {
        process.kill();
        process.waitForFinished();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The learner's current snapshot as the deck reader reads it; nothing when none.
std::optional<DeckFile> currentSnapshot(const QUrl& base, const QByteArray& token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(base.resolved(QUrl(u"/api/v1/snapshot"_s)));
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = network.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
    }
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    if (status != 200) {
        return std::nullopt;
    }
    return decodeDeckFile("{\"version\":4," + body.mid(1));
}

// The terms of a snapshot in alphabetical order: the uploads list the cards newest
// first, and two cards saved within one second keep their stored order.
QStringList englishOf(const std::optional<DeckFile>& deck)
{
    QStringList english;
    if (deck) {
        for (const Card& card : deck->cards) {
            english.append(card.english);
        }
    }
    english.sort();
    return english;
}

} // namespace

// The shipped programs together, as a learner sets them up: lexorin-backend serves, the
// learner's token goes into the desktop's secret store, both lexorin-cli and the lexorin
// application upload the deck to it, and lexorin-cli restores it onto an empty deck.
class BackendEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void theApplicationAndTheToolUploadToTheBackend();
};

void BackendEndToEndTest::theApplicationAndTheToolUploadToTheBackend()
{
    QTemporaryDir folder;
    const QProcessEnvironment environment = BackendTest::environmentIn(folder.path());
    BackendProcess backend({u"--listen"_s, u"127.0.0.1:0"_s}, environment);
    QVERIFY2(backend.start(), backend.errorOutput().constData());
    const BackendTest::CommandResult added =
        BackendTest::runBackend({u"add-user"_s, u"learner"_s}, environment);
    QCOMPARE(added.exitCode, 0);
    const QByteArray token = added.out.trimmed();

    QCOMPARE(
        cli({u"settings"_s, u"set"_s, u"backendBaseURL"_s, backend.url().toString()}, environment).exitCode,
        0);
    const Run saved = cli({u"secret"_s, u"set"_s, u"backend"_s}, environment, token + '\n');
    QVERIFY2(saved.exitCode == 0, saved.err.constData());
    const auto forget = qScopeGuard([&] { cli({u"secret"_s, u"set"_s, u"backend"_s}, environment, ""); });

    // The tool uploads on request.
    QCOMPARE(cli({u"add"_s, u"apple"_s, u"яблоко"_s}, environment).exitCode, 0);
    const Run synced = cli({u"sync"_s}, environment);
    QVERIFY2(synced.exitCode == 0, synced.err.constData());
    QCOMPARE(englishOf(currentSnapshot(backend.url(), token)), QStringList{u"apple"_s});

    // The application uploads the whole deck as soon as it has read it.
    QCOMPARE(cli({u"add"_s, u"pear"_s, u"груша"_s}, environment).exitCode, 0);
    QProcessEnvironment appEnvironment = environment;
    appEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess application;
    application.setProcessEnvironment(appEnvironment);
    application.start(QStringLiteral(LEXORIN_APP), {});
    const auto stop = qScopeGuard([&] {
        application.terminate();
        if (!application.waitForFinished(10000)) {
            application.kill();
            application.waitForFinished();
        }
    });
    QVERIFY(application.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(englishOf(currentSnapshot(backend.url(), token)),
                              (QStringList{u"apple"_s, u"pear"_s}), 60000);
    const std::optional<DeckFile> snapshot = currentSnapshot(backend.url(), token);
    const auto pear = std::find_if(snapshot->cards.begin(), snapshot->cards.end(),
                                   [](const Card& card) { return card.english == u"pear"_s; });
    QVERIFY(pear != snapshot->cards.end());
    QCOMPARE(pear->russian, u"груша"_s);
    QCOMPARE(snapshot->activity.size(), 2);

    // The polling above asks up to 20 times a second, the learner's whole rate: let that
    // second pass, or the next requests may be answered 429.
    QTest::qWait(1100);

    // A new machine: the same settings and token, an empty deck. The tool restores the backup.
    QProcessEnvironment newMachine = environment;
    newMachine.insert(u"LEXORIN_DATA_DIRECTORY"_s, folder.filePath(u"new-machine"_s));
    const Run status = cli({u"sync"_s, u"status"_s}, newMachine);
    QVERIFY2(status.exitCode == 0, status.err.constData());
    QVERIFY2(status.out.contains("\tкарточек: 2\tсобытий: 2\n"), status.out.constData());
    const Run pulled = cli({u"sync"_s, u"pull"_s}, newMachine);
    QVERIFY2(pulled.exitCode == 0, pulled.err.constData());
    QCOMPARE(pulled.out, QByteArray("Восстановлено карточек: 2, событий: 2\n"));
    QFile restored(folder.filePath(u"new-machine/cards.json"_s));
    QVERIFY(restored.open(QIODevice::ReadOnly));
    const std::optional<DeckFile> deck = decodeDeckFile(restored.readAll());
    QCOMPARE(englishOf(deck), (QStringList{u"apple"_s, u"pear"_s}));
    QCOMPARE(deck->activity, snapshot->activity);
}

QTEST_GUILESS_MAIN(BackendEndToEndTest)
#include "tst_backendendtoend.moc"
