#include "CodexProcessExecutor.h"

#include "CodexExecutableLocator.h"
#include "CodexTranslationError.h"
#include "common/AtomicFile.h"
#include "common/CancellationError.h"
#include "common/Graphemes.h"
#include "common/SystemErrorText.h"
#include "common/UuidText.h"
#include "common/WorkerThread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThreadPool>

#include <QCoroFuture>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace std::chrono;

constexpr milliseconds pollInterval(50);
constexpr qsizetype failureMessageLimit = 280;
// Only the end of the error log is read: the message keeps its last three lines.
constexpr qint64 logTailBytes = 64 * 1024;

// Runs block a thread each for up to a deck's 45 s: they get a pool of their own, so
// that they never starve the shared one.
QThreadPool& runThreads()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(8);
    return pool;
}

struct RunOptions {
    std::optional<QString> model;
    std::optional<QString> reasoningEffort;
    std::optional<QString> serviceTier;
};

QStringList commandLine(const RunOptions& options, const QString& schemaPath, const QString& answerPath)
{
    QStringList arguments{QStringLiteral("exec"),
                          QStringLiteral("--ephemeral"),
                          QStringLiteral("--ignore-user-config"),
                          QStringLiteral("--ignore-rules"),
                          QStringLiteral("--sandbox"),
                          QStringLiteral("read-only"),
                          QStringLiteral("--skip-git-repo-check"),
                          QStringLiteral("--color"),
                          QStringLiteral("never")};
    if (options.model) {
        arguments << QStringLiteral("-m") << *options.model;
    }
    if (options.reasoningEffort) {
        arguments << QStringLiteral("-c")
                  << QStringLiteral("model_reasoning_effort=\"%1\"").arg(*options.reasoningEffort);
    }
    if (options.serviceTier) {
        arguments << QStringLiteral("-c") << QStringLiteral("service_tier=\"%1\"").arg(*options.serviceTier);
    }
    arguments << QStringLiteral("--output-schema") << schemaPath << QStringLiteral("--output-last-message")
              << answerPath << QStringLiteral("-");
    return arguments;
}

// The tool runs in a process group of its own, whose number is the child's process id:
// a wrapper (the npm `codex` command is a Node script) starts the real tool as its own
// child, and signalling the wrapper alone would leave that one running.
void signalGroup(qint64 group, int signal)
{
    if (group > 0) {
        ::kill(-pid_t(group), signal);
    }
}

// Ends a child that is still running, with everything it started: the terminate
// signal first, the kill signal for one that ignores it, so that no run can hold its
// thread forever.
void endChild(QProcess& process, qint64 group)
{
    signalGroup(group, SIGTERM);
    if (!process.waitForFinished(int(CodexProcessExecutor::terminationGrace.count()))) {
        signalGroup(group, SIGKILL);
        process.waitForFinished(-1);
    }
}

// The last three non-empty lines of the tool's error output, joined by spaces, at
// most 280 characters.
QString shortened(const QString& log)
{
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    return Graphemes::prefix(lines.mid(std::max<qsizetype>(lines.size() - 3, 0)).join(u' '),
                             failureMessageLimit);
}

QString runBlocking(const CodexProcessExecutor::Settings& settings, const RunOptions& options,
                    const QString& prompt, const QString& schema, const std::stop_token& stop)
{
    const QString folder =
        QDir::tempPath() + QStringLiteral("/LexorinCodex-") + UuidText::formatString(QUuid::createUuid());
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Не удалось создать временную папку для Codex: %1").arg(folder));
    }
    const auto removeFolder = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
    const QString schemaPath = folder + QStringLiteral("/translation-schema.json");
    const QString answerPath = folder + QStringLiteral("/translation.json");
    const QString logPath = folder + QStringLiteral("/codex-error.log");

    AtomicFile::write(schemaPath, schema.toUtf8(),
                      QStringLiteral("Не удалось записать схему ответа для Codex"));
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly)) {
        throw FileSystemError(QStringLiteral("Не удалось создать журнал Codex"),
                              SystemErrorText::ofFile(log));
    }
    log.close();

    QProcess process;
    process.setProgram(settings.executablePath);
    process.setArguments(commandLine(options, schemaPath, answerPath));
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(logPath, QIODevice::Append);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto entry = settings.environment.cbegin(); entry != settings.environment.cend(); ++entry) {
        environment.insert(entry.key(), entry.value());
    }
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::WriteOnly);
    if (!process.waitForStarted(-1)) {
        throw FileSystemError(QStringLiteral("Не удалось запустить Codex"),
                              SystemErrorText::translated(process.errorString()));
    }
    const qint64 group = process.processId();
    // Nothing of a run outlives it: whatever the tool left running in its group goes too.
    const auto endIfRunning = qScopeGuard([&process, group] {
        if (process.state() != QProcess::NotRunning) {
            endChild(process, group);
        }
        signalGroup(group, SIGKILL);
    });

    process.write(prompt.toUtf8());
    while (process.bytesToWrite() > 0 && process.waitForBytesWritten(int(settings.timeout.count()))) {
    }
    process.closeWriteChannel();

    const auto deadline = steady_clock::now() + settings.timeout;
    while (process.state() != QProcess::NotRunning) {
        if (stop.stop_requested()) {
            endChild(process, group);
            throw CancellationError();
        }
        const auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (remaining <= milliseconds::zero()) {
            endChild(process, group);
            throw CodexTranslationError(CodexTranslationError::Kind::timedOut);
        }
        process.waitForFinished(int(std::min(remaining, pollInterval).count()));
    }

    QString errorOutput;
    if (log.open(QIODevice::ReadOnly)) {
        log.seek(std::max<qint64>(log.size() - logTailBytes, 0));
        errorOutput = QString::fromUtf8(log.readAll()).trimmed();
        log.close();
    }
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    const int status = crashed && process.exitCode() == 0 ? -1 : process.exitCode();
    if (status != 0) {
        throw CodexTranslationError::processFailed(status, shortened(errorOutput));
    }
    QFile answer(answerPath);
    // No answer of the three uses comes near the limit; a larger file is not one of them.
    if (!answer.exists() || answer.size() > CodexProcessExecutor::largestAnswerBytes) {
        throw CodexTranslationError(CodexTranslationError::Kind::invalidOutput);
    }
    if (!answer.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Не удалось прочитать ответ Codex"),
                              SystemErrorText::ofFile(answer));
    }
    return QString::fromUtf8(answer.readAll());
}

// One run, and a single second one with the tool's default model when the first
// says the requested model cannot be used.
QString runWithFallback(const CodexProcessExecutor::Settings& settings, const QString& prompt,
                        const QString& schema, const std::stop_token& stop)
{
    const RunOptions requested{settings.model, settings.reasoningEffort, settings.serviceTier};
    try {
        return runBlocking(settings, requested, prompt, schema, stop);
    } catch (const CodexTranslationError& error) {
        const bool retry = settings.fallbackToDefaultModel && settings.model &&
                           error.kind() == CodexTranslationError::Kind::processFailed &&
                           CodexProcessExecutor::isModelAvailabilityError(error.message()) &&
                           !stop.stop_requested();
        if (!retry) {
            throw;
        }
    }
    const RunOptions defaultModel{std::nullopt, QStringLiteral("low"), std::nullopt};
    return runBlocking(settings, defaultModel, prompt, schema, stop);
}

} // namespace

const QString CodexProcessExecutor::translationSchema = QStringLiteral(
    R"({"type":"object","properties":{"translation":{"type":"string"}},"required":["translation"],"additionalProperties":false})");

CodexProcessExecutor::CodexProcessExecutor(Settings settings) : m_settings(std::move(settings)) {}

std::shared_ptr<CodexProcessExecutor> CodexProcessExecutor::defaultExecutor(std::chrono::milliseconds timeout)
{
    const std::optional<QString> executable =
        CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment());
    if (!executable) {
        throw CodexTranslationError(CodexTranslationError::Kind::executableNotFound);
    }
    return fastExecutor(*executable, timeout);
}

std::shared_ptr<CodexProcessExecutor> CodexProcessExecutor::fastExecutor(QString executablePath,
                                                                         std::chrono::milliseconds timeout)
{
    return std::make_shared<CodexProcessExecutor>(Settings{
        std::move(executablePath), {}, timeout, fastModel, fastReasoningEffort, fastServiceTier, true});
}

bool CodexProcessExecutor::isModelAvailabilityError(const QString& message)
{
    const QString lowered = message.toLower();
    if (!lowered.contains(u"model")) {
        return false;
    }
    for (const char16_t* phrase : {u"not available", u"not found", u"unsupported", u"not supported",
                                   u"does not exist", u"unknown model"}) {
        if (lowered.contains(QStringView(phrase))) {
            return true;
        }
    }
    return false;
}

QCoro::Task<QString> CodexProcessExecutor::execute(QString prompt, std::stop_token stop)
{
    QString answer = co_await execute(std::move(prompt), translationSchema, std::move(stop));
    co_return answer;
}

QCoro::Task<QString> CodexProcessExecutor::execute(QString prompt, QString outputSchema, std::stop_token stop)
{
    // The run gets copies of everything it needs: it may outlive this executor. The
    // future is made in a statement of its own (see the note on co_await in
    // docs/architecture.md).
    std::function<QString()> work = [settings = m_settings, prompt = std::move(prompt),
                                     schema = std::move(outputSchema), stop] {
        return runWithFallback(settings, prompt, schema, stop);
    };
    QFuture<QString> run = runOnWorkerThread<QString>(runThreads(), std::move(work));
    QString answer = co_await run;
    co_return answer;
}
