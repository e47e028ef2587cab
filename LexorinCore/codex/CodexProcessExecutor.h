#pragma once

#include "translation/CodexExecuting.h"
#include "translation/CodexStructuredExecuting.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// Runs the Codex command-line tool once per request: non-interactive, read-only,
// throw-away, with a JSON Schema that forces the answer's shape. Each run gets its
// own folder "LexorinCodex-<UUID>" in the temporary folder, removed on every path.
// A run blocks a worker thread (never the caller's) while it polls the child every
// 0.05 s. The tool runs in a process group of its own; past the time-out the whole
// group is terminated, and killed if the child ignores that. A stop request ends it
// too, and the call throws CancellationError. Whatever the tool leaves running in its
// group is killed when the run ends.
class CodexProcessExecutor final : public CodexExecuting, public CodexStructuredExecuting {
public:
    struct Settings {
        QString executablePath;
        QHash<QString, QString> environment;       // added to, and overriding, the inherited one
        std::chrono::milliseconds timeout{15'000}; // counted once the prompt is handed over
        std::optional<QString> model;
        std::optional<QString> reasoningEffort;
        std::optional<QString> serviceTier;
        bool fallbackToDefaultModel = false; // retry once with the tool's default model
    };

    static inline const QString fastModel = QStringLiteral("gpt-5.6-luna");
    static inline const QString fastReasoningEffort = QStringLiteral("low");
    static inline const QString fastServiceTier = QStringLiteral("priority");
    static constexpr std::chrono::milliseconds defaultTimeout{15'000};
    // How long a child gets to end after the terminate signal before it is killed.
    static constexpr std::chrono::milliseconds terminationGrace{2'000};
    // An answer file larger than this is invalid output: it is never read.
    static constexpr qint64 largestAnswerBytes = 1024 * 1024;

    // The answer shape of a plain translation: {"translation": "..."} and nothing else.
    static const QString translationSchema;

    explicit CodexProcessExecutor(Settings settings);

    // The tool found on this machine with the fast model, effort and tier and the
    // default model as fallback. Throws CodexTranslationError executableNotFound.
    static std::shared_ptr<CodexProcessExecutor>
    defaultExecutor(std::chrono::milliseconds timeout = defaultTimeout);
    // The same settings for the tool at `executablePath`.
    static std::shared_ptr<CodexProcessExecutor>
    fastExecutor(QString executablePath, std::chrono::milliseconds timeout = defaultTimeout);

    const Settings& settings() const { return m_settings; }

    // With the translation schema.
    QCoro::Task<QString> execute(QString prompt, std::stop_token stop) override;
    // The tool's last message, unchanged.
    QCoro::Task<QString> execute(QString prompt, QString outputSchema, std::stop_token stop) override;

    // Whether a failure says that the requested model cannot be used.
    static bool isModelAvailabilityError(const QString& message);

private:
    const Settings m_settings;
};
