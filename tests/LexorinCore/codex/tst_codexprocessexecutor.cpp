/*
 * Tests for CodexProcessExecutor, CodexTranslationService and CodexExecutableLocator, run against
 * a test executable copied from CODEX_STANDIN into a private temporary tree. Environment variables
 * in the settings choose the tool's scenario, its answer, where it records runs and a marker
 * value. Each invocation writes a run-N folder under m_record holding its arguments, stdin,
 * working folder, schema and marker. recorded reads these back so the tests can check the command
 * line and what reached the tool. TMPDIR points at a private folder, so cleanup can assert after
 * every test that no LexorinCodex-* run folder survived. Further tests cover error mapping, the
 * single retry with the default model, timeouts, stop requests, ending the tool's child processes
 * and locating the executable.
 */
#include "AsyncTest.h"
#include "codex/CodexExecutableLocator.h"
#include "codex/CodexProcessExecutor.h"
#include "codex/CodexTranslationError.h"
#include "codex/CodexTranslationService.h"
#include "common/CancellationError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace {

// Mirrors the files the tool writes into one run folder.
struct RecordedRun {
    QStringList arguments;
    QByteArray standardInput;
    QString workingFolder;
    QByteArray schema;
    QByteArray marker;
};

// Returns an empty array when the file cannot be opened, so a missing record file simply compares
// as empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a process runs (a zombie waiting for its parent does not).
bool running(qint64 pid)
{
    // Reads the Linux process status line; if the process is gone the file is missing, end is −1
    // and the result is false.
    const QByteArray stat = contents(u"/proc/%1/stat"_qs.arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    // The state letter follows ") " after the command name. lastIndexOf skips any ')' inside the
    // name, and a 'Z' state counts as not running.
    return end > 0 && stat.mid(end + 2, 1) != "Z";
}

} // namespace

// The Codex runner against a stand-in tool that takes the same command line and files.
class CodexProcessExecutorTest : public QObject {
    Q_OBJECT

private:
    // Owns the whole tree: the tool copy, the private temporary folder and every record folder.
    QTemporaryDir m_root;
    QString m_tool;
    QString m_temporary;
    QString m_record;

    // Builds settings with a 15 s timeout and the executor's fast model, effort and tier
    // constants. The environment map tells the tool its scenario, its answer, where to record, and
    // a marker that must override the inherited one.
    CodexProcessExecutor::Settings settings(const QString& scenario, const QString& answer = {})
    {
        return CodexProcessExecutor::Settings{m_tool,
                                              {{u"CODEX_STANDIN_SCENARIO"_qs, scenario},
                                               {u"CODEX_STANDIN_ANSWER"_qs, answer},
                                               {u"CODEX_STANDIN_RECORD"_qs, m_record},
                                               {u"CODEX_STANDIN_MARKER"_qs, u"from the executor"_qs}},
                                              std::chrono::seconds(15),
                                              CodexProcessExecutor::fastModel,
                                              CodexProcessExecutor::fastReasoningEffort,
                                              CodexProcessExecutor::fastServiceTier,
                                              true};
    }

    // Runs one prompt on a new executor, passing an empty third argument, and returns the finished
    // outcome through awaited.
    Outcome<QString> run(const CodexProcessExecutor::Settings& settings, const QString& prompt = u"prompt"_qs,
                         const QString& schema = u"{}"_qs)
    {
        CodexProcessExecutor executor(settings);
        return awaited(executor.execute(prompt, schema, {}));
    }

    // One run-* folder is made per tool invocation, so this counts how many times the executor
    // started the tool.
    int runCount() const { return QDir(m_record).entryList({u"run-*"_qs}, QDir::Dirs).size(); }

    RecordedRun recorded(int run) const
    {
        const QString folder = m_record + u"/run-%1"_qs.arg(run);
        // Arguments are stored NUL-terminated. For example, "a\0b\0" splits into "a", "b" and "",
        // so the trailing empty entry is removed.
        QStringList arguments = QString::fromUtf8(contents(folder + u"/arguments"_qs)).split(QChar(0));
        arguments.removeLast();
        return {arguments, contents(folder + u"/stdin"_qs),
                QString::fromUtf8(contents(folder + u"/cwd"_qs)).trimmed(), contents(folder + u"/schema"_qs),
                contents(folder + u"/marker"_qs)};
    }

    static QStringList fixedArguments()
    {
        // These arguments begin every command line. The chosen model options and the file
        // arguments come after them, in that order.
        return {u"exec"_qs,      u"--ephemeral"_qs, u"--ignore-user-config"_qs,  u"--ignore-rules"_qs,
                u"--sandbox"_qs, u"read-only"_qs,   u"--skip-git-repo-check"_qs, u"--color"_qs,
                u"never"_qs};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_tool = m_root.filePath(u"bin/codex"_qs);
        QVERIFY(QDir().mkpath(m_root.filePath(u"bin"_qs)));
        QVERIFY(QFile::copy(QStringLiteral(CODEX_STANDIN), m_tool));
        // QFile::copy does not make the copy executable, so the permissions are set here.
        QVERIFY(QFile::setPermissions(m_tool,
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
        // Runs make their folders in the temporary folder: a private one shows what they leave.
        m_temporary = m_root.filePath(u"tmp"_qs);
        QVERIFY(QDir().mkpath(m_temporary));
        // On Unix, QDir::tempPath follows TMPDIR; the comparison below confirms the executor will
        // create its run folders here.
        qputenv("TMPDIR", m_temporary.toUtf8());
        QCOMPARE(QDir::tempPath(), m_temporary);
        // The settings map sets the same variable, so the marker test can show that the settings
        // value beats the inherited one.
        qputenv("CODEX_STANDIN_MARKER", "inherited");
    }

    void init()
    {
        // Each test function and data row gets its own record folder, with spaces in the tag
        // turned into dashes, so run numbering starts at 1 every time.
        m_record = m_root.filePath(u"record-%1"_qs.arg(QString::fromLatin1(QTest::currentTestFunction())));
        if (QTest::currentDataTag()) {
            m_record += u"-"_qs + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        }
        QVERIFY(QDir().mkpath(m_record));
    }

    void cleanup()
    {
        // Whatever happened, no run leaves its folder behind.
        QVERIFY2(QDir(m_temporary).entryList({u"LexorinCodex-*"_qs}, QDir::AllEntries).isEmpty(),
                 "a run folder was left behind");
    }

    void theCommandLine_data()
    {
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<std::optional<QString>>("effort");
        QTest::addColumn<std::optional<QString>>("tier");
        QTest::addColumn<QStringList>("options");
        // Each chosen value adds its own option: -m for the model, and a -c pair each for
        // reasoning effort and service tier.
        QTest::newRow("model, effort and tier")
            << std::optional(u"gpt-5.6-luna"_qs) << std::optional(u"low"_qs) << std::optional(u"priority"_qs)
            << QStringList{u"-m"_qs, u"gpt-5.6-luna"_qs,
                           u"-c"_qs, u"model_reasoning_effort=\"low\""_qs,
                           u"-c"_qs, u"service_tier=\"priority\""_qs};
        // With nothing chosen, only the fixed and file arguments remain.
        QTest::newRow("nothing chosen") << std::optional<QString>() << std::optional<QString>()
                                        << std::optional<QString>() << QStringList{};
        QTest::newRow("effort only") << std::optional<QString>() << std::optional(u"high"_qs)
                                     << std::optional<QString>()
                                     << QStringList{u"-c"_qs, u"model_reasoning_effort=\"high\""_qs};
    }

    void theCommandLine()
    {
        QFETCH(std::optional<QString>, model);
        QFETCH(std::optional<QString>, effort);
        QFETCH(std::optional<QString>, tier);
        QFETCH(QStringList, options);
        CodexProcessExecutor::Settings chosen = settings(u"answer"_qs, u"{}"_qs);
        chosen.model = model;
        chosen.reasoningEffort = effort;
        chosen.serviceTier = tier;
        QVERIFY(run(chosen).value);

        const RecordedRun recordedRun = recorded(1);
        const QString folder = recordedRun.workingFolder;
        // The working folder must be LexorinCodex- followed by an upper-case UUID, directly inside
        // the private temporary folder.
        QVERIFY2(QRegularExpression(
                     u"^%1/LexorinCodex-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_qs.arg(m_temporary))
                     .match(folder)
                     .hasMatch(),
                 qPrintable(folder));
        // The schema and the answer file live in the run folder, and the final "-" makes the tool
        // read the prompt from stdin.
        const QStringList files{u"--output-schema"_qs, folder + u"/translation-schema.json"_qs,
                                u"--output-last-message"_qs, folder + u"/translation.json"_qs, u"-"_qs};
        QCOMPARE(recordedRun.arguments, fixedArguments() + options + files);
    }

    void thePromptSchemaAndEnvironmentReachTheTool()
    {
        const QString prompt = u"first line\nвторая строка\n\n<english_text>\ncafé\n</english_text>"_qs;
        const QString answer = u"  {\"translation\": \"кафе\"}\n"_qs;
        CodexProcessExecutor executor(settings(u"answer"_qs, answer));
        const Outcome<QString> outcome = awaited(executor.execute(prompt, {}));
        // The executor returns the tool's answer file byte for byte, leaving parsing and trimming
        // to its callers.
        QCOMPARE(outcome.value, std::optional(answer)); // unchanged, untrimmed

        const RecordedRun recordedRun = recorded(1);
        QCOMPARE(recordedRun.standardInput, prompt.toUtf8()); // no line feed added
        QCOMPARE(recordedRun.schema, CodexProcessExecutor::translationSchema.toUtf8());
        // Pins the schema length at 120 characters, so any edit to the schema shows up here.
        QCOMPARE(CodexProcessExecutor::translationSchema.size(), 120);
        QCOMPARE(recordedRun.marker, QByteArray("from the executor")); // overrides the inherited value
    }

    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<CodexTranslationError::Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("exit 0 without an answer")
            << u"no-output"_qs << CodexTranslationError::Kind::invalidOutput << 0
            << u"Codex вернул ответ в неожиданном формате"_qs;
        // An answer over 1 MiB is reported as invalid output with code 0, the same as no answer at
        // all.
        QTest::newRow("an answer past 1 MiB")
            << u"huge-answer"_qs << CodexTranslationError::Kind::invalidOutput << 0
            << u"Codex вернул ответ в неожиданном формате"_qs;
        // The scenario writes five error lines and exits with 2; the message keeps only the last
        // three lines, joined by spaces after "Codex: ".
        QTest::newRow("five error lines, exit 2") << u"fail"_qs << CodexTranslationError::Kind::processFailed
                                                  << 2 << u"Codex: third line fourth line fifth line"_qs;
        QTest::newRow("a long error line") << u"long-fail"_qs << CodexTranslationError::Kind::processFailed
                                           << 4 << u"Codex: "_qs + QString(280, u'x');
        // A rate limit names no unavailable model, so it fails at once; the run count of 1 below
        // proves there was no retry.
        QTest::newRow("rate limit is not retried")
            << u"rate-limit"_qs << CodexTranslationError::Kind::processFailed << 1
            << u"Codex: Error: rate limit reached, try again later"_qs;
    }

    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(CodexTranslationError::Kind, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        const std::optional<CodexTranslationError> error =
            run(settings(scenario)).errorAs<CodexTranslationError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->description(), message);
        QCOMPARE(runCount(), 1);
    }

    // With model-unavailable, the first run fails and the retry answers.
    void anUnavailableModelIsRetriedOnceWithTheDefaultModel()
    {
        const Outcome<QString> outcome = run(settings(u"model-unavailable"_qs, u"{\"ok\":true}"_qs));
        QCOMPARE(outcome.value, std::optional(u"{\"ok\":true}"_qs));
        QCOMPARE(runCount(), 2);
        const QStringList retried = recorded(2).arguments;
        // The retry drops -m and the service tier but keeps the reasoning effort right after the
        // fixed arguments, and it sends the same prompt.
        QVERIFY(!retried.contains(u"-m"_qs));
        QVERIFY(!retried.join(u' ').contains(u"service_tier"_qs));
        QCOMPARE(retried.mid(fixedArguments().size(), 2),
                 (QStringList{u"-c"_qs, u"model_reasoning_effort=\"low\""_qs}));
        QCOMPARE(recorded(2).standardInput, recorded(1).standardInput);
    }

    void noRetryWithoutAModelOrWithoutTheFallback_data()
    {
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("no model") << false << true;
        QTest::newRow("fallback off") << true << false;
    }

    void noRetryWithoutAModelOrWithoutTheFallback()
    {
        QFETCH(bool, withModel);
        QFETCH(bool, fallback);
        // The tool says the model cannot be used, whether or not one was asked for.
        CodexProcessExecutor::Settings chosen = settings(u"model-unavailable-always"_qs);
        chosen.fallbackToDefaultModel = fallback;
        if (!withModel) {
            chosen.model.reset();
        }
        const std::optional<CodexTranslationError> error = run(chosen).errorAs<CodexTranslationError>();
        QVERIFY(error);
        // The error is still an availability error, yet without a model or the fallback there is
        // exactly one run.
        QVERIFY(CodexProcessExecutor::isModelAvailabilityError(error->message()));
        QCOMPARE(runCount(), 1);
    }

    void modelAvailabilityMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retried");
        QTest::newRow("the real tool's words")
            << u"Error: The 'gpt-5.6-luna' model is not supported when using Codex with a ChatGPT account."_qs
            << true;
        // Matching ignores case, as "MODEL" shows, and needs the word model together with a phrase
        // such as not available, not found or unsupported.
        QTest::newRow("not available") << u"The MODEL x is not available"_qs << true;
        QTest::newRow("not found") << u"model gpt-9 not found"_qs << true;
        QTest::newRow("unsupported") << u"Unsupported model"_qs << true;
        QTest::newRow("does not exist") << u"The model does not exist"_qs << true;
        QTest::newRow("unknown model") << u"unknown model: luna"_qs << true;
        // These two rows fail the match: one lacks the word model, and the other names the model
        // but with no availability phrase.
        QTest::newRow("no model named") << u"resource not found"_qs << false;
        QTest::newRow("rate limit") << u"model rate limit reached"_qs << false;
    }

    void modelAvailabilityMessages()
    {
        QFETCH(QString, message);
        QFETCH(bool, retried);
        QCOMPARE(CodexProcessExecutor::isModelAvailabilityError(message), retried);
    }

    void aHungToolTimesOutJustAfterTheDeadline()
    {
        CodexProcessExecutor::Settings chosen = settings(u"sleep"_qs);
        chosen.timeout = std::chrono::milliseconds(600);
        QElapsedTimer clock;
        clock.start();
        const Outcome<QString> outcome = run(chosen);
        const qint64 elapsed = clock.elapsed();
        // A timeout maps to this fixed description rather than to the tool's output.
        QCOMPARE(outcome.errorAs<CodexTranslationError>()->description(),
                 u"Codex отвечает слишком долго — перевод можно ввести вручную"_qs);
        // The poll interval is 0.05 s; the bound also covers starting the run (folder,
        // schema file, child process) and leaves room for a loaded machine.
        QVERIFY2(elapsed >= 600 && elapsed < 600 + 500, qPrintable(QString::number(elapsed)));
    }

    void aToolIgnoringTheTerminateSignalIsKilled()
    {
        CodexProcessExecutor::Settings chosen = settings(u"ignore-term"_qs);
        chosen.timeout = std::chrono::milliseconds(300);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run(chosen).errorAs<CodexTranslationError>()->kind(), CodexTranslationError::Kind::timedOut);
        // The tool ignores the terminate signal, so the run can only end by a kill after
        // terminationGrace. The bound allows 2 s of slack on top of the timeout and the grace
        // period.
        QVERIFY2(clock.elapsed() < 300 + CodexProcessExecutor::terminationGrace.count() + 2000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void everythingTheToolStartedEndsWithTheRun_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("stopped");
        // The same scenario ends once by timeout and once by a stop request; the third row answers
        // normally while its child keeps running.
        QTest::newRow("timed out") << u"child-sleeps"_qs << false;
        QTest::newRow("stopped") << u"child-sleeps"_qs << true;
        QTest::newRow("answered, child left behind") << u"child-left-behind"_qs << false;
    }

    void everythingTheToolStartedEndsWithTheRun()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, stopped);
        // The stand-in is a wrapper that starts a child, like the npm `codex` command
        // starting the real tool; the child would survive a signal to the wrapper alone.
        CodexProcessExecutor::Settings chosen = settings(scenario, u"{}"_qs);
        chosen.timeout = std::chrono::milliseconds(800);
        CodexProcessExecutor executor(chosen);
        std::stop_source stop;
        QCoro::Task<Outcome<QString>> pending =
            captured(executor.execute(u"prompt"_qs, u"{}"_qs, stop.get_token()));
        const QString pidFile = m_record + u"/run-1/child-pid"_qs;
        // Waits up to 5 s until the tool has written its child's pid into the run folder.
        QVERIFY(QTest::qWaitFor([&pidFile] { return !contents(pidFile).trimmed().isEmpty(); }, 5000));
        const qint64 child = contents(pidFile).trimmed().toLongLong();
        QVERIFY(child > 0);
        // Kills the child on every exit path, so a failed assertion does not leave a sleeping
        // process behind.
        const auto noLeftovers = qScopeGuard([child] { ::kill(pid_t(child), SIGKILL); });
        if (stopped) {
            stop.request_stop();
        }
        const Outcome<QString> outcome = QCoro::waitFor(std::move(pending));
        if (scenario == u"child-left-behind") {
            QVERIFY(outcome.value);
        } else if (stopped) {
            QVERIFY(outcome.errorAs<CancellationError>());
        } else {
            QCOMPARE(outcome.errorAs<CodexTranslationError>()->kind(), CodexTranslationError::Kind::timedOut);
        }
        // The child must stop running, or become a zombie, within 3 s of the outcome, whether the
        // run answered, timed out or was stopped.
        QVERIFY2(QTest::qWaitFor([child] { return !running(child); }, 3000),
                 "the tool's child outlived the run");
    }

    void theCallersThreadKeepsRunning()
    {
        CodexProcessExecutor::Settings chosen = settings(u"sleep"_qs);
        chosen.timeout = std::chrono::milliseconds(600);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // Over a 600 ms timeout, a 50 ms timer would fire about 12 times. Requiring at least 6
        // ticks shows the event loop kept running while the run waited.
        ticker.start(50);
        QVERIFY(run(chosen).errorAs<CodexTranslationError>());
        QVERIFY2(ticks >= 6, qPrintable(QString::number(ticks)));
    }

    void aStopRequestEndsTheRun()
    {
        CodexProcessExecutor executor(settings(u"sleep"_qs));
        std::stop_source stop;
        QCoro::Task<Outcome<QString>> pending =
            captured(executor.execute(u"prompt"_qs, u"{}"_qs, stop.get_token()));
        // The stop is requested only after the run-1 folder exists, so it reaches a tool that is
        // already running rather than one still starting.
        QVERIFY(QTest::qWaitFor([this] { return runCount() == 1; }, 5000));
        QElapsedTimer clock;
        clock.start();
        // A stop must end the run with CancellationError well within 2 s, long before the 15 s
        // timeout.
        stop.request_stop();
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void aToolThatCannotStart()
    {
        CodexProcessExecutor::Settings chosen = settings(u"answer"_qs);
        // A path that does not exist makes starting fail, which is reported as a FileSystemError
        // rather than a CodexTranslationError.
        chosen.executablePath = m_root.filePath(u"missing/codex"_qs);
        const Outcome<QString> outcome = run(chosen);
        QVERIFY(outcome.errorAs<FileSystemError>());
        QVERIFY(
            outcome.errorAs<FileSystemError>()->description().startsWith(u"Не удалось запустить Codex: "_qs));
    }

    void theAITranslationThroughTheTool()
    {
        const auto executor = std::make_shared<CodexProcessExecutor>(
            settings(u"answer"_qs, u"{\"translation\": \"  предварительный просмотр \"}"_qs));
        // The service pads the prompt around the trimmed input, and the test checks that the
        // translation field comes back trimmed.
        CodexTranslationService service(executor, [] { return QString(); });
        QCOMPARE(awaited(service.translate(u" preview "_qs, {})).value,
                 std::optional(u"предварительный просмотр"_qs));
        QVERIFY(recorded(1).standardInput.endsWith("<english_text>\npreview\n</english_text>"));
    }

    void theDefaultExecutor()
    {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(u".local/bin"_qs)));
        QVERIFY(QFile::copy(m_tool, home.filePath(u".local/bin/codex"_qs)));
        QVERIFY(
            QFile::setPermissions(home.filePath(u".local/bin/codex"_qs), QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray realHome = qgetenv("HOME");
        // HOME is changed only around the two factory calls, so the search finds the copy in the
        // temporary home; it is restored right after.
        qputenv("HOME", home.path().toUtf8());
        const auto executor = CodexProcessExecutor::defaultExecutor();
        // The second factory call shows that an explicit timeout replaces the 15 s default.
        const auto decks = CodexProcessExecutor::defaultExecutor(std::chrono::seconds(45));
        qputenv("HOME", realHome);

        const CodexProcessExecutor::Settings& chosen = executor->settings();
        QCOMPARE(chosen.executablePath, home.filePath(u".local/bin/codex"_qs));
        QVERIFY(chosen.environment.isEmpty());
        QCOMPARE(chosen.timeout, std::chrono::milliseconds(15'000));
        QCOMPARE(chosen.model, std::optional(u"gpt-5.6-luna"_qs));
        QCOMPARE(chosen.reasoningEffort, std::optional(u"low"_qs));
        QCOMPARE(chosen.serviceTier, std::optional(u"priority"_qs));
        QVERIFY(chosen.fallbackToDefaultModel);
        QCOMPARE(decks->settings().timeout, std::chrono::milliseconds(45'000));
    }

    void locatingTheTool()
    {
        QTemporaryDir home;
        QTemporaryDir first;
        QTemporaryDir second;
        QProcessEnvironment environment;
        environment.insert(u"HOME"_qs, home.path());
        // The empty entry between the two colons yields no candidate. The candidates are the home
        // path, three fixed places, then each PATH folder in order.
        environment.insert(u"PATH"_qs, first.path() + u"::"_qs + second.path());
        const QStringList candidates = CodexExecutableLocator::candidates(environment);
        QCOMPARE(candidates,
                 (QStringList{home.path() + u"/.local/bin/codex"_qs, u"/opt/homebrew/bin/codex"_qs,
                              u"/usr/local/bin/codex"_qs, u"/usr/bin/codex"_qs, first.path() + u"/codex"_qs,
                              second.path() + u"/codex"_qs}));

        const auto install = [this](const QString& path) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::copy(m_tool, path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        };
        // A file that is not executable does not count.
        QFile plain(first.filePath(u"codex"_qs));
        // An empty file without execute permission sits in the first PATH folder, so find must
        // skip it and take the second folder's copy.
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        install(second.filePath(u"codex"_qs));
        // Candidates 1 to 3 are fixed system places; the PATH check runs only when none of them
        // exists on this machine.
        const bool fixedPlacesEmpty =
            std::none_of(candidates.begin() + 1, candidates.begin() + 4,
                         [](const QString& place) { return QFileInfo::exists(place); });
        if (fixedPlacesEmpty) {
            QCOMPARE(CodexExecutableLocator::find(environment), std::optional(second.filePath(u"codex"_qs)));
        }
        // A fixed place wins over every PATH entry.
        install(home.filePath(u".local/bin/codex"_qs));
        // Once the home copy exists, it is found before any PATH entry.
        QCOMPARE(CodexExecutableLocator::find(environment),
                 std::optional(home.filePath(u".local/bin/codex"_qs)));
    }
};

QTEST_GUILESS_MAIN(CodexProcessExecutorTest)
#include "tst_codexprocessexecutor.moc"
