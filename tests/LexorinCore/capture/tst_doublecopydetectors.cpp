/*
 * Table-driven tests for two double-copy detectors. PasteboardDoubleCopyDetector takes
 * observations of change count, optional text and time. DoubleCopyDetector takes bare timestamps.
 * Each data row lists the inputs and the value record should return for each one. The matching
 * slot replays the row through a new detector with a 0.7 s interval and compares the whole list at
 * once. A separate slot reads previousCopy and lastChangeCount directly, to show what an unchanged
 * change count leaves alone.
 */
#include "capture/DoubleCopyDetector.h"
#include "capture/PasteboardDoubleCopyDetector.h"

#include <QTest>

namespace {

// One clipboard observation: its change count, its text (none for an image or a file)
// and its time.
struct Observation {
    // Compared with the detector's last seen count: an equal value means the clipboard was polled
    // without a new copy.
    qint64 changeCount = 0;
    // An empty optional models a copy that carries no text, such as an image or a file.
    std::optional<QString> text;
    double at = 0;
};

} // namespace

// These declarations let QTest::addColumn and QFETCH store the struct and the list of structs in
// the data table.
Q_DECLARE_METATYPE(Observation)
Q_DECLARE_METATYPE(QList<Observation>)

class DoubleCopyDetectorsTest : public QObject {
    Q_OBJECT

private slots:
    void pasteboardDetector_data()
    {
        QTest::addColumn<QList<Observation>>("observations");
        QTest::addColumn<QList<bool>>("expected");

        // A named empty optional lets rows pass "no text" inside the brace lists, where a bare
        // nullopt would not pick the field type.
        const std::optional<QString> noText;
        QTest::newRow("same word 0.5 s apart")
            << QList<Observation>{{1, u"apple"_qs, 10.0}, {2, u"apple"_qs, 10.5}} << QList<bool>{false, true};
        // 5.7 − 5.0 is a hair above 0.7 in binary; the bound still holds.
        QTest::newRow("exactly the interval apart")
            << QList<Observation>{{1, u"apple"_qs, 5.0}, {2, u"apple"_qs, 5.7}} << QList<bool>{false, true};
        // 5.701 − 5.0 = 0.701, which is just over the 0.7 s interval, so the second copy is not
        // reported.
        QTest::newRow("just past the interval")
            << QList<Observation>{{1, u"apple"_qs, 5.0}, {2, u"apple"_qs, 5.701}}
            << QList<bool>{false, false};
        // The late copy becomes the pending one: a third copy soon after it is a double.
        QTest::newRow("0.8 s apart, then again")
            << QList<Observation>{{1, u"apple"_qs, 10.0}, {2, u"apple"_qs, 10.8}, {3, u"apple"_qs, 11.2}}
            << QList<bool>{false, false, true};
        // The texts match only if leading and trailing white space is dropped and the inner double
        // space collapses to one, so the detector normalises both.
        QTest::newRow("white space differs")
            << QList<Observation>{{1, u"ice  cream"_qs, 10.0}, {2, u" ice cream\n"_qs, 10.3}}
            << QList<bool>{false, true};
        // A at 10.0 and B at 10.2 differ, so B becomes the pending copy; the second B at 10.4 is
        // 0.2 s later and completes the pair.
        QTest::newRow("A, B, B") << QList<Observation>{{1, u"A"_qs, 10.0},
                                                       {2, u"B"_qs, 10.2},
                                                       {3, u"B"_qs, 10.4}}
                                 << QList<bool>{false, false, true};
        // A hit clears the pending copy, so copy 3 starts a new pair and copy 4 completes it.
        QTest::newRow("four quick copies make two doubles") << QList<Observation>{{1, u"x"_qs, 10.0},
                                                                                  {2, u"x"_qs, 10.2},
                                                                                  {3, u"x"_qs, 10.4},
                                                                                  {4, u"x"_qs, 10.6}}
                                                            << QList<bool>{false, true, false, true};
        // Polling without a change never counts, whatever the text reads.
        QTest::newRow("unchanged count") << QList<Observation>{{1, u"A"_qs, 10.0},
                                                               {1, u"A"_qs, 10.1},
                                                               {1, u"B"_qs, 10.2},
                                                               {2, u"A"_qs, 10.3}}
                                         << QList<bool>{false, false, false, true};
        // The text-less copy at 10.1 drops the pending A, so the A at 10.2 has nothing to pair
        // with.
        QTest::newRow("an image copy breaks the pair")
            << QList<Observation>{{1, u"A"_qs, 10.0}, {2, noText, 10.1}, {3, u"A"_qs, 10.2}}
            << QList<bool>{false, false, false};
        QTest::newRow("only white space breaks the pair")
            << QList<Observation>{{1, u"A"_qs, 10.0}, {2, u" \t\n"_qs, 10.1}, {3, u"A"_qs, 10.2}}
            << QList<bool>{false, false, false};
        // 9.5 − 10.0 is negative and is not a double; 9.5 becomes pending, and 10.1 − 9.5 = 0.6
        // completes the pair.
        QTest::newRow("earlier timestamp replaces the pending copy")
            << QList<Observation>{{1, u"A"_qs, 10.0}, {2, u"A"_qs, 9.5}, {3, u"A"_qs, 10.1}}
            << QList<bool>{false, false, true};
        // What the clipboard held when the detector was made is never the first copy.
        QTest::newRow("initial count is not a copy")
            << QList<Observation>{{0, u"A"_qs, 10.0}, {1, u"A"_qs, 10.1}} << QList<bool>{false, false};
    }

    void pasteboardDetector()
    {
        QFETCH(QList<Observation>, observations);
        QFETCH(QList<bool>, expected);
        // The initial change count is 0, so the last row's first observation, with count 0, is
        // treated as no change.
        PasteboardDoubleCopyDetector detector(0, 0.7);
        QList<bool> results;
        for (const Observation& observation : observations) {
            results << detector.record(observation.changeCount, observation.text, observation.at);
        }
        QCOMPARE(results, expected);
    }

    void pasteboardDetectorKeepsStateOnUnchangedCount()
    {
        // The initial count is 7, so the first record with count 8 is a real copy.
        PasteboardDoubleCopyDetector detector(7, 0.7);
        QVERIFY(!detector.record(8, u"  apple "_qs, 1.0));
        const auto pending = detector.previousCopy();
        // The pending copy keeps the trimmed text and the time of the copy.
        QCOMPARE(pending, (PasteboardDoubleCopyDetector::Copy{u"apple"_qs, 1.0}));
        // Count 8 repeats, so the different text is ignored and the pending copy and last count
        // stay as they were.
        QVERIFY(!detector.record(8, u"pear"_qs, 1.2));
        QCOMPARE(detector.previousCopy(), pending);
        QCOMPARE(detector.lastChangeCount(), 8);
        // 1.3 − 1.0 = 0.3 s with matching text, so this is a double, and the pending copy is
        // cleared afterwards.
        QVERIFY(detector.record(9, u"apple"_qs, 1.3));
        QVERIFY(!detector.previousCopy());
    }

    void timeDetector_data()
    {
        QTest::addColumn<QList<double>>("events");
        // When true, reset is called just before the last event, to check that it forgets the
        // pending time.
        QTest::addColumn<bool>("resetBeforeLast");
        QTest::addColumn<QList<bool>>("expected");

        QTest::newRow("inclusive bound") << QList<double>{5.0, 5.7} << false << QList<bool>{false, true};
        QTest::newRow("too far apart") << QList<double>{5.0, 5.71} << false << QList<bool>{false, false};
        QTest::newRow("reset forgets") << QList<double>{5.0, 5.1} << true << QList<bool>{false, false};
        // 4.0 is earlier than 5.0, so it is no double but becomes pending; 4.5 − 4.0 = 0.5 then
        // counts.
        QTest::newRow("earlier event")
            << QList<double>{5.0, 4.0, 4.5} << false << QList<bool>{false, false, true};
        // After the hit at 1.1, the pending time is gone, so 1.2 starts over and 1.3 completes a
        // new pair.
        QTest::newRow("hit clears") << QList<double>{1.0, 1.1, 1.2, 1.3} << false
                                    << QList<bool>{false, true, false, true};
    }

    void timeDetector()
    {
        QFETCH(QList<double>, events);
        QFETCH(bool, resetBeforeLast);
        QFETCH(QList<bool>, expected);
        DoubleCopyDetector detector(0.7);
        QList<bool> results;
        for (qsizetype index = 0; index < events.size(); ++index) {
            if (resetBeforeLast && index == events.size() - 1) {
                detector.reset();
            }
            results << detector.record(events[index]);
        }
        QCOMPARE(results, expected);
        // A hit clears the pending time, and a miss leaves the last event pending, so the check is
        // the opposite of the last result.
        QCOMPARE(detector.previousCopyAt().has_value(), !expected.last());
    }
};

QTEST_GUILESS_MAIN(DoubleCopyDetectorsTest)
#include "tst_doublecopydetectors.moc"
