#pragma once

#include "TaskSlot.h"
#include "TutorServices.h"
#include "TutorTranscriptModel.h"
#include "store/Card.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <memory>

class LexorinViewModel;
class NetworkError;

// The tutor screen's conversation, one at a time: it starts one (microphone check, a token
// from the backend, the voice-agent conversation, then the learning context), turns the
// conversation's events into what the screen shows, and mutes, interrupts and ends it. Lives
// on the interface thread; every task holds it weakly and applies its result only while it
// is still the current one.
class AITutorSessionController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The state by name for the screens: "idle", "connecting", "connected", "failed".
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    Q_PROPERTY(TutorTranscriptModel* transcript READ transcriptModel CONSTANT)
    Q_PROPERTY(bool isAgentSpeaking READ isAgentSpeaking NOTIFY isAgentSpeakingChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)
    Q_PROPERTY(bool wasInterrupted READ wasInterrupted NOTIFY wasInterruptedChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // "red", "orange" or "secondary": the status line's colour by its name in the theme.
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY statusChanged)

public:
    enum class State { idle, connecting, connected, failed };
    Q_ENUM(State)

    // Lexorin on Linux asks no permission: the microphone is refused when the sound
    // server offers none.
    static inline const QString microphoneRefused =
        QStringLiteral("Lexorin не видит микрофон: подключите его и проверьте настройки звука системы.");
    // The tutor's token comes from the sync backend; when it cannot be reached, the
    // message names its address and the setting that holds it.
    static QString backendUnreachable(const NetworkError& error, const std::optional<QUrl>& backend);

    // From QML: the services published for its engine (TutorServices), taken when created.
    explicit AITutorSessionController(QObject* parent = nullptr);
    explicit AITutorSessionController(TutorServices services, QObject* parent = nullptr);
    ~AITutorSessionController() override;

    void classBegin() override {}
    void componentComplete() override;

    State state() const { return m_state; }
    QString stateName() const;
    QString failureMessage() const { return m_failure; }
    const QList<TutorTranscriptLine>& transcript() const { return m_transcript.records(); }
    TutorTranscriptModel* transcriptModel() { return &m_transcript; }
    bool isAgentSpeaking() const { return m_isAgentSpeaking; }
    bool isMuted() const { return m_isMuted; }
    bool wasInterrupted() const { return m_wasInterrupted; }
    QString statusText() const;
    QString statusTone() const;
    // The live (or ended, until the next start or stop) conversation.
    std::shared_ptr<VoiceAgentConversation> conversation() const { return m_conversation; }

    // Starts a conversation unless one is starting or running; returns at once.
    void start(const QList<Card>& cards, const QString& context);
    // The same with the view model's cards and the settings' translation context.
    // (The view model as a QObject: QML passes its context property so.)
    Q_INVOKABLE void startFrom(QObject* viewModel);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void interrupt();

    static QString learningContext(const QList<Card>& cards, const QString& context);

signals:
    void stateChanged();
    void isAgentSpeakingChanged();
    void isMutedChanged();
    void wasInterruptedChanged();
    void statusChanged();

private:
    static QCoro::Task<void> runStart(QPointer<AITutorSessionController> self, quint64 generation,
                                      QString context, TutorServices services,
                                      std::shared_ptr<TutorSessionProviding> sessions, std::stop_token stop);
    static QCoro::Task<void> runEnd(std::shared_ptr<VoiceAgentConversation> conversation);
    static QCoro::Task<void> runToggleMute(QPointer<AITutorSessionController> self,
                                           std::shared_ptr<VoiceAgentConversation> conversation);
    static QCoro::Task<void> runInterrupt(QPointer<AITutorSessionController> self,
                                          std::shared_ptr<VoiceAgentConversation> conversation);

    void observe(const std::shared_ptr<VoiceAgentConversation>& conversation);
    void unobserve();
    void takeMessages();
    void takeAgentState();
    void takeStatus();
    void setState(State state, const QString& failure = {});
    void setAgentSpeaking(bool speaking);
    void setMuted(bool muted);
    void setInterrupted(bool interrupted);

    TutorServices m_services;
    bool m_servicesGiven = false;
    State m_state = State::idle;
    QString m_failure;
    TutorTranscriptModel m_transcript;
    bool m_isAgentSpeaking = false;
    bool m_isMuted = false;
    bool m_wasInterrupted = false;
    std::shared_ptr<TutorSessionProviding> m_sessions;
    std::shared_ptr<VoiceAgentConversation> m_conversation;
    QList<QMetaObject::Connection> m_subscriptions;
    TaskSlot m_startTask;
    quint64 m_generation = 0;
};
