/*
 * Checks the shared text rules used for stored and shown values. These cover JSON number text and
 * its round trip through deck encoding, case and diacritic folding, strict UTC timestamp text,
 * UUID text, Russian plural forms and letter detection, and Russian wording of operating-system
 * file errors. Most checks are data-driven: a _data slot lists inputs with expected results, and
 * the matching slot compares them with one call.
 */
#include "common/InternetDateTime.h"
#include "common/JsonTextWriter.h"
#include "common/RussianText.h"
#include "common/SystemErrorText.h"
#include "common/TextFolding.h"
#include "common/UuidText.h"
#include "store/DeckFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QTest>

#include <optional>

// Registers std::optional<qint64> so it can be used as a QTest data column. An empty optional
// means the text must be rejected.
Q_DECLARE_METATYPE(std::optional<qint64>)

// The small text rules every stored or shown value goes through.
class CommonFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // Each expected text must parse back to the same double. From 1e16 up, the writer uses
    // exponent form. The rows at and past 2^63 exceed the signed 64-bit range, where an integer
    // conversion could not hold the value.
    void numbersAreWrittenInAFormTheyAreReadBackFrom_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ease factor") << 2.5 << QByteArray("2.5");
        QTest::newRow("whole") << 3.0 << QByteArray("3");
        QTest::newRow("large, below 2^63") << 1e16 << QByteArray("1e+16");
        QTest::newRow("2^63") << 0x1p63 << QByteArray("9.223372036854776e+18");
        QTest::newRow("past 64 bits") << 288888888888888888888.5 << QByteArray("2.888888888888889e+20");
        QTest::newRow("negative, past 64 bits") << -3e19 << QByteArray("-3e+19");
    }

    void numbersAreWrittenInAFormTheyAreReadBackFrom()
    {
        QFETCH(double, number);
        QFETCH(QByteArray, text);
        // Compact style adds no spaces, which lets the whole output be compared exactly with
        // "{\"n\":" + text + "}".
        JsonTextWriter writer(0, {}, JsonTextWriter::Style::compact);
        writer.beginObject();
        writer.key("n");
        writer.value(number);
        writer.endObject();
        const QByteArray written = writer.takeBytes();
        QCOMPARE(written, "{\"n\":" + text + "}");
        // Reading the text back through QJsonDocument must give the identical double.
        QCOMPARE(QJsonDocument::fromJson(written).object().value(u"n"_qs).toDouble(), number);

        // A deck holding such a number (a hand-edited ease factor, say) stays readable
        // after the store rewrites it.
        DeckFile deck;
        // A fixed UTC time keeps the encoded deck the same on every run.
        Card card =
            Card::fresh(u"apple"_qs, u"яблоко"_qs, QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
        card.easeFactor = number;
        deck.cards = {card};
        // decodeDeckFile returns an empty optional when it cannot read the bytes, so reread being
        // set shows the written number is accepted.
        const std::optional<DeckFile> reread = decodeDeckFile(encodeDeckFile(deck));
        QVERIFY(reread);
        QCOMPARE(reread->cards.first().easeFactor, number);
    }

    // Folding covers case, accents, decomposed accents, full case folding (ß to ss), the fi
    // ligature, final sigma, and ё to е. Spaces are neither removed nor trimmed.
    void foldingIgnoresCaseAndDiacritics_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("same");
        QTest::newRow("case") << u"Apple"_qs << u"aPPLE"_qs << true;
        QTest::newRow("acute accent") << u"café"_qs << u"Cafe"_qs << true;
        QTest::newRow("accented capital") << u"CAFÉ"_qs << u"café"_qs << true;
        QTest::newRow("decomposed accent") << u"cafe\u0301"_qs << u"CAFÉ"_qs << true;
        QTest::newRow("full case fold") << u"Straße"_qs << u"STRASSE"_qs << true;
        QTest::newRow("ligature") << u"\uFB01ne"_qs << u"FINE"_qs << true;
        QTest::newRow("final sigma") << u"ΟΔΟΣ"_qs << u"οδος"_qs << true;
        QTest::newRow("cyrillic case") << u"Ёж"_qs << u"ёж"_qs << true;
        QTest::newRow("yo folds to ye") << u"ёж"_qs << u"еж"_qs << true;
        QTest::newRow("other letters") << u"cafe"_qs << u"cafes"_qs << false;
        QTest::newRow("inner spaces kept") << u"ice cream"_qs << u"icecream"_qs << false;
        QTest::newRow("surrounding spaces kept") << u" apple"_qs << u"apple"_qs << false;
    }

    void foldingIgnoresCaseAndDiacritics()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, same);
        QCOMPARE(TextFolding::fold(left) == TextFolding::fold(right), same);
    }

    // Only the form YYYY-MM-DDTHH:MM:SSZ is accepted, with an upper-case Z and no fraction or
    // offset. The date must also exist in the calendar.
    void instantsReadOnlyTheStoredForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("secondsSinceEpoch");
        const std::optional<qint64> rejected;
        QTest::newRow("epoch") << u"1970-01-01T00:00:00Z"_qs << std::optional<qint64>(0);
        // 2025-03-01 is 1735689600 (the start of 2025) plus 59 days (5097600 s), giving
        // 1740787200. Adding 8 h 15 min (29700 s) gives 1740816900.
        QTest::newRow("ordinary") << u"2025-03-01T08:15:00Z"_qs << std::optional<qint64>(1740816900);
        QTest::newRow("leap day") << u"2024-02-29T23:59:59Z"_qs << std::optional<qint64>(1709251199);
        QTest::newRow("before the epoch") << u"1969-12-31T23:59:59Z"_qs << std::optional<qint64>(-1);
        QTest::newRow("fraction") << u"2025-03-01T08:15:00.5Z"_qs << rejected;
        QTest::newRow("offset") << u"2025-03-01T08:15:00+00:00"_qs << rejected;
        QTest::newRow("no zone") << u"2025-03-01T08:15:00"_qs << rejected;
        QTest::newRow("lower-case z") << u"2025-03-01T08:15:00z"_qs << rejected;
        QTest::newRow("space separator") << u"2025-03-01 08:15:00Z"_qs << rejected;
        // 2025 is not a leap year, so 29 February is rejected even though the format is valid.
        QTest::newRow("no leap day") << u"2025-02-29T00:00:00Z"_qs << rejected;
        QTest::newRow("month 13") << u"2025-13-01T00:00:00Z"_qs << rejected;
        QTest::newRow("hour 24") << u"2025-01-01T24:00:00Z"_qs << rejected;
        QTest::newRow("date only") << u"2025-01-01"_qs << rejected;
        QTest::newRow("empty") << QString() << rejected;
    }

    void instantsReadOnlyTheStoredForm()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, secondsSinceEpoch);
        const QByteArray utf8 = text.toUtf8();
        // parse takes UTF-8 bytes as a string_view, so utf8 must stay alive while the view is
        // used.
        const auto instant = InternetDateTime::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
        QCOMPARE(instant.has_value(), secondsSinceEpoch.has_value());
        if (instant) {
            QCOMPARE(instant->toSecsSinceEpoch(), *secondsSinceEpoch);
            // Formatting a parsed instant reproduces the input bytes, so accepted text is already
            // canonical.
            QCOMPARE(InternetDateTime::format(*instant), utf8);
        }
    }

    // The second example is -750 ms since the epoch. Truncating toward zero would give
    // 1970-01-01T00:00:00Z, but the expected text keeps 23:59:59, so the fraction is dropped from
    // the clock fields.
    void writingDropsTheFractionOfASecond()
    {
        const QDateTime instant = QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 750), Qt::UTC);
        QCOMPARE(InternetDateTime::format(instant), QByteArray("2025-03-01T10:00:00Z"));
        const QDateTime beforeEpoch = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 250), Qt::UTC);
        QCOMPARE(InternetDateTime::format(beforeEpoch), QByteArray("1969-12-31T23:59:59Z"));
    }

    // format returns an empty optional for an invalid QDateTime or a year of 10000.
    // 9999-12-31T23:59:59Z is the last instant it writes.
    void instantsOutsideFourDigitYearsCannotBeWritten()
    {
        QVERIFY(!InternetDateTime::format(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)));
        QVERIFY(!InternetDateTime::format(QDateTime()));
        QCOMPARE(InternetDateTime::format(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)),
                 QByteArray("9999-12-31T23:59:59Z"));
    }

    // Only 8-4-4-4-12 hex digits with hyphens are accepted. The last row ends in a Cyrillic Е that
    // looks like a Latin E and is rejected.
    void uuidsAreWrittenUpperCaseAndReadInEitherCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper case") << u"0F8FAD5B-D9CB-469F-A165-70867728950E"_qs << true;
        QTest::newRow("lower case") << u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs << true;
        QTest::newRow("braces") << u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"_qs << false;
        QTest::newRow("no hyphens") << u"0F8FAD5BD9CB469FA16570867728950E"_qs << false;
        QTest::newRow("misplaced hyphen") << u"0F8FAD5BD-9CB-469F-A165-70867728950E"_qs << false;
        QTest::newRow("not hex") << u"0F8FAD5B-D9CB-469F-A165-70867728950G"_qs << false;
        QTest::newRow("short") << u"0F8FAD5B-D9CB-469F-A165-70867728950"_qs << false;
        QTest::newRow("cyrillic letter") << u"0F8FAD5B-D9CB-469F-A165-70867728950Е"_qs << false;
    }

    void uuidsAreWrittenUpperCaseAndReadInEitherCase()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QUuid> uuid = UuidText::parse(text);
        QCOMPARE(uuid.has_value(), accepted);
        if (accepted) {
            // formatString writes upper case, so accepted text formats back as text.toUpper().
            QCOMPARE(UuidText::formatString(*uuid), text.toUpper());
        }
    }

    // A count ending in 1 (but not 11) gives день. A count ending in 2 to 4 (but not 12 to 14)
    // gives дня. All other counts give дней. Negative counts use their digits: -1 gives день. The
    // qint64 extremes end in 08 and 07, so both give дней.
    void russianPlural_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("word");
        const QList<std::pair<qint64, QString>> rows{{1, u"день"_qs},
                                                     {21, u"день"_qs},
                                                     {101, u"день"_qs},
                                                     {2, u"дня"_qs},
                                                     {3, u"дня"_qs},
                                                     {4, u"дня"_qs},
                                                     {22, u"дня"_qs},
                                                     {5, u"дней"_qs},
                                                     {11, u"дней"_qs},
                                                     {12, u"дней"_qs},
                                                     {14, u"дней"_qs},
                                                     {20, u"дней"_qs},
                                                     {25, u"дней"_qs},
                                                     {111, u"дней"_qs},
                                                     {112, u"дней"_qs},
                                                     {0, u"дней"_qs},
                                                     {-1, u"день"_qs},
                                                     {std::numeric_limits<qint64>::min(), u"дней"_qs},
                                                     {std::numeric_limits<qint64>::max(), u"дней"_qs}};
        for (const auto& [count, word] : rows) {
            // Each row is named after its count through %lld.
            QTest::addRow("%lld", count) << count << word;
        }
    }

    void russianPlural()
    {
        QFETCH(qint64, count);
        QFETCH(QString, word);
        QCOMPARE(RussianText::pluralWord(count, u"день"_qs, u"дня"_qs, u"дней"_qs), word);
    }

    // The count as every screen and the command line show it.
    void russianCounts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QString>("words");
        QTest::newRow("1") << qint64(1) << u"1 карточка"_qs << u"1 слово"_qs;
        QTest::newRow("2") << qint64(2) << u"2 карточки"_qs << u"2 слова"_qs;
        QTest::newRow("5") << qint64(5) << u"5 карточек"_qs << u"5 слов"_qs;
        QTest::newRow("11") << qint64(11) << u"11 карточек"_qs << u"11 слов"_qs;
        QTest::newRow("21") << qint64(21) << u"21 карточка"_qs << u"21 слово"_qs;
        QTest::newRow("22") << qint64(22) << u"22 карточки"_qs << u"22 слова"_qs;
        QTest::newRow("25") << qint64(25) << u"25 карточек"_qs << u"25 слов"_qs;
        QTest::newRow("111") << qint64(111) << u"111 карточек"_qs << u"111 слов"_qs;
    }
    // Each result is the count, a space, and the plural form chosen by the rules above.
    void russianCounts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, cards);
        QFETCH(QString, words);
        QCOMPARE(RussianText::cardCount(count), cards);
        QCOMPARE(RussianText::wordCount(count), words);
    }

    // The text counts as Russian if it holds at least one letter of the Russian alphabet, ё
    // included. Letters found only in other Cyrillic alphabets, such as ї and ђ, do not count.
    void russianLetters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("russian");
        QTest::newRow("russian word") << u"яблоко"_qs << true;
        QTest::newRow("yo only") << u"ё"_qs << true;
        QTest::newRow("capital yo") << u"Ё"_qs << true;
        QTest::newRow("mixed") << u"CD-диск"_qs << true;
        QTest::newRow("latin") << u"apple"_qs << false;
        QTest::newRow("ukrainian letter only") << u"ї"_qs << false;
        QTest::newRow("serbian letter only") << u"ђ"_qs << false;
        QTest::newRow("digits") << u"123"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }

    void russianLetters()
    {
        QFETCH(QString, text);
        QFETCH(bool, russian);
        QCOMPARE(RussianText::containsRussianLetter(text), russian);
    }

    // Each row opens a real path to provoke a real operating-system error, and expects its Russian
    // reason.
    void systemReasonsOfRealFilesAreRussian_data()
    {
        QTest::addColumn<QString>("path"); // inside a fresh folder holding "file" and "folder/"
        QTest::addColumn<QIODevice::OpenMode>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << u"missing.json"_qs << QIODevice::OpenMode(QIODevice::ReadOnly)
                                 << u"нет такого файла или папки"_qs;
        QTest::newRow("folder for writing")
            << u"folder"_qs << QIODevice::OpenMode(QIODevice::WriteOnly) << u"это папка, а не файл"_qs;
        QTest::newRow("file as a folder") << u"file/inner.json"_qs << QIODevice::OpenMode(QIODevice::ReadOnly)
                                          << u"часть пути не является папкой"_qs;
        QTest::newRow("no permission")
            << u"locked"_qs << QIODevice::OpenMode(QIODevice::ReadOnly) << u"нет доступа"_qs;
    }

    void systemReasonsOfRealFilesAreRussian()
    {
        QFETCH(QString, path);
        QFETCH(QIODevice::OpenMode, mode);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        // Sets up the fixture: an empty "folder" and two empty files, "file" and "locked".
        QVERIFY(QDir(folder.path()).mkdir(u"folder"_qs));
        for (const QString& name : {u"file"_qs, u"locked"_qs}) {
            QFile made(folder.filePath(name));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        // Clearing every permission on "locked" makes the read-only open fail for an ordinary
        // user.
        QVERIFY(QFile::setPermissions(folder.filePath(u"locked"_qs), QFileDevice::Permissions()));
        QFile file(folder.filePath(path));
        // The open must fail for the error to exist. Under root it succeeds, so the row is
        // skipped.
        if (file.open(mode)) {
            QSKIP("this user may open every file (root)");
        }
        QCOMPARE(SystemErrorText::ofFile(file), reason);
    }

    // Known English system phrases are replaced inside a longer text and the rest is kept, as the
    // "execve: " prefix shows. Unknown text and empty text come back unchanged.
    void systemWordsInsideALongerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("translated");
        QTest::newRow("process start")
            << u"execve: No such file or directory"_qs << u"execve: нет такого файла или папки"_qs;
        QTest::newRow("disk full") << u"No space left on device"_qs << u"на диске нет места"_qs;
        QTest::newRow("read-only") << u"Read-only file system"_qs << u"диск доступен только для чтения"_qs;
        QTest::newRow("system-wide file limit")
            << u"Too many open files in system"_qs << u"открыто слишком много файлов"_qs;
        QTest::newRow("unknown words") << u"Unknown error"_qs << u"Unknown error"_qs;
        QTest::newRow("empty") << QString() << QString();
    }

    void systemWordsInsideALongerText()
    {
        QFETCH(QString, text);
        QFETCH(QString, translated);
        QCOMPARE(SystemErrorText::translated(text), translated);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(CommonFormatsTest)
#include "tst_commonformats.moc"
