/*
 * Checks the Anki TSV export. tsvData is compared byte for byte with expected text, and write is
 * checked for three things: replacing an existing file, keeping the earlier file when a write
 * fails part-way, and reporting a missing folder as FileSystemError. Each write test works in its
 * own QTemporaryDir, so tests share no files.
 */
#include "common/LexorinError.h"
#include "learning/AnkiExporter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Cards carry the current time, but the exported rows hold only the two terms, so the timestamp
// never reaches the compared bytes.
Card card(const QString& english, const QString& russian)
{
    return Card::fresh(english, russian, QDateTime::currentDateTimeUtc());
}

// An absent or unreadable file yields the marker text rather than empty bytes, so a missing file
// shows up plainly in a failed comparison.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class AnkiExporterTest : public QObject {
    Q_OBJECT

private slots:
    void exactBytes_data()
    {
        QTest::addColumn<QList<Card>>("cards");
        QTest::addColumn<QByteArray>("expected");
        // Every export starts with these three header lines, even when there are no cards.
        const QByteArray header = "#separator:Tab\n#html:false\n#columns:English\tRussian\n";
        QTest::newRow("no cards") << QList<Card>{} << header;
        QTest::newRow("two cards in the given order")
            << QList<Card>{card(u"pear"_qs, u"груша"_qs), card(u"apple"_qs, u"яблоко"_qs)}
            << header + "pear\tгруша\napple\tяблоко\n";
        // CR and LF are each replaced by their own space, so the two-character line break becomes
        // two spaces, while the tab inside the English term becomes one.
        QTest::newRow("tab and CR LF become spaces")
            << QList<Card>{card(u"ice\tcream"_qs, u"мороженое\r\nпломбир"_qs)}
            << header + "ice cream\tмороженое  пломбир\n";
        QTest::newRow("nothing else is escaped")
            << QList<Card>{card(u"\"quoted\"; <b>bold</b>"_qs, u"«ёлка»"_qs)}
            << header + "\"quoted\"; <b>bold</b>\t«ёлка»\n";
    }

    void exactBytes()
    {
        QFETCH(QList<Card>, cards);
        QFETCH(QByteArray, expected);
        QCOMPARE(AnkiExporter::tsvData(cards), expected);
    }

    void writeReplacesTheFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"deck.tsv"_qs);
        AnkiExporter::write({card(u"old"_qs, u"старый"_qs)}, path);
        const QList<Card> cards{card(u"new"_qs, u"новый"_qs)};
        AnkiExporter::write(cards, path);
        QCOMPARE(contents(path), AnkiExporter::tsvData(cards));
    }

    void aFailedExportLeavesTheEarlierFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"deck.tsv"_qs);
        AnkiExporter::write({card(u"kept"_qs, u"сохранено"_qs)}, path);
        const QByteArray earlier = contents(path);

        // A file-size limit makes the write of a large export fail half-way, as a full
        // disk would (root ignores permissions, so they cannot stage the failure).
        QList<Card> many;
        for (int i = 0; i < 5000; ++i) {
            many.append(card(u"word number %1"_qs.arg(i), u"слово номер %1"_qs.arg(i)));
        }
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        // SIGXFSZ is ignored so that going past the limit makes the write call return an error
        // instead of ending the test process. The previous handler is kept so it can be put back
        // afterwards.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = original;
        // 16 KiB is far below the size of the export, since each of the 5000 rows is several tens
        // of bytes, some hundreds of kilobytes in all.
        limited.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        QString failure;
        try {
            AnkiExporter::write(many, path);
        } catch (const FileSystemError& error) {
            failure = error.description();
        }
        // The limit and the handler are restored before any check runs, so later tests write
        // without the cap.
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY2(failure.startsWith(u"Не удалось экспортировать колоду: "_qs), qPrintable(failure));
        QCOMPARE(contents(path), earlier);
        // Only the target file is left in the folder, with no partly written file beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"deck.tsv"_qs});
    }

    void aMissingFolderIsReported()
    {
        QTemporaryDir folder;
        // The card list is empty, so the failure can only come from the path.
        QVERIFY_THROWS_EXCEPTION(FileSystemError,
                                 AnkiExporter::write({}, folder.filePath(u"no/such/folder/deck.tsv"_qs)));
    }
};

QTEST_GUILESS_MAIN(AnkiExporterTest)
#include "tst_ankiexporter.moc"
