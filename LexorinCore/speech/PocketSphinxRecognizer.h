#pragma once

#include "SpeechRecognizing.h"

#include <QHash>
#include <QThreadPool>

#include <memory>
#include <mutex>

// How the offline grammar is weighed (./scripts/measure-speech compares settings).
struct PocketSphinxTuning {
    double garbagePhoneProbability = 1e-5; // each step of the one-phone loop
    double languageWeight = 7.5;
    int maximumOtherTerms = 300; // more terms only slow the decoder down
    // Words of the dictionary that sound almost like a word of the expected text ("chapel"
    // for "apple") join the grammar as its rivals, so that they win when they were said.
    int soundAlikesPerWord = 5;
};

// Offline English with pocketsphinx and Debian's US English model. It cannot transcribe
// free speech well (its full language model gets almost no espeak-spoken word right),
// but it can tell whether the learner said the one answer a game expects: each recording
// is decoded against a grammar of the expected text, the learner's other terms, the
// dictionary's words that sound almost like the expected ones, and a loop of one-phone
// "garbage" words, and only a hypothesis that is exactly the expected
// text counts. Anything else is "not recognised", never a transcript of a wrong word.
// Decoding runs on a thread of its own; the decoder is loaded at the first decode.
class PocketSphinxRecognizer final : public SpeechRecognizing {
public:
    using Tuning = PocketSphinxTuning;

    explicit PocketSphinxRecognizer(QString modelFolder = defaultModelFolder(), Tuning tuning = Tuning());
    ~PocketSphinxRecognizer() override;

    // The one decoder of the process (loading the model takes a moment and memory).
    static std::shared_ptr<PocketSphinxRecognizer> shared();
    static QString defaultModelFolder();
    // Whether the model is installed and the locale English.
    bool handles(const QString& locale) const;

    // Throws SpeechRecognitionError: unavailable for another language, no model or no
    // expected text; unknownWords when the dictionary lacks a word of the expected text.
    QCoro::Task<SpeechRecognition> recognize(QByteArray samples, RecognitionRequest request,
                                             std::stop_token stop) override;

    // The same, blocking the calling thread (the command-line tool, measurements).
    SpeechRecognition decode(const QByteArray& samples, const SpeechExpectation& expectation);
    // The grammar's raw best hypothesis for the last decode (words, garbage shown as "+").
    QString lastHypothesis() const;

    // The dictionary words one or two phones away from `word` (homophones excluded), the
    // nearest first. Empty for a word the dictionary lacks.
    QStringList soundAlikes(const QString& word, int limit);

private:
    struct Decoder;
    struct Pronunciations;
    QStringList soundAlikesLocked(const QString& word, int limit);
    QStringList nearestSoundAlikes(const QString& word, int limit);

    QString m_modelFolder;
    Tuning m_tuning;
    mutable std::once_flag m_modelChecked;
    mutable bool m_modelInstalled = false; // written once, under m_modelChecked
    mutable std::mutex m_mutex;
    std::unique_ptr<Decoder> m_decoder;               // guarded by m_mutex
    std::unique_ptr<Pronunciations> m_pronunciations; // guarded by m_mutex, read at the first need
    QHash<QString, QStringList> m_soundAlikes;        // guarded by m_mutex: each word's, once found
    QString m_lastHypothesis;                         // guarded by m_mutex
    QThreadPool m_pool;                               // last: joined before the decoder goes
};
