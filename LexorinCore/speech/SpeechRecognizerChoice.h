#pragma once

#include "PocketSphinxRecognizer.h"
#include "TranscriptionServerRecognizer.h"

#include <memory>

// The recogniser of one listening run. The transcription server when it is configured and
// answers its "/health" (or, for servers without one, its first request); otherwise
// pocketsphinx for English. Russian without a server is unavailable. Chosen afresh for
// every run, so a server started later is used at the next one.
class SpeechRecognizerChoice final : public SpeechRecognizing {
public:
    enum class Backend { undecided, server, offline };

    // Either may be absent.
    SpeechRecognizerChoice(std::shared_ptr<TranscriptionServerRecognizer> server,
                           std::shared_ptr<PocketSphinxRecognizer> offline);

    // Asks the server's "/health" when one is configured. Throws SpeechRecognitionError
    // (unavailable) when nothing can serve the locale.
    QCoro::Task<void> prepare(QString locale, std::stop_token stop);
    Backend backend() const { return m_backend; }

    // Through the chosen back end; while undecided, the server's first answer decides
    // (a failure moves the run to pocketsphinx when it serves the locale).
    QCoro::Task<SpeechRecognition> recognize(QByteArray samples, RecognitionRequest request,
                                             std::stop_token stop) override;

private:
    bool offlineServes(const QString& locale) const { return m_offline && m_offline->handles(locale); }

    std::shared_ptr<TranscriptionServerRecognizer> m_server;
    std::shared_ptr<PocketSphinxRecognizer> m_offline;
    Backend m_backend = Backend::undecided;
};
