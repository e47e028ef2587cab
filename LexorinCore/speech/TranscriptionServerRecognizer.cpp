/*
 * Talks to an OpenAI-style transcription endpoint. recognize reads the address afresh, wraps the
 * samples in a WAV file and posts them as a multipart form with the two-letter language. It then
 * checks the status and size and turns the JSON "text" into a SpeechRecognition. isHealthy sends a
 * GET to "/health" on the same host, and isConfigured only checks that the address can be used.
 */
#include "TranscriptionServerRecognizer.h"

#include "SpeechRecognitionError.h"
#include "WavAudio.h"
#include "common/HttpExchange.h"
#include "common/NetworkError.h"
#include "common/UrlPath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

QString SpeechLocale::language(const QString& locale)
{
    const QString trimmed = locale.trimmed();
    qsizetype end = 0;
    // Stops at the first '-' or '_': " RU_ru" gives "ru". A locale with no separator is returned
    // whole in lower case, and an empty one gives an empty string.
    while (end < trimmed.size() && trimmed[end] != u'-' && trimmed[end] != u'_') {
        ++end;
    }
    return trimmed.left(end).toLower();
}

TranscriptionServerRecognizer::TranscriptionServerRecognizer(QNetworkAccessManager* session, URLProvider url,
                                                             std::chrono::milliseconds timeout)
    : m_session(session), m_url(std::move(url)), m_timeout(timeout)
{
}

QByteArray TranscriptionServerRecognizer::multipartBody(const QByteArray& wav, const QString& language,
                                                        const QByteArray& boundary)
{
    QByteArray body;
    // Each text field is a separate part: a boundary line, a header naming the field, a blank
    // line, then the value ended by CRLF.
    const auto field = [&](const QByteArray& name, const QByteArray& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    };
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\n";
    body += wav;
    // This CRLF belongs to the next delimiter, not to the file's bytes.
    body += "\r\n";
    // whisper.cpp ignores the model; OpenAI, speaches and LocalAI require one.
    field("model", "whisper-1");
    field("language", language.toUtf8());
    field("response_format", "json");
    field("temperature", "0");
    // The closing delimiter carries a trailing "--".
    body += "--" + boundary + "--\r\n";
    return body;
}

QString TranscriptionServerRecognizer::transcriptFromAnswer(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonValue text = document.object().value(QStringLiteral("text"));
    // A non-object document yields an empty object, so text is simply undefined. A parse failure,
    // a non-object and a missing or non-string "text" such as {"text": 5} all end here.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !text.isString()) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::invalidAnswer);
    }
    // Whitespace is trimmed and collapsed, so a blank answer becomes empty and is later marked not
    // recognised.
    return text.toString().simplified();
}

QUrl TranscriptionServerRecognizer::healthURL(const QUrl& endpoint)
{
    QUrl health = endpoint;
    health.setPath(QStringLiteral("/health"));
    health.setQuery(QString());
    health.setFragment(QString());
    return health;
}

QCoro::Task<SpeechRecognition>
TranscriptionServerRecognizer::recognize(QByteArray samples, RecognitionRequest request, std::stop_token stop)
{
    const std::optional<QUrl> url = m_url();
    // The address is read on every call, so a change in settings takes effect at the next request.
    if (!UrlPath::isUsableBase(url)) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    // A fresh random boundary is used, one unlikely to occur inside the audio bytes.
    const QByteArray boundary = "lexorin-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QNetworkRequest http(*url);
    http.setHeader(QNetworkRequest::ContentTypeHeader,
                   QByteArray("multipart/form-data; boundary=" + boundary));
    http.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    const QByteArray body =
        multipartBody(WavAudio::fromSamples(samples), SpeechLocale::language(request.locale), boundary);
    const QByteArray method = "POST";
    const HttpExchange::Response response =
        co_await HttpExchange::send(m_session, http, method, body, m_timeout, std::move(stop));
    // The status is checked before the size, so a rejection always reports its HTTP status.
    if (response.status < 200 || response.status > 299) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::serverRejected, response.status);
    }
    // An answer flagged as too large is treated as invalid rather than parsed.
    if (response.bodyTooLarge) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::invalidAnswer);
    }
    SpeechRecognition recognition;
    recognition.transcript = transcriptFromAnswer(response.body);
    // An empty transcript is reported as not recognised, never as a wrong answer.
    recognition.recognised = !recognition.transcript.isEmpty();
    co_return recognition;
}

bool TranscriptionServerRecognizer::isConfigured() const
{
    return UrlPath::isUsableBase(m_url());
}

QCoro::Task<bool> TranscriptionServerRecognizer::isHealthy(std::stop_token stop)
{
    const std::optional<QUrl> url = m_url();
    if (!UrlPath::isUsableBase(url)) {
        co_return false;
    }
    QNetworkRequest http(healthURL(*url));
    http.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    const QByteArray method = "GET";
    try {
        const HttpExchange::Response response =
            co_await HttpExchange::send(m_session, http, method, QByteArray(), healthTimeout, std::move(stop),
                                        HttpExchange::AnswerBody::dropped);
        co_return response.status >= 200 && response.status <= 299;
    } catch (const NetworkError&) {
        co_return false;
    }
}
