/*
 * Tests ActiveVocabularyEvaluator: how a card's productive-practice counters map to a stage and a
 * progress fraction, how a practice instant becomes a local day key, and the text rules for
 * judging an answer, spotting a target in a sentence and building a letter hint. `practised`
 * builds a card with a fixed term and creation time and sets only the four counters the rows vary.
 * Data-driven rows pin the expected result of each case, and everyRuleIsTotal feeds the text rules
 * odd inputs they must handle without failing.
 */
#include "learning/ActiveVocabularyEvaluator.h"

#include <QTest>

namespace {

Card practised(qint64 attempts, qint64 correct, const QStringList& days, qint64 contextUses)
{
    // The term, translation and creation time are fixed so that only the counters set below differ
    // between rows.
    Card card = Card::fresh(u"run"_qs, u"бегать"_qs, QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
    card.productiveAttempts = attempts;
    card.productiveCorrect = correct;
    card.productivePracticeDays = days;
    card.contextUses = contextUses;
    return card;
}

} // namespace

namespace AVE = ActiveVocabularyEvaluator;

class ActiveVocabularyTest : public QObject {
    Q_OBJECT

private slots:
    void stageAndProgress_data()
    {
        QTest::addColumn<Card>("card");
        QTest::addColumn<ActiveVocabularyStage>("stage");
        QTest::addColumn<double>("progress");
        const QStringList threeDays{u"2025-03-01"_qs, u"2025-03-02"_qs, u"2025-03-04"_qs};
        const QStringList oneDayThrice{u"2025-03-01"_qs, u"2025-03-01"_qs, u"2025-03-01"_qs};
        using S = ActiveVocabularyStage;
        QTest::newRow("untouched") << practised(0, 0, {}, 0) << S::passive << 0.0;
        // The rows imply progress is the mean of three parts, each capped at 1: correct recalls
        // over 5, distinct practice days over 3, and context uses over 2. Here only the context
        // part counts: 1/2, divided by 3.
        QTest::newRow("one context use") << practised(0, 0, {}, 1) << S::building << 0.5 / 3;
        // A single attempt moves the card out of passive even with nothing correct, while progress
        // stays 0.
        QTest::newRow("one wrong attempt") << practised(1, 0, {}, 0) << S::building << 0.0;
        // Active needs every part full. Five correct, three distinct days and two uses give
        // (1+1+1)/3 = 1.0.
        QTest::newRow("every threshold") << practised(7, 5, threeDays, 2) << S::active << 1.0;
        QTest::newRow("well past every threshold")
            << practised(30, 20, threeDays + QStringList{u"2025-04-01"_qs}, 9) << S::active << 1.0;
        // Three entries for the same date count as one day, so the day part is 1/3 and the stage
        // stays building.
        QTest::newRow("all recalls on one day")
            << practised(5, 5, oneDayThrice, 2) << S::building << (1.0 + 1.0 / 3 + 1.0) / 3;
        QTest::newRow("one context use short")
            << practised(5, 5, threeDays, 1) << S::building << (1 + 1 + 0.5) / 3;
        // Four correct recalls give 4/5 = 0.8, one day gives 1/3 and one use gives 1/2.
        QTest::newRow("four recalls, one day, one use")
            << practised(4, 4, {u"2025-03-01"_qs}, 1) << S::building << (0.8 + 1.0 / 3 + 0.5) / 3;
        // Negative counters, for instance from a damaged file, behave like zero: passive with no
        // progress.
        QTest::newRow("negative counters from a file") << practised(-3, -5, {}, -2) << S::passive << 0.0;
    }

    void stageAndProgress()
    {
        QFETCH(Card, card);
        QFETCH(ActiveVocabularyStage, stage);
        QFETCH(double, progress);
        QCOMPARE(AVE::stage(card), stage);
        // Compared within 1e-12 because the expected values are floating-point sums such as (0.8 +
        // 1/3 + 0.5)/3.
        QVERIFY2(qAbs(AVE::progress(card) - progress) < 1e-12,
                 qPrintable(QString::number(AVE::progress(card))));
    }

    void stages()
    {
        QCOMPARE(ActiveVocabularyStages::title(ActiveVocabularyStage::passive), u"Пассивное"_qs);
        QCOMPARE(ActiveVocabularyStages::title(ActiveVocabularyStage::building), u"Активируется"_qs);
        QCOMPARE(ActiveVocabularyStages::title(ActiveVocabularyStage::active), u"Active"_qs);
        QCOMPARE(ActiveVocabularyStages::fromRawValue(2), std::optional(ActiveVocabularyStage::active));
        // Raw values outside the enum's range on either side give no stage.
        QVERIFY(!ActiveVocabularyStages::fromRawValue(3));
        QVERIFY(!ActiveVocabularyStages::fromRawValue(-1));
    }

    void practiceDayKeyIsTheLocalDate()
    {
        const QTimeZone tokyo("Asia/Tokyo");
        // Tokyo is nine hours ahead of UTC: 01:00 UTC is 10:00 on the 7th, but 15:30 UTC is 00:30
        // on the 8th.
        QCOMPARE(AVE::practiceDayKey(QDateTime(QDate(2025, 3, 7), QTime(1, 0), Qt::UTC), tokyo),
                 u"2025-03-07"_qs);
        QCOMPARE(AVE::practiceDayKey(QDateTime(QDate(2025, 3, 7), QTime(15, 30), Qt::UTC), tokyo),
                 u"2025-03-08"_qs);
        // Years below 1000 are zero-padded to four digits.
        QCOMPARE(AVE::practiceDayKey(QDateTime(QDate(987, 1, 2), QTime(12, 0), Qt::UTC), QTimeZone::utc()),
                 u"0987-01-02"_qs);
    }

    void isCorrect_data()
    {
        // The rows show the answer is normalised for case, accents, curly apostrophes, spacing,
        // hyphens and trailing punctuation. Word order, plurals, articles, spelling, an apostrophe
        // inside a word and letters from another script still count against it.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("correct");
        QTest::newRow("same") << u"apple"_qs << u"apple"_qs << true;
        QTest::newRow("capitals") << u"APPLE"_qs << u"apple"_qs << true;
        QTest::newRow("accent") << u"cafe"_qs << u"Café"_qs << true;
        QTest::newRow("trailing full stop") << u"ice cream."_qs << u"ice cream"_qs << true;
        QTest::newRow("curly apostrophe") << u"don’t"_qs << u"don't"_qs << true;
        QTest::newRow("doubled spaces") << u"  ice   cream "_qs << u"ice cream"_qs << true;
        QTest::newRow("hyphen separates") << u"well known"_qs << u"well-known"_qs << true;
        QTest::newRow("apostrophe kept inside") << u"dont"_qs << u"don't"_qs << false;
        QTest::newRow("plural") << u"apples"_qs << u"apple"_qs << false;
        QTest::newRow("missing article") << u"apple"_qs << u"an apple"_qs << false;
        QTest::newRow("word order") << u"cream ice"_qs << u"ice cream"_qs << false;
        QTest::newRow("misspelt") << u"aple"_qs << u"apple"_qs << false;
        // With no words on either side there is nothing to match, so even two empty strings are
        // not correct.
        QTest::newRow("both empty") << QString() << QString() << false;
        QTest::newRow("punctuation only") << u"?!"_qs << u"..."_qs << false;
        QTest::newRow("digits") << u"24/7"_qs << u"24 7"_qs << true;
        QTest::newRow("emoji ignored") << u"apple 🍎"_qs << u"apple"_qs << true;
        QTest::newRow("cyrillic") << u"Ёлка"_qs << u"елка"_qs << true;
        QTest::newRow("mixed script lookalike") << u"аpple"_qs << u"apple"_qs << false; // Cyrillic а
    }

    void isCorrect()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(bool, correct);
        QCOMPARE(AVE::isCorrect(answer, expected), correct);
    }

    void sentenceUsesTarget_data()
    {
        // The rows show the target matches only as whole words in consecutive order, found at any
        // position, with no allowance for inflection.
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("uses");
        QTest::newRow("word before a comma") << u"I run, then I rest."_qs << u"run"_qs << true;
        QTest::newRow("plural only") << u"I like apples"_qs << u"apple"_qs << false;
        QTest::newRow("inside a longer word") << u"A pineapple"_qs << u"apple"_qs << false;
        QTest::newRow("two words adjacent") << u"We had ice cream today"_qs << u"ice cream"_qs << true;
        QTest::newRow("two words apart") << u"Ice is cold and cream is sweet"_qs << u"ice cream"_qs << false;
        QTest::newRow("two words reversed") << u"cream ice"_qs << u"ice cream"_qs << false;
        QTest::newRow("second match counts") << u"ice and ice cream"_qs << u"ice cream"_qs << true;
        QTest::newRow("inflected verb") << u"she gave up"_qs << u"give up"_qs << false;
        QTest::newRow("capitals and curly apostrophe") << u"I DON’T KNOW"_qs << u"don't know"_qs << true;
        QTest::newRow("target longer than sentence") << u"ice"_qs << u"ice cream"_qs << false;
        QTest::newRow("empty sentence") << QString() << u"run"_qs << false;
        QTest::newRow("empty target") << u"I run"_qs << u"  "_qs << false;
    }

    void sentenceUsesTarget()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, target);
        QFETCH(bool, uses);
        QCOMPARE(AVE::sentenceUsesTarget(sentence, target), uses);
    }

    void hint_data()
    {
        // The rows show each word keeps its first character and the rest becomes one bullet per
        // user-perceived character. Words are rejoined with a single space, and whitespace-only
        // input gives an empty hint.
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("hint");
        QTest::newRow("four and two letters") << u"cake up"_qs << u"c••• u•"_qs;
        QTest::newRow("one letter stays") << u"a cat"_qs << u"a c••"_qs;
        QTest::newRow("extra spaces and tabs") << u"  ice\t cream "_qs << u"i•• c••••"_qs;
        QTest::newRow("combining accent is one character") << u"cafe\u0301"_qs << u"c•••"_qs;
        QTest::newRow("emoji is one character") << u"👍🏽ok"_qs << u"👍🏽••"_qs;
        QTest::newRow("hyphen is a character") << u"well-known"_qs << u"w•••••••••"_qs;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces only") << u" \n "_qs << QString();
    }

    void hint()
    {
        QFETCH(QString, term);
        QFETCH(QString, hint);
        QCOMPARE(AVE::hint(term), hint);
    }

    void everyRuleIsTotal()
    {
        // The first text repeats "word, " 20,000 times (120,000 characters) to catch rules that
        // grow too slow on long input. The others carry an unpaired surrogate, text without
        // spaces, and emoji with no words at all.
        const QList<std::pair<QString, bool>> texts{
            {QString(u"word, "_qs).repeated(20'000), true},
            {u"\U0001F600\U0001F600"_qs, false}, // no words at all
            {QString(QChar(0xD800)) + u" lone surrogate"_qs, true},
            {u"日本語 text"_qs, true},
        };
        for (const auto& [text, hasWords] : texts) {
            // The hint is empty exactly when the text is, so even an emoji-only text gets a hint.
            QCOMPARE(AVE::hint(text).isEmpty(), text.isEmpty());
            QCOMPARE(AVE::isCorrect(text, text), hasWords);
            // Whatever precedes it, a separate word appended at the end must still be found.
            QVERIFY(AVE::sentenceUsesTarget(text + u" target"_qs, u"target"_qs));
        }
    }
};

QTEST_GUILESS_MAIN(ActiveVocabularyTest)
#include "tst_activevocabulary.moc"
