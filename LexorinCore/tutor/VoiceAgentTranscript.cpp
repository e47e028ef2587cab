/*
 * Turns the voice service's events into the transcript list. apply() dispatches on the event type,
 * append() adds trimmed user or agent lines, and correct() rewrites or deletes an earlier agent
 * line. Identifiers come from m_count, which only grows, so a removed line's id is never reused
 * and later lines keep theirs.
 */
#include "VoiceAgentTranscript.h"

using VoiceAgentProtocol::ServerEvent;

bool VoiceAgentTranscript::apply(const ServerEvent& event)
{
    switch (event.type) {
    case ServerEvent::Type::userTranscript:
        return append(VoiceAgentMessage::Role::user, event);
    case ServerEvent::Type::agentResponse:
        return append(VoiceAgentMessage::Role::agent, event);
    case ServerEvent::Type::agentResponseCorrection:
        return correct(event);
    default:
        return false;
    }
}

bool VoiceAgentTranscript::append(VoiceAgentMessage::Role role, const ServerEvent& event)
{
    const QString text = event.text.trimmed();
    if (text.isEmpty()) {
        return false;
    }
    // The counter is shared by both roles, so ids run "user-1", "agent-2", "user-3". It rises only
    // for lines actually added.
    ++m_count;
    const QString prefix =
        role == VoiceAgentMessage::Role::user ? QStringLiteral("user-") : QStringLiteral("agent-");
    m_messages.append({prefix + QString::number(m_count), role, text, event.eventId});
    return true;
}

bool VoiceAgentTranscript::correct(const ServerEvent& event)
{
    // The agent's line with the event's id, or else the latest one that reads as the
    // original text; a correction naming neither changes nothing.
    const QString original = event.originalText.trimmed();
    qsizetype row = -1;
    for (qsizetype i = m_messages.size() - 1; i >= 0 && row < 0; --i) {
        const VoiceAgentMessage& message = m_messages[i];
        if (message.role != VoiceAgentMessage::Role::agent) {
            continue;
        }
        // An event without an id never matches here, even against lines that also lack one,
        // because the optional must hold a value.
        if (event.eventId && message.eventId == event.eventId) {
            row = i;
        }
    }
    for (qsizetype i = m_messages.size() - 1; i >= 0 && row < 0; --i) {
        const VoiceAgentMessage& message = m_messages[i];
        if (message.role == VoiceAgentMessage::Role::agent && !original.isEmpty() &&
            message.text == original) {
            row = i;
        }
    }
    if (row < 0) {
        return false;
    }
    const QString corrected = event.text.trimmed();
    if (corrected.isEmpty()) {
        m_messages.removeAt(row);
        return true;
    }
    // A correction that repeats the current text reports no change, so a resent correction does
    // not signal an update.
    if (m_messages[row].text == corrected) {
        return false;
    }
    m_messages[row].text = corrected;
    return true;
}
