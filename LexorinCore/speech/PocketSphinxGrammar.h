#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// The finite-state grammar one offline decode runs against (pocketsphinx's FSG text
// form): the expected phrase, the other phrases a learner may say instead, and a loop of
// one-phone "garbage" words that soaks up anything else. Pure text building.
namespace PocketSphinxGrammar {

// The US English model's phones; each is also a one-phone garbage word.
const QList<QByteArray>& phones();
// The dictionary word of a garbage phone, and whether a hypothesis word is one.
QByteArray garbageWord(const QByteArray& phone);
bool isGarbage(const QString& word);

struct Settings {
    double garbagePhoneProbability = 1e-5;
    // The phrase may come inside speech of the learner's own (garbage before and after).
    bool withinSentence = false;
    // The expected phrase's start is this many times as likely as each other phrase's.
    double expectedWeight = 1.0;
    // Phrases (by index) that compete with the expected one on equal terms: its own other
    // forms ("bewilder" for "bewildered"), which only a sound at the end tells apart.
    QList<qsizetype> weightedAsExpected;
};

// `phrases` are lists of dictionary words; the first one is the expected phrase, whose
// reducible words (SpokenAnswerJudge) may be skipped.
QByteArray build(const QList<QStringList>& phrases, const Settings& settings);

} // namespace PocketSphinxGrammar
