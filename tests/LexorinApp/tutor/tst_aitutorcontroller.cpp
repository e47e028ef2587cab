/*
 * Checks AITutorSessionController against fakes of its token source, its conversation and the
 * microphone prompt. init builds a new controller from services(), which hands it three things.
 * The first is the shared FakeTutorSessions. The second is a factory that configures each new
 * FakeConversation from the test's fields and records it in m_conversations. The third is a
 * microphone check that answers m_microphone. The factory and the check read those fields each
 * time they are called. So a test sets delays and failures before start(), and can change them
 * later for the next start. m_conversations holds QPointers, so a fake that has been deleted reads
 * as null. cleanup destroys the controller and waits briefly before the next test.
 */
#include "AITutorSessionController.h"
#include "FakeTutor.h"
#include "backend/TutorSessionError.h"
#include "tutor/TutorLearningContext.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using State = AITutorSessionController::State;
using AgentState = VoiceAgentConversation::AgentState;
using Speaker = TutorTranscriptLine::Speaker;
using namespace std::chrono_literals;

// Registers State with the meta-type system so it can be carried in a QVariant.
Q_DECLARE_METATYPE(State)

namespace {

QList<Card> someCards()
{
    // A fixed UTC time makes two calls give cards with the same times, which lets a test rebuild
    // the expected learning context from a second call.
    const QDateTime now(QDate(2026, 5, 1), QTime(8, 0), QTimeZone::utc());
    return {Card::fresh(u"apple"_qs, u"яблоко"_qs, now),
            Card::fresh(u"pear"_qs, u"груша"_qs, now.addSecs(60))};
}

} // namespace

// The tutor's controller over fakes of its token source and conversation: the start
// sequence and its edge cases, the conversation's events turned into screen state, mute,
// interrupt, stop, and the status line.
class AITutorControllerTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_settings, which is built from its path; members are built in declaration
    // order.
    QTemporaryDir m_folder;
    LexorinSettings m_settings{m_folder.filePath(u"Lexorin.conf"_qs)};
    std::shared_ptr<FakeTutorSessions> m_sessions;
    // The newest entry is the conversation the controller is working with; an entry goes null once
    // its fake is deleted.
    QList<QPointer<FakeConversation>> m_conversations;
    bool m_microphone = true;
    std::unique_ptr<AITutorSessionController> m_controller;

    TutorServices services()
    {
        TutorServices made;
        made.settings = m_settings;
        // Captures the shared_ptr by value, so the controller gets the very object the test
        // inspects (its calls, delay and failures). That is why init creates m_sessions before the
        // controller.
        made.makeSessionProvider = [sessions = m_sessions]() -> std::shared_ptr<TutorSessionProviding> {
            return sessions;
        };
        // The fields are read when each conversation is made, not when services() runs, so
        // changing them between starts affects the next conversation only.
        made.makeConversation = [this] {
            auto* conversation = new FakeConversation;
            conversation->startDelay = m_startDelay;
            conversation->ignoresStop = m_ignoresStop;
            conversation->startFailure = m_startFailure;
            conversation->contextFailure = m_contextFailure;
            m_conversations.append(conversation);
            return sharedConversation(conversation);
        };
        // Reads m_microphone when the controller asks, and completes at once through the answer
        // coroutine.
        made.microphoneAccess = [this]() -> QCoro::Task<bool> {
            return answer(m_microphone);
        };
        return made;
    }
    static QCoro::Task<bool> answer(bool allowed) { co_return allowed; }

    // Options for the next fake conversation; init resets them before each test.
    std::chrono::milliseconds m_startDelay{};
    bool m_ignoresStop = false;
    std::optional<LexorinError> m_startFailure;
    std::optional<LexorinError> m_contextFailure;

    FakeConversation* conversation() const
    {
        // Null both when nothing has been made and when the last fake has already been deleted.
        return m_conversations.isEmpty() ? nullptr : m_conversations.last().data();
    }

    // Used as the normal way into a connected state. On a timeout it returns from this helper
    // only.
    void connectTutor()
    {
        m_controller->start(someCards(), u"ctx"_qs);
        QTRY_COMPARE(m_controller->state(), State::connected);
    }

private slots:
    void init()
    {
        m_sessions = std::make_shared<FakeTutorSessions>();
        m_conversations.clear();
        m_microphone = true;
        m_startDelay = {};
        m_ignoresStop = false;
        m_startFailure.reset();
        m_contextFailure.reset();
        // Built last, after every field services() and its factories read has been reset.
        m_controller = std::make_unique<AITutorSessionController>(services());
    }

    void cleanup()
    {
        m_controller.reset();
        QTest::qWait(20); // conversations are deleted later
    }

    // The whole start: the token opens the conversation, the context follows.
    void aStartConnectsAndSendsTheContext()
    {
        QSignalSpy states(m_controller.get(), &AITutorSessionController::stateChanged);
        m_controller->start(someCards(), u"Я смотрю сериалы."_qs);
        // start() sets connecting before it returns; the rest of the start runs asynchronously.
        QCOMPARE(m_controller->state(), State::connecting);
        QTRY_COMPARE(m_controller->state(), State::connected);
        QCOMPARE(m_sessions->calls, 1);
        // The conversation is opened with exactly the token the fake session source handed out.
        QCOMPARE(conversation()->startedWith.toString(), m_sessions->token);
        QTRY_COMPARE(conversation()->contextualUpdates,
                     QStringList{tutorLearningContext(someCards(), u"Я смотрю сериалы."_qs)});
        QCOMPARE(m_controller->conversation().get(), conversation());
        // Exactly two state changes: to connecting, then to connected.
        QCOMPARE(states.size(), 2);
        QCOMPARE(m_controller->statusText(), u"Слушает вас"_qs);
        QCOMPARE(m_controller->learningContext({}, u"c"_qs), tutorLearningContext({}, u"c"_qs));
    }

    void theMutedFlagIsTakenAtStart()
    {
        // The 50 ms delay leaves time to set the muted flag after the conversation exists but
        // before it has started.
        m_startDelay = 50ms;
        m_controller->start({}, u"c"_qs);
        QTRY_VERIFY(conversation());
        conversation()->setMutedAtStart(true);
        QTRY_COMPARE(m_controller->state(), State::connected);
        QVERIFY(m_controller->isMuted());
        QCOMPARE(m_controller->statusText(), u"Микрофон выключен"_qs);
    }

    // Pressed twice quickly: one conversation.
    void aDoubleStartStartsOnce()
    {
        // The 100 ms token delay keeps the first start in flight while the second call arrives.
        m_sessions->delay = 100ms;
        m_controller->start(someCards(), u"c"_qs);
        m_controller->start(someCards(), u"c"_qs);
        QTRY_COMPARE(m_controller->state(), State::connected);
        m_controller->start(someCards(), u"c"_qs); // connected: ignored too
        QTest::qWait(50);
        // Three calls to start() yield one token request and one conversation.
        QCOMPARE(m_sessions->calls, 1);
        QCOMPARE(m_conversations.size(), 1);
    }

    // A stop while connecting ends in idle, not failed, with no conversation kept; a
    // conversation opened just too late is ended, not stored.
    void aStopWhileConnecting_data()
    {
        QTest::addColumn<int>("where"); // 0 during the token request, 1 while the conversation opens
        QTest::newRow("token") << 0;
        QTest::newRow("conversation") << 1;
    }
    void aStopWhileConnecting()
    {
        QFETCH(int, where);
        if (where == 0) {
            // 300 ms is long enough for the stop to land mid-step. The 400 ms wait below outlasts
            // it, so any late completion would show in the checks.
            m_sessions->delay = 300ms;
        } else {
            m_startDelay = 300ms;
        }
        m_controller->start(someCards(), u"c"_qs);
        if (where == 1) {
            QTRY_VERIFY(conversation());
        } else {
            QTest::qWait(50);
        }
        m_controller->stop();
        QCOMPARE(m_controller->state(), State::idle);
        QTest::qWait(400);
        QCOMPARE(m_controller->state(), State::idle);
        QVERIFY(!m_controller->conversation());
        // Stopped during the token request, no conversation is made (0). Stopped while one opens,
        // exactly one was made (1).
        QCOMPARE(m_conversations.size(), where);
        if (where == 1) {
            // The fake may already be deleted, which the null QPointer allows for.
            QVERIFY(!conversation() || conversation()->contextualUpdates.isEmpty());
        }
        // And it starts again afterwards.
        m_sessions->delay = {};
        m_startDelay = {};
        connectTutor();
    }

    // A conversation that opens after a stop was asked for (the client did not see the
    // stop) is ended, never kept.
    void aLateConversationIsEnded()
    {
        m_startDelay = 200ms;
        // With ignoresStop the fake goes on opening after the stop, so it is the controller that
        // must end it.
        m_ignoresStop = true;
        m_controller->start({}, u"c"_qs);
        QTRY_VERIFY(conversation());
        FakeConversation* late = conversation();
        bool ended = false;
        bool contextSent = false;
        // Remembers whether the fake ever reached ended, even if its status changes again
        // afterwards.
        connect(late, &VoiceAgentConversation::statusChanged, this,
                [&ended, late] { ended = ended || late->status() == VoiceAgentConversation::Status::ended; });
        connect(late, &QObject::destroyed, this,
                [&contextSent, late] { contextSent = !late->contextualUpdates.isEmpty(); });
        m_controller->stop();
        QTRY_VERIFY(ended);
        QVERIFY(!contextSent);
        QVERIFY(!m_controller->conversation());
        QCOMPARE(m_controller->state(), State::idle);
    }

    void startFailures_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("message");
        QTest::newRow("microphone refused") << 0 << AITutorSessionController::microphoneRefused;
        QTest::newRow("no backend address") << 1 << u"Некорректный адрес backend для AI Tutor"_qs;
        QTest::newRow("the conversation cannot start") << 2 << u"Связь с AI Tutor прервалась (код 1008)"_qs;
        QTest::newRow("the backend out of reach")
            << 3
            << u"Не удалось подключиться к серверу (адрес: http://127.0.0.1:9). Доступ к AI Tutor выдаёт "
               "сервер Lexorin: проверьте, что он запущен, и поле «Backend URL» в настройках (Ctrl+,)."_qs;
    }
    void startFailures()
    {
        QFETCH(int, scenario);
        QFETCH(QString, message);
        // Scenario 0 refuses the microphone before any token request; 1 and 3 fail the token
        // request; 2 fails the conversation's start.
        if (scenario == 0) {
            m_microphone = false;
        } else if (scenario == 1) {
            m_sessions->failure = TutorSessionError(TutorSessionError::Kind::invalidEndpoint);
        } else if (scenario == 2) {
            m_startFailure = LexorinError(u"Связь с AI Tutor прервалась (код 1008)"_qs);
        } else {
            m_sessions->networkFailure = NetworkError(NetworkError::Kind::connectionRefused);
            // The setting is stored and the controller rebuilt, so the failure message can name
            // this address.
            m_settings.setStoredValue(LexorinSettings::backendBaseURLKey, u"http://127.0.0.1:9"_qs);
            m_controller = std::make_unique<AITutorSessionController>(services());
        }
        m_controller->start(someCards(), u"c"_qs);
        QTRY_COMPARE(m_controller->state(), State::failed);
        QCOMPARE(m_controller->failureMessage(), message);
        QCOMPARE(m_controller->statusText(), message);
        QCOMPARE(m_controller->statusTone(), u"red"_qs);
        QVERIFY(!m_controller->conversation());
        // A refused microphone stops the start before the token source is asked.
        QCOMPARE(m_sessions->calls, scenario == 0 ? 0 : 1);
        // Failed: a start may be retried.
        m_microphone = true;
        m_sessions->failure.reset();
        m_sessions->networkFailure.reset();
        m_startFailure.reset();
        connectTutor();
    }

    // A context that cannot be sent fails the state but keeps the conversation.
    void aFailedContextKeepsTheConversation()
    {
        m_contextFailure = LexorinError(u"Разговор с AI Tutor уже завершён"_qs);
        m_controller->start(someCards(), u"c"_qs);
        QTRY_COMPARE(m_controller->state(), State::failed);
        QCOMPARE(m_controller->failureMessage(), u"Разговор с AI Tutor уже завершён"_qs);
        QVERIFY(m_controller->conversation());
        // The transcript still changes after the failure, which shows the controller is still
        // listening to the conversation.
        conversation()->say({{u"agent-1"_qs, VoiceAgentMessage::Role::agent, u"Hello"_qs, 1}});
        QCOMPARE(m_controller->transcript().size(), 1); // still subscribed
    }

    // Every change of the message list replaces the transcript: exactly the client's lines,
    // in its order, with its identifiers.
    void theTranscriptIsTheConversationsMessages()
    {
        connectTutor();
        QSignalSpy inserted(m_controller->transcriptModel(), &QAbstractItemModel::rowsInserted);
        conversation()->say({{u"agent-1"_qs, VoiceAgentMessage::Role::agent, u"Hi! Ready?"_qs, 1},
                             {u"user-2"_qs, VoiceAgentMessage::Role::user, u"Yes"_qs, 2}});
        QCOMPARE(m_controller->transcript(),
                 (QList<TutorTranscriptLine>{{u"agent-1"_qs, Speaker::tavia, u"Hi! Ready?"_qs},
                                             {u"user-2"_qs, Speaker::learner, u"Yes"_qs}}));
        // The first line's text changes in place and one line is added, so only agent-3 is a new
        // row.
        conversation()->say({{u"agent-1"_qs, VoiceAgentMessage::Role::agent, u"Hi!"_qs, 1},
                             {u"user-2"_qs, VoiceAgentMessage::Role::user, u"Yes"_qs, 2},
                             {u"agent-3"_qs, VoiceAgentMessage::Role::agent, u"Let's go."_qs, 3}});
        QCOMPARE(m_controller->transcript(),
                 (QList<TutorTranscriptLine>{{u"agent-1"_qs, Speaker::tavia, u"Hi!"_qs},
                                             {u"user-2"_qs, Speaker::learner, u"Yes"_qs},
                                             {u"agent-3"_qs, Speaker::tavia, u"Let's go."_qs}}));
        // The list shrinks to user-2 alone, and the transcript drops the agent lines to match.
        conversation()->say({{u"user-2"_qs, VoiceAgentMessage::Role::user, u"Yes"_qs, 2}});
        QCOMPARE(m_controller->transcript().size(), 1);
        QCOMPARE(m_controller->transcript().first().id, u"user-2"_qs);
        QCOMPARE(m_controller->transcriptModel()->data(m_controller->transcriptModel()->index(0),
                                                       TutorTranscriptModel::SpeakerRole),
                 QVariant(u"learner"_qs));
        // The shrinking third list removes rows and adds no insertions to the count.
        QCOMPARE(inserted.size(), 2); // row by row, never a reset

        // The transcript stays after a stop and goes at the next start.
        m_controller->stop();
        QCOMPARE(m_controller->transcript().size(), 1);
        m_controller->start({}, u"c"_qs);
        // start() clears the transcript before it returns.
        QCOMPARE(m_controller->transcript().size(), 0);
    }

    // The badge: from an interruption until the tutor speaks again.
    void theInterruptionBadge()
    {
        connectTutor();
        conversation()->setAgentState(AgentState::speaking);
        QVERIFY(m_controller->isAgentSpeaking());
        QCOMPARE(m_controller->statusText(), u"Говорит — можно перебить"_qs);
        QCOMPARE(m_controller->statusTone(), u"orange"_qs);
        // A service interruption sets the badge and ends the speaking state.
        conversation()->serviceInterrupts(4);
        QVERIFY(m_controller->wasInterrupted());
        QVERIFY(!m_controller->isAgentSpeaking());
        // Thinking and listening keep the badge; only speaking again clears it.
        conversation()->setAgentState(AgentState::thinking);
        QVERIFY(m_controller->wasInterrupted());
        conversation()->setAgentState(AgentState::listening);
        QVERIFY(m_controller->wasInterrupted());
        conversation()->setAgentState(AgentState::speaking);
        QVERIFY(!m_controller->wasInterrupted());

        // The learner's own interruption.
        m_controller->interrupt();
        // The learner's interrupt takes effect asynchronously, hence the wait.
        QTRY_VERIFY(m_controller->wasInterrupted());
        QVERIFY(!m_controller->isAgentSpeaking());
        QCOMPARE(conversation()->interrupts, 1);
        // A new start clears it.
        m_controller->stop();
        QVERIFY(m_controller->wasInterrupted()); // kept after a stop
        m_controller->start({}, u"c"_qs);
        QVERIFY(!m_controller->wasInterrupted());
    }

    void muteAndItsFailure()
    {
        connectTutor();
        m_controller->toggleMute();
        QTRY_VERIFY(m_controller->isMuted());
        QCOMPARE(m_controller->statusText(), u"Микрофон выключен"_qs);
        QCOMPARE(m_controller->statusTone(), u"secondary"_qs);
        // Set after the first mute, so only the second toggle fails.
        conversation()->operationFailure = LexorinError(u"Разговор с AI Tutor уже завершён"_qs);
        m_controller->toggleMute();
        QTRY_COMPARE(m_controller->state(), State::failed);
        // The muted flag keeps its last successful value when the toggle fails.
        QVERIFY(m_controller->isMuted());
        m_controller->interrupt(); // no crash, same failure
        // Even in the failed state, interrupt still reaches the conversation once.
        QTRY_COMPARE(conversation()->interrupts, 1);
        QCOMPARE(m_controller->failureMessage(), u"Разговор с AI Tutor уже завершён"_qs);
    }

    void withoutAConversationNothingHappens()
    {
        // With no conversation, all three calls change nothing, and the idle status and tone stay
        // as they were.
        m_controller->toggleMute();
        m_controller->interrupt();
        m_controller->stop();
        QCOMPARE(m_controller->state(), State::idle);
        QCOMPARE(m_controller->statusText(), u"Ваш AI‑тьютор по speaking и listening"_qs);
        QCOMPARE(m_controller->statusTone(), u"secondary"_qs);
    }

    // Ended by the service: idle, not speaking, the conversation kept until stop().
    void theServiceEndsTheConversation()
    {
        connectTutor();
        conversation()->setAgentState(AgentState::speaking);
        // Ended while speaking, so the check below shows the speaking flag is cleared too.
        conversation()->serviceEnds();
        QCOMPARE(m_controller->state(), State::idle);
        QVERIFY(!m_controller->isAgentSpeaking());
        QVERIFY(m_controller->conversation());
        m_controller->stop();
        QVERIFY(!m_controller->conversation());
    }

    void theServiceFailsTheConversation()
    {
        connectTutor();
        conversation()->serviceFails(u"Связь с AI Tutor прервалась (код 1006)"_qs);
        QCOMPARE(m_controller->state(), State::failed);
        QCOMPARE(m_controller->statusText(), u"Связь с AI Tutor прервалась (код 1006)"_qs);
    }

    // stop() ends the conversation in a task of its own and returns at once.
    void stopEndsTheConversation()
    {
        connectTutor();
        FakeConversation* live = conversation();
        bool ended = false;
        connect(live, &VoiceAgentConversation::statusChanged, this,
                [&ended, live] { ended = ended || live->status() == VoiceAgentConversation::Status::ended; });
        conversation()->setAgentState(AgentState::speaking);
        // stop() sets idle and clears speaking before it returns.
        m_controller->stop();
        QCOMPARE(m_controller->state(), State::idle);
        QVERIFY(!m_controller->isAgentSpeaking());
        QVERIFY(!ended); // ended in a task of its own, after stop() returned
        QTRY_VERIFY(ended);
    }

    void theStatusWhileConnecting()
    {
        m_sessions->delay = 200ms;
        m_controller->start({}, u"c"_qs);
        // Checked at once, while the 200 ms token delay is still running; the stop afterwards
        // leaves nothing pending for the next test.
        QCOMPARE(m_controller->statusText(), u"Подключаю защищённую Realtime‑сессию…"_qs);
        QCOMPARE(m_controller->statusTone(), u"secondary"_qs);
        m_controller->stop();
    }

    // A controller that goes while connecting leaves nothing behind.
    void aControllerGoneWhileConnecting()
    {
        m_startDelay = 200ms;
        m_controller->start({}, u"c"_qs);
        QTRY_VERIFY(conversation());
        // The controller is destroyed while the conversation is still opening; the 300 ms wait
        // outlasts the 200 ms start delay.
        m_controller.reset();
        QTest::qWait(300);
        QVERIFY(!conversation() || conversation()->contextualUpdates.isEmpty());
    }
};

// QTEST_MAIN picks the application object that fits the Qt modules linked.
QTEST_MAIN(AITutorControllerTest)
#include "tst_aitutorcontroller.moc"
