/*
 * Checks BundledTranslatorLauncher and the application against the real translator program on
 * loopback ports. Every result is judged from outside: a TCP connect shows whether a port is
 * served, and /proc shows which processes run with which arguments and whether one has ended. Each
 * launcher test builds its own launcher and drives the ensureRunning coroutine to its end with
 * QCoro::waitFor. It then reads the Outcome, processId and failure text the launcher left behind.
 * The last test runs the application binary under a private HOME and config, so a settings file
 * written beforehand decides the translator's address.
 */
#include "translation/BundledTranslatorLauncher.h"

#include <QCoroTask>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;
using Outcome = BundledTranslatorLauncher::Outcome;

namespace {

// A port nothing listens on right now.
quint16 freePort()
{
    // Listening on the default port 0 lets the system pick an unused port. The probe closes when
    // it is destroyed on return, which leaves that port free but known.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused connection fails at once; a silent one costs at most one second.
    return socket.waitForConnected(1000);
}

// The running processes whose command line holds `text`, by their process ids.
QList<qint64> processesWith(const QByteArray& text)
{
    QList<qint64> found;
    // Each numeric directory of /proc is one process. Entries that are not numbers, or whose
    // cmdline can no longer be opened because the process ended, are skipped.
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(entry));
        if (isNumber && commandLine.open(QIODevice::ReadOnly)) {
            QByteArray words = commandLine.readAll();
            if (words.replace('\0', ' ').contains(text)) {
                found.append(pid);
            }
        }
    }
    return found;
}

// Gone, or a zombie waiting for whoever adopted it to collect it.
bool processIsGone(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    // A status file that cannot be opened means the process no longer exists; otherwise its State
    // line is checked for Z.
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ");
}

} // namespace

// The bundled translator started beside a program: the real lexorin-translator on a port of
// this machine, and the real application starting and stopping it.
class TranslatorLauncherTest : public QObject {
    Q_OBJECT

private slots:
    void servesOnlyLoopbackAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("the default") << u"http://127.0.0.1:8787"_s << 8787;
        QTest::newRow("localhost with a slash") << u"http://localhost:9000/"_s << 9000;
        QTest::newRow("another machine") << u"http://192.168.1.5:8787"_s << 0;
        QTest::newRow("a path") << u"http://127.0.0.1:8787/translator"_s << 0;
        QTest::newRow("https") << u"https://127.0.0.1:8787"_s << 0;
        QTest::newRow("no port") << u"http://127.0.0.1"_s << 0;
        QTest::newRow("a query") << u"http://127.0.0.1:8787?x=1"_s << 0;
        QTest::newRow("a user") << u"http://me@127.0.0.1:8787"_s << 0;
    }
    void servesOnlyLoopbackAddresses()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        // loopbackPort yields a port only for plain http to a loopback host with an explicit port
        // and at most a trailing slash. Every other row expects an empty optional, read here as 0.
        QCOMPARE(BundledTranslatorLauncher::loopbackPort(QUrl(address)).value_or(0), port);
    }

    void startsTheTranslatorAndStopsItWhenItGoesAway()
    {
        const quint16 port = freePort();
        qint64 child = 0;
        {
            BundledTranslatorLauncher launcher(QStringLiteral(LEXORIN_TRANSLATOR));
            // waitFor runs the coroutine to completion here, so the outcome is final before the
            // checks that follow.
            QCOMPARE(QCoro::waitFor(launcher.ensureRunning(QUrl(u"http://127.0.0.1:%1"_s.arg(port)))),
                     Outcome::started);
            child = launcher.processId();
            QVERIFY(child > 0);
            QVERIFY(accepts(port));
            // Asking again changes nothing.
            launcher.start(QUrl(u"http://127.0.0.1:%1"_s.arg(port)));
            QCOMPARE(launcher.processId(), child);
        }
        // Leaving the block destroyed the launcher, so its child must now be gone or a zombie, and
        // the port must refuse connections.
        QVERIFY(processIsGone(child));
        QVERIFY(!accepts(port));
    }

    void leavesAnAnsweringAddressAlone()
    {
        QTcpServer somebodyElse;
        QVERIFY(somebodyElse.listen(QHostAddress::LocalHost));
        BundledTranslatorLauncher launcher(QStringLiteral(LEXORIN_TRANSLATOR));
        QCOMPARE(QCoro::waitFor(
                     launcher.ensureRunning(QUrl(u"http://localhost:%1"_s.arg(somebodyElse.serverPort())))),
                 Outcome::alreadyAnswering);
        // A port that already answers counts as served: no process is started, so processId stays
        // 0.
        QCOMPARE(launcher.processId(), 0);
    }

    void reportsWhyItCouldNotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("failure");
        // failure() is matched only by its start, so details may follow these texts. An empty
        // program, a program that exits at once and a file that cannot run each give
        // Outcome::failed.
        QTest::newRow("no program") << QString() << u"программа lexorin-translator не найдена"_s;
        QTest::newRow("ends at once") << u"/bin/false"_s << u"/bin/false завершился при запуске"_s;
        QTest::newRow("not executable") << u"/etc/passwd"_s << u"не удалось запустить /etc/passwd"_s;
    }
    void reportsWhyItCouldNotStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, failure);
        BundledTranslatorLauncher launcher(program);
        QCOMPARE(QCoro::waitFor(launcher.ensureRunning(QUrl(u"http://127.0.0.1:%1"_s.arg(freePort())))),
                 Outcome::failed);
        QVERIFY2(launcher.failure().startsWith(failure), qPrintable(launcher.failure()));
    }

    void aProgramThatNeverListensIsStoppedAndReported()
    {
        QTemporaryDir folder;
        const QString silent = folder.filePath(u"silent-translator"_s);
        QFile script(silent);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script replaces itself with sleep, so the process lives for 60 s without ever
        // listening.
        script.write("#!/bin/sh\nexec sleep 60\n");
        script.close();
        // Without the owner's execute bit the script could not be started at all, and the row
        // would test a different failure.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        BundledTranslatorLauncher launcher(silent);
        QCOMPARE(QCoro::waitFor(launcher.ensureRunning(QUrl(u"http://127.0.0.1:%1"_s.arg(freePort())))),
                 Outcome::failed);
        QVERIFY2(launcher.failure().contains(u"не начал принимать запросы"_s),
                 qPrintable(launcher.failure()));
        // The launcher must also end the silent process; QTRY polls until processId falls back to
        // 0.
        QTRY_COMPARE(launcher.processId(), 0);
    }

    // The application itself: it starts the translator at its local address, a second
    // instance hands over without starting another, and quitting stops it.
    void theApplicationRunsItsOwnTranslator_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("terminated") << int(SIGTERM);
        QTest::newRow("killed") << int(SIGKILL);
    }
    void theApplicationRunsItsOwnTranslator()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        const quint16 port = freePort();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG folders point into the temporary folder, so the application reads only
        // the settings written below. LEXORIN_DATA_DIRECTORY and LEXORIN_TRANSLATOR_PROGRAM are
        // set the same way, and the offscreen platform lets it run without a display.
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"LEXORIN_DATA_DIRECTORY"_s, home.filePath(u"deck"_s));
        environment.insert(u"LEXORIN_TRANSLATOR_PROGRAM"_s, QStringLiteral(LEXORIN_TRANSLATOR));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        {
            // The inner block ends the QSettings object, which writes the file before the
            // application starts and reads it.
            QSettings settings(home.filePath(u"config/Lexorin/Lexorin.conf"_s), QSettings::IniFormat);
            settings.setValue(u"localTranslationBaseURL"_s, u"http://127.0.0.1:%1"_s.arg(port));
        }
        // The application's translator is found by this text in its command line, so the test
        // expects --listen and the address as adjacent arguments.
        const QByteArray listenArgument = u"--listen 127.0.0.1:%1"_s.arg(port).toUtf8();

        QProcess application;
        application.setProcessEnvironment(environment);
        // This runs in the child before exec: if the test process dies, the kernel kills the
        // application too.
        application.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        application.start(QStringLiteral(LEXORIN_APP), {});
        QVERIFY(application.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);
        const QList<qint64> translators = processesWith(listenArgument);
        // Exactly one process may carry the listen argument: the one the application started.
        QCOMPARE(translators.size(), 1);

        // A second start hands over to the running window and starts nothing.
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(LEXORIN_APP), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        // The same process ids before and after show that the second instance started no
        // translator of its own.
        QCOMPARE(processesWith(listenArgument), translators);

        ::kill(static_cast<pid_t>(application.processId()), signal);
        QVERIFY(application.waitForFinished(20000));
        // Only SIGTERM lets the application shut down in order, so only then are a normal exit and
        // code 0 required.
        if (signal == SIGTERM) {
            QCOMPARE(application.exitStatus(), QProcess::NormalExit);
            QCOMPARE(application.exitCode(), 0);
        }
        // Even after SIGKILL, when the application could run no cleanup, the translator must end
        // within 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(translators.first()), 10000);
        QVERIFY(!accepts(port));
    }
};

QTEST_GUILESS_MAIN(TranslatorLauncherTest)
#include "tst_translatorlauncher.moc"
