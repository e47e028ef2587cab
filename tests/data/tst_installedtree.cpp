#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

struct Outcome {
    int exitCode = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, program + u" did not finish"_qs};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The value of KEY in GROUP of a desktop entry or unit file.
QString entryValue(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            current = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
        } else if (current == group && line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// `cmake --install` of this build tree: every file where the XDG specifications (and
// D-Bus, systemd) look for it, the paths inside them pointing at the installed programs,
// and the desktop's own validators content.
class InstalledTreeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

    static QString prefixOf(const QString& mode, const QString& root)
    {
        return mode == u"prefix"_qs ? root + u"/prefix"_qs : u"/usr"_qs;
    }

private slots:
    void installedFiles_data()
    {
        QTest::addColumn<QString>("mode");
        // cmake --install --prefix P, as a user installs into a folder of their own.
        QTest::newRow("prefix") << u"prefix"_qs;
        // Staged under DESTDIR with the prefix /usr, as the package is built.
        QTest::newRow("staged for /usr") << u"staged"_qs;
    }

    void installedFiles()
    {
        QFETCH(QString, mode);
        QVERIFY(m_root.isValid());
        const QString root = m_root.filePath(mode);
        const QString prefix = prefixOf(mode, root);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (mode == u"staged"_qs) {
            environment.insert(u"DESTDIR"_qs, root);
        }
        const Outcome install =
            run(QStringLiteral(CMAKE_COMMAND_PATH),
                {u"--install"_qs, QStringLiteral(LEXORIN_BUILD_DIR), u"--prefix"_qs, prefix}, environment);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        // Where the files are on disk: under DESTDIR when staged.
        const QString tree = mode == u"staged"_qs ? root + prefix : prefix;

        QVERIFY(isExecutableFile(tree + u"/bin/lexorin"_qs));
        QVERIFY(isExecutableFile(tree + u"/bin/lexorin-cli"_qs));

        // The menu entry and its two actions, each running the installed program.
        const QString desktopEntry = tree + u"/share/applications/org.lexorin.Lexorin.desktop"_qs;
        QVERIFY(QFileInfo::exists(desktopEntry));
        const Outcome validDesktopEntry = run(u"desktop-file-validate"_qs, {desktopEntry});
        QVERIFY2(validDesktopEntry.exitCode == 0 && validDesktopEntry.output.trimmed().isEmpty(),
                 qPrintable(validDesktopEntry.output));
        const QString program = prefix + u"/bin/lexorin"_qs;
        QCOMPARE(entryValue(desktopEntry, u"Desktop Entry"_qs, u"Exec"_qs), program);
        QCOMPARE(entryValue(desktopEntry, u"Desktop Entry"_qs, u"Icon"_qs), u"org.lexorin.Lexorin"_qs);
        QCOMPARE(entryValue(desktopEntry, u"Desktop Entry"_qs, u"Actions"_qs), u"quick-translate;show;"_qs);
        QCOMPARE(entryValue(desktopEntry, u"Desktop Action quick-translate"_qs, u"Name"_qs),
                 u"Быстрый перевод"_qs);
        QCOMPARE(entryValue(desktopEntry, u"Desktop Action quick-translate"_qs, u"Exec"_qs),
                 program + u" --quick-translate"_qs);
        QCOMPARE(entryValue(desktopEntry, u"Desktop Action show"_qs, u"Name"_qs), u"Открыть Lexorin"_qs);
        QCOMPARE(entryValue(desktopEntry, u"Desktop Action show"_qs, u"Exec"_qs), program + u" --show"_qs);

        // AppStream data, named after the desktop entry's id.
        const QString metainfo = tree + u"/share/metainfo/org.lexorin.Lexorin.metainfo.xml"_qs;
        QVERIFY(QFileInfo::exists(metainfo));
        const Outcome validMetainfo = run(u"appstreamcli"_qs, {u"validate"_qs, u"--no-net"_qs, metainfo});
        QVERIFY2(validMetainfo.exitCode == 0, qPrintable(validMetainfo.output));

        // The bus starts the installed program for org.lexorin.Lexorin.
        const QString service = tree + u"/share/dbus-1/services/org.lexorin.Lexorin.service"_qs;
        QCOMPARE(entryValue(service, u"D-BUS Service"_qs, u"Name"_qs), u"org.lexorin.Lexorin"_qs);
        QCOMPARE(entryValue(service, u"D-BUS Service"_qs, u"Exec"_qs), program);

        // The icon theme: the scalable logo and each PNG at its folder's size.
        const QString icons = tree + u"/share/icons/hicolor"_qs;
        QVERIFY(!QImage(icons + u"/scalable/apps/org.lexorin.Lexorin.svg"_qs).isNull());
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QImage icon(icons + QStringLiteral("/%1x%1/apps/org.lexorin.Lexorin.png").arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
        }

        // The servers we ship start as systemd user units.
        for (const auto& [name, arguments] :
             {std::pair{u"lexorin-translator"_qs, u" --listen 127.0.0.1:8787"_qs},
              std::pair{u"lexorin-backend"_qs, u" serve"_qs}}) {
            const QString unit = tree + u"/lib/systemd/user/"_qs + name + u".service"_qs;
            QCOMPARE(entryValue(unit, u"Service"_qs, u"ExecStart"_qs),
                     prefix + u"/bin/"_qs + name + arguments);
            QVERIFY(isExecutableFile(tree + u"/bin/"_qs + name));
        }
    }

    // The Debian package CPack makes from the same install rules (./scripts/package).
    void debianPackage()
    {
        const QString packages = m_root.filePath(u"package"_qs);
        const Outcome cpack =
            run(u"cpack"_qs,
                {u"--config"_qs, QStringLiteral(LEXORIN_BUILD_DIR "/CPackConfig.cmake"), u"-B"_qs, packages});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        const QStringList built = QDir(packages).entryList({u"lexorin_*.deb"_qs}, QDir::Files);
        QCOMPARE(built.size(), 1);
        const QString package = packages + QLatin1Char('/') + built.constFirst();

        const auto field = [&package](const QString& name) {
            return run(u"dpkg-deb"_qs, {u"--field"_qs, package, name}).output.trimmed();
        };
        QCOMPARE(field(u"Package"_qs), u"lexorin"_qs);
        QCOMPARE(field(u"Section"_qs), u"education"_qs);
        QVERIFY(!field(u"Maintainer"_qs).isEmpty());
        const QStringList depends = field(u"Depends"_qs).split(u", "_qs);
        // Found in the programs by dpkg-shlibdeps...
        for (const QString& library : {u"libqt6core6"_qs, u"libqt6quick6"_qs, u"libqt6dbus6"_qs}) {
            QVERIFY2(
                std::ranges::any_of(depends, [&](const QString& entry) { return entry.startsWith(library); }),
                qPrintable(library));
        }
        // ...and what Qt loads at run time.
        for (const QString& loaded :
             {u"qml6-module-qtquick-controls"_qs, u"qt6-qpa-plugins"_qs, u"pocketsphinx-en-us"_qs}) {
            QVERIFY2(depends.contains(loaded), qPrintable(loaded));
        }

        const Outcome contents = run(u"dpkg-deb"_qs, {u"--contents"_qs, package});
        QCOMPARE(contents.exitCode, 0);
        for (const QString& path : {u"./usr/bin/lexorin"_qs, u"./usr/bin/lexorin-cli"_qs,
                                    u"./usr/share/applications/org.lexorin.Lexorin.desktop"_qs,
                                    u"./usr/share/metainfo/org.lexorin.Lexorin.metainfo.xml"_qs,
                                    u"./usr/share/dbus-1/services/org.lexorin.Lexorin.service"_qs,
                                    u"./usr/share/icons/hicolor/scalable/apps/org.lexorin.Lexorin.svg"_qs,
                                    u"./usr/share/lexorin/offline-decks.json"_qs}) {
            QVERIFY2(contents.output.contains(path), qPrintable(path));
        }
        // The files inside name the programs where the package puts them.
        const QString unpacked = m_root.filePath(u"unpacked"_qs);
        QCOMPARE(run(u"dpkg-deb"_qs, {u"--extract"_qs, package, unpacked}).exitCode, 0);
        QCOMPARE(entryValue(unpacked + u"/usr/share/dbus-1/services/org.lexorin.Lexorin.service"_qs,
                            u"D-BUS Service"_qs, u"Exec"_qs),
                 u"/usr/bin/lexorin"_qs);
    }
};

QTEST_MAIN(InstalledTreeTest)
#include "tst_installedtree.moc"
