#pragma once

#include "VoiceAgentConversation.h"
#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "common/NetworkError.h"
#include "translation/TutorSessionProviding.h"

#include <QCoroTimer>

#include <chrono>
#include <optional>

// Fakes of the tutor's own contracts for testing the controller and the screen: a token
// source and a conversation the test drives by hand (its messages, the agent's state, the
// service's interruptions and endings), each with a record of the calls.

class FakeTutorSessions final : public TutorSessionProviding {
public:
    QCoro::Task<QString> createSession(std::stop_token stop) override
    {
        ++calls;
        QCoro::Task<void> waiting = waitOut(delay, stop);
        co_await std::move(waiting);
        if (failure) {
            throw *failure;
        }
        if (networkFailure) {
            throw *networkFailure;
        }
        QString issued = token; // QCoro 0.8 moves from what co_return is given: never a member
        co_return issued;
    }

    // Waits in small steps, so a stop ends the wait at once.
    static QCoro::Task<void> waitOut(std::chrono::milliseconds delay, const std::stop_token& stop)
    {
        while (delay > std::chrono::milliseconds::zero() && !stop.stop_requested()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            delay -= std::chrono::milliseconds(10);
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
    }

    QString token = QStringLiteral("ws://127.0.0.1:9/v1/convai/conversation?agent_id=fake");
    std::chrono::milliseconds delay{};
    std::optional<LexorinError> failure;
    std::optional<NetworkError> networkFailure; // the backend out of reach
    int calls = 0;
};

class FakeConversation final : public VoiceAgentConversation {
public:
    QCoro::Task<void> start(QUrl conversationUrl, std::stop_token stop) override
    {
        startedWith = conversationUrl;
        m_status = Status::connecting;
        // Named first: GCC 12 mishandles temporaries inside a co_await expression.
        const std::stop_token heeded = ignoresStop ? std::stop_token() : stop;
        try {
            QCoro::Task<void> waiting = FakeTutorSessions::waitOut(startDelay, heeded);
            co_await std::move(waiting);
        } catch (const CancellationError&) {
            m_status = Status::ended;
            throw;
        }
        if (startFailure) {
            m_status = Status::failed;
            throw *startFailure;
        }
        setStatus(Status::connected);
    }
    QCoro::Task<void> sendContextualUpdate(QString text) override
    {
        contextualUpdates.append(text);
        if (contextFailure) {
            throw *contextFailure;
        }
        co_return;
    }
    QCoro::Task<void> toggleMute() override
    {
        if (operationFailure) {
            throw *operationFailure;
        }
        m_muted = !m_muted;
        emit mutedChanged();
        co_return;
    }
    QCoro::Task<void> interrupt() override
    {
        ++interrupts;
        if (operationFailure) {
            throw *operationFailure;
        }
        co_return;
    }
    QCoro::Task<void> end() override
    {
        ++ends;
        setStatus(Status::ended);
        co_return;
    }

    QList<VoiceAgentMessage> messages() const override { return m_messages; }
    AgentState agentState() const override { return m_agentState; }
    bool isMuted() const override { return m_muted; }
    Status status() const override { return m_status; }
    QString failure() const override { return m_failure; }

    // What the service does.
    void say(const QList<VoiceAgentMessage>& messages)
    {
        m_messages = messages;
        emit messagesChanged();
    }
    void setAgentState(AgentState state)
    {
        m_agentState = state;
        emit agentStateChanged();
    }
    void serviceInterrupts(qint64 eventId) { emit interrupted(eventId); }
    void serviceEnds() { setStatus(Status::ended); }
    void serviceFails(const QString& failure)
    {
        m_failure = failure;
        setStatus(Status::failed);
    }
    void setMutedAtStart(bool muted) { m_muted = muted; }

    QUrl startedWith;
    QStringList contextualUpdates;
    int interrupts = 0;
    int ends = 0;
    std::chrono::milliseconds startDelay{};
    bool ignoresStop = false; // opens after its delay even when a stop came meanwhile
    std::optional<LexorinError> startFailure;
    std::optional<LexorinError> contextFailure;
    std::optional<LexorinError> operationFailure;

private:
    void setStatus(Status status)
    {
        m_status = status;
        emit statusChanged();
    }

    QList<VoiceAgentMessage> m_messages;
    AgentState m_agentState = AgentState::listening;
    Status m_status = Status::idle;
    QString m_failure;
    bool m_muted = false;
};
