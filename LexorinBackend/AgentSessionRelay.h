#pragma once

#include "common/LexorinError.h"

#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <stop_token>

class QNetworkAccessManager;

// The voice-agent service this backend asks for tutor conversations, with the
// server's own credentials (never the learner's).
struct AgentSettings {
    QUrl apiBase = QUrl(QStringLiteral("https://api.elevenlabs.io"));
    QString agentId;
    QString apiKey;

    bool isConfigured() const { return !agentId.trimmed().isEmpty() && !apiKey.trimmed().isEmpty(); }
    // Throws BackendError (configuration): an unusable base address, or plain HTTP to
    // a host other than this machine (the key would cross the network in clear text).
    void check() const;
};

// Failures of asking the voice-agent service for a conversation.
class AgentRelayError : public LexorinError {
public:
    enum class Kind {
        notConfigured, // no agent id or key: 503
        unreachable,   // no answer, or no answer in time: 502 or 504
        rejected,      // the service answered with a status outside 200 to 299: 502
        invalidAnswer, // no usable signed URL in the answer: 502
    };

    AgentRelayError(Kind kind, const QString& description, int status = 0, bool timedOut = false);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }
    bool timedOut() const noexcept { return m_timedOut; }

private:
    Kind m_kind;
    int m_status;
    bool m_timedOut;
};

// Asks the voice-agent service for a signed conversation URL:
// GET <api>/v1/convai/conversation/get-signed-url?agent_id=ID with the header xi-api-key.
// The answer's "signed_url" (a wss:// address that expires after a while; ws:// only to
// this machine) is the token the learner's tutor connects with.
class AgentSessionRelay {
public:
    // Shorter than the tutor-token client's own 10 s, so a slow service is reported.
    static constexpr std::chrono::milliseconds defaultTimeout{8000};

    AgentSessionRelay(QNetworkAccessManager* session, AgentSettings settings,
                      std::chrono::milliseconds timeout = defaultTimeout);

    bool isConfigured() const { return m_settings.isConfigured(); }
    QCoro::Task<QString> signedConversationUrl(std::stop_token stop) const;

private:
    QNetworkAccessManager* const m_session;
    const AgentSettings m_settings;
    const std::chrono::milliseconds m_timeout;
};
