/*
 * Chooses, for each listening run, between the transcription server and pocketsphinx, and forwards
 * each recording to the choice. prepare starts a run: it resets m_backend and probes the server.
 * recognize reads m_backend and may settle it, and the settled value holds for the rest of the
 * run.
 */
#include "SpeechRecognizerChoice.h"

#include "SpeechRecognitionError.h"
#include "common/NetworkError.h"

SpeechRecognizerChoice::SpeechRecognizerChoice(std::shared_ptr<TranscriptionServerRecognizer> server,
                                               std::shared_ptr<PocketSphinxRecognizer> offline)
    : m_server(std::move(server)), m_offline(std::move(offline))
{
}

QCoro::Task<void> SpeechRecognizerChoice::prepare(QString locale, std::stop_token stop)
{
    // Starting from offline means a missing or unconfigured server falls straight through to the
    // locale check.
    m_backend = Backend::offline;
    if (m_server && m_server->isConfigured()) {
        const bool healthy = co_await m_server->isHealthy(std::move(stop));
        // A failed health check leaves the choice undecided rather than offline, so a server
        // without "/health" still gets its first request.
        m_backend = healthy ? Backend::server : Backend::undecided;
    }
    if (m_backend == Backend::offline && !offlineServes(locale)) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
}

QCoro::Task<SpeechRecognition>
SpeechRecognizerChoice::recognize(QByteArray samples, RecognitionRequest request, std::stop_token stop)
{
    // The server is tried only while one exists; undecided is also the value before any prepare.
    if (m_backend == Backend::server || (m_backend == Backend::undecided && m_server)) {
        if (m_backend == Backend::server) {
            SpeechRecognition recognition = co_await m_server->recognize(samples, request, stop);
            co_return recognition;
        }
        bool answered = false;
        SpeechRecognition first;
        try {
            first = co_await m_server->recognize(samples, request, stop);
            answered = true;
        } catch (const NetworkError&) {
        } catch (const SpeechRecognitionError&) {
        }
        if (answered) {
            m_backend = Backend::server;
            co_return first;
        }
        // Later calls in the run go straight to pocketsphinx instead of waiting on the failed
        // server again.
        m_backend = Backend::offline;
    }
    // Checked against this request's locale, which may differ from the one given to prepare.
    if (!offlineServes(request.locale)) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    SpeechRecognition recognition =
        co_await m_offline->recognize(std::move(samples), std::move(request), stop);
    co_return recognition;
}
