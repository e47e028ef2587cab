#pragma once

#include "SpeechRecognizing.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// A transcription server with the OpenAI-compatible API (whisper.cpp's server, speaches,
// LocalAI): the recording is posted as a WAV file in a multipart form with the language,
// and the answer is {"text": "..."}. The address is the whole endpoint, path included
// ("http://127.0.0.1:8080/inference"), read at every request. Handles every language the
// server does.
class TranscriptionServerRecognizer final : public SpeechRecognizing {
public:
    using URLProvider = std::function<std::optional<QUrl>()>;

    static constexpr std::chrono::milliseconds defaultTimeout{15000};
    static constexpr std::chrono::milliseconds healthTimeout{2000};

    TranscriptionServerRecognizer(QNetworkAccessManager* session, URLProvider url,
                                  std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<SpeechRecognition> recognize(QByteArray samples, RecognitionRequest request,
                                             std::stop_token stop) override;

    // Whether an address is set that a request can go to.
    bool isConfigured() const;
    // Whether the server says it is ready: "/health" on the same host answers 2xx.
    QCoro::Task<bool> isHealthy(std::stop_token stop);

    // The form sent for a recording (its boundary given, so tests can take it apart).
    static QByteArray multipartBody(const QByteArray& wav, const QString& language,
                                    const QByteArray& boundary);
    // The transcript in an answer body; throws SpeechRecognitionError (invalidAnswer).
    static QString transcriptFromAnswer(const QByteArray& body);
    // The server's "/health" address for an endpoint address.
    static QUrl healthURL(const QUrl& endpoint);

private:
    QNetworkAccessManager* m_session;
    URLProvider m_url;
    std::chrono::milliseconds m_timeout;
};
