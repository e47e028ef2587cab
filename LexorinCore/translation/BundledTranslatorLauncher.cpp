#include "BundledTranslatorLauncher.h"

#include "common/SystemErrorText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <QCoro/QCoroSignal>

#include <csignal>
#include <sys/prctl.h>

Q_LOGGING_CATEGORY(lcBundledTranslator, "lexorin.translator.launcher")

namespace {

// How long a connection attempt to the address may take before it counts as nobody there,
// and how long the program may take to say it listens (it needs about 0.1 s).
constexpr int probeMilliseconds = 500;
// How long the launched program may take to print its listening line before it is killed.
constexpr int startMilliseconds = 5000;
// How long the destructor waits after terminating, and again after killing.
constexpr int stopMilliseconds = 2000;
const QByteArray listeningLine = QByteArrayLiteral("listening on ");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

BundledTranslatorLauncher::BundledTranslatorLauncher(QString program, QObject* parent)
    : QObject(parent), m_program(std::move(program))
{
    m_deadline.setSingleShot(true);
    // Merged channels let error text and the listening line arrive on one stream.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The translator goes down with this process, even when this process is killed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &BundledTranslatorLauncher::readOutput);
    connect(&m_process, &QProcess::finished, this, &BundledTranslatorLauncher::childFinished);
    // Only FailedToStart settles here; a program that starts and then exits is handled by
    // childFinished.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            settle(Outcome::failed,
                   QStringLiteral("не удалось запустить %1: %2")
                       .arg(m_program, SystemErrorText::translated(m_process.errorString())));
        }
    });
}

BundledTranslatorLauncher::~BundledTranslatorLauncher()
{
    if (m_probe) {
        m_probe->abort();
    }
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // The translator ends at once on SIGTERM; waiting here happens only as the owner quits.
    m_process.disconnect(this);
    m_process.terminate();
    if (!m_process.waitForFinished(stopMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(stopMilliseconds);
    }
}

QString BundledTranslatorLauncher::findProgram(const QProcessEnvironment& environment)
{
    const QString chosen = environment.value(QStringLiteral("LEXORIN_TRANSLATOR_PROGRAM"));
    // A chosen program that is not an executable file gives an empty name, with no fallback, and
    // launch then fails.
    if (!chosen.isEmpty()) {
        return isExecutableFile(chosen) ? chosen : QString();
    }
    const QString name = QStringLiteral("lexorin-translator");
    const QString here = QCoreApplication::applicationDirPath();
    // Installed programs sit side by side; in a build tree each has its own folder.
    for (const QString& candidate :
         {here + u'/' + name, here + QStringLiteral("/../LexorinTranslator/") + name}) {
        if (isExecutableFile(candidate)) {
            // The canonical path resolves the "/../" of the build-tree candidate.
            return QFileInfo(candidate).canonicalFilePath();
        }
    }
    // Lastly the search path is tried; this gives an empty name when nothing is found.
    return QStandardPaths::findExecutable(name);
}

std::optional<quint16> BundledTranslatorLauncher::loopbackPort(const QUrl& baseURL)
{
    if (!baseURL.isValid() || baseURL.scheme() != u"http" || baseURL.port() <= 0 ||
        !baseURL.userInfo().isEmpty() || baseURL.hasQuery() || baseURL.hasFragment() ||
        !(baseURL.path().isEmpty() || baseURL.path() == u"/")) {
        return std::nullopt;
    }
    const QString host = baseURL.host();
    // The host must be "localhost" or the IPv4 loopback address, so "::1" gives nothing.
    if (host != u"localhost" && QHostAddress(host) != QHostAddress(QHostAddress::LocalHost)) {
        return std::nullopt;
    }
    return static_cast<quint16>(baseURL.port());
}

void BundledTranslatorLauncher::start(const QUrl& baseURL)
{
    // Later calls do nothing; the first outcome stands.
    if (m_begun) {
        return;
    }
    m_begun = true;
    const std::optional<quint16> port = loopbackPort(baseURL);
    if (!port) {
        settle(Outcome::notLocal);
        return;
    }
    m_port = *port;
    // Anything that accepts a connection there is left to answer: it may be another
    // Lexorin's translator or a server the learner runs on purpose.
    m_probe = std::make_unique<QTcpSocket>();
    connect(m_probe.get(), &QTcpSocket::connected, this, [this] {
        m_deadline.stop();
        m_probe->abort();
        settle(Outcome::alreadyAnswering);
    });
    connect(m_probe.get(), &QTcpSocket::errorOccurred, this, [this] {
        // The process id check keeps a late probe error from launching a second time after the
        // timeout already launched.
        if (m_outcome == Outcome::pending && !m_process.processId()) {
            m_deadline.stop();
            launch();
        }
    });
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // No process yet means this is the probe deadline, not the start deadline.
        if (m_process.state() == QProcess::NotRunning) {
            // Nothing accepted the connection in time.
            m_probe->abort();
            if (m_outcome == Outcome::pending) {
                launch();
            }
            return;
        }
        m_process.kill();
        settle(Outcome::failed, QStringLiteral("%1 не начал принимать запросы за %2 с")
                                    .arg(m_program)
                                    .arg(startMilliseconds / 1000));
    });
    m_deadline.start(probeMilliseconds);
    m_probe->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
}

QCoro::Task<BundledTranslatorLauncher::Outcome> BundledTranslatorLauncher::ensureRunning(QUrl baseURL)
{
    start(baseURL);
    // start may settle at once (notLocal), before the signal could be awaited, so the stored
    // outcome is returned directly.
    if (m_outcome != Outcome::pending) {
        co_return m_outcome;
    }
    co_return co_await qCoro(this, &BundledTranslatorLauncher::settled);
}

qint64 BundledTranslatorLauncher::processId() const
{
    // Reports 0 whenever the process is not running.
    return m_process.state() == QProcess::NotRunning ? 0 : m_process.processId();
}

void BundledTranslatorLauncher::launch()
{
    if (m_program.isEmpty()) {
        settle(Outcome::failed, QStringLiteral("программа lexorin-translator не найдена"));
        return;
    }
    // The same timer now measures the start deadline.
    m_deadline.start(startMilliseconds);
    m_process.start(m_program, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port)});
}

void BundledTranslatorLauncher::readOutput()
{
    const QByteArray output = m_process.readAllStandardOutput();
    if (m_outcome != Outcome::pending) {
        // Later lines (warnings about a request) go to this process's log.
        for (const QByteArray& line : output.trimmed().split('\n')) {
            if (!line.isEmpty()) {
                qCInfo(lcBundledTranslator) << line.constData();
            }
        }
        return;
    }
    // The output before the first line is kept only as long as it may explain a failure.
    m_output += output.left(4096);
    // The first line must begin with "listening on " and be complete; any other first line never
    // matches, and the deadline then kills the program.
    if (m_output.startsWith(listeningLine) && m_output.contains('\n')) {
        m_deadline.stop();
        qCDebug(lcBundledTranslator) << "started" << m_program << "on port" << m_port;
        settle(Outcome::started);
    }
}

void BundledTranslatorLauncher::childFinished()
{
    if (m_outcome == Outcome::pending) {
        m_deadline.stop();
        // The program's own output becomes the failure text when there is any.
        const QString said = QString::fromUtf8(m_output).trimmed();
        settle(Outcome::failed,
               said.isEmpty() ? QStringLiteral("%1 завершился при запуске").arg(m_program) : said);
    } else if (m_outcome == Outcome::started) {
        qCWarning(lcBundledTranslator) << "the local translator stopped with status" << m_process.exitCode();
    }
}

void BundledTranslatorLauncher::settle(Outcome outcome, const QString& failure)
{
    // Only the first outcome counts, so settled is emitted at most once.
    if (m_outcome != Outcome::pending) {
        return;
    }
    m_outcome = outcome;
    m_failure = failure;
    if (outcome == Outcome::failed) {
        qCWarning(lcBundledTranslator).noquote() << "the local translator was not started:" << failure;
    }
    emit settled(outcome);
}
