/*
 * Checks the shipped offline shelf and the builder that makes it. initTestCase reads the shelf
 * file and loads both the installed Debian dictionaries and the fixtures; without the Debian ones
 * the whole test case fails instead of skipping. The shelf is checked for shape and then entry by
 * entry against the installed dictionaries' lemmas. OfflineDeckBuilder's topic-list parser,
 * frequency ordering, entry choice and coverage run on inline text and the fixtures, and damaged
 * shelf JSON must be refused by fromJson.
 */
#include "common/LexorinError.h"
#include "common/RussianText.h"
#include "common/TextFolding.h"
#include "lookup/DictionaryTranslator.h"
#include "lookup/UsageExampleFinder.h"
#include "offline/OfflineDeckBuilder.h"
#include "offline/OfflineDeckShelf.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

// The offline shelf: the data file the build makes from the bundled dictionaries, checked
// entry by entry, and the pieces that make and read it.
class OfflineDecksTest : public QObject {
    Q_OBJECT

private:
    OfflineDeckShelf m_shelf;
    std::unique_ptr<DictionaryTranslator> m_dictionaries; // the installed ones
    std::unique_ptr<DictionaryTranslator> m_fixtures;

    // Same rule as in the lookup tests: null unless at least one source loads and none reports a
    // problem.
    static std::unique_ptr<DictionaryTranslator> dictionariesIn(const QString& directory)
    {
        QStringList problems;
        QList<DictionaryTranslator::Source> sources = DictionaryTranslator::sourcesIn(directory, problems);
        if (sources.isEmpty() || !problems.isEmpty()) {
            return nullptr;
        }
        return std::make_unique<DictionaryTranslator>(std::move(sources));
    }

    // An unreadable file reads as empty text instead of failing here.
    static QString fileText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        m_shelf = OfflineDeckShelf::read(QStringLiteral(OFFLINE_DECKS_FILE));
        m_dictionaries = dictionariesIn(QStringLiteral(DEBIAN_DICTIONARIES));
        QVERIFY2(m_dictionaries, "the offline decks are built from the Debian package mueller7-dict");
        m_fixtures = dictionariesIn(QStringLiteral(TRANSLATOR_FIXTURES));
        QVERIFY(m_fixtures);
    }

    // Four frequency decks, each the start of the next, and at least twelve topics of 50
    // to 150 words.
    void theShelvesShape()
    {
        const QStringList frequent{u"offline-frequent-500"_qs, u"offline-frequent-1000"_qs,
                                   u"offline-frequent-2000"_qs, u"offline-frequent-5000"_qs};
        const QList<int> sizes{500, 1000, 2000, 5000};
        for (qsizetype i = 0; i < frequent.size(); ++i) {
            QVERIFY2(m_shelf.topic(frequent[i]), qPrintable(frequent[i]));
            QCOMPARE(m_shelf.entries(frequent[i]).size(), sizes[i]);
            // Each smaller frequency deck must equal the first entries of the 5000-word deck, for
            // example entries 0 to 499 for the 500 deck.
            QCOMPARE(m_shelf.entries(frequent.last()).first(sizes[i]), m_shelf.entries(frequent[i]));
        }
        QCOMPARE(m_shelf.topic(frequent[0])->title, u"500 самых частых слов"_qs);
        int topics = 0;
        // Every topic id must pass isOfflineTopic; the frequency decks are left out of the size
        // check and the topic count.
        for (const RecommendedDeckTopic& topic : m_shelf.topics()) {
            QVERIFY(OfflineDeckShelf::isOfflineTopic(topic.id));
            if (!frequent.contains(topic.id)) {
                ++topics;
                const qsizetype size = m_shelf.entries(topic.id).size();
                QVERIFY2(size >= 50 && size <= 150, qPrintable(topic.id));
            }
        }
        QVERIFY(topics >= 12);
    }

    // Every entry: a Russian translation, an example that holds the term or one of its
    // inflected forms (as the installed dictionaries know them), each term once a deck.
    void everyEntryOfTheShippedShelf()
    {
        // Caches each word's lemma set, with the word itself included, so each word is looked up
        // in the dictionaries once.
        QHash<QString, QSet<QString>> lemmas;
        // By value: looking up a second word may grow the hash under the first one's set.
        const auto lemmasOf = [&](const QString& word) -> QSet<QString> {
            if (!lemmas.contains(word)) {
                const QStringList bases = m_dictionaries->lemmasOf(word);
                QSet<QString> all(bases.begin(), bases.end());
                all.insert(word);
                lemmas.insert(word, all);
            }
            return lemmas[word];
        };
        // Two words match if equal or if they share any lemma; since each set holds its own word,
        // gave matches give whenever the dictionaries list give as a lemma of gave.
        const auto sameForm = [&](const QString& exampleWord, const QString& termWord) {
            return exampleWord == termWord || lemmasOf(exampleWord).intersects(lemmasOf(termWord));
        };
        QStringList problems;
        qsizetype checked = 0;
        for (const RecommendedDeckTopic& topic : m_shelf.topics()) {
            QSet<QString> seen;
            for (const OfflineDeckEntry& entry : m_shelf.entries(topic.id)) {
                ++checked;
                const QString where = topic.id + u": "_qs + entry.english;
                // Flags an empty term and one with surrounding spaces.
                if (entry.english.trimmed().isEmpty() || entry.english != entry.english.trimmed()) {
                    problems.append(where + u" (English)"_qs);
                }
                if (!RussianText::containsRussianLetter(entry.russian) ||
                    !RussianText::containsRussianLetter(entry.exampleRussian)) {
                    problems.append(where + u" (no Russian)"_qs);
                }
                if (!UsageExampleFinder::usesTerm(UsageExampleFinder::wordsOf(entry.example),
                                                  UsageExampleFinder::wordsOf(entry.english), sameForm)) {
                    problems.append(where + u" (example: "_qs + entry.example + u')');
                }
                // Duplicates are judged on the folded form and only within one deck, so the same
                // term may appear in several decks.
                const QString key = TextFolding::fold(entry.english);
                if (seen.contains(key)) {
                    problems.append(where + u" (twice)"_qs);
                }
                seen.insert(key);
            }
        }
        // More than 5000 entries must be checked, since the largest frequency deck alone holds
        // 5000.
        QVERIFY(checked > 5000);
        // Only the first ten problems are printed, to keep the failure message readable.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 10).join(u"; "_qs)));
    }

    // A word the learner has, whatever its case or accents, is not offered again; the
    // rest are, in order, each once.
    void noWordOfTheLearnersIsOfferedAgain()
    {
        const QList<OfflineDeckEntry> travel = m_shelf.entries(u"offline-travel"_qs);
        QVERIFY(travel.size() > 10);
        QList<Card> deck;
        // Cards for entries 0, 3 and 7 are upper-cased so the match must ignore case; with entry 0
        // owned, entry 1 heads the offered list.
        for (const int i : {0, 3, 7}) {
            deck.append(
                Card::fresh(travel[i].english.toUpper(), u"своё"_qs, QDateTime::currentDateTimeUtc()));
        }
        const QList<RecommendedVocabularyEntry> offered = OfflineDeckShelf::newWords(travel, deck);
        QCOMPARE(offered.size(), travel.size() - 3);
        QCOMPARE(offered.first().english, travel[1].english);
        for (const RecommendedVocabularyEntry& entry : offered) {
            for (const Card& card : deck) {
                QVERIFY(TextFolding::fold(card.english) != TextFolding::fold(entry.english));
            }
        }
        // The same term twice in a list is offered once.
        QCOMPARE(OfflineDeckShelf::newWords({travel[1], travel[1]}, {}).size(), 1);
    }

    void everyTopicListReads()
    {
        const QDir folder(QStringLiteral(OFFLINE_TOPICS));
        QSet<QString> ids;
        // Each topic text file must parse, have an id no other file uses, hold only English terms
        // and appear on the shipped shelf.
        const QStringList files = folder.entryList({u"*.txt"_qs}, QDir::Files);
        QVERIFY(files.size() >= 12);
        for (const QString& name : files) {
            const OfflineDeckBuilder::TopicList topic =
                OfflineDeckBuilder::parseTopicList(fileText(folder.filePath(name)));
            QVERIFY2(!ids.contains(topic.id), qPrintable(name));
            ids.insert(topic.id);
            for (const OfflineDeckBuilder::Term& term : topic.terms) {
                QVERIFY2(!RussianText::containsRussianLetter(term.english),
                         qPrintable(name + u": "_qs + term.english));
            }
            QVERIFY(m_shelf.topic(topic.id));
        }
    }

    void aTermMayAskForAPartOfSpeech()
    {
        // Header keys come first, then ---, then one term a line; a line starting with # is a
        // comment, and a trailing (n.), (v.) or (a.) sets the part of speech, while an unmarked
        // term keeps unknown.
        const OfflineDeckBuilder::TopicList topic = OfflineDeckBuilder::parseTopicList(
            u"id: offline-x\ntitle: X\nsubtitle: x\nsymbol: airplane\nfocus: x\n---\n# a comment\n"
            "trip (n.)\nland (v.)\nsingle (a.)\ngive up\n"_qs);
        using Term = OfflineDeckBuilder::Term;
        QCOMPARE(topic.terms, (QList<Term>{{u"trip"_qs, PartOfSpeech::noun},
                                           {u"land"_qs, PartOfSpeech::verb},
                                           {u"single"_qs, PartOfSpeech::adjective},
                                           {u"give up"_qs, PartOfSpeech::unknown}}));
        // In the fixtures, "give" is a verb first and a noun second.
        OfflineDeckBuilder builder(*m_fixtures);
        // Asking for a noun picks the fixtures' second block for give; without a hint the verb
        // block answers.
        QCOMPARE(builder.entryFor(u"give"_qs, false, nullptr, PartOfSpeech::noun)->russian,
                 u"податливость, уступчивость"_qs);
        QVERIFY(builder.entryFor(u"give"_qs, false)->russian.startsWith(u"давать"_qs));
    }

    void topicListProblems_data()
    {
        QTest::addColumn<QString>("text");
        const QString header = u"id: offline-x\ntitle: X\nsubtitle: x\nsymbol: airplane\nfocus: x\n"_qs;
        // Each text breaks one rule of the format, and parseTopicList must throw LexorinError for
        // it.
        QTest::newRow("no terms") << header + u"---\n"_qs;
        QTest::newRow("not an offline id")
            << QString(header).replace(u"offline-x"_qs, u"travel"_qs) + u"---\nbag\n"_qs;
        QTest::newRow("an unknown key") << u"colour: red\n"_qs + header + u"---\nbag\n"_qs;
        // café and Cafe fold to the same key, so the list holds one term twice.
        QTest::newRow("a term twice, folded") << header + u"---\ncafé\nCafe\n"_qs;
        QTest::newRow("only a hint") << header + u"---\n(n.)\n"_qs;
        QTest::newRow("no title") << QString(header).remove(u"title: X\n"_qs) + u"---\nbag\n"_qs;
    }

    void topicListProblems()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(LexorinError, OfflineDeckBuilder::parseTopicList(text));
    }

    void theFrequencyOrder_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("order");
        // What and what fold together, 6 + 5 = 11, which outranks you at 10.
        QTest::newRow("case folded, counts added")
            << QByteArray("[{\"word\":\"you\",\"count\":10},{\"word\":\"What\",\"count\":6},{\"word\":"
                          "\"what\",\"count\":5}]")
            << QStringList{u"what"_qs, u"you"_qs};
        // Capitalised John and o'clock with its apostrophe are dropped, leaving go despite its
        // count of 1.
        QTest::newRow("names and non-words left out")
            << QByteArray("[{\"word\":\"John\",\"count\":9},{\"word\":\"o'clock\",\"count\":8},{\"word\":"
                          "\"go\",\"count\":1}]")
            << QStringList{u"go"_qs};
        // Equal counts keep the input order, so b stays before a.
        QTest::newRow("ties keep the list's order")
            << QByteArray("[{\"word\":\"b\",\"count\":2},{\"word\":\"a\",\"count\":2}]")
            << QStringList{u"b"_qs, u"a"_qs};
    }

    void theFrequencyOrder()
    {
        QFETCH(QByteArray, json);
        QTEST(OfflineDeckBuilder::frequencyOrder(json), "order");
    }

    void aListThatIsNoFrequencyList()
    {
        // An object instead of an array, and an item without a count, both throw.
        QVERIFY_THROWS_EXCEPTION(LexorinError, OfflineDeckBuilder::frequencyOrder("{}"));
        QVERIFY_THROWS_EXCEPTION(LexorinError, OfflineDeckBuilder::frequencyOrder("[{\"word\":\"a\"}]"));
    }

    void entriesFromTheFixtures_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("headwordOnly");
        QTest::addColumn<QString>("example"); // empty: no entry
        QTest::addColumn<QString>("why");
        // headwordOnly refuses a term that is only an inflected form, so gave is refused while
        // children is accepted in a topic.
        QTest::newRow("a headword") << u"give"_qs << true << u"to give one's word"_qs << QString();
        QTest::newRow("a form, for a frequency deck")
            << u"gave"_qs << true << QString() << u"форма слова give"_qs;
        QTest::newRow("a form, in a topic") << u"children"_qs << false << u"from a child"_qs << QString();
        QTest::newRow("no example") << u"colour"_qs << false << QString() << u"нет примера"_qs;
        QTest::newRow("no translation") << u"zzz"_qs << false << QString() << u"нет перевода"_qs;
    }

    void entriesFromTheFixtures()
    {
        QFETCH(QString, term);
        QFETCH(bool, headwordOnly);
        QFETCH(QString, example);
        OfflineDeckBuilder builder(*m_fixtures);
        QString why;
        // why is compared only when no entry comes back.
        const std::optional<OfflineDeckEntry> entry = builder.entryFor(term, headwordOnly, &why);
        QCOMPARE(entry ? entry->example : QString(), example);
        QCOMPARE(entry.has_value(), !example.isEmpty());
        if (entry) {
            QVERIFY(RussianText::containsRussianLetter(entry->russian));
            QCOMPARE(entry->english, term);
        } else {
            QTEST(why, "why");
        }
    }

    // The measure the build prints: translated words, and those with an example too.
    void theCoverageOfWords()
    {
        OfflineDeckBuilder builder(*m_fixtures);
        // Of three words, give has a translation and an example, colour a translation but no
        // example, and zzz neither.
        const OfflineDeckBuilder::Coverage coverage = builder.coverage({u"give"_qs, u"colour"_qs, u"zzz"_qs});
        QCOMPARE(coverage.words, 3);
        QCOMPARE(coverage.translated, 2);
        QCOMPARE(coverage.withExample, 1);
        QCOMPARE(coverage.untranslated, QStringList{u"zzz"_qs});
        QCOMPARE(coverage.withoutExample, QStringList{u"colour"_qs});
        // contentWords keeps give and drops the, the single letter x and don.
        QCOMPARE(OfflineDeckBuilder::contentWords({u"the"_qs, u"x"_qs, u"give"_qs, u"don"_qs}),
                 QStringList{u"give"_qs});
    }

    void aDamagedShelfFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("offline");
        // Only format 1 is accepted.
        QTest::newRow("another format") << QByteArray("{\"format\":2,\"frequentWords\":[],\"decks\":[]}");
        // frequentWordCount 1 reaches past an empty frequent word list.
        QTest::newRow("a deck beyond the frequent words")
            << QByteArray("{\"format\":1,\"frequentWords\":[],\"decks\":[{\"id\":\"offline-f\",\"title\":"
                          "\"t\",\"subtitle\":\"s\","
                          "\"systemImage\":\"i\",\"focus\":\"f\",\"frequentWordCount\":1}]}");
        // Deck ids must pass as offline ones, so plain travel is refused.
        QTest::newRow("an id outside the shelf")
            << QByteArray("{\"format\":1,\"frequentWords\":[],\"decks\":[{\"id\":\"travel\",\"title\":\"t\","
                          "\"subtitle\":\"s\","
                          "\"systemImage\":\"i\",\"focus\":\"f\",\"entries\":[]}]}");
        // An entry lacking its example spoils the whole file.
        QTest::newRow("an entry without an example")
            << QByteArray("{\"format\":1,\"frequentWords\":[{\"english\":\"go\",\"russian\":\"идти\","
                          "\"exampleRussian\":\"x\"}],\"decks\":[]}");
    }

    void aDamagedShelfFileIsRefused()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!OfflineDeckShelf::fromJson(json));
    }
};

QTEST_GUILESS_MAIN(OfflineDecksTest)
#include "tst_offlinedecks.moc"
