#pragma once

#include "SpeechRecognizing.h"

#include <QHash>
#include <QList>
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
    // Longer words holding the expected word's sounds, and its other forms ("pineapple",
    // "apples" and "bewilder" are wrong answers, not the expected word stretched).
    int formsPerWord = 3;
    // The expected phrase's weight against each other phrase of the grammar: another
    // phrase has to explain the recording clearly better to make the answer wrong.
    double expectedPhraseWeight = 2.0;
    // The faint noise every recording gets first, as a microphone gives it (dBFS RMS).
    double noiseFloorDbfs = -60.0;
};

// Offline English with pocketsphinx and Debian's US English model. It cannot transcribe
// free speech well (its full language model gets almost no espeak-spoken word right),
// but it can tell whether the learner said the one answer a game expects: each recording
// is decoded against a grammar of the expected text, the learner's other terms, the
// dictionary's words that sound almost like the expected ones or hold them, and a loop of
// one-phone "garbage" words. The expected text heard (its short function words may go
// unheard) is the answer; another phrase of the grammar heard alone is a wrong answer,
// given back as it was heard; only sounds, or nothing, is "not recognised". Every
// recording gets a faint noise floor first, as a microphone would give it. Decoding runs
// on a thread of its own; the decoder is loaded at the first decode.
class SoundAlikeWords;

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

private:
    struct Decoder;
    struct Hypothesis {
        QStringList words; // garbage as "+"
    };
    Hypothesis decodeLocked(const QByteArray& grammar, const QByteArray& samples);
    void loadDecoderLocked();
    SoundAlikeWords& dictionaryLocked();
    QStringList rivalsLocked(const QString& word, int nearest, int forms);
    // The grammar's phrases, the expected one first; `ownForms` gets the indexes of the
    // expected phrase's other forms.
    QList<QStringList> phrasesLocked(const QStringList& expected, const SpeechExpectation& expectation,
                                     QList<qsizetype>& ownForms);
    static SpeechRecognition judged(const QStringList& heard, const QList<QStringList>& phrases,
                                    const SpeechExpectation& expectation);

    QString m_modelFolder;
    Tuning m_tuning;
    mutable std::once_flag m_modelChecked;
    mutable bool m_modelInstalled = false; // written once, under m_modelChecked
    mutable std::mutex m_mutex;
    std::unique_ptr<Decoder> m_decoder;                 // guarded by m_mutex
    std::unique_ptr<SoundAlikeWords> m_soundAlikeWords; // guarded by m_mutex, read at the first need
    QHash<QString, QStringList> m_rivals;               // guarded by m_mutex: each word's, once found
    QString m_lastHypothesis;                           // guarded by m_mutex
    QThreadPool m_pool;                                 // last: joined before the decoder goes
};
