/*
 * Runs the voice tutor session for QML: start asks for the microphone, gets a session token from
 * the backend, opens a VoiceAgentConversation at that address and sends it the learning context,
 * all in a coroutine nobody awaits. A generation counter, bumped by start, stop and the
 * destructor, lets each coroutine check after every await whether it is still current, and a
 * QPointer covers the controller's deletion. Once connected, the conversation's signals feed the
 * transcript, speaking, mute and status fields through setters that emit only on a real change.
 * Stop, the destructor and an overtaken start hand the conversation to runEnd, which ends it on a
 * later turn.
 */
#include "AITutorSessionController.h"

#include "LexorinViewModel.h"
#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "common/NetworkError.h"
#include "tutor/TutorLearningContext.h"

#include <QUrl>

#include <QCoroTimer>

namespace {

// Every task here is started and left to run (nobody awaits it). Each first lets the event
// loop turn, so the operation that started it has returned (and the screen shows its first
// state) before any of the work runs, and no task finishes inside the call that started it.
QCoro::Task<void> nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Keeps message order and ids; any role other than user is shown as the tutor speaking.
QList<TutorTranscriptLine> linesOf(const QList<VoiceAgentMessage>& messages)
{
    QList<TutorTranscriptLine> lines;
    lines.reserve(messages.size());
    for (const VoiceAgentMessage& message : messages) {
        lines.append({message.id,
                      message.role == VoiceAgentMessage::Role::user ? TutorTranscriptLine::Speaker::learner
                                                                    : TutorTranscriptLine::Speaker::tavia,
                      message.text});
    }
    return lines;
}

} // namespace

// Without services the controller fetches them in componentComplete, or on the first start if that
// comes earlier.
AITutorSessionController::AITutorSessionController(QObject* parent) : QObject(parent) {}

AITutorSessionController::AITutorSessionController(TutorServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_servicesGiven(true)
{
    // The session provider is made once per services value and shared with each start task.
    m_sessions = m_services.makeSessionProvider();
}

AITutorSessionController::~AITutorSessionController()
{
    // Tasks still running find a newer generation and touch nothing.
    ++m_generation;
    m_startTask.cancel();
    unobserve();
    // The conversation is taken out before runEnd, and the coroutine keeps its own copy of the
    // shared_ptr in its frame, so ending it can go on after this object is gone.
    if (m_conversation) {
        runEnd(std::exchange(m_conversation, nullptr));
    }
}

void AITutorSessionController::componentComplete()
{
    // The flag makes later calls, including the one from start, do nothing.
    if (!m_servicesGiven) {
        m_services = tutorServicesFor(this);
        m_sessions = m_services.makeSessionProvider();
        m_servicesGiven = true;
    }
}

QString AITutorSessionController::learningContext(const QList<Card>& cards, const QString& context)
{
    return tutorLearningContext(cards, context);
}

void AITutorSessionController::startFrom(QObject* viewModel)
{
    // Anything that is not a LexorinViewModel is ignored and nothing starts.
    if (const auto* model = qobject_cast<LexorinViewModel*>(viewModel)) {
        start(model->cards(), m_services.settings.translationContext());
    }
}

void AITutorSessionController::start(const QList<Card>& cards, const QString& context)
{
    // A start while connecting or connected does nothing; from idle or failed it begins afresh.
    if (m_state == State::connecting || m_state == State::connected) {
        return;
    }
    if (!m_servicesGiven) {
        componentComplete();
    }
    // Restarting the slot stops a previous start task still running, and the new generation makes
    // that task ignore whatever it gets; the transcript is emptied before the new task runs.
    const std::stop_token stop = m_startTask.restart();
    const quint64 generation = ++m_generation;
    setState(State::connecting);
    setInterrupted(false);
    m_transcript.setRecords({});
    // The task gets its own copies of the services and the provider, so they live as long as it
    // runs.
    runStart(this, generation, learningContext(cards, context), m_services, m_sessions, stop);
}

QString AITutorSessionController::backendUnreachable(const NetworkError& error,
                                                     const std::optional<QUrl>& backend)
{
    // The network error's description comes first, then the address, or "не задан" when no backend
    // URL is set, then the hint about the server and the settings field.
    const QString address = backend ? backend->toDisplayString() : QStringLiteral("не задан");
    return QStringLiteral(
               "%1 (адрес: %2). Доступ к AI Tutor выдаёт сервер Lexorin: проверьте, что он запущен, "
               "и поле «Backend URL» в настройках (Ctrl+,).")
        .arg(error.description(), address);
}

QCoro::Task<void> AITutorSessionController::runStart(QPointer<AITutorSessionController> self,
                                                     quint64 generation, QString context,
                                                     TutorServices services,
                                                     std::shared_ptr<TutorSessionProviding> sessions,
                                                     std::stop_token stop)
{
    co_await nextTurn();
    // Each task is named before it is awaited: GCC 12 mishandles temporaries inside a
    // co_await expression.
    const auto current = [&self, generation] {
        // Captures self by reference so the check sees the QPointer turn null if the controller is
        // destroyed while the task is suspended.
        return self && self->m_generation == generation;
    };
    std::shared_ptr<VoiceAgentConversation> conversation;
    try {
        // Checked after each await: a stop, a newer start or the controller's destruction may have
        // come in between, and then the task leaves the state alone.
        if (!current()) {
            co_return;
        }
        QCoro::Task<bool> asking = services.microphoneAccess();
        const bool allowed = co_await std::move(asking);
        if (!current()) {
            co_return;
        }
        // A refusal becomes a failure with the microphoneRefused text, and no session is
        // requested.
        if (!allowed) {
            self->setState(State::failed, microphoneRefused);
            co_return;
        }
        // A stop request leaves through the CancellationError handler, which resets to idle only
        // if this task is still current.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        QString token;
        try {
            QCoro::Task<QString> tokenRequest = sessions->createSession(stop);
            token = co_await std::move(tokenRequest);
        } catch (const NetworkError& error) {
            throw LexorinError(backendUnreachable(error, services.settings.backendURL()));
        }
        if (!current()) {
            co_return;
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        conversation = services.makeConversation();
        // The token is the conversation's address: trimmed so surrounding whitespace does not
        // spoil it, and parsed strictly so a malformed address stays invalid instead of being
        // repaired.
        const QUrl address(token.trimmed(), QUrl::StrictMode);
        QCoro::Task<void> opening = conversation->start(address, stop);
        co_await std::move(opening);
        if (!current() || stop.stop_requested()) {
            // Dropped, not stored: a normal close for the service.
            runEnd(std::move(conversation));
            co_return;
        }
        // m_conversation is set only here, after the conversation's start returned and the task
        // was still current; the state turns connected before the pending messages and agent state
        // are pulled in.
        self->m_conversation = conversation;
        self->observe(conversation);
        self->setState(State::connected);
        self->setMuted(conversation->isMuted());
        self->takeMessages();
        self->takeAgentState();
        // The context is sent after the screen already shows connected; if sending throws, the
        // session is marked failed while the conversation stays stored.
        QCoro::Task<void> sending = conversation->sendContextualUpdate(context);
        co_await std::move(sending);
    } catch (const CancellationError&) {
        if (current()) {
            self->setState(State::idle);
        }
    } catch (const LexorinError& error) {
        if (current()) {
            self->setState(State::failed, error.description());
        }
    } catch (const std::exception& error) {
        if (current()) {
            self->setState(State::failed, QString::fromUtf8(error.what()));
        }
    }
}

void AITutorSessionController::observe(const std::shared_ptr<VoiceAgentConversation>& conversation)
{
    // Earlier connections are dropped first, so only one conversation feeds this controller; the
    // raw source pointer in the lambda stays valid because unobserve runs before the stored
    // conversation is released.
    unobserve();
    VoiceAgentConversation* source = conversation.get();
    m_subscriptions = {
        connect(source, &VoiceAgentConversation::messagesChanged, this,
                &AITutorSessionController::takeMessages),
        connect(source, &VoiceAgentConversation::agentStateChanged, this,
                &AITutorSessionController::takeAgentState),
        connect(source, &VoiceAgentConversation::mutedChanged, this,
                [this, source] { setMuted(source->isMuted()); }),
        connect(source, &VoiceAgentConversation::statusChanged, this, &AITutorSessionController::takeStatus),
        connect(source, &VoiceAgentConversation::interrupted, this,
                [this] {
                    // An interruption also clears the speaking indicator until the agent speaks
                    // again.
                    setInterrupted(true);
                    setAgentSpeaking(false);
                }),
    };
}

void AITutorSessionController::unobserve()
{
    for (const QMetaObject::Connection& subscription : std::as_const(m_subscriptions)) {
        disconnect(subscription);
    }
    m_subscriptions.clear();
}

void AITutorSessionController::takeMessages()
{
    // The whole transcript is rebuilt from the conversation's current message list on every
    // change.
    if (m_conversation) {
        m_transcript.setRecords(linesOf(m_conversation->messages()));
    }
}

void AITutorSessionController::takeAgentState()
{
    if (!m_conversation) {
        return;
    }
    // Any agent state other than speaking counts as silent; speaking again clears the interrupted
    // mark.
    const bool speaking = m_conversation->agentState() == VoiceAgentConversation::AgentState::speaking;
    setAgentSpeaking(speaking);
    if (speaking) {
        setInterrupted(false);
    }
}

void AITutorSessionController::takeStatus()
{
    // Status changes count only while connected, so an error already shown or a stop is not
    // overwritten.
    if (!m_conversation || m_state != State::connected) {
        return;
    }
    switch (m_conversation->status()) {
    case VoiceAgentConversation::Status::ended:
        // Ended by the service: it stays stored until stop() or the next start.
        setState(State::idle);
        setAgentSpeaking(false);
        break;
    case VoiceAgentConversation::Status::failed:
        setState(State::failed, m_conversation->failure());
        setAgentSpeaking(false);
        break;
    default:
        break;
    }
}

void AITutorSessionController::stop()
{
    // Bumping the generation first makes a running start task ignore what it gets; the
    // conversation is detached and unsubscribed before the state changes, so none of its signals
    // land afterwards.
    ++m_generation;
    m_startTask.cancel();
    std::shared_ptr<VoiceAgentConversation> taken = std::exchange(m_conversation, nullptr);
    unobserve();
    setState(State::idle);
    setAgentSpeaking(false);
    if (taken) {
        runEnd(std::move(taken));
    }
}

QCoro::Task<void> AITutorSessionController::runEnd(std::shared_ptr<VoiceAgentConversation> conversation)
{
    // Waiting a turn keeps end() out of the caller's stack, for example out of the destructor.
    co_await nextTurn();
    QCoro::Task<void> ending = conversation->end();
    co_await std::move(ending);
}

void AITutorSessionController::toggleMute()
{
    if (m_conversation) {
        runToggleMute(this, m_conversation);
    }
}

QCoro::Task<void>
AITutorSessionController::runToggleMute(QPointer<AITutorSessionController> self,
                                        std::shared_ptr<VoiceAgentConversation> conversation)
{
    co_await nextTurn();
    try {
        QCoro::Task<void> toggling = conversation->toggleMute();
        co_await std::move(toggling);
        // The result is applied only if the same conversation is still stored, so a stop or a new
        // start in between discards it.
        if (self && self->m_conversation == conversation) {
            self->setMuted(conversation->isMuted());
        }
    } catch (const LexorinError& error) {
        if (self && self->m_conversation == conversation) {
            self->setState(State::failed, error.description());
        }
    }
}

void AITutorSessionController::interrupt()
{
    if (m_conversation) {
        runInterrupt(this, m_conversation);
    }
}

QCoro::Task<void> AITutorSessionController::runInterrupt(QPointer<AITutorSessionController> self,
                                                         std::shared_ptr<VoiceAgentConversation> conversation)
{
    co_await nextTurn();
    try {
        QCoro::Task<void> interrupting = conversation->interrupt();
        co_await std::move(interrupting);
        // As with muting, a conversation that was replaced or stopped meanwhile leaves the flags
        // untouched.
        if (self && self->m_conversation == conversation) {
            self->setInterrupted(true);
            self->setAgentSpeaking(false);
        }
    } catch (const LexorinError& error) {
        if (self && self->m_conversation == conversation) {
            self->setState(State::failed, error.description());
        }
    }
}

QString AITutorSessionController::stateName() const
{
    switch (m_state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::connecting:
        return QStringLiteral("connecting");
    case State::connected:
        return QStringLiteral("connected");
    case State::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString AITutorSessionController::statusText() const
{
    // The text depends on m_state, m_isAgentSpeaking and m_isMuted, which is why each of their
    // setters also emits statusChanged.
    switch (m_state) {
    case State::failed:
        return m_failure;
    case State::connecting:
        return QStringLiteral("Подключаю защищённую Realtime\u2011сессию\u2026");
    case State::idle:
        return QStringLiteral("Ваш AI\u2011тьютор по speaking и listening");
    case State::connected:
        if (m_isAgentSpeaking) {
            return QStringLiteral("Говорит \u2014 можно перебить");
        }
        return m_isMuted ? QStringLiteral("Микрофон выключен") : QStringLiteral("Слушает вас");
    }
    return {};
}

QString AITutorSessionController::statusTone() const
{
    // Red for a failure; otherwise orange while the agent speaks and secondary when it does not.
    if (m_state == State::failed) {
        return QStringLiteral("red");
    }
    if (m_state == State::connected) {
        return m_isAgentSpeaking ? QStringLiteral("orange") : QStringLiteral("secondary");
    }
    return m_isAgentSpeaking ? QStringLiteral("orange") : QStringLiteral("secondary");
}

void AITutorSessionController::setState(State state, const QString& failure)
{
    // The failure text is kept only for the failed state: setState(idle, "x") stores an empty
    // message, and repeating the same state with the same text emits nothing.
    const QString message = state == State::failed ? failure : QString();
    if (state == m_state && message == m_failure) {
        return;
    }
    m_state = state;
    m_failure = message;
    emit stateChanged();
    emit statusChanged();
}

void AITutorSessionController::setAgentSpeaking(bool speaking)
{
    if (speaking != m_isAgentSpeaking) {
        m_isAgentSpeaking = speaking;
        emit isAgentSpeakingChanged();
        emit statusChanged();
    }
}

void AITutorSessionController::setMuted(bool muted)
{
    if (muted != m_isMuted) {
        m_isMuted = muted;
        emit isMutedChanged();
        emit statusChanged();
    }
}

void AITutorSessionController::setInterrupted(bool interrupted)
{
    // Unlike the other setters, this one does not emit statusChanged, because the status text does
    // not read m_wasInterrupted.
    if (interrupted != m_wasInterrupted) {
        m_wasInterrupted = interrupted;
        emit wasInterruptedChanged();
    }
}
