/*
 * Drives the lexorin-cli program as a separate process on a fresh temporary folder for each test,
 * checking its standard output, standard error, exit code and the deck file cards.json. The cli
 * helper points the data folder and the config root at that folder and keeps the event loop
 * running while it waits. That lets TestHttpServer instances in this process act as the backend,
 * the local translator or the transcription server. ok, addedID and cardObject are built on cli.
 * Exit code 0 means success, 1 a failed operation and 2 a usage error. Many cases check that a
 * failure leaves the deck's bytes as they were, or never creates the file.
 */
#include "CommandLineTool.h"
#include "DeepLAPIKeyStore.h"
#include "KeychainItem.h"
#include "TestHttpServer.h"
#include "codex/CodexExecutableLocator.h"
#include "offline/OfflineDeckShelf.h"
#include "store/DeckFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One finished run; the defaults (exit code -1 and empty texts) are what cli returns when the
// program does not stop in time.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// The command-line tool as a script uses it: the real program on a real deck.
class LexorinCliTest : public QObject {
    Q_OBJECT

private:
    // init recreates this before each test function, so every test starts with no deck, no events
    // and no settings.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Expected standard error text whenever a command needs the tool that CodexExecutableLocator
    // looks for and it is absent.
    const QString m_codexMissing =
        u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;

    // Runs the tool with its own deck and settings; the event loop keeps running
    // meanwhile, so a test server in this process can answer it.
    Run cli(const QStringList& arguments, const QByteArray& standardInput = {},
            const QString& outputFile = {})
    {
        QProcess process;
        // A file takes the place of the output pipe, which lets a test send standard output to a
        // device that refuses writes.
        if (!outputFile.isEmpty()) {
            process.setStandardOutputFile(outputFile);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The deck, the events and the settings file all land in the test folder, so the user's
        // own data is untouched; settingsRoundTrip checks the config file under config/Lexorin.
        environment.insert(u"LEXORIN_DATA_DIRECTORY"_qs, m_folder->path());
        environment.insert(u"XDG_CONFIG_HOME"_qs, m_folder->filePath(u"config"_qs));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LEXORIN_CLI), arguments);
        process.write(standardInput);
        // Closing the write channel gives a command that reads a secret an end of input, also when
        // nothing was written.
        process.closeWriteChannel();
        // qWaitFor processes events while it polls, unlike a blocking waitForFinished, so an
        // in-process server can answer the child's requests. After 60 seconds the default Run is
        // returned.
        if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60'000)) {
            return {};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Runs a command that must succeed and returns what it printed.
    QString ok(const QStringList& arguments, const QByteArray& standardInput = {})
    {
        // A failed command is logged with its arguments, code and standard error, and an empty
        // string is returned, which the caller's comparison then rejects.
        const Run run = cli(arguments, standardInput);
        if (run.exitCode != 0) {
            qWarning().noquote() << arguments.join(u' ') << "failed:" << run.exitCode << run.err;
        }
        return run.exitCode == 0 ? run.out : QString();
    }

    QString addedID(const QString& english, const QString& russian)
    {
        // Both "created <id>" and "updated <id>" put the ID second, so taking element 1 after a
        // split at spaces yields it, or an empty string when the command failed.
        return ok({u"add"_qs, english, russian}).split(u' ').value(1).trimmed();
    }

    QByteArray deckBytes() const
    {
        // A missing deck file reads as empty bytes, which the tests use to show that nothing was
        // ever written.
        QFile file(m_folder->filePath(u"cards.json"_qs));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Runs before each test function.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void addingAndListing()
    {
        // The English word is given with spaces around it; the following "updated" for "Apple"
        // shows the match ignores case and outer spaces, and the listing then carries the newer
        // spelling and translation.
        const QString created = ok({u"add"_qs, u" apple "_qs, u"яблоко"_qs});
        QVERIFY(QRegularExpression(u"^created [0-9A-F-]{36}\n$"_qs).match(created).hasMatch());
        // Offset 8 skips "created ", and 36 is the length of the dashed ID.
        const QString id = created.mid(8, 36);
        QCOMPARE(ok({u"add"_qs, u"Apple"_qs, u"яблочко"_qs}), u"updated "_qs + id + u'\n');
        const QString pearID = addedID(u"pear"_qs, u"груша"_qs);

        const QStringList lines = ok({u"list"_qs}).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.join(u'\n').contains(id + u"\tApple\tяблочко\t"_qs));

        // A card's own tabs and line breaks do not break the one-line-per-card listing.
        const QString iceCream = addedID(u"ice\tcream"_qs, u"мороженое\nпломбир"_qs);
        const QStringList withTabs = ok({u"list"_qs}).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(withTabs.size(), 3);
        // filter picks the one line holding the card's ID. Splitting it at tabs gives exactly four
        // fields, so the card's own tab and line break became spaces in the listing.
        const QStringList fields = withTabs.filter(iceCream).value(0).split(u'\t');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.mid(1, 2), (QStringList{u"ice cream"_qs, u"мороженое пломбир"_qs}));
        ok({u"delete"_qs, iceCream});

        const QJsonArray cards = QJsonDocument::fromJson(ok({u"list"_qs, u"--json"_qs}).toUtf8()).array();
        QCOMPARE(cards.size(), 2);
        QStringList ids;
        for (const QJsonValue& card : cards) {
            ids << card[u"id"_qs].toString();
            // 2.5 is the easeFactor every freshly added card carries in the JSON listing.
            QCOMPARE(card[u"easeFactor"_qs].toDouble(), 2.5);
        }
        QVERIFY(ids.contains(id) && ids.contains(pearID));
        // The JSON listing is the deck file's card form.
        QCOMPARE(decodeDeckFile(ok({u"list"_qs, u"--json"_qs}).toUtf8())->cards.size(), 2);

        const QStringList events = ok({u"events"_qs}).split(u'\n', Qt::SkipEmptyParts);
        // Only two event lines remain: the update of apple adds none, and the added-then-deleted
        // ice cream card leaves none.
        QCOMPARE(events.size(), 2);
        QVERIFY(events.first().contains(u"\tsaved\t"_qs + id));
        QCOMPARE(QJsonDocument::fromJson(ok({u"events"_qs, u"--json"_qs}).toUtf8()).array().size(), 2);
    }

    void reviewingAndDueCards()
    {
        const QString apple = addedID(u"apple"_qs, u"яблоко"_qs);
        const QString pear = addedID(u"pear"_qs, u"груша"_qs);
        // Both new cards are due at once, one line each.
        QCOMPARE(ok({u"due"_qs}).count(u'\n'), 2);

        // The ID is given in lower case, so the tool accepts either case of the hex digits.
        const QString next = ok({u"review"_qs, apple.toLower(), u"good"_qs}).trimmed();
        const QDateTime due = QDateTime::fromString(next, Qt::ISODate);
        QVERIFY2(due.isValid(), qPrintable(next));
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(due) - 86'400) < 2 * 3600); // a calendar day

        const QStringList dueNow = ok({u"due"_qs}).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(dueNow.size(), 1);
        QVERIFY(dueNow.first().startsWith(pear));
        QCOMPARE(QJsonDocument::fromJson(ok({u"due"_qs, u"--json"_qs}).toUtf8()).array().size(), 1);
        // The review adds exactly one reviewed event.
        QCOMPARE(ok({u"events"_qs}).count(u"\treviewed\t"_qs), 1);
    }

    void editingAndDeleting()
    {
        const QString apple = addedID(u"apple"_qs, u"яблоко"_qs);
        const QString pear = addedID(u"pear"_qs, u"груша"_qs);
        const QString plum = addedID(u"plum"_qs, u"слива"_qs);
        QCOMPARE(ok({u"edit"_qs, apple, u"яблочко"_qs}), u"updated "_qs + apple + u'\n');
        QVERIFY(ok({u"list"_qs}).contains(u"\tapple\tяблочко\t"_qs));

        // The command names one real card and one unknown card. It fails with exit code 1, and the
        // count of three afterwards shows that pear was not deleted either.
        const Run missing = cli({u"delete"_qs, pear, QUuid::createUuid().toString(QUuid::WithoutBraces)});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err, u"Карточка не найдена\n"_qs);
        QCOMPARE(ok({u"list"_qs}).count(u'\n'), 3);

        // Both cards go in one command, and their saved events go with them, leaving apple's
        // single event.
        QCOMPARE(ok({u"delete"_qs, pear, plum}), u"deleted 2\n"_qs);
        QCOMPARE(ok({u"list"_qs}).count(u'\n'), 1);
        QCOMPARE(ok({u"events"_qs}).count(u'\n'), 1);
    }

    void topicDecks()
    {
        addedID(u"Bread"_qs, u"хлебушек"_qs);
        const QString deckFile = m_folder->filePath(u"food.json"_qs);
        QFile file(deckFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"english": "bread", "russian": "хлеб"}, {"english": "soup", "russian": "суп"}])");
        file.close();

        // The first import links "bread" to the existing "Bread" card regardless of case, keeps
        // that card's own translation and creates soup. The second import finds both already in
        // place and reports them unchanged.
        QCOMPARE(ok({u"import-deck"_qs, deckFile, u"food"_qs}), u"created 1 linked 1 unchanged 0\n"_qs);
        QCOMPARE(ok({u"import-deck"_qs, deckFile, u"food"_qs}), u"created 0 linked 0 unchanged 2\n"_qs);
        QVERIFY(ok({u"list"_qs}).contains(u"\tBread\tхлебушек\t"_qs));
        // Deleting the topic deck deletes both of its cards, the linked Bread card included, so
        // the listing is empty afterwards.
        QCOMPARE(ok({u"delete-deck"_qs, u"food"_qs}), u"deleted 2 unlinked 0\n"_qs);
        QCOMPARE(ok({u"list"_qs}), QString());
    }

    // Finds a card by ID in the JSON listing and returns it, or an empty object when no card has
    // that ID.
    QJsonObject cardObject(const QString& id)
    {
        for (const QJsonValue& card :
             QJsonDocument::fromJson(ok({u"list"_qs, u"--json"_qs}).toUtf8()).array()) {
            if (card[u"id"_qs].toString() == id) {
                return card.toObject();
            }
        }
        return {};
    }

    void practisingAndUsingInContext()
    {
        const QString id = addedID(u"ice cream"_qs, u"мороженое"_qs);
        QCOMPARE(cardObject(id)[u"stage"_qs].toString(), u"passive"_qs);
        QCOMPARE(cardObject(id)[u"progress"_qs].toDouble(), 0.0);

        QCOMPARE(ok({u"practice"_qs, id, u"Ice-cream!"_qs, u"--ms"_qs, u"1200"_qs}),
                 u"correct building\n"_qs);
        QCOMPARE(ok({u"practice"_qs, id, u"We ate ice cream"_qs, u"--ms"_qs, u"900"_qs}),
                 u"correct building\n"_qs);
        QCOMPARE(ok({u"practice"_qs, id, u"cream"_qs, u"--ms"_qs, u"10"_qs}), u"wrong building\n"_qs);
        // The Russian answer matches after trimming and without regard to case.
        QCOMPARE(ok({u"practice"_qs, id, u"  МОРОЖЕНОЕ "_qs, u"--russian"_qs}), u"correct building\n"_qs);
        QCOMPARE(ok({u"context"_qs, id, u"Nothing to see"_qs}), u"wrong\n"_qs);
        QCOMPARE(ok({u"context"_qs, id, u"I want ice cream now."_qs}), u"correct\n"_qs);

        const QJsonObject card = cardObject(id);
        // Four practice calls give four attempts, three of them correct. Of the two context calls
        // only the second, whose sentence holds the term, counts as a use.
        QCOMPARE(card[u"productiveAttempts"_qs].toInteger(), 4);
        QCOMPARE(card[u"productiveCorrect"_qs].toInteger(), 3);
        // The best time is the lower of the two correct timed answers, 900 against 1200. The 10 ms
        // wrong answer is ignored, and the --russian answer carried no time.
        QCOMPARE(card[u"bestRecallMilliseconds"_qs].toInteger(), 900); // a wrong answer's time does not count
        QCOMPARE(card[u"contextUses"_qs].toInteger(), 1);
        QCOMPARE(card[u"productivePracticeDays"_qs].toArray().size(), 1);
        QCOMPARE(card[u"stage"_qs].toString(), u"building"_qs);
        QVERIFY(qAbs(card[u"progress"_qs].toDouble() - (0.6 + 1.0 / 3 + 0.5) / 3) < 1e-9);

        // An unknown ID is reported as a card that was not found, with exit code 1.
        const Run missing =
            cli({u"practice"_qs, QUuid::createUuid().toString(QUuid::WithoutBraces), u"x"_qs});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err, u"Карточка не найдена\n"_qs);
    }

    void statistics()
    {
        const QString apple = addedID(u"apple"_qs, u"яблоко"_qs);
        addedID(u"pear"_qs, u"груша"_qs);
        ok({u"review"_qs, apple, u"good"_qs});

        const QJsonObject stats = QJsonDocument::fromJson(ok({u"stats"_qs, u"--json"_qs}).toUtf8()).object();
        // Two saves and one review today. Only pear is still due, because the review moved apple a
        // day ahead, and one active day gives a streak of one.
        QCOMPARE(stats[u"todaySaved"_qs].toInteger(), 2);
        QCOMPARE(stats[u"todayReviewed"_qs].toInteger(), 1);
        QCOMPARE(stats[u"totalCards"_qs].toInteger(), 2);
        QCOMPARE(stats[u"dueCount"_qs].toInteger(), 1);
        QCOMPARE(stats[u"streakDays"_qs].toInteger(), 1);
        const QJsonArray days = stats[u"days"_qs].toArray();
        // days holds seven entries, today's last, with a date no later than now.
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.last()[u"saved"_qs].toInteger(), 2);
        QCOMPARE(days.last()[u"reviewed"_qs].toInteger(), 1);
        QVERIFY(QDateTime::fromString(days.last()[u"date"_qs].toString(), Qt::ISODate) <=
                QDateTime::currentDateTimeUtc());

        const QString human = ok({u"stats"_qs});
        QVERIFY2(human.contains(u"Серия: 1 день подряд\n"_qs), qPrintable(human));
        QVERIFY(human.contains(u"Карточек: 2, к повторению: 1\n"_qs));
    }

    void exportingForAnki()
    {
        addedID(u"ice\tcream"_qs, u"мороженое"_qs);
        const QString path = m_folder->filePath(u"anki.tsv"_qs);
        // The file has three header lines and then one line per card; the card's own tab became a
        // space, so each line keeps two columns.
        QCOMPARE(ok({u"export"_qs, path}), u"exported 1\n"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("#separator:Tab\n#html:false\n#columns:English\tRussian\n"
                                            "ice cream\tмороженое\n"));

        // A path inside a folder that does not exist makes the export fail with exit code 1 and a
        // message that begins with the export error.
        const Run failed = cli({u"export"_qs, m_folder->filePath(u"missing/anki.tsv"_qs)});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.startsWith(u"Не удалось экспортировать колоду: "_qs), qPrintable(failed.err));
    }

    void translatingAKnownCardAnswersAtOnce()
    {
        addedID(u"apple"_qs, u"яблоко"_qs);
        // Input with spaces, capitals and a newline still finds the saved card, and the answer
        // comes straight from the deck.
        QCOMPARE(ok({u"translate"_qs, u"  APPLE\n"_qs}), u"В словаре: яблоко\n"_qs);
    }

    void translatingShowsTheLocalPreviewWhenNothingRefinesIt()
    {
        // These cases need the locator to find no tool, so a machine where it finds one skips
        // them.
        if (CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment())) {
            QSKIP("a Codex tool is installed on this machine");
        }
        // No DeepL key and no Codex tool: the local translation is the answer, a success,
        // and standard error says which refiners were not there.
        KeychainItem(DeepLAPIKeyStore::service, DeepLAPIKeyStore::account).remove();
        TestHttpServer local;
        local.enqueue({200, R"({"translation": "груша"})"});
        ok({u"settings"_qs, u"set"_qs, u"localTranslationBaseURL"_qs, local.url().toString()});
        // The local server's answer becomes a preview on standard output with exit 0, while
        // standard error names each refiner that was unavailable.
        const Run run = cli({u"translate"_qs, u"pear"_qs});
        QCOMPARE(run.out, u"Предварительно: груша\n"_qs);
        QCOMPARE(run.err, u"Уточнения нет: у DeepL нет ключа (сохраните его: lexorin-cli secret set deepl); "
                          "Codex CLI не установлен\n"_qs);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(local.requests().first().body).object().value(u"text"_qs),
                 u"pear"_qs);

        // With --ai the command fails for lack of the tool without asking the local server, whose
        // request count stays at 1.
        const Run ai = cli({u"translate"_qs, u"--ai"_qs, u"pear"_qs});
        QCOMPARE(ai.out, QString()); // the AI route has no preview
        QCOMPARE(ai.err, m_codexMissing + u"\n"_qs);
        QCOMPARE(ai.exitCode, 1);
        QCOMPARE(local.requests().size(), 1);
    }

    void translatingAWordTheOfflineDictionaryLacks()
    {
        if (CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment())) {
            QSKIP("a Codex tool is installed on this machine");
        }
        KeychainItem(DeepLAPIKeyStore::service, DeepLAPIKeyStore::account).remove();
        TestHttpServer local;
        // A 404 from the local server means the offline dictionary lacks the word. With no refiner
        // available either, nothing is printed to standard output and the exit code is 1.
        local.enqueue({404, R"({"error": "no translation found"})"});
        ok({u"settings"_qs, u"set"_qs, u"localTranslationBaseURL"_qs, local.url().toString()});
        const Run run = cli({u"translate"_qs, u"serendipity"_qs});
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, u"Слова нет в офлайн-словаре; уточнить нечем: у DeepL нет ключа (сохраните его: "
                          "lexorin-cli secret set deepl); Codex CLI не установлен\n"_qs);
        QCOMPARE(run.exitCode, 1);
    }

    void fileErrorsNameTheFileAndTheReasonInRussian_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "<missing>" stands for a file that is not there
        QTest::addColumn<QString>("lead");
        QTest::newRow("topic deck") << QStringList{u"import-deck"_qs, u"<missing>"_qs, u"verbs"_qs}
                                    << u"Не удалось открыть файл колоды"_qs;
        QTest::newRow("recording") << QStringList{u"hear"_qs, u"<missing>"_qs, u"--expect"_qs, u"apple"_qs}
                                   << u"Не удалось открыть запись"_qs;
    }

    void fileErrorsNameTheFileAndTheReasonInRussian()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, lead);
        const QString missing = m_folder->filePath(u"нет/words.json"_qs);
        // The placeholder becomes a path under a folder that does not exist; the expected message
        // is the lead, a space, that path and the system's reason in Russian.
        arguments.replaceInStrings(u"<missing>"_qs, missing);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, lead + u' ' + missing + u": нет такого файла или папки\n"_qs);
    }

    void theAIFeaturesWithoutCodex()
    {
        if (CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment())) {
            QSKIP("a Codex tool is installed on this machine");
        }
        QCOMPARE(cli({u"examples"_qs, u"run"_qs}).err, m_codexMissing + u"\n"_qs);
        const Run deck = cli({u"deck"_qs, u"generate"_qs, u"devops-sre"_qs, u"--import"_qs});
        QCOMPARE(deck.exitCode, 1);
        QCOMPARE(deck.err, m_codexMissing + u"\n"_qs);
        // Both shelves: the offline decks work without Codex.
        const QString topics = ok({u"deck"_qs, u"topics"_qs});
        // Exactly 30 topic lines end in a tab and that tag, and the offline shelf's decks appear
        // in the same listing.
        QCOMPARE(topics.count(u"\tCodex\n"_qs), 30);
        QVERIFY(topics.contains(u"\noffline-frequent-500\t500 самых частых слов\tофлайн, 500 слов\n"_qs));
    }

    // An offline deck from the command line, less the words the deck holds already.
    void anOfflineDeckWithoutCodex()
    {
        // Reads the same shelf file the tool uses, so the expected counts follow its data rather
        // than numbers fixed in the test.
        const OfflineDeckShelf shelf = OfflineDeckShelf::read(OfflineDeckShelf::defaultPath());
        const QList<OfflineDeckEntry> travel = shelf.entries(u"offline-travel"_qs);
        QVERIFY(travel.size() >= 50);
        // One travel word is added in upper case with another translation, and the import skips
        // it. A 50-word deck therefore reports "created 49", and the listing then holds 50 lines.
        ok({u"add"_qs, travel[2].english.toUpper(), u"своё"_qs});
        QCOMPARE(ok({u"deck"_qs, u"import-offline"_qs, u"offline-travel"_qs}),
                 u"created %1 linked 0 unchanged 0\n"_qs.arg(travel.size() - 1));
        QCOMPARE(ok({u"list"_qs}).count(u'\n'), travel.size());
        // A second import finds every word present and prints a sentence naming the deck instead
        // of counts.
        QCOMPARE(ok({u"deck"_qs, u"import-offline"_qs, u"offline-travel"_qs}),
                 u"Все слова колоды «Путешествия» уже есть в словаре\n"_qs);
        const Run unknown = cli({u"deck"_qs, u"import-offline"_qs, u"offline-knitting"_qs});
        // An unknown offline deck is a usage error with exit code 2, not a failed operation.
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY(unknown.err.startsWith(u"Неизвестная офлайн-колода: offline-knitting"_qs));
        // Asking to generate an offline deck is refused with exit code 2, and the message gives
        // the import command to use instead.
        const Run generated = cli({u"deck"_qs, u"generate"_qs, u"offline-travel"_qs});
        QCOMPARE(generated.exitCode, 2);
        QVERIFY(generated.err.startsWith(
            u"Офлайн-колоду не нужно создавать: lexorin-cli deck import-offline offline-travel\n"_qs));
    }

    void settingsRoundTrip()
    {
        // backendBaseURL shows its default before anything is stored.
        QVERIFY(ok({u"settings"_qs}).contains(u"backendBaseURL=http://127.0.0.1:8788\n"_qs));
        // Each key reads its own value, its default while none is stored.
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"captureHotKey"_qs}), u"Ctrl+Alt+Space\n"_qs);
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"appearance"_qs}), u"system\n"_qs);
        ok({u"settings"_qs, u"set"_qs, u"appearance"_qs, u"dark"_qs});
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"appearance"_qs}), u"dark\n"_qs);
        ok({u"settings"_qs, u"set"_qs, u"translationContextPrompt"_qs, u"Я читаю о базах данных."_qs});
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"translationContextPrompt"_qs}),
                 u"Я читаю о базах данных.\n"_qs);
        ok({u"settings"_qs, u"set"_qs, u"voiceRate"_qs, u"0.6"_qs});
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"voiceRate"_qs}), u"0.6\n"_qs);
        // A JSON value survives the round trip unchanged, with its keys in the order given.
        const QString topics =
            uR"([{"generationFocus":"knots","id":"sailing","subtitle":"Узлы","systemImage":"sailboat","title":"Парусный спорт"}])"_qs;
        ok({u"settings"_qs, u"set"_qs, u"customDeckTopics"_qs, topics});
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"customDeckTopics"_qs}), topics + u"\n"_qs);
        QFile file(m_folder->filePath(u"config/Lexorin/Lexorin.conf"_qs));
        QVERIFY(file.exists());
    }

    void secretsComeFromStandardInputAndReachTheBackend()
    {
        addedID(u"apple"_qs, u"яблоко"_qs);
        TestHttpServer backend;
        // The base URL carries the path "/lexorin/", so the request target below shows that the
        // API path is appended beneath it.
        ok({u"settings"_qs, u"set"_qs, u"backendBaseURL"_qs, backend.url(u"/lexorin/"_qs).toString()});
        // The spaces and newline around the token are trimmed before it is stored, which gives the
        // header "Bearer token-123".
        QCOMPARE(ok({u"secret"_qs, u"set"_qs, u"backend"_qs}, "  token-123 \n"), u"saved\n"_qs);
        QCOMPARE(ok({u"sync"_qs}), u"Синхронизировано карточек: 1\n"_qs);
        QCOMPARE(backend.requests().first().method, QByteArray("PUT"));
        QCOMPARE(backend.requests().first().target, QByteArray("/lexorin/api/v1/snapshot"));
        QCOMPARE(backend.requests().first().headers.value("authorization"), QByteArray("Bearer token-123"));

        // Empty standard input removes the secret, and the next sync is sent with no authorization
        // header at all.
        QCOMPARE(ok({u"secret"_qs, u"set"_qs, u"backend"_qs}, ""), u"removed\n"_qs);
        ok({u"sync"_qs});
        QVERIFY(!backend.requests().last().headers.contains("authorization"));

        // A 409 answer is reported with its status code and exit code 1.
        backend.enqueue({409, {}});
        const Run rejected = cli({u"sync"_qs});
        QCOMPARE(rejected.exitCode, 1);
        QCOMPARE(rejected.err, u"Backend отклонил синхронизацию (HTTP 409)\n"_qs);

        // A deepl secret of 19 bytes is refused with exit code 1.
        const Run shortKey = cli({u"secret"_qs, u"set"_qs, u"deepl"_qs}, QByteArray(19, 'k'));
        QCOMPARE(shortKey.exitCode, 1);
        QCOMPARE(shortKey.err, u"Проверьте DeepL API key\n"_qs);
    }

    void failuresKeepTheDeck_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("fileContents"); // written to in.json before the run
        QTest::addColumn<QString>("message");
        QTest::newRow("empty english")
            << QStringList{u"add"_qs, u" "_qs, u"слово"_qs} << QString() << u"Введите английское слово\n"_qs;
        QTest::newRow("empty translation")
            << QStringList{u"add"_qs, u"word"_qs, u""_qs} << QString() << u"Добавьте перевод\n"_qs;
        QTest::newRow("unknown card")
            << QStringList{u"review"_qs, u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs, u"easy"_qs} << QString()
            << u"Карточка не найдена\n"_qs;
        QTest::newRow("duplicate deck words")
            << QStringList{u"import-deck"_qs, u"in.json"_qs, u"verbs"_qs}
            << uR"([{"english": "Run", "russian": "бежать"}, {"english": "run", "russian": "бегать"}])"_qs
            << u"Тематическая колода содержит некорректные или повторяющиеся карточки\n"_qs;
        QTest::newRow("deck file not entries")
            << QStringList{u"import-deck"_qs, u"in.json"_qs, u"verbs"_qs} << u"{\"english\": \"run\"}"_qs
            << u"Файл колоды должен содержать JSON-массив объектов {\"english\", \"russian\"}\n"_qs;
        QTest::newRow("blank deck id") << QStringList{u"delete-deck"_qs, u"  "_qs} << QString()
                                       << u"Не удалось определить тематическую колоду\n"_qs;
    }

    void failuresKeepTheDeck()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fileContents);
        QFETCH(QString, message);
        addedID(u"apple"_qs, u"яблоко"_qs);
        const QByteArray before = deckBytes();
        // isNull rather than isEmpty: a QString() row writes no file, while any given contents,
        // even empty ones, are written to in.json and its full path replaces the name.
        if (!fileContents.isNull()) {
            QFile input(m_folder->filePath(u"in.json"_qs));
            QVERIFY(input.open(QIODevice::WriteOnly));
            input.write(fileContents.toUtf8());
            input.close();
            arguments.replaceInStrings(u"in.json"_qs, input.fileName());
        }
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, message);
        QCOMPARE(run.out, QString());
        // The deck's bytes must match those from before the run, so a refused command never
        // rewrites cards.json.
        QCOMPARE(deckBytes(), before);
    }

    void anUnreadableDeckIsReportedAndKept()
    {
        QFile deck(m_folder->filePath(u"cards.json"_qs));
        QVERIFY(deck.open(QIODevice::WriteOnly));
        // A deck file in a version the tool does not read: a reading command and a writing command
        // both fail, and the file keeps its bytes.
        deck.write(R"({"version": 4, "cards": []})");
        deck.close();
        for (const QStringList& arguments :
             {QStringList{u"list"_qs}, QStringList{u"add"_qs, u"a"_qs, u"а"_qs}}) {
            const Run run = cli(arguments);
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.err, u"Не удалось прочитать локальную колоду\n"_qs);
        }
        QCOMPARE(deckBytes(), QByteArray(R"({"version": 4, "cards": []})"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("no command") << QStringList{}
                                    << u"Использование: lexorin-cli <команда> [аргументы]"_qs;
        QTest::newRow("unknown command") << QStringList{u"learn"_qs} << u"Неизвестная команда: learn"_qs;
        QTest::newRow("add with one text") << QStringList{u"add"_qs, u"apple"_qs}
                                           << u"Использование: lexorin-cli add <english> <russian>"_qs;
        QTest::newRow("unknown rating")
            << QStringList{u"review"_qs, u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs, u"perfect"_qs}
            << u"Использование: lexorin-cli review <ID> <again|hard|good|easy>"_qs;
        QTest::newRow("not an identity")
            << QStringList{u"edit"_qs, u"42"_qs, u"слово"_qs} << u"Неверный идентификатор карточки: 42"_qs;
        QTest::newRow("unknown option")
            << QStringList{u"list"_qs, u"--xml"_qs} << u"Использование: lexorin-cli list [--json]"_qs;
        QTest::newRow("delete nothing")
            << QStringList{u"delete"_qs} << u"Использование: lexorin-cli delete <ID>..."_qs;
        const QString practiceUsage =
            u"Использование: lexorin-cli practice <ID> <answer> [--russian] [--ms N]"_qs;
        const QString someID = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs;
        QTest::newRow("practice time not a number")
            << QStringList{u"practice"_qs, someID, u"run"_qs, u"--ms"_qs, u"fast"_qs} << practiceUsage;
        QTest::newRow("practice time missing")
            << QStringList{u"practice"_qs, someID, u"run"_qs, u"--ms"_qs} << practiceUsage;
        QTest::newRow("practice unknown option")
            << QStringList{u"practice"_qs, someID, u"run"_qs, u"--hint"_qs} << practiceUsage;
        QTest::newRow("unknown topic") << QStringList{u"deck"_qs, u"generate"_qs, u"knitting"_qs}
                                       << u"Неизвестная тема: knitting. Темы: lexorin-cli deck topics"_qs;
        QTest::newRow("secret in the arguments")
            << QStringList{u"secret"_qs, u"set"_qs, u"deepl"_qs, u"my-key"_qs}
            << u"Использование: lexorin-cli secret set <deepl|backend>  (значение читается со стандартного ввода)"_qs;
        QTest::newRow("unknown setting")
            << QStringList{u"settings"_qs, u"get"_qs, u"theme"_qs}
            << u"Неизвестная настройка: theme. Настройки: localTranslationBaseURL, "
               "backendBaseURL, translationContextPrompt, englishVoiceLocale, voiceRate, "
               "customDeckTopics, captureHotKey, quickTranslateHotKey, appearance, speechRecognitionURL, mainWindowStaysOnTop"_qs;
        QTest::newRow("export without a file")
            << QStringList{u"export"_qs} << u"Использование: lexorin-cli export <file.tsv>"_qs;
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        // Only the first line of standard error is compared, so the lines that follow can change;
        // no deck file may appear after a usage error.
        QCOMPARE(run.err.section(u'\n', 0, 0), firstLine);
        QVERIFY(!QFile::exists(m_folder->filePath(u"cards.json"_qs)));
    }

    void anOutputThatCannotBeWrittenIsAFailure_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("add") << QStringList{u"add"_qs, u"zz"_qs, u"жж"_qs};
        QTest::newRow("list") << QStringList{u"list"_qs};
        QTest::newRow("list as JSON") << QStringList{u"list"_qs, u"--json"_qs};
        QTest::newRow("stats") << QStringList{u"stats"_qs};
        QTest::newRow("deck topics") << QStringList{u"deck"_qs, u"topics"_qs};
        QTest::newRow("settings") << QStringList{u"settings"_qs};
        QTest::newRow("help") << QStringList{u"--help"_qs};
    }

    void anOutputThatCannotBeWrittenIsAFailure()
    {
        QFETCH(QStringList, arguments);
        addedID(u"apple"_qs, u"яблоко"_qs);
        // /dev/full opens but fails every write, so each of these commands must exit 1 and report
        // the failed output instead of claiming success.
        const Run run = cli(arguments, {}, u"/dev/full"_qs);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(u"Не удалось записать вывод"_qs), qPrintable(run.err));
    }

    void helpOnlyLeads_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstErrorLine"); // empty: the help on standard output
        QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << QString();
        QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << QString();
        QTest::newRow("help") << QStringList{u"help"_qs} << 0 << QString();
        const QString addUsage = u"Использование: lexorin-cli add <english> <russian>"_qs;
        // A help flag inside a command is a usage error of that command, with exit code 2 and
        // nothing on standard output; only a leading help flag prints the help text.
        QTest::newRow("-h inside add") << QStringList{u"add"_qs, u"-h"_qs, u"x"_qs} << 2 << addUsage;
        QTest::newRow("--help after add's words")
            << QStringList{u"add"_qs, u"x"_qs, u"--help"_qs} << 2 << addUsage;
        QTest::newRow("--help inside list")
            << QStringList{u"list"_qs, u"--help"_qs} << 2 << u"Использование: lexorin-cli list [--json]"_qs;
        QTest::newRow("unknown option of deck")
            << QStringList{u"deck"_qs, u"generate"_qs, u"devops-sre"_qs, u"--size"_qs, u"60"_qs} << 2
            << u"Использование: lexorin-cli deck topics | deck import-offline <topic-id> | deck generate <topic-id> [--count N] [--json] [--import]"_qs;
    }

    void helpOnlyLeads()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, firstErrorLine);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        if (firstErrorLine.isEmpty()) {
            // Standard output must equal the help text exactly.
            QCOMPARE(run.out, CommandLineTool::helpText());
        } else {
            QCOMPARE(run.err.section(u'\n', 0, 0), firstErrorLine);
            QCOMPARE(run.out, QString());
        }
        QVERIFY(!QFile::exists(m_folder->filePath(u"cards.json"_qs))); // nothing saved
    }

    void wordsThatBeginWithADashFollowTwoDashes()
    {
        const QString created = ok({u"add"_qs, u"--"_qs, u"-ish"_qs, u"-ватый"_qs});
        QVERIFY(created.startsWith(u"created "_qs));
        QVERIFY(ok({u"list"_qs}).contains(u"\t-ish\t-ватый\t"_qs));
        // Options come before "--", words that look like options after it.
        const QString id = created.mid(8, 36);
        // Without "--", the answer "-ish" is taken as an option and rejected with exit code 2.
        QCOMPARE(cli({u"practice"_qs, id, u"-ish"_qs}).exitCode, 2);
        QVERIFY(
            ok({u"practice"_qs, id, u"--ms"_qs, u"900"_qs, u"--"_qs, u"-ish"_qs}).startsWith(u"correct"_qs));
    }

    // A backup comes back: the backend's snapshot restores an empty deck in one write, and a
    // deck that holds cards only on request. Every refusal leaves the deck's bytes as they were.
    void syncPullRestoresTheBackendsSnapshot()
    {
        TestHttpServer backend;
        ok({u"settings"_qs, u"set"_qs, u"backendBaseURL"_qs, backend.url(u"/lexorin/"_qs).toString()});
        // Clears the stored backend token when the function returns, also after a failed check.
        const auto forget = qScopeGuard([this] { ok({u"secret"_qs, u"set"_qs, u"backend"_qs}, ""); });
        QCOMPARE(ok({u"secret"_qs, u"set"_qs, u"backend"_qs}, "token-123\n"), u"saved\n"_qs);
        const QDateTime saved(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
        const Card apple = Card::fresh(u"apple"_qs, u"яблоко"_qs, saved);
        const Card pear = Card::fresh(u"pear"_qs, u"груша"_qs, saved.addSecs(60));
        const QList<ActivityEvent> log{
            ActivityEvent::make(apple.id, ActivityEvent::Kind::saved, saved),
            ActivityEvent::make(pear.id, ActivityEvent::Kind::saved, saved.addSecs(60))};
        // The snapshot lists pear before apple, and the restored deck must keep that order.
        const QByteArray snapshot = encodeSnapshot({pear, apple}, log);

        // Nothing kept yet; then a kept version onto the empty deck.
        backend.enqueue({404, R"({"error":"no snapshot is stored yet"})"});
        const Run nothingKept = cli({u"sync"_qs, u"pull"_qs});
        QCOMPARE(nothingKept.exitCode, 1);
        QCOMPARE(nothingKept.err, u"На backend ещё нет сохранённой колоды\n"_qs);
        // After the 404 answer no deck file exists at all.
        QVERIFY(deckBytes().isEmpty());
        backend.enqueue({200, snapshot});
        QCOMPARE(ok({u"sync"_qs, u"pull"_qs, u"--version"_qs, u"3"_qs}),
                 u"Восстановлено карточек: 2, событий: 2\n"_qs);
        // --version N becomes a version query on the snapshot URL, and the stored token is sent as
        // a bearer header.
        QCOMPARE(backend.requests().last().target, QByteArray("/lexorin/api/v1/snapshot?version=3"));
        QCOMPARE(backend.requests().last().headers.value("authorization"), QByteArray("Bearer token-123"));
        const std::optional<DeckFile> restored = decodeDeckFile(deckBytes());
        QVERIFY(restored);
        QCOMPARE(restored->cards, (QList<Card>{pear, apple}));
        QCOMPARE(restored->activity, log);

        // A deck with cards is replaced only with --replace.
        addedID(u"plum"_qs, u"слива"_qs);
        const QByteArray withPlum = deckBytes();
        // With cards in the deck and no --replace, the pull is refused before any request, so the
        // request count stays at this value.
        const qsizetype asked = backend.requests().size();
        const Run refused = cli({u"sync"_qs, u"pull"_qs});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err,
                 u"В колоде уже есть карточки. Чтобы заменить её снимком с backend, добавьте --replace\n"_qs);
        QCOMPARE(backend.requests().size(), asked);
        // An answer that breaks the deck's record rules is never written.
        backend.enqueue({200, R"({"activity":[],"cards":[{"english":"a"}]})"});
        // A card that holds only english breaks the record rules, so the answer is rejected and
        // the deck keeps its plum card.
        const Run broken = cli({u"sync"_qs, u"pull"_qs, u"--replace"_qs});
        QCOMPARE(broken.exitCode, 1);
        QCOMPARE(broken.err, u"Backend вернул неожиданный ответ\n"_qs);
        QCOMPARE(deckBytes(), withPlum);
        backend.enqueue({200, snapshot});
        QCOMPARE(ok({u"sync"_qs, u"pull"_qs, u"--replace"_qs}),
                 u"Восстановлено карточек: 2, событий: 2\n"_qs);
        // Without --version the pull asks for the plain snapshot path.
        QCOMPARE(backend.requests().last().target, QByteArray("/lexorin/api/v1/snapshot"));
        QVERIFY(!ok({u"list"_qs}).contains(u"plum"_qs));

        backend.enqueue(
            {200,
             R"({"versions":[{"version":3,"storedAt":"2026-12-02T10:00:00Z","cardCount":2,"eventCount":2}]})"});
        // status prints the base address, whether a token is stored, and one tab-separated line
        // per version with its time and counts.
        QCOMPARE(ok({u"sync"_qs, u"status"_qs}),
                 u"Адрес backend: %1\nТокен: сохранён\nВерсии на backend (новые первыми):\n"
                 "  3\t2026-12-02T10:00:00Z\tкарточек: 2\tсобытий: 2\n"_qs.arg(
                     backend.url(u"/lexorin/"_qs).toString()));
        QCOMPARE(backend.requests().last().target, QByteArray("/lexorin/api/v1/snapshots"));
    }

    void syncRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QString usage =
            u"Использование: lexorin-cli sync [push] | sync pull [--version N] [--replace] | "
            "sync status\nСправка: lexorin-cli --help\n"_qs;
        // The address set below is plain HTTP to another machine. Any action that would send the
        // token there fails with exit code 1. Malformed arguments are caught first, with exit code
        // 2 and the usage text, as the version 0 row shows.
        const QString insecure = u"Некорректный адрес backend\n"_qs;
        QTest::newRow("push over plain http") << QStringList{u"sync"_qs} << 1 << insecure;
        QTest::newRow("pull over plain http") << QStringList{u"sync"_qs, u"pull"_qs} << 1 << insecure;
        QTest::newRow("version 0") << QStringList{u"sync"_qs, u"pull"_qs, u"--version"_qs, u"0"_qs} << 2
                                   << usage;
        QTest::newRow("version of a push") << QStringList{u"sync"_qs, u"--version"_qs, u"2"_qs} << 2 << usage;
        QTest::newRow("replace a status")
            << QStringList{u"sync"_qs, u"status"_qs, u"--replace"_qs} << 2 << usage;
        QTest::newRow("unknown action") << QStringList{u"sync"_qs, u"merge"_qs} << 2 << usage;
    }
    void syncRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // Plain HTTP to another machine would show the token to the network: never used.
        ok({u"settings"_qs, u"set"_qs, u"backendBaseURL"_qs, u"http://sync.example.org/"_qs});
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err, error);
        // None of these refusals creates a deck file.
        QVERIFY(deckBytes().isEmpty());
    }

    // A recording of espeak-ng saying `text` (22,050 Hz: the tool resamples it).
    QString spokenFile(const QString& text)
    {
        const QString path = m_folder->filePath(text + u".wav"_qs);
        QProcess espeak;
        espeak.start(u"espeak-ng"_qs, {u"-w"_qs, path, text});
        // Returns an empty path when the synthesizer is missing, times out or fails, and the
        // caller's isEmpty check turns that into a failure.
        return espeak.waitForFinished(20000) && espeak.exitCode() == 0 ? path : QString();
    }

    void hearJudgesARecordingOffline()
    {
        addedID(u"banana"_qs, u"банан"_qs);
        addedID(u"window"_qs, u"окно"_qs);
        const QString yellow = spokenFile(u"yellow"_qs);
        QVERIFY(!yellow.isEmpty());
        QCOMPARE(ok({u"hear"_qs, yellow, u"--expect"_qs, u"yellow"_qs}),
                 u"transcript: yellow\nverdict: correct\n"_qs);
        // Another deck term, or a longer word holding the expected one, is heard as a word that
        // is not the answer.
        const QString another = ok({u"hear"_qs, spokenFile(u"banana"_qs), u"--expect"_qs, u"yellow"_qs,
                                    u"--engine"_qs, u"offline"_qs});
        // Any non-empty transcript is accepted here, since the offline engine may hear the word
        // differently, but the verdict must be wrong.
        QVERIFY2(another.endsWith(u"\nverdict: wrong\n"_qs) && !another.startsWith(u"transcript: \n"_qs),
                 qPrintable(another));
        // "pineapple" contains "apple" yet counts as a different word.
        QCOMPARE(ok({u"hear"_qs, spokenFile(u"pineapple"_qs), u"--expect"_qs, u"apple"_qs}),
                 u"transcript: pineapple\nverdict: wrong\n"_qs);
        // Russian needs a transcription server.
        const Run russian =
            cli({u"hear"_qs, yellow, u"--expect"_qs, u"яблоко"_qs, u"--locale"_qs, u"ru-RU"_qs});
        // Russian has no offline engine here, so with no server configured the command fails with
        // exit code 1.
        QCOMPARE(russian.exitCode, 1);
        QCOMPARE(russian.err, u"Распознавание речи сейчас недоступно.\n"_qs);
        const Run noServer =
            cli({u"hear"_qs, yellow, u"--expect"_qs, u"yellow"_qs, u"--engine"_qs, u"server"_qs});
        QCOMPARE(noServer.exitCode, 1);
        QVERIFY2(noServer.err.startsWith(u"Сервер распознавания речи не задан"_qs), qPrintable(noServer.err));
    }

    void hearAsksTheTranscriptionServerWhenOneIsSet()
    {
        TestHttpServer server;
        // The first queued answer serves the tool's first request and the second carries the
        // transcript, which makes two requests in all.
        server.enqueue({200, R"({"status":"ok"})"});
        server.enqueue({200, R"({"text":"Я съел грушу"})"});
        ok({u"settings"_qs, u"set"_qs, u"speechRecognitionURL"_qs, server.url(u"/inference"_qs).toString()});
        QCOMPARE(ok({u"settings"_qs, u"get"_qs, u"speechRecognitionURL"_qs}),
                 server.url(u"/inference"_qs).toString() + u'\n');
        QCOMPARE(ok({u"hear"_qs, spokenFile(u"pear"_qs), u"--expect"_qs, u"яблоко"_qs, u"--locale"_qs,
                     u"ru-RU"_qs}),
                 u"transcript: Я съел грушу\nverdict: wrong\n"_qs);
        QCOMPARE(server.requests().size(), 2);
        // The multipart form sends the language as "ru", taken from the ru-RU locale.
        QVERIFY(server.requests()[1].body.contains("name=\"language\"\r\n\r\nru\r\n"));
    }

    void hearUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no expected text") << QStringList{u"hear"_qs, u"x.wav"_qs} << 2;
        QTest::newRow("a blank expected text")
            << QStringList{u"hear"_qs, u"x.wav"_qs, u"--expect"_qs, u" "_qs} << 2;
        QTest::newRow("another language")
            << QStringList{u"hear"_qs, u"x.wav"_qs, u"--expect"_qs, u"a"_qs, u"--locale"_qs, u"de-DE"_qs}
            << 2;
        QTest::newRow("an unknown engine")
            << QStringList{u"hear"_qs, u"missing.wav"_qs, u"--expect"_qs, u"a"_qs, u"--engine"_qs, u"best"_qs}
            << 2;
        // Usage problems, an unknown engine among them, are caught before the file is opened and
        // give exit code 2; only a valid command that meets a missing file gives 1.
        QTest::newRow("no such file")
            << QStringList{u"hear"_qs, u"missing.wav"_qs, u"--expect"_qs, u"a"_qs} << 1;
    }
    void hearUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QCOMPARE(cli(arguments).exitCode, exitCode);
    }

    void hearRefusesAFileThatIsNoWav()
    {
        const QString path = m_folder->filePath(u"notes.txt"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a recording");
        file.close();
        const Run run = cli({u"hear"_qs, path, u"--expect"_qs, u"apple"_qs});
        QCOMPARE(run.exitCode, 1);
        // A text file is refused because it is not a WAV recording with 16-bit sound.
        QCOMPARE(run.err, u"Запись не в формате WAV с 16-битным звуком\n"_qs);
    }

    void help()
    {
        const Run run = cli({u"--help"_qs});
        QCOMPARE(run.exitCode, 0);
        for (const char* command :
             {"add",         "list",        "events",   "due",    "review",   "edit",    "delete",
              "import-deck", "delete-deck", "export",   "stats",  "practice", "context", "translate",
              "examples",    "deck",        "settings", "secret", "sync",     "hear"}) {
            // Each command must appear after a line break and two spaces and be followed by a
            // space, which places it at the start of a usage line.
            QVERIFY2(run.out.contains(u"\n  "_qs + QLatin1String(command) + u' '), command);
        }
    }
};

QTEST_GUILESS_MAIN(LexorinCliTest)
#include "tst_lexorincli.moc"
