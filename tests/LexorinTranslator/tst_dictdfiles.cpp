/*
 * Tests the dictd reading code from the bottom up. It covers the base64 numbers of the index, the
 * parsing of index lines, and the dictzip reader checked against gzip's own output for chunked,
 * plain and whole-gzip files. It also covers failures on reads outside the text or on damaged
 * files, the folding of headwords into lookup keys, and a dictionary that joins an index with its
 * data file. The fixtures come from TRANSLATOR_FIXTURES, and the checks that need installed
 * dictionaries under DEBIAN_DICTIONARIES skip when those are absent.
 */
#include "dictd/DictdDictionary.h"
#include "dictd/DictdIndex.h"
#include "dictd/DictionaryError.h"
#include "dictd/DictzipReader.h"
#include "dictd/HeadwordKey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// The dictd files: the index, the dictzip data file, and a dictionary over both. The
// fixtures were made by the dictd project's own dictfmt and dictzip; the data files'
// text is checked against gzip's reading of the same file.
class DictdFilesTest : public QObject {
    Q_OBJECT

private:
    static QString fixture(const QString& name) { return QStringLiteral(TRANSLATOR_FIXTURES "/") + name; }

    // gzip's output serves as the reference text that every DictzipReader read is compared with.
    // The helper waits up to 30 seconds for the whole file.
    static QByteArray gunzipped(const QString& path)
    {
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
        gzip.waitForFinished(30000);
        return gzip.readAllStandardOutput();
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Every article of `index` read from `reader` is the same text as in `text`.
    static void compareArticles(DictzipReader& reader, const DictdIndex& index, const QByteArray& text)
    {
        // A failed QCOMPARE returns from this helper at the first differing article, and the
        // failure is recorded for the calling test.
        for (const DictdIndex::Entry& entry : index.entries()) {
            QCOMPARE(reader.read(entry.offset, entry.length),
                     text.mid(qsizetype(entry.offset), qsizetype(entry.length)));
        }
    }

private slots:
    // Digits use the standard base64 alphabet, A–Z as 0–25, a–z as 26–51, 0–9 as 52–61, then + and
    // /, with the most significant digit first. "BA" is 1 × 64 + 0 = 64. "P//////////" is 4 bits
    // plus ten 6-bit digits, exactly 64 set bits. "Q" at the front needs a fifth bit, which
    // overflows, so the result is empty.
    void numbersAreDictdBase64_data()
    {
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<std::optional<quint64>>("value");
        QTest::newRow("zero") << QByteArray("A") << std::optional<quint64>(0);
        QTest::newRow("one digit") << QByteArray("/") << std::optional<quint64>(63);
        QTest::newRow("two digits") << QByteArray("BA") << std::optional<quint64>(64);
        QTest::newRow("three digits") << QByteArray("CpQ") << std::optional<quint64>(2 * 4096 + 41 * 64 + 16);
        QTest::newRow("largest") << QByteArray("P//////////") << std::optional<quint64>(~quint64(0));
        QTest::newRow("overflow") << QByteArray("Q//////////") << std::optional<quint64>();
        QTest::newRow("empty") << QByteArray() << std::optional<quint64>();
        QTest::newRow("not a digit") << QByteArray("B=") << std::optional<quint64>();
    }

    void numbersAreDictdBase64()
    {
        QFETCH(QByteArray, digits);
        QFETCH(std::optional<quint64>, value);
        QCOMPARE(DictdIndex::decodeNumber(digits), value);
    }

    void indexLinesAreReadAndBrokenOnesSkipped()
    {
        // The apple line gives "FZ" = 5 × 64 + 25 and "C1" = 2 × 64 + 53. The "c" of the second
        // line is 28, and the extra column and the CRLF ending do not stop that line being read.
        // The last line has no newline and still counts. Of the blank line and the four broken
        // lines, four are expected to be counted as skipped.
        const DictdIndex index = DictdIndex::parse("apple\tFZ\tC1\n"
                                                   "Adam's apple\tB\tc\toriginal headword\r\n"
                                                   "\n"
                                                   "no columns\n"
                                                   "one column\tB\n"
                                                   "bad number\tB*\tc\n"
                                                   "\tB\tc\n"
                                                   "zebra\tPtP\tl");
        QCOMPARE(index.entries().size(), 3);
        QCOMPARE(index.entries()[0].headword, u"apple"_qs);
        QCOMPARE(index.entries()[0].offset, quint64(5 * 64 + 25));
        QCOMPARE(index.entries()[0].length, quint64(2 * 64 + 53));
        QCOMPARE(index.entries()[1].headword, u"Adam's apple"_qs);
        QCOMPARE(index.entries()[1].length, quint64(28));
        QCOMPARE(index.entries()[2].headword, u"zebra"_qs);
        QCOMPARE(index.skippedLines(), 4);
    }

    void dictzipChunksReadTheSameTextAsGzip()
    {
        const QString path = fixture(u"mueller7.dict.dz"_qs);
        const QByteArray text = gunzipped(path);
        // Keeps the fixture large enough for the reads below, which start at offset 50000.
        QVERIFY(text.size() > 60000);
        DictzipReader reader(path);
        QVERIFY(reader.isChunked());
        QCOMPARE(reader.size(), quint64(text.size()));
        compareArticles(reader, DictdIndex::parse(read(fixture(u"mueller7.index"_qs))), text);
        // Across the first chunk boundary, at the very end, and nothing at all.
        QCOMPARE(reader.read(50000, 14000), text.mid(50000, 14000));
        QCOMPARE(reader.read(quint64(text.size()) - 10, 10), text.right(10));
        // A zero-length read exactly at the end returns nothing instead of failing. A read one
        // byte further does fail, as readsOutsideTheTextFail shows.
        QCOMPARE(reader.read(quint64(text.size()), 0), QByteArray());
    }

    void plainAndWholeGzipFilesReadTheSameText()
    {
        const QByteArray text = gunzipped(fixture(u"mueller7.dict.dz"_qs));
        const DictdIndex index = DictdIndex::parse(read(fixture(u"mueller7.index"_qs)));
        QTemporaryDir folder;
        const QString plain = folder.filePath(u"plain.dict"_qs);
        write(plain, text);
        DictzipReader plainReader(plain);
        // An uncompressed data file is read as it is, without chunks.
        QVERIFY(!plainReader.isChunked());
        compareArticles(plainReader, index, text);

        // gzip without dictzip's chunk table: read whole, once.
        QProcess gzip;
        // -k keeps plain.dict beside the new plain.dict.gz, and -n leaves the name and timestamp
        // out of the header.
        gzip.start(u"gzip"_qs, {u"-kn"_qs, plain});
        QVERIFY(gzip.waitForFinished(10000));
        DictzipReader gzipReader(plain + u".gz"_qs);
        QVERIFY(!gzipReader.isChunked());
        compareArticles(gzipReader, index, text);
    }

    void readsOutsideTheTextFail()
    {
        DictzipReader reader(fixture(u"mueller7.dict.dz"_qs));
        const quint64 size = reader.size();
        // Reading at size + 1 fails even with length 0. ~0 + 2 wraps past 64 bits and must still
        // fail, and a length one over maximumReadLength is refused even from offset 0.
        QVERIFY_THROWS_EXCEPTION(DictionaryError, reader.read(size + 1, 0));
        QVERIFY_THROWS_EXCEPTION(DictionaryError, reader.read(size, 1));
        QVERIFY_THROWS_EXCEPTION(DictionaryError, reader.read(~quint64(0), 2));
        QVERIFY_THROWS_EXCEPTION(DictionaryError, reader.read(0, DictzipReader::maximumReadLength + 1));
    }

    void damagedFilesFailWithTheirName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = read(fixture(u"mueller7.dict.dz"_qs));
        // Four kinds of damage: half the file, a header cut at 14 bytes, and the gzip header's
        // compression-method byte (offset 2) set to 9 instead of deflate's 8. The last is half the
        // file followed by junk bytes, so the length stays plausible while the chunks do not
        // decode.
        QTest::newRow("cut in the chunk data") << good.left(good.size() / 2);
        QTest::newRow("cut in the header") << good.left(14);
        QByteArray method = good;
        method[2] = 9;
        QTest::newRow("unknown compression") << method;
        QTest::newRow("garbage chunks") << good.left(good.size() / 2) + QByteArray(good.size(), '\xAB');
    }

    void damagedFilesFailWithTheirName()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"broken.dict.dz"_qs);
        write(path, bytes);
        try {
            DictzipReader reader(path);
            // Some damage only shows when a damaged chunk is decompressed, so the whole text is
            // read in 1000-byte steps. If the constructor and every read succeed, the test fails.
            for (quint64 at = 0; at + 1000 < reader.size(); at += 1000) {
                reader.read(at, 1000);
            }
            QFAIL("a damaged file was read");
        } catch (const DictionaryError& error) {
            // The error must name the file, so a user can tell which dictionary is broken.
            QVERIFY2(error.description().contains(path), qPrintable(error.description()));
        }
    }

    void headwordKeysFoldCaseAccentsAndPunctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("spaced");
        // of() drops punctuation entirely, while spacedOf() turns a hyphen into a space. Case and
        // accents fold in both, and runs of spaces and the curly apostrophe in "Adam’s  apple"
        // reduce to "adams apple".
        QTest::newRow("case") << u"Apple"_qs << u"apple"_qs << u"apple"_qs;
        QTest::newRow("accents") << u"CAFÉ"_qs << u"cafe"_qs << u"cafe"_qs;
        QTest::newRow("apostrophes") << u"Adam’s  apple"_qs << u"adams apple"_qs << u"adams apple"_qs;
        QTest::newRow("hyphen") << u"set-up"_qs << u"setup"_qs << u"set up"_qs;
        QTest::newRow("dots") << u"e.g."_qs << u"eg"_qs << u"eg"_qs;
        QTest::newRow("only punctuation") << u"--"_qs << QString() << QString();
    }

    void headwordKeysFoldCaseAccentsAndPunctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, spaced);
        QCOMPARE(HeadwordKey::of(text), key);
        QCOMPARE(HeadwordKey::spacedOf(text), spaced);
    }

    void apostrophesAgreeWhenTheTextHasThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("headword");
        QTest::addColumn<bool>("agree");
        // Judging by the rows, an apostrophe in the text must match one in the headword, curly or
        // straight, at the same place. Text with no apostrophe agrees with any headword, but an
        // apostrophe the headword lacks, or one in another place, does not.
        QTest::newRow("none in the text") << u"its"_qs << u"it's"_qs << true;
        QTest::newRow("left out by the text") << u"adams apple"_qs << u"Adam's apple"_qs << true;
        QTest::newRow("the same") << u"Adam’s apple"_qs << u"Adam's apple"_qs << true;
        QTest::newRow("none in the headword") << u"it's"_qs << u"its"_qs << false;
        QTest::newRow("elsewhere") << u"the boys' room"_qs << u"the boy's room"_qs << false;
    }

    void apostrophesAgreeWhenTheTextHasThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, headword);
        QTEST(HeadwordKey::apostrophesAgree(text, headword), "agree");
    }

    void dictionaryFindsArticlesByFoldedHeadword()
    {
        const std::unique_ptr<DictdDictionary> mueller =
            DictdDictionary::open(QStringLiteral(TRANSLATOR_FIXTURES), u"mueller7"_qs);
        QVERIFY(mueller);
        QCOMPARE(mueller->name(), u"mueller7"_qs);
        QCOMPARE(mueller->headwordCount(), 30); // the index lists 37 lines, 7 of them about the database
        // Case and surrounding spaces do not matter, and each spelling finds the one article.
        for (const QString& spelling : {u"apple"_qs, u"Apple"_qs, u" APPLE "_qs}) {
            const QList<DictdDictionary::Entry> entries = mueller->entries(spelling);
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().headword, u"apple"_qs);
            QVERIFY(entries.first().text.startsWith(u"apple\n   [↗æpl] _n.\n   1) яблоко\n"_qs));
        }
        QCOMPARE(mueller->entries(u"cafe"_qs).first().headword, u"café"_qs);
        // The index's database lines are not offered as headwords.
        QVERIFY(mueller->entries(u"00-database-info"_qs).isEmpty());
        QVERIFY(mueller->entries(u"pear"_qs).isEmpty());
        // A hyphenated headword: its own key drops the hyphen; read as a space it is a
        // weaker match kept apart.
        QCOMPARE(mueller->entries(u"setup"_qs).first().headword, u"set-up"_qs);
        // "set up" does not match set-up among ordinary entries. It shows up only through
        // hyphenatedEntryNumbers, as the same entries set-up finds.
        QVERIFY(mueller->entryNumbers(u"set up"_qs).isEmpty());
        QCOMPARE(mueller->hyphenatedEntryNumbers(u"set up"_qs), mueller->entryNumbers(u"set-up"_qs));

        const std::unique_ptr<DictdDictionary> freeDict =
            DictdDictionary::open(QStringLiteral(TRANSLATOR_FIXTURES), u"freedict-eng-rus"_qs);
        QVERIFY(freeDict);
        // FreeDict's index drops apostrophes; the key meets it.
        QCOMPARE(freeDict->entries(u"Adam’s apple"_qs).first().text,
                 u"Adam's apple /ædəmzæpl/\nадамово яблоко\n"_qs);
    }

    void missingOrEmptyDictionaries()
    {
        QTemporaryDir folder;
        // A missing dictionary opens as null instead of throwing, whether both files are absent or
        // only the data file.
        QVERIFY(!DictdDictionary::open(folder.path(), u"mueller7"_qs));
        QVERIFY(QFile::copy(fixture(u"mueller7.index"_qs), folder.filePath(u"mueller7.index"_qs)));
        QVERIFY(!DictdDictionary::open(folder.path(), u"mueller7"_qs)); // no data file
        write(folder.filePath(u"empty.index"_qs), "not an index\n");
        write(folder.filePath(u"empty.dict"_qs), "text");
        // When both files exist but the index yields nothing usable, opening throws
        // DictionaryError instead of returning null.
        QVERIFY_THROWS_EXCEPTION(DictionaryError, DictdDictionary::open(folder.path(), u"empty"_qs));
    }

    void theDebianDictionariesRead()
    {
        const QString path = QStringLiteral(DEBIAN_DICTIONARIES "/mueller7.dict.dz");
        if (!QFile::exists(path)) {
            QSKIP("mueller7-dict is not installed");
        }
        const QByteArray text = gunzipped(path);
        DictzipReader reader(path);
        QVERIFY(reader.isChunked());
        QCOMPARE(reader.size(), quint64(text.size()));
        const DictdIndex index =
            DictdIndex::parse(read(QStringLiteral(DEBIAN_DICTIONARIES "/mueller7.index")));
        // The counts belong to the installed Mueller dictionary, so this test also catches a
        // changed package.
        QCOMPARE(index.entries().size(), 46205);
        QCOMPARE(index.skippedLines(), 0);
        // Articles in a random order, so that chunks are read in any order.
        QRandomGenerator random(18);
        for (int i = 0; i < 2000; ++i) {
            const DictdIndex::Entry& entry = index.entries()[random.bounded(index.entries().size())];
            QCOMPARE(reader.read(entry.offset, entry.length),
                     text.mid(qsizetype(entry.offset), qsizetype(entry.length)));
        }
        const std::unique_ptr<DictdDictionary> mueller =
            DictdDictionary::open(QStringLiteral(DEBIAN_DICTIONARIES), u"mueller7"_qs);
        // A full dictionary over the installed files answers a plain lookup.
        QVERIFY(mueller->entries(u"apple"_qs).first().text.contains(u"яблоко"_qs));
    }
};

QTEST_GUILESS_MAIN(DictdFilesTest)
#include "tst_dictdfiles.moc"
