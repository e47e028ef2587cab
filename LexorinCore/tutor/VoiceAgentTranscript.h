#pragma once

#include "VoiceAgentProtocol.h"

#include <QList>
#include <QString>

#include <optional>

// One line of a conversation as the client keeps it.
struct VoiceAgentMessage {
    enum class Role { user, agent };

    QString id; // stable for the whole conversation: "user-1", "agent-2", ...
    Role role = Role::user;
    QString text;
    std::optional<qint64> eventId; // the service's event id, when it gave one

    friend bool operator==(const VoiceAgentMessage&, const VoiceAgentMessage&) = default;
};

// The conversation's messages, oldest first, built from the service's events: a line per
// `user_transcript` and per `agent_response`, an `agent_response_correction` rewriting the
// agent's line it names (the part the learner cut off is gone from the text). Each line's
// identifier is its number in the conversation with its role, so it never changes.
class VoiceAgentTranscript {
public:
    // Applies one event; true when the messages changed. Blank texts add nothing; a
    // correction to a blank text removes the line.
    bool apply(const VoiceAgentProtocol::ServerEvent& event);

    const QList<VoiceAgentMessage>& messages() const { return m_messages; }

private:
    bool append(VoiceAgentMessage::Role role, const VoiceAgentProtocol::ServerEvent& event);
    bool correct(const VoiceAgentProtocol::ServerEvent& event);

    QList<VoiceAgentMessage> m_messages;
    int m_count = 0;
};
