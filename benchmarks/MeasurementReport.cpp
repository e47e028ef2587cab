// The table scripts/measure-app prints: for each deck, what the application measured in
// its self-run mode (N.json) and what the script sampled from /proc while it idled
// (N.samples), as times, ratios, and the targets met or missed by the largest deck.
//
//   measurement_report RESULTS_DIR N...   (the first N is the empty deck, the last the largest)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <tuple>

namespace {

// One deck's results, identified by its card count: the application's JSON object and the script's
// key=value samples. Either half may be empty when its file was missing. Every accessor returns
// nullopt when a value is absent or unusable, so the report prints a dash instead of a made-up
// figure.
struct DeckResult {
    int cards = 0;
    QJsonObject measured;
    QMap<QString, QString> sampled;

    // Only JSON numbers count. A missing key or a quoted string such as "12" gives nullopt.
    std::optional<double> number(const QString& key) const
    {
        const QJsonValue value = measured.value(key);
        return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
    }
    std::optional<double> sample(const QString& key) const
    {
        bool ok = false;
        const double value = sampled.value(key).toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }
    // For example, an rssKb of 163840 becomes 160 MB.
    std::optional<double> residentMB() const
    {
        const std::optional<double> kb = sample(QStringLiteral("rssKb"));
        return kb ? std::optional<double>(*kb / 1024.0) : std::nullopt;
    }
    // Percent of one core over the idle pause: from the threads' nanoseconds on a
    // processor when the script read them, else from clock ticks (0.1% steps).
    std::optional<double> idleCPU() const
    {
        // For example, 50,000,000 ns over 10 s of idling gives 100 * 0.05 / 10 = 0.5 %. An idle
        // time of zero or below falls through to the tick figure rather than being divided by.
        const auto nanoseconds = sample(QStringLiteral("cpuNanoseconds"));
        const auto idleSeconds = sample(QStringLiteral("idleSeconds"));
        if (nanoseconds && idleSeconds && *idleSeconds > 0) {
            return 100.0 * *nanoseconds / 1e9 / *idleSeconds;
        }
        return idleCPUByTicks();
    }
    // At 100 ticks per second over 10 s, one tick is 100 * 1 / 100 / 10 = 0.1 % of a core. All
    // three samples must be present, and both divisors must be positive.
    std::optional<double> idleCPUByTicks() const
    {
        const auto ticks = sample(QStringLiteral("cpuTicks"));
        const auto perSecond = sample(QStringLiteral("clockTicksPerSecond"));
        const auto seconds = sample(QStringLiteral("idleSeconds"));
        if (!ticks || !perSecond || !seconds || *perSecond <= 0 || *seconds <= 0) {
            return std::nullopt;
        }
        return 100.0 * *ticks / *perSecond / *seconds;
    }
    // How long the step the script stopped the run in had taken by then, when that step
    // starts with `prefix` (the application writes down each step before taking it).
    std::optional<double> stoppedAfterSeconds(const QString& prefix) const
    {
        // A missing pendingStep reads as an empty string, which fails startsWith for any nonempty
        // prefix, so that case gives nullopt.
        const QString step = measured.value(QStringLiteral("pendingStep")).toString();
        // The start: as the application took it, or as the script launched it.
        const auto since = prefix.isEmpty() ? (number(QStringLiteral("startedAtEpochMs"))
                                                   ? number(QStringLiteral("startedAtEpochMs"))
                                                   : sample(QStringLiteral("launchedAtEpochMs")))
                                            : number(QStringLiteral("pendingSinceEpochMs"));
        const auto stopped = sample(QStringLiteral("stoppedAtEpochMs"));
        // An empty prefix measures from the run's start and ignores the pending step; this is how
        // a missing first frame gets a lower bound. For example, a start at 1,000,000 ms and a
        // stop at 1,030,000 ms gives 30 s.
        if (!since || !stopped || (!prefix.isEmpty() && !step.startsWith(prefix))) {
            return std::nullopt;
        }
        return (*stopped - *since) / 1000.0;
    }
    // For example, a save median of 12 ms over a floor of 4 ms gives 3. A zero floor gives nullopt
    // instead of dividing.
    std::optional<double> ratio(const QString& key, const QString& floorKey) const
    {
        const auto value = number(key);
        const auto floor = number(floorKey);
        return value && floor && *floor > 0 ? std::optional<double>(*value / *floor) : std::nullopt;
    }
};

// Reads N.json and N.samples from the folder. A file that cannot be opened leaves its half empty
// instead of failing. Invalid JSON, or a document that is not an object, also gives an empty
// object.
DeckResult load(const QDir& folder, int cards)
{
    DeckResult result;
    result.cards = cards;
    QFile measured(folder.filePath(QStringLiteral("%1.json").arg(cards)));
    if (measured.open(QIODevice::ReadOnly)) {
        result.measured = QJsonDocument::fromJson(measured.readAll()).object();
    }
    QFile sampled(folder.filePath(QStringLiteral("%1.samples").arg(cards)));
    if (sampled.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Each line is split at its first '=', so a value may itself contain '='. Lines without
        // '=', or starting with it, are skipped. A repeated key keeps its last value.
        for (const QByteArray& line : sampled.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0) {
                result.sampled.insert(QString::fromUtf8(line.left(equals)),
                                      QString::fromUtf8(line.mid(equals + 1)));
            }
        }
    }
    return result;
}

QString deckName(int cards)
{
    // The C locale groups thousands with commas, so 10000 reads "10,000 cards".
    return cards == 0 ? QStringLiteral("empty") : QLocale::c().toString(cards) + QStringLiteral(" cards");
}

QString milliseconds(std::optional<double> value)
{
    if (!value) {
        return QStringLiteral("—");
    }
    // Values of 100 ms and above drop their decimals, so 123.4 prints "123 ms" and 15.26 prints
    // "15.3 ms".
    return *value >= 100 ? QStringLiteral("%1 ms").arg(*value, 0, 'f', 0)
                         : QStringLiteral("%1 ms").arg(*value, 0, 'f', 1);
}

QString times(std::optional<double> value)
{
    // For example, 12.3 prints "12x" and 2.34 prints "2.3x".
    return value ? QStringLiteral("%1x").arg(*value, 0, 'f', *value >= 10 ? 0 : 1) : QStringLiteral("—");
}

QString megabytes(std::optional<double> value)
{
    return value ? QStringLiteral("%1 MB").arg(*value, 0, 'f', 0) : QStringLiteral("—");
}

QString percent(std::optional<double> value)
{
    // Below 10 % two decimals are kept, so an idle figure such as 0.25 stays visible; 12.7 prints
    // "13 %".
    return value ? QStringLiteral("%1 %").arg(*value, 0, 'f', *value >= 10 ? 0 : 2) : QStringLiteral("—");
}

// Returns nullopt unless both values exist and the base is positive.
std::optional<double> over(std::optional<double> value, std::optional<double> base)
{
    return value && base && *base > 0 ? std::optional<double>(*value / *base) : std::nullopt;
}

// The difference in resident MB, only when both decks were sampled. It can be negative.
std::optional<double> residentAbove(const DeckResult& deck, const DeckResult& empty)
{
    const std::optional<double> resident = deck.residentMB();
    const std::optional<double> base = empty.residentMB();
    if (!resident || !base) {
        return std::nullopt;
    }
    return resident.value_or(0) - base.value_or(0);
}

QString megabytesAbove(const DeckResult& deck, const DeckResult& empty)
{
    const std::optional<double> above = residentAbove(deck, empty);
    if (!above) {
        return QStringLiteral("—");
    }
    const double value = above.value_or(0);
    // A plus sign is added for zero and for growth, while a drop keeps its own minus: "+12 MB",
    // "-3 MB".
    return QStringLiteral("%1%2 MB").arg(value >= 0 ? QStringLiteral("+") : QString()).arg(value, 0, 'f', 0);
}

// One stream serves the whole report; it is flushed before main returns.
QTextStream out(stdout);

void row(const QStringList& cells, const QList<int>& widths)
{
    QString line;
    for (qsizetype index = 0; index < cells.size(); ++index) {
        // The first column is left-aligned and the rest right-aligned. A cell wider than its
        // column is not cut, so it pushes the following cells right.
        line += index == 0 ? cells[index].leftJustified(widths[index])
                           : cells[index].rightJustified(widths[index]);
    }
    // Trimming drops the last column's unused padding before the two-space indent is added.
    out << line.trimmed().prepend(QStringLiteral("  ")) << '\n';
}

// PASS or MISS with what was measured; MISS "not measured" when nothing was.
void target(std::optional<bool> met, const QString& text, const QString& value)
{
    // A measured miss and an unmeasured target both print MISS; only the text after the colon
    // tells them apart.
    out << "  " << (met.value_or(false) ? "PASS" : "MISS") << "  " << text << ": "
        << (met ? value : QStringLiteral("not measured")) << '\n';
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The results folder and at least one deck size are required. The sizes are used in the given
    // order, not sorted, and a non-numeric size reads as 0.
    if (arguments.size() < 3) {
        std::fputs("usage: measurement_report RESULTS_DIR N...\n", stderr);
        return 2;
    }
    const QDir folder(arguments[1]);
    QList<DeckResult> decks;
    for (const QString& size : arguments.mid(2)) {
        decks << load(folder, size.toInt());
    }
    // With a single size, the baseline and the largest deck are the same results.
    const DeckResult& empty = decks.first();
    const DeckResult& largest = decks.last();

    // One width per header column below, in the same order.
    const QList<int> widths{14, 13, 11, 10, 12, 18, 18, 10};
    row({QStringLiteral("deck"), QStringLiteral("first frame"), QStringLiteral("resident"),
         QStringLiteral("idle CPU"), QStringLiteral("search key"), QStringLiteral("save (/floor)"),
         QStringLiteral("grade (/floor)"), QStringLiteral("floor")},
        widths);
    for (const DeckResult& deck : decks) {
        // A time, or how long its step had run when the run was stopped in it.
        const auto cell = [&deck](const QString& key, const QString& step) {
            if (const auto value = deck.number(key)) {
                return milliseconds(value);
            }
            const auto stopped = deck.stoppedAfterSeconds(step);
            return stopped ? QStringLiteral("> %1 s").arg(*stopped, 0, 'f', 0) : QStringLiteral("—");
        };
        // The ratio is added in parentheses, for example "12.0 ms (3.0x)". When the median is
        // missing the ratio is too, so only the stopped time or a dash shows.
        const auto withRatio = [&deck, &cell](const QString& key, const QString& step) {
            const auto ratio = deck.ratio(key, QStringLiteral("floorMedianMs"));
            return cell(key, step) + (ratio ? QStringLiteral(" (%1)").arg(times(ratio)) : QString());
        };
        // First frame passes an empty step, so a missing time is counted from the run's start.
        row({deckName(deck.cards), cell(QStringLiteral("firstFrameMs"), QString()),
             megabytes(deck.residentMB()), percent(deck.idleCPU()),
             cell(QStringLiteral("keystrokeMedianMs"), QStringLiteral("a search key")),
             withRatio(QStringLiteral("saveMedianMs"), QStringLiteral("saving")),
             withRatio(QStringLiteral("gradeMedianMs"), QStringLiteral("grading")),
             milliseconds(deck.number(QStringLiteral("floorMedianMs")))},
            widths);
    }
    const QStringList legend{
        u"first frame: from the process start to the window's first frame; resident: after the first"_qs,
        u"frame and a 2 s pause; idle CPU: share of one core over 10 s of idling; search key: median over"_qs,
        u"up to 20 keys typed into the dictionary's search, each to the first frame showing the filtered"_qs,
        u"list; save and grade: median over up to 5 (a card saved from the add tab, a review graded"_qs,
        u"\"good\"; fewer when slow), beside the floor of the store, reading the deck's bytes and writing"_qs,
        u"them atomically (median over 5); \"> N s\": the run was stopped N s into that step."_qs};
    out << '\n';
    for (const QString& line : legend) {
        out << "  " << line << '\n';
    }

    out << "\nDetails:\n";
    for (const DeckResult& deck : decks) {
        QStringList details;
        // An empty object means N.json was missing or unreadable, so only the script's note can be
        // added.
        if (deck.measured.isEmpty()) {
            details << QStringLiteral(
                "no result from the application (it writes one once its window is loaded)");
            if (const QString note = deck.sampled.value(QStringLiteral("note")); !note.isEmpty()) {
                details << QStringLiteral("note: ") + note;
            }
            out << "  " << deckName(deck.cards) << ": " << details.join(QStringLiteral("; ")) << '\n';
            continue;
        }
        details << QStringLiteral("cards in the view model %1")
                       .arg(deck.measured.value(QStringLiteral("cardCount")).toInt());
        details << QStringLiteral("dictionary opened in %1")
                       .arg(milliseconds(deck.number(QStringLiteral("dictionaryOpenMs"))));
        // These are the sizes of the raw arrays behind the medians; a missing array counts as 0.
        details << QStringLiteral("medians over %1 keys, %2 saves, %3 grades")
                       .arg(deck.measured.value(QStringLiteral("keystrokeMs")).toArray().size())
                       .arg(deck.measured.value(QStringLiteral("saveMs")).toArray().size())
                       .arg(deck.measured.value(QStringLiteral("gradeMs")).toArray().size());
        details << QStringLiteral("idle CPU by clock ticks %1").arg(percent(deck.idleCPUByTicks()));
        details << QStringLiteral("a search key handled in %1")
                       .arg(milliseconds(deck.number(QStringLiteral("keystrokeHandledMedianMs"))));
        // This appears only when at least one key left the list unchanged.
        if (const auto unchanged = deck.number(QStringLiteral("keystrokesWithoutListChange"));
            unchanged && *unchanged > 0) {
            details << QStringLiteral("%1 keys left the list as it was").arg(*unchanged);
        }
        details << QStringLiteral("save shown after %1, grade shown after %2")
                       .arg(milliseconds(deck.number(QStringLiteral("saveShownMedianMs"))),
                            milliseconds(deck.number(QStringLiteral("gradeShownMedianMs"))));
        if (const auto bytes = deck.number(QStringLiteral("deckBytes"))) {
            details << QStringLiteral("deck %1 MB").arg(*bytes / 1e6, 0, 'f', 1);
        }
        const QString phase = deck.measured.value(QStringLiteral("phase")).toString();
        // Any phase other than "done", including none at all, is reported.
        if (phase != QStringLiteral("done")) {
            details << QStringLiteral("the run stopped in phase \"%1\"")
                           .arg(phase.isEmpty() ? QStringLiteral("none") : phase);
        }
        // The full pending step is passed as the prefix, so the elapsed time is counted from
        // pendingSinceEpochMs.
        if (const QString step = deck.measured.value(QStringLiteral("pendingStep")).toString();
            !step.isEmpty() && phase != QStringLiteral("done")) {
            const auto stopped = deck.stoppedAfterSeconds(step);
            details << QStringLiteral("stopped in %1").arg(step) +
                           (stopped ? QStringLiteral(" after %1 s").arg(*stopped, 0, 'f', 0) : QString());
        }
        if (const QString error = deck.measured.value(QStringLiteral("error")).toString(); !error.isEmpty()) {
            details << QStringLiteral("error: ") + error;
        }
        if (const QString note = deck.sampled.value(QStringLiteral("note")); !note.isEmpty()) {
            details << QStringLiteral("note: ") + note;
        }
        out << "  " << deckName(deck.cards) << ": " << details.join(QStringLiteral("; ")) << '\n';
    }

    const QString name = deckName(largest.cards);
    out << "\nRatios (same run, the machine is shared):\n";
    // Each deck after the first is compared with the first; the baseline gets no line of its own.
    for (const DeckResult& deck : decks.mid(1)) {
        out << "  " << deckName(deck.cards) << ": first frame "
            << times(over(deck.number(QStringLiteral("firstFrameMs")),
                          empty.number(QStringLiteral("firstFrameMs"))))
            << " the empty deck's, resident " << megabytesAbove(deck, empty) << " beside it, save "
            << times(deck.ratio(QStringLiteral("saveMedianMs"), QStringLiteral("floorMedianMs")))
            << " and grade "
            << times(deck.ratio(QStringLiteral("gradeMedianMs"), QStringLiteral("floorMedianMs")))
            << " the floor\n";
    }

    out << "\nTargets (" << name << "):\n";
    // A step the run was stopped in has taken at least that long: a miss already, when
    // that is past the target.
    const auto firstFrame = largest.number(QStringLiteral("firstFrameMs"));
    const auto emptyFirstFrame = empty.number(QStringLiteral("firstFrameMs"));
    // The time since the start, used only when no first frame was recorded.
    const auto firstFrameAtLeast = largest.stoppedAfterSeconds(QString());
    if (firstFrame) {
        const auto ratio = over(firstFrame, emptyFirstFrame);
        target(ratio ? std::optional<bool>(*ratio <= 1.5) : std::nullopt,
               QStringLiteral("first frame at most 1.5x the empty deck's"), times(ratio));
        target(*firstFrame < 1500, QStringLiteral("first frame under 1.5 s"), milliseconds(firstFrame));
    } else {
        // Seconds are turned into milliseconds before dividing by the empty deck's first frame.
        // For example, a stop after 30 s against 600 ms gives 50, printed as "> 50x".
        const auto ratio =
            firstFrameAtLeast ? over(*firstFrameAtLeast * 1000, emptyFirstFrame) : std::nullopt;
        target(ratio ? std::optional<bool>(*ratio <= 1.5) : std::nullopt,
               QStringLiteral("first frame at most 1.5x the empty deck's"),
               QStringLiteral("> ") + times(ratio));
        // A stopped run with no first frame is a miss. With no stop time either, the target is not
        // measured, and the "within" text is replaced by "not measured".
        target(firstFrameAtLeast ? std::optional<bool>(false) : std::nullopt,
               QStringLiteral("first frame under 1.5 s"),
               QStringLiteral("none within %1 s").arg(firstFrameAtLeast.value_or(0), 0, 'f', 0));
    }
    const auto cpu = largest.idleCPU();
    // 0.5 is in percent of one core, the unit idleCPU returns.
    target(cpu ? std::optional<bool>(*cpu < 0.5) : std::nullopt,
           QStringLiteral("idle CPU under 0.5% of a core"), percent(cpu));
    const std::optional<double> above = residentAbove(largest, empty);
    target(above ? std::optional<bool>(*above <= 40) : std::nullopt,
           QStringLiteral("resident at most 40 MB above the empty deck's"), megabytesAbove(largest, empty));
    const auto key = largest.number(QStringLiteral("keystrokeMedianMs"));
    const auto keyAtLeast = largest.stoppedAfterSeconds(QStringLiteral("a search key"));
    const QString emptyKey = QStringLiteral(" (the empty deck's key: %1)")
                                 .arg(milliseconds(empty.number(QStringLiteral("keystrokeMedianMs"))));
    // A median is judged directly. Only when there is no median but the run stopped during a
    // search key is the target a definite miss.
    if (key || !keyAtLeast) {
        target(key ? std::optional<bool>(*key < 16) : std::nullopt,
               QStringLiteral("search key under 16 ms (median)"), milliseconds(key) + emptyKey);
    } else {
        target(false, QStringLiteral("search key under 16 ms (median)"),
               QStringLiteral("a key not shown after %1 s").arg(*keyAtLeast, 0, 'f', 0) + emptyKey);
    }
    // The same rule applies to both save and grade against three times the floor. For example, 12
    // ms over a 4 ms floor gives 3, which passes.
    for (const auto& [medianKey, step, text] :
         {std::tuple{QStringLiteral("saveMedianMs"), QStringLiteral("saving"), QStringLiteral("save")},
          std::tuple{QStringLiteral("gradeMedianMs"), QStringLiteral("grading"), QStringLiteral("grade")}}) {
        const QString title = text + QStringLiteral(" within 3x the store's floor");
        const auto ratio = largest.ratio(medianKey, QStringLiteral("floorMedianMs"));
        const auto atLeast = largest.stoppedAfterSeconds(step);
        if (ratio || !atLeast) {
            target(ratio ? std::optional<bool>(*ratio <= 3) : std::nullopt, title, times(ratio));
        } else {
            target(false, title, QStringLiteral("not done after %1 s").arg(*atLeast, 0, 'f', 0));
        }
    }
    // The empty deck is held to an absolute ceiling, unlike the relative checks above.
    const auto emptyResident = empty.residentMB();
    target(emptyResident ? std::optional<bool>(*emptyResident < 130) : std::nullopt,
           QStringLiteral("the empty deck's resident memory under 130 MB"), megabytes(emptyResident));
    // Writes out what the stream still buffers before the process returns.
    out.flush();
    return 0;
}
