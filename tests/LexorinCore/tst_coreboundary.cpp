/*
 * Scans every .h and .cpp file under the core source folder for angle-bracket includes of
 * Q-prefixed headers. It fails if any of them names a module other than QtCore or QtNetwork, or
 * names a header found in neither module's header folder, with QCoro headers excused from the
 * folder check. The core folder and the two header folders come in as build-time macros. The
 * second test proves the folder lookup can tell headers apart, so the scan cannot pass because
 * nothing was found.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

// The core must not reach the user interface: every Qt header it includes comes
// from Qt Core or Qt Network.
class CoreBoundaryTest : public QObject {
    Q_OBJECT

private slots:
    void coreIncludesOnlyQtCoreAndNetworkHeaders()
    {
        // Group 1 is the whole include name, group 2 is an optional prefix such as "QtCore/", and
        // group 3 is the header. Only names beginning with Q are matched, so headers such as
        // <memory> are ignored, and MultilineOption lets ^ match at the start of every line.
        const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*<((Qt\w*/)?(Q\w+))>)"),
                                         QRegularExpression::MultilineOption);
        QStringList offending;
        int checkedFiles = 0;
        QDirIterator files(QStringLiteral(LEXORIN_CORE_SOURCE_DIR),
                           {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++checkedFiles;
            auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                const auto match = matches.next();
                const QString module = match.captured(2);
                const QString header = match.captured(3);
                // An include without a prefix passes the module test; the header lookup below then
                // decides.
                const bool allowedModule =
                    module.isEmpty() || module == u"QtCore/" || module == u"QtNetwork/";
                // For example, <QString> exists in the core folder and passes, while <QColor>
                // exists in neither folder and is listed.
                const bool found = QFileInfo::exists(QStringLiteral(QT_CORE_HEADERS_DIR "/") + header) ||
                                   QFileInfo::exists(QStringLiteral(QT_NETWORK_HEADERS_DIR "/") + header);
                // QCoro headers live outside the Qt folders, so only they skip the lookup; a
                // prefix other than QtCore or QtNetwork is still rejected.
                if (!allowedModule || (!found && !header.startsWith(u"QCoro"))) {
                    offending << path + QStringLiteral(": ") + match.captured(1);
                }
            }
        }
        // If the source folder is wrong, no files are scanned and the test would otherwise pass
        // with an empty list.
        QVERIFY2(checkedFiles > 10, "the core sources were not found");
        // The failure message lists each offending file with its include, one per line.
        QVERIFY2(offending.isEmpty(), qPrintable(offending.join(u'\n')));
    }

    void headerLookupRejectsAGuiHeader()
    {
        // The check above would pass vacuously if the header folders were wrong.
        QVERIFY(QFileInfo::exists(QStringLiteral(QT_CORE_HEADERS_DIR "/QString")));
        QVERIFY(!QFileInfo::exists(QStringLiteral(QT_CORE_HEADERS_DIR "/QGuiApplication")));
        QVERIFY(!QFileInfo::exists(QStringLiteral(QT_NETWORK_HEADERS_DIR "/QColor")));
    }
};

QTEST_GUILESS_MAIN(CoreBoundaryTest)
#include "tst_coreboundary.moc"
