/*
 * Builds one DictionaryTranslator from the fixtures folder before any test and keeps it in
 * m_dictionary. The data-driven tests call UsageExampleFinder::readable, wordsOf and usesTerm
 * directly, with no dictionary involved. The other tests each make their own UsageExampleFinder
 * over the shared dictionary and ask for a term's examples up to a limit. Only
 * theIndexFindsExamplesElsewhere calls indexAllArticles, and it checks the same finder before and
 * after that call.
 */
#include "lookup/DictionaryTranslator.h"
#include "lookup/UsageExampleFinder.h"

#include <QTest>

// Usage examples from dictionary articles: how an example reads, when it uses a term, and
// what the small fixture dictionaries give for a few terms, with and without the index
// of every article.
class UsageExamplesTest : public QObject {
    Q_OBJECT

private:
    // Filled in initTestCase, which QtTest runs before every other slot, so the finder tests can
    // dereference it.
    std::unique_ptr<DictionaryTranslator> m_dictionary;

    // Keeps only the English side, in order, so these comparisons check text and order but not the
    // Russian.
    static QStringList englishOf(const QList<UsageExample>& examples)
    {
        QStringList found;
        for (const UsageExample& example : examples) {
            found.append(example.english);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QStringList problems;
        QList<DictionaryTranslator::Source> sources =
            DictionaryTranslator::sourcesIn(QStringLiteral(TRANSLATOR_FIXTURES), problems);
        // If initTestCase fails, QtTest runs none of the tests, so a broken fixture set stops the
        // whole case here.
        QVERIFY(problems.isEmpty());
        QCOMPARE(sources.size(), 2);
        m_dictionary = std::make_unique<DictionaryTranslator>(std::move(sources));
    }

    void examplesReadAsEnglish_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readable");
        QTest::newRow("placeholders") << u"to give smb. the creeps"_qs << u"to give somebody the creeps"_qs;
        QTest::newRow("possessive placeholder") << u"to take smb.'s part"_qs << u"to take somebody's part"_qs;
        QTest::newRow("something") << u"to be up to smth."_qs << u"to be up to something"_qs;
        QTest::newRow("alternative in brackets")
            << u"to give (или to lend) a hand"_qs << u"to give a hand"_qs;
        // The bracket goes together with the space before the comma, so "ever (и ever) ," becomes
        // "ever,".
        QTest::newRow("a bracket before a comma")
            << u"for ever (и ever) , for good"_qs << u"for ever, for good"_qs;
        QTest::newRow("separator at the end") << u"in like manner;"_qs << u"in like manner"_qs;
        // Only the written forms "smb." and "smth." are replaced, so "smbx" and "smithy" pass
        // through unchanged.
        QTest::newRow("words that only look like placeholders") << u"smbx smithy"_qs << u"smbx smithy"_qs;
    }

    void examplesReadAsEnglish()
    {
        QFETCH(QString, written);
        QTEST(UsageExampleFinder::readable(written), "readable");
    }

    void anExampleUsesATermInARow_data()
    {
        QTest::addColumn<QString>("example");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("uses");
        QTest::newRow("the word") << u"to give lessons"_qs << u"give"_qs << true;
        QTest::newRow("a phrase in a row") << u"he gave up smoking"_qs << u"give up"_qs << true;
        // The term's words must follow each other with nothing between them, and "it" breaks "gave
        // … up".
        QTest::newRow("a phrase apart") << u"he gave it up"_qs << u"give up"_qs << false;
        QTest::newRow("a leading to in the term") << u"to give lessons"_qs << u"to give"_qs << true;
        // Matching is by whole words, so "forgive" does not count as "give".
        QTest::newRow("a part of a word") << u"forgive me"_qs << u"give"_qs << false;
        // sameWord compares with a plain ==, so wordsOf must fold "CAFÉ" and "cafe" to the same
        // word for this row to pass.
        QTest::newRow("case and accents") << u"a CAFÉ nearby"_qs << u"cafe"_qs << true;
        QTest::newRow("longer than the example") << u"give"_qs << u"give up"_qs << false;
    }

    void anExampleUsesATermInARow()
    {
        QFETCH(QString, example);
        QFETCH(QString, term);
        // "gave" is a form of "give" here, nothing else is.
        const auto sameWord = [](const QString& exampleWord, const QString& termWord) {
            return exampleWord == termWord || (exampleWord == u"gave" && termWord == u"give");
        };
        QTEST(UsageExampleFinder::usesTerm(UsageExampleFinder::wordsOf(example),
                                           UsageExampleFinder::wordsOf(term), sameWord),
              "uses");
    }

    // The term's own articles: examples with the term as written first, then those with
    // another of its forms; the phrase itself is no example of itself.
    void examplesOfTheFixtures_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("examples");
        QTest::newRow("a verb: three words or more first, then shorter")
            << u"give"_qs
            << QStringList{u"to give one's word"_qs, u"to give somebody the creeps"_qs, u"to give a hand"_qs,
                           u"to give lessons"_qs};
        // The only match goes through "given", an irregular form of "give".
        QTest::newRow("a phrasal verb through an irregular form")
            << u"give up"_qs << QStringList{u"he is given up by the doctors"_qs};
        QTest::newRow("an irregular plural through its base")
            << u"children"_qs << QStringList{u"from a child"_qs};
        // The fixture's only example for this idiom is the idiom itself, which is left out, so the
        // list is empty.
        QTest::newRow("an idiom that is only itself") << u"to break the ice"_qs << QStringList();
        QTest::newRow("no article") << u"zebra crossing"_qs << QStringList();
    }

    void examplesOfTheFixtures()
    {
        QFETCH(QString, term);
        UsageExampleFinder finder(*m_dictionary);
        // A limit of 4 caps each row, and the verb row fills exactly four.
        QTEST(englishOf(finder.examples(term, 4)), "examples");
    }

    void anExampleKeepsItsRussian()
    {
        UsageExampleFinder finder(*m_dictionary);
        const QList<UsageExample> examples = finder.examples(u"buy"_qs, 1);
        // Each example is compared as an English and Russian pair, and a limit of 1 returns only
        // the first one.
        QCOMPARE(examples, (QList<UsageExample>{{u"to buy a pig in a poke"_qs, u"купить кота в мешке"_qs}}));
        // A limit of zero gives an empty list, not an unlimited one.
        QVERIFY(finder.examples(u"buy"_qs, 0).isEmpty());
    }

    // A word without an article of its own, or whose article has no examples, finds
    // them in other articles once every article is indexed.
    void theIndexFindsExamplesElsewhere()
    {
        UsageExampleFinder finder(*m_dictionary);
        // Before indexing, only the term's own articles are searched, and they give nothing for
        // "eye".
        QVERIFY(finder.examples(u"eye"_qs, 3).isEmpty());
        finder.indexAllArticles();
        // The limit is 3, but the index yields just one example.
        QCOMPARE(englishOf(finder.examples(u"eye"_qs, 3)), QStringList{u"apple of one's eye"_qs});
        // The term's own articles still come first.
        QCOMPARE(englishOf(finder.examples(u"give"_qs, 1)), QStringList{u"to give one's word"_qs});
    }
};

QTEST_GUILESS_MAIN(UsageExamplesTest)
#include "tst_usageexamples.moc"
