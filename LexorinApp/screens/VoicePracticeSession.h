#pragma once

#include "LexorinSettings.h"
#include "LexorinViewModel.h"
#include "SpeechPlaybackController.h"
#include "SpeechRecognitionController.h"
#include "VoiceGame.h"
#include "store/Card.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// The state of one voice game screen: the exercise (its card, the prompt spoken, the
// verdict), the session's counters, and the moves: the next exercise, building and
// speaking the prompt, listening, judging. It reads and records cards only through the
// view model; the screen owns the two speech controllers and hands them in. Lives as long
// as the game screen, so its counters start at 0/0 each time a game is opened.
class VoicePracticeSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(LexorinViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY cardChanged)
    Q_PROPERTY(QString game READ gameRawValue WRITE setGame NOTIFY cardChanged)
    Q_PROPERTY(SpeechPlaybackController* speech READ speech WRITE setSpeech NOTIFY controllersChanged)
    Q_PROPERTY(SpeechRecognitionController* recognition READ recognition WRITE setRecognition NOTIFY
                   controllersChanged)
    Q_PROPERTY(QVariantMap description READ description NOTIFY cardChanged)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY cardChanged)
    Q_PROPERTY(QString spokenPrompt READ spokenPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool promptLoading READ promptLoading NOTIFY promptChanged)
    Q_PROPERTY(QString promptError READ promptError NOTIFY promptChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool result READ result NOTIFY resultChanged)
    Q_PROPERTY(int sessionCorrect READ sessionCorrect NOTIFY resultChanged)
    Q_PROPERTY(int sessionAttempts READ sessionAttempts NOTIFY resultChanged)
    Q_PROPERTY(QString answerText READ answerText NOTIFY cardChanged)
    Q_PROPERTY(QString activityStatus READ activityStatus NOTIFY activityChanged)
    // The headline of a finished exercise: the verdict, or why the answer is shown.
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY resultChanged)
    // Whether the finished exercise judged something the learner said.
    Q_PROPERTY(bool judgedAnswer READ judgedAnswer NOTIFY resultChanged)
    // Recordings of this exercise in which no answer was heard.
    Q_PROPERTY(int notHeardCount READ notHeardCount NOTIFY resultChanged)
    Q_PROPERTY(int mostNotHeard MEMBER mostNotHeardCount CONSTANT)
    // Why the cloze game moved past a card by itself (it has no example sentence).
    Q_PROPERTY(QString clozeNote READ clozeNote NOTIFY promptChanged)

public:
    static constexpr std::chrono::milliseconds promptPause{180};
    // After this many recordings without an answer heard, the answer is shown.
    static constexpr int mostNotHeard = 3;
    const int mostNotHeardCount = mostNotHeard;
    // The cloze game moves past at most this many cards without an example in a row.
    static constexpr int mostCardsWithoutExample = 5;
    static inline const QString clozeLead = QStringLiteral("Complete the missing word aloud. ");
    static inline const QString roleplayLead =
        QStringLiteral("Tell me about a real situation using the expression ");

    explicit VoicePracticeSession(QObject* parent = nullptr);
    VoicePracticeSession(LexorinSettings settings, QObject* parent = nullptr);
    static void registerQmlType();

    LexorinViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(LexorinViewModel* viewModel);
    VoiceGame game() const { return m_game; }
    QString gameRawValue() const { return VoiceGames::describe(m_game).rawValue; }
    void setGame(const QString& rawValue);
    SpeechPlaybackController* speech() const { return m_speech; }
    void setSpeech(SpeechPlaybackController* speech);
    SpeechRecognitionController* recognition() const { return m_recognition; }
    void setRecognition(SpeechRecognitionController* recognition);

    QVariantMap description() const;
    const std::optional<QUuid>& cardID() const { return m_cardID; }
    bool hasCard() const;
    const QString& spokenPrompt() const { return m_spokenPrompt; }
    bool promptLoading() const { return m_promptLoading; }
    const QString& promptError() const { return m_promptError; }
    bool hasResult() const { return m_result.has_value(); }
    bool result() const { return m_result.value_or(false); }
    int sessionCorrect() const { return m_sessionCorrect; }
    int sessionAttempts() const { return m_sessionAttempts; }
    QString answerText() const;
    QString activityStatus() const;
    QString verdictText() const;
    bool judgedAnswer() const { return m_ending == Ending::judged; }
    int notHeardCount() const { return m_notHeardCount; }
    const QString& clozeNote() const { return m_clozeNote; }

    // The next exercise: speech and listening stopped, the next card in practice order
    // (another one when the deck has two or more), the prompt built and spoken.
    Q_INVOKABLE void advance();
    // Builds the current card's prompt and speaks it after a short pause.
    Q_INVOKABLE void preparePrompt();
    // Speaks the prompt again (listening stops).
    Q_INVOKABLE void replay();
    // "Ответить вслух": speech stops, listening starts in the game's language.
    Q_INVOKABLE void listen();
    // "Проверить": the recording ends, is decoded whole, and the answer is judged once.
    Q_INVOKABLE void check();
    // Judges the transcript as it is and records the attempt through the view model.
    Q_INVOKABLE void submit();
    // "Пропустить": the answer is shown and the card counts as not known today.
    Q_INVOKABLE void skip();
    // The screen goes: speech and listening stop at once.
    Q_INVOKABLE void close();
    // The cloze sentence: every occurrence of the term (ignoring case and accents) as "beep".
    static QString clozeSentence(const QString& sentence, const QString& term);

signals:
    void cardChanged();
    void controllersChanged();
    void promptChanged();
    void resultChanged();
    void activityChanged();

private:
    static QCoro::Task<void> buildPrompt(QPointer<VoicePracticeSession> self, quint64 generation);
    std::optional<Card> card() const;
    QString englishVoiceLocale() const;
    void setPrompt(const QString& prompt, bool loading, const QString& error);
    // A cloze card without an example: the next card that may have one, with a note;
    // false when there is none to move to.
    bool moveOnWithoutExample(const Card& card);
    void recognitionFinished();
    // Ends the exercise without a judged answer: recorded as not known, answer shown.
    enum class Ending { judged, skipped, notHeard };
    void giveUp(Ending ending);

    LexorinSettings m_settings;
    QPointer<LexorinViewModel> m_viewModel;
    VoiceGame m_game = VoiceGame::shadowing;
    QPointer<SpeechPlaybackController> m_speech;
    QPointer<SpeechRecognitionController> m_recognition;
    std::optional<QUuid> m_cardID;
    QString m_spokenPrompt;
    bool m_promptLoading = false;
    QString m_promptError;
    std::optional<bool> m_result;
    Ending m_ending = Ending::judged;
    int m_notHeardCount = 0;
    QSet<QUuid> m_withoutExample; // cloze cards found without an example this session
    int m_withoutExampleInARow = 0;
    QString m_clozeNote;
    QDateTime m_startedAt = QDateTime::currentDateTimeUtc();
    int m_sessionCorrect = 0;
    int m_sessionAttempts = 0;
    quint64 m_promptGeneration = 0; // a newer prompt drops an older one still being built
    bool m_checkPending = false;    // "Проверить" waits for the final transcript
};
