/*
 * Runs DictionaryExampleService to completion with awaited and checks the example lists it returns
 * and the errors it fails with. Each service reads the fixture dictionaries, with or without a
 * one-deck offline shelf, so the shelf's effect on the order can be seen against the dictionary
 * alone.
 */
#include "AsyncTest.h"
#include "common/CancellationError.h"
#include "examples/DictionaryExampleError.h"
#include "examples/DictionaryExampleService.h"
#include "translation/TranslationError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// The dictionary's examples behind the example seam: the offline decks' example first,
// then the term's own articles, at most three; its failures in Russian.
class DictionaryExamplesTest : public QObject {
    Q_OBJECT

private:
    // A shelf whose one deck holds "give" with an example of its own.
    static std::shared_ptr<const OfflineDeckShelf> shelfWithGive()
    {
        const QJsonObject entry{{u"english"_qs, u"Give"_qs},
                                {u"russian"_qs, u"давать"_qs},
                                {u"example"_qs, u"to give way"_qs},
                                {u"exampleRussian"_qs, u"уступать"_qs}};
        const QJsonObject deck{{u"id"_qs, u"offline-verbs"_qs}, {u"title"_qs, u"Глаголы"_qs},
                               {u"subtitle"_qs, u"Офлайн"_qs},  {u"systemImage"_qs, u"sparkles"_qs},
                               {u"focus"_qs, u"verbs"_qs},      {u"entries"_qs, QJsonArray{entry}}};
        const QJsonObject root{
            {u"format"_qs, 1}, {u"frequentWords"_qs, QJsonArray()}, {u"decks"_qs, QJsonArray{deck}}};
        // value() assumes the JSON above parses as a shelf; the shelf is shared as const, so the
        // service cannot change it.
        return std::make_shared<const OfflineDeckShelf>(
            OfflineDeckShelf::fromJson(QJsonDocument(root).toJson()).value());
    }

private slots:
    void examplesOfATerm_data()
    {
        QTest::addColumn<bool>("withShelf");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("examples");
        QTest::newRow("the articles alone, at most three")
            << false << u"  give "_qs
            << QStringList{u"to give one's word"_qs, u"to give somebody the creeps"_qs, u"to give a hand"_qs};
        // The uppercase term still finds the deck entry, whose example takes the first slot,
        // leaving room for only two article examples under the cap of three.
        QTest::newRow("the decks' example first")
            << true << u"GIVE"_qs
            << QStringList{u"to give way"_qs, u"to give one's word"_qs, u"to give somebody the creeps"_qs};
        QTest::newRow("a term the decks do not hold")
            << true << u"buy"_qs << QStringList{u"to buy a pig in a poke"_qs};
    }

    void examplesOfATerm()
    {
        QFETCH(bool, withShelf);
        QFETCH(QString, term);
        DictionaryExampleService service(QStringLiteral(TRANSLATOR_FIXTURES),
                                         withShelf ? shelfWithGive() : nullptr);
        // Empty braces give a stop token with no stop source, which never asks to stop.
        const Outcome<QStringList> outcome = awaited(service.generateExamples(term, {}));
        // A failure turns into a one-item list that matches no row, so it shows as a mismatch
        // instead of an empty optional.
        QTEST(outcome.value.value_or(QStringList{u"failed"_qs}), "examples");
    }

    void whatFails()
    {
        DictionaryExampleService service(QStringLiteral(TRANSLATOR_FIXTURES), nullptr);
        const std::optional<DictionaryExampleError> none =
            awaited(service.generateExamples(u"zebra crossing"_qs, {})).errorAs<DictionaryExampleError>();
        QVERIFY(none);
        QCOMPARE(none->kind(), DictionaryExampleError::Kind::noExamples);
        QCOMPARE(none->description(), u"В офлайн-словаре нет примеров с этим словом"_qs);
        // A blank term fails as a translation error, not a dictionary one.
        QVERIFY(awaited(service.generateExamples(u"   "_qs, {})).errorAs<TranslationError>());

        QTemporaryDir empty;
        // A folder without dictionary files gives the not-installed error, which names the Debian
        // package.
        DictionaryExampleService nowhere(empty.path(), nullptr);
        const std::optional<DictionaryExampleError> missing =
            awaited(nowhere.generateExamples(u"give"_qs, {})).errorAs<DictionaryExampleError>();
        QVERIFY(missing);
        QCOMPARE(missing->description(), u"Офлайн-словарь не установлен (пакет mueller7-dict)"_qs);

        // Stop is asked for before the call, so a term that otherwise succeeds must come back
        // cancelled.
        std::stop_source stop;
        stop.request_stop();
        QVERIFY(awaited(service.generateExamples(u"give"_qs, stop.get_token())).errorAs<CancellationError>());
    }
};

QTEST_GUILESS_MAIN(DictionaryExamplesTest)
#include "tst_dictionaryexamples.moc"
