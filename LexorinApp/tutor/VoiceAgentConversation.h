#pragma once

#include "tutor/VoiceAgentTranscript.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <stop_token>

// One live conversation with the voice agent, as the tutor's controller uses it: start it
// with the signed conversation address, watch its messages, the agent's state, the muted
// flag and the conversation's state, send a contextual update, mute, interrupt, end. It
// lives on the interface thread and reports every change there.
class VoiceAgentConversation : public QObject {
    Q_OBJECT

public:
    enum class AgentState { listening, speaking, thinking };
    enum class Status { idle, connecting, connected, ended, failed };

    using QObject::QObject;

    // Opens the conversation; returns once it is live. Throws VoiceAgentError (with the
    // Russian text to show) or CancellationError when `stop` was requested.
    virtual QCoro::Task<void> start(QUrl conversationUrl, std::stop_token stop) = 0;
    // Each throws VoiceAgentError notConnected when the conversation is not live.
    virtual QCoro::Task<void> sendContextualUpdate(QString text) = 0;
    virtual QCoro::Task<void> toggleMute() = 0;
    virtual QCoro::Task<void> interrupt() = 0;
    // Ends the conversation (a normal close); never throws.
    virtual QCoro::Task<void> end() = 0;

    virtual QList<VoiceAgentMessage> messages() const = 0;
    virtual AgentState agentState() const = 0;
    virtual bool isMuted() const = 0;
    virtual Status status() const = 0;
    // Why it failed, in Russian; empty unless the status is failed.
    virtual QString failure() const = 0;

signals:
    // The whole list changed (read messages()).
    void messagesChanged();
    void agentStateChanged();
    void mutedChanged();
    void statusChanged();
    // The service stopped the agent because the learner spoke over it.
    void interrupted(qint64 eventId);
};
