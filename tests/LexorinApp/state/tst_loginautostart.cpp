/*
 * Drives SettingsController's login switch against a LoginAutostart pointed at a fresh temporary
 * folder, so each test starts with no entry and no settings file. Every load or switch is
 * asynchronous: a QSignalSpy on autostartLoaded or autostartSaved is armed before the call and its
 * count is awaited, then the entry file is read straight from disk. One test runs
 * desktop-file-validate found on PATH and fails if it is absent. A second controller on the same
 * paths shows that state comes from disk, not from memory.
 */
#include "LoginAutostart.h"
#include "SettingsController.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// "Запускать при входе": the switch writes the XDG autostart entry (one the desktop's
// own validator accepts) and removes it, off the interface thread, and says in Russian
// why when it cannot.
class LoginAutostartTest : public QObject {
    Q_OBJECT

private:
    // Replaced in init before every test function and data row, so entries and blocking files from
    // one case never reach the next.
    std::unique_ptr<QTemporaryDir> m_folder;

    QString entryPath() const
    {
        return m_folder->filePath(u"config/autostart/org.lexorin.Lexorin.desktop"_qs);
    }

    // Each call builds an independent controller on the same settings file and entry path, so a
    // second one behaves as a window opened later that only knows what the first left on disk.
    std::unique_ptr<SettingsController> controller(const QString& program = u"/usr/bin/lexorin"_qs)
    {
        auto made =
            std::make_unique<SettingsController>(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        made->useLoginAutostart(LoginAutostart(entryPath(), program));
        return made;
    }

    // Switches and waits for the write to be done.
    static void switchTo(SettingsController& settings, bool on)
    {
        // Connected before the call, so a signal emitted during setStartsAtLogin is still counted.
        QSignalSpy saved(&settings, &SettingsController::autostartSaved);
        settings.setStartsAtLogin(on);
        // A fast disk may answer before the call returns.
        QTRY_COMPARE(saved.size(), 1);
    }

    // Returns the text after the first "key=" line, or an empty string when the file cannot be
    // opened or has no such line, so a missing entry fails the comparison rather than the test
    // crashing.
    static QString entryLine(const QString& path, const QString& key)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line.startsWith(key + u'=')) {
                return line.mid(key.size() + 1);
            }
        }
        return {};
    }

private slots:
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }

    void theEntryFollowsTheSwitch_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("installed") << u"/usr/bin/lexorin"_qs << u"/usr/bin/lexorin --hidden"_qs;
        // A path with spaces is only wrapped in double quotes; nothing inside it is escaped.
        QTest::newRow("a folder with a space")
            << u"/home/анна/Мои программы/lexorin"_qs << u"\"/home/анна/Мои программы/lexorin\" --hidden"_qs;
        // Inside the quotes the dollar gets a backslash and that backslash is doubled again at the
        // string level, giving \\$, while the percent sign is doubled to %% so it is not read as a
        // field code.
        QTest::newRow("a dollar and a percent sign")
            << u"/opt/a$b/100%/lexorin"_qs << u"\"/opt/a\\\\$b/100%%/lexorin\" --hidden"_qs;
        QTest::newRow("a quote and a backslash")
            << u"/opt/it\"s\\here/lexorin"_qs << u"\"/opt/it\\\\\"s\\\\\\\\here/lexorin\" --hidden"_qs;
    }

    void theEntryFollowsTheSwitch()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const auto settings = controller(program);
        QSignalSpy loaded(settings.get(), &SettingsController::autostartLoaded);
        settings->loadAutostart();
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(!settings->startsAtLogin());

        switchTo(*settings, true);
        QVERIFY(settings->startsAtLogin());
        QCOMPARE(settings->autostartMessage(), QString());
        QVERIFY(QFile::exists(entryPath()));
        QCOMPARE(entryLine(entryPath(), u"Exec"_qs), exec);
        QCOMPARE(entryLine(entryPath(), u"Type"_qs), u"Application"_qs);
        // The desktop's own validator accepts it: no errors, no warnings.
        const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_qs);
        QVERIFY2(!validator.isEmpty(),
                 "desktop-file-validate (Debian package desktop-file-utils) is missing");
        QProcess validate;
        validate.start(validator, {entryPath()});
        // Ten seconds at most, so a hung validator fails here instead of blocking the suite.
        QVERIFY(validate.waitForFinished(10000));
        const QString verdict =
            QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
        // The exit code alone is not enough: warnings come with a zero status, so the combined
        // output is searched too and printed on failure.
        QVERIFY2(validate.exitCode() == 0 && !verdict.contains(u"error"_qs) &&
                     !verdict.contains(u"warning"_qs),
                 qPrintable(verdict));

        // A window opened later reads what is on disk.
        const auto reopened = controller(program);
        QSignalSpy reloaded(reopened.get(), &SettingsController::autostartLoaded);
        reopened->loadAutostart();
        QTRY_COMPARE(reloaded.size(), 1);
        QVERIFY(reopened->startsAtLogin());

        switchTo(*settings, false);
        QVERIFY(!settings->startsAtLogin());
        QVERIFY(!QFile::exists(entryPath()));
        QCOMPARE(settings->autostartMessage(), QString());
    }

    // Switched on and off at once: the writes run in the order asked, so the entry is
    // gone at the end, as the switch says.
    void quickSwitchingEndsAsAsked()
    {
        const auto settings = controller();
        QSignalSpy saved(settings.get(), &SettingsController::autostartSaved);
        settings->setStartsAtLogin(true);
        settings->setStartsAtLogin(false);
        QTRY_COMPARE(saved.size(), 2);
        QVERIFY(!settings->startsAtLogin());
        QVERIFY(!QFile::exists(entryPath()));
    }

    void failuresAreSaidAndChangeNothing_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("message");
        QTest::newRow("on: the autostart folder is a file")
            << true << u"Не удалось включить запуск при входе: часть пути не является папкой"_qs;
        QTest::newRow("off: the entry is a folder")
            << false << u"Не удалось выключить запуск при входе: это папка, а не файл"_qs;
    }

    void failuresAreSaidAndChangeNothing()
    {
        QFETCH(bool, on);
        QFETCH(QString, message);
        // Creates the parent folder so each blocker sits exactly where the autostart path expects
        // a folder or a file.
        QVERIFY(QDir().mkpath(m_folder->filePath(u"config"_qs)));
        if (on) {
            // A regular file named autostart, so creating the entry beneath it must fail.
            QFile blocker(m_folder->filePath(u"config/autostart"_qs));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            // A non-empty folder in place of the entry file, so removing the entry must fail.
            QVERIFY(QDir().mkpath(entryPath() + u"/inside"_qs));
        }
        const auto settings = controller();
        QSignalSpy loaded(settings.get(), &SettingsController::autostartLoaded);
        settings->loadAutostart();
        QTRY_COMPARE(loaded.size(), 1);
        // Recorded after loading, so the comparison is against what the controller itself
        // concluded from disk; a failed switch must leave it unchanged.
        const bool before = settings->startsAtLogin();
        switchTo(*settings, on);
        QCOMPARE(settings->autostartMessage(), message);
        QCOMPARE(settings->startsAtLogin(), before);
        // In the on row the blocking file is still a file; in the off row autostart is still a
        // folder, so nothing was deleted or replaced.
        QCOMPARE(QFileInfo(m_folder->filePath(u"config/autostart"_qs)).isFile(), on);
    }
};

QTEST_GUILESS_MAIN(LoginAutostartTest)
#include "tst_loginautostart.moc"
