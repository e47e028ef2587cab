/*
 * Builds the text of a pocketsphinx finite-state grammar: a garbage path of one-phone words from
 * start to end, optional garbage loops around the phrase for speech inside a sentence, and one
 * chain of states per phrase. Transitions are collected first and the header last, since the state
 * count is known only once every phrase has been laid out.
 */
#include "PocketSphinxGrammar.h"

#include "SpokenAnswerJudge.h"

namespace {

const QString garbagePrefix = QStringLiteral("lexorin-phone-");

} // namespace

namespace PocketSphinxGrammar {

const QList<QByteArray>& phones()
{
    static const QList<QByteArray> all{"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                       "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                       "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                       "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
    return all;
}

QByteArray garbageWord(const QByteArray& phone)
{
    // The phone is lowercased after the shared prefix, so "AA" becomes "lexorin-phone-aa";
    // isGarbage relies on that prefix alone.
    return garbagePrefix.toUtf8() + phone.toLower();
}

bool isGarbage(const QString& word)
{
    return word.startsWith(garbagePrefix);
}

QByteArray build(const QList<QStringList>& phrases, const Settings& settings)
{
    // States: 0 start, 1 end, 2 the garbage loop; then each phrase's inner states. Inside
    // a sentence the phrase may be surrounded by garbage (a loop on the start state and
    // on the phrase's end state).
    const QByteArray garbageProbability = QByteArray::number(settings.garbagePhoneProbability, 'g', 6);
    // The expected phrase (index 0) and the listed own forms get expectedWeight, every other
    // phrase 1, and a phrase's first word gets its weight over the sum: with expectedWeight 2 and
    // three phrases, none listed, shares is 4, giving 0.5 to the expected phrase and 0.25 to each
    // other.
    const auto weight = [&settings](qsizetype phrase) {
        return phrase == 0 || settings.weightedAsExpected.contains(phrase) ? settings.expectedWeight : 1.0;
    };
    double shares = 0;
    for (qsizetype phrase = 0; phrase < phrases.size(); ++phrase) {
        shares += weight(phrase);
    }
    QByteArray transitions;
    int states = 3;
    const auto transition = [&transitions](int from, int to, const QByteArray& probability,
                                           const QByteArray& word) {
        transitions += "TRANSITION " + QByteArray::number(from) + ' ' + QByteArray::number(to) + ' ' +
                       probability + (word.isEmpty() ? QByteArray() : ' ' + word) + '\n';
    };
    for (const QByteArray& phone : phones()) {
        transition(0, 2, garbageProbability, garbageWord(phone));
        transition(2, 2, garbageProbability, garbageWord(phone));
    }
    // An empty word makes an epsilon transition, so the garbage loop reaches the final state
    // without consuming anything.
    transition(2, 1, "1.0", {});
    int phraseEnd = 1;
    // Without this block phrases end straight at the final state and the garbage path stays
    // separate, so a recording is either garbage alone or one phrase alone.
    if (settings.withinSentence) {
        phraseEnd = states++;
        for (const QByteArray& phone : phones()) {
            transition(0, 0, garbageProbability, garbageWord(phone));
            transition(phraseEnd, phraseEnd, garbageProbability, garbageWord(phone));
        }
        transition(phraseEnd, 1, "1.0", {});
    }
    for (qsizetype phrase = 0; phrase < phrases.size(); ++phrase) {
        const QStringList& words = phrases[phrase];
        // Only the expected phrase may lose a reducible word, and never all of its words.
        const bool mayReduce =
            phrase == 0 && words.size() > 1 && SpokenAnswerJudge::withoutReducibleWords(words) != words;
        int from = 0;
        for (qsizetype index = 0; index < words.size(); ++index) {
            const bool last = index + 1 == words.size();
            // Each word but the last gets a fresh state, and the last joins the shared phraseEnd,
            // so a one-word phrase is a single transition.
            const int to = last ? phraseEnd : states++;
            const QByteArray probability =
                index > 0 ? QByteArray("1.0") : QByteArray::number(weight(phrase) / shares, 'g', 6);
            transition(from, to, probability, words[index].toUtf8());
            // The skip is a parallel epsilon edge between the same two states; index > 0 keeps the
            // first word from ever being skipped.
            if (mayReduce && SpokenAnswerJudge::isReducible(words[index]) && index > 0) {
                transition(from, to, "0.5", {}); // the word said so softly it is not heard
            }
            from = to;
        }
    }
    return "FSG_BEGIN lexorin\nNUM_STATES " + QByteArray::number(states) +
           "\nSTART_STATE 0\nFINAL_STATE 1\n" + transitions + "FSG_END\n";
}

} // namespace PocketSphinxGrammar
