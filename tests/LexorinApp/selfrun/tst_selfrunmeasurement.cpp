// The self-run measurement mode of the real application (LEXORIN_E2E_MEASURE), started as
// a learner would start it, on the test session's X display: it drives the screens it
// finds by name and reports what it did. Correctness only; the times are the script's.
#include "store/DeckFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Terms whose search narrows at every letter typed: "a" holds 4 of them, "ab" 3, ...
const QStringList englishTerms{u"a"_qs, u"ab"_qs, u"abc"_qs, u"abcd"_qs, u"zoo"_qs};

class SelfRunMeasurementTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    QString deckPath() const { return m_folder.filePath(u"deck/cards.json"_qs); }
    QString resultPath() const { return m_folder.filePath(u"result.json"_qs); }

    void writeDeck()
    {
        DeckFile deck;
        const QDateTime created(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
        for (qsizetype index = 0; index < englishTerms.size(); ++index) {
            const Card card = Card::fresh(englishTerms[index], u"слово "_qs + QString::number(index),
                                          created.addSecs(index * 60));
            deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt));
            deck.cards.append(card);
        }
        QVERIFY(QDir().mkpath(QFileInfo(deckPath()).absolutePath()));
        QFile file(deckPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(encodeDeckFile(deck)) > 0);
    }

    // The application, measuring itself; its exit code.
    int runApplication(const QStringList& settings)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_qs, qEnvironmentVariable("LEXORIN_TEST_DISPLAY"));
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
        // Its own settings, with no translator or backend to reach.
        environment.insert(u"XDG_CONFIG_HOME"_qs, m_folder.filePath(u"config"_qs));
        environment.insert(u"LEXORIN_DATA_DIRECTORY"_qs, QFileInfo(deckPath()).absolutePath());
        environment.insert(u"LEXORIN_E2E_MEASURE"_qs, resultPath());
        for (const QString& setting : settings) {
            environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        }
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(QStringLiteral(LEXORIN_BINARY), {});
        if (!application.waitForFinished(240000)) {
            application.kill();
            application.waitForFinished();
            return -1;
        }
        return application.exitStatus() == QProcess::NormalExit ? application.exitCode() : -2;
    }

    QJsonObject result() const
    {
        QFile file(resultPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LEXORIN_TEST_DISPLAY")) {
            QSKIP("needs the X display of the test session (LEXORIN_TEST_DISPLAY)");
        }
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir().mkpath(m_folder.filePath(u"config/Lexorin"_qs)));
        QFile settings(m_folder.filePath(u"config/Lexorin/Lexorin.conf"_qs));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nlocalTranslationBaseURL=\nbackendBaseURL=\n");
    }

    void init()
    {
        QFile::remove(resultPath());
        writeDeck();
    }

    // Every step taken on the screens and in the deck, and reported.
    void measuresAWholePass()
    {
        // Every key changes how many cards the list shows.
        const int exitCode = runApplication(
            {u"LEXORIN_E2E_MEASURE_SETTLE_MS=0"_qs, u"LEXORIN_E2E_MEASURE_IDLE_MS=0"_qs,
             u"LEXORIN_E2E_MEASURE_REPEATS=2"_qs, u"LEXORIN_E2E_MEASURE_KEYS=abcd<<<<abcd<<<<ab<<"_qs});
        const QJsonObject measured = result();
        QCOMPARE(measured.value(u"error"_qs).toString(), QString());
        QCOMPARE(exitCode, 0);
        QCOMPARE(measured.value(u"phase"_qs).toString(), u"done"_qs);
        QCOMPARE(measured.value(u"cardCount"_qs).toInt(), 5);
        QVERIFY(measured.value(u"firstFrameMs"_qs).toDouble() > 0);

        const QJsonArray keys = measured.value(u"keystrokeMs"_qs).toArray();
        QCOMPARE(keys.size(), 20);
        QVERIFY(std::all_of(keys.begin(), keys.end(),
                            [](const QJsonValue& time) { return time.toDouble() > 0; }));
        QCOMPARE(measured.value(u"keystrokesWithoutListChange"_qs).toInt(), 0);
        // The search erased again: every card listed, the two saved ones too.
        QCOMPARE(measured.value(u"listRowsAfterSearch"_qs).toInt(), 7);

        QCOMPARE(measured.value(u"saveMs"_qs).toArray().size(), 2);
        QCOMPARE(measured.value(u"gradeMs"_qs).toArray().size(), 2);
        QCOMPARE(measured.value(u"floorMs"_qs).toArray().size(), 2);
        QVERIFY(measured.value(u"floorMedianMs"_qs).toDouble() > 0);

        // The deck holds what the pass did: two cards saved, two reviews graded.
        QFile file(deckPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<DeckFile> deck = decodeDeckFile(file.readAll());
        QVERIFY(deck);
        QCOMPARE(measured.value(u"deckBytes"_qs).toInteger(), file.size());
        QCOMPARE(deck->cards.size(), 7);
        QCOMPARE(deck->cards[5].english, u"why 1"_qs);
        QCOMPARE(deck->cards[5].russian, u"почему 1"_qs);
        QCOMPARE(deck->cards[6].english, u"why 2"_qs);
        const auto reviews =
            std::count_if(deck->activity.cbegin(), deck->activity.cend(), [](const ActivityEvent& event) {
                return event.kind == ActivityEvent::Kind::reviewed;
            });
        QCOMPARE(reviews, 2);
        // The floor's copy does not stay beside the deck.
        QCOMPARE(QDir(QFileInfo(deckPath()).absolutePath()).entryList(QDir::Files),
                 (QStringList{u"cards.json"_qs, u"cards.json.lock"_qs}));
    }

    // A step that cannot be taken in time ends the run, which says which one.
    void reportsTheStepItCouldNotTake()
    {
        const int exitCode = runApplication({u"LEXORIN_E2E_MEASURE_STEP_TIMEOUT_MS=1"_qs});
        const QJsonObject measured = result();
        QCOMPARE(exitCode, 3);
        QCOMPARE(measured.value(u"phase"_qs).toString(), u"failed"_qs);
        QCOMPARE(measured.value(u"error"_qs).toString(), u"no frame came for the window's first frame"_qs);
    }
};

} // namespace

QTEST_GUILESS_MAIN(SelfRunMeasurementTest)

#include "tst_selfrunmeasurement.moc"
