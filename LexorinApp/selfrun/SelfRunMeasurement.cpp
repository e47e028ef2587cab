/*
 * Runs a scripted timing pass over the live interface when an environment variable names a result
 * file. It records when the first frame appeared, waits idle, then times saving cards, grading
 * reviews, a bare read-and-atomic-write of the deck, and typing into the dictionary search. Each
 * step is a coroutine that run awaits in turn: steps find controls by object name, drive them
 * through the meta-object system, poll conditions every 5 ms, and use the FrameClock to find the
 * first frame that could show a change. All values gather in one JSON object that is rewritten to
 * the result file as they arrive, so a stalled run still leaves its pending step on disk.
 */
#include "SelfRunMeasurement.h"

#include "common/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// How long saving or grading is repeated (at least once), and how long keys are typed:
// a slow build still gets a median, over fewer rounds.
constexpr auto roundsBudget = 10s;
// Only the keys loop uses this, and it checks the budget only once a key has been measured, so at
// least one key is always typed.
constexpr auto keysBudget = 30s;

// A step that could not be taken: the measurement stops and says why.
class MeasurementFailure : public std::runtime_error {
public:
    // Thrown by any step that times out or cannot proceed; run catches it, stores the message
    // under "error" and exits with code 3.
    explicit MeasurementFailure(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Fractional milliseconds, so sub-millisecond durations are not lost before rounding.
double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double rounded(double value)
{
    // Rounds to three decimals, i.e. microseconds: 12.34567 becomes 12.346.
    return std::round(value * 1000.0) / 1000.0;
}

QJsonArray jsonArray(const QList<double>& values)
{
    QJsonArray array;
    for (const double value : values) {
        array.append(rounded(value));
    }
    return array;
}

// Takes the list by value so sorting leaves the caller's list in measurement order. An empty list
// gives null. Example: {5, 1, 3, 2} sorts to {1, 2, 3, 5}, middle is 2, the size is even, so the
// result is (2 + 3) / 2 = 2.5.
QJsonValue median(QList<double> values)
{
    if (values.isEmpty()) {
        return QJsonValue::Null;
    }
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return rounded(values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2);
}

std::optional<std::chrono::milliseconds> millisecondsVariable(const char* name)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // A negative or unparsable value gives nothing, so the caller keeps its default.
    if (!ok || value < 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}

// "1712345678.123456" (bash prints a comma in some locales).
std::optional<std::chrono::system_clock::time_point> instantVariable(const char* name)
{
    // Seconds since the epoch with a fraction; the comma is turned into a point before parsing.
    QString text = qEnvironmentVariable(name).trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // An unparsable, zero or negative value gives no start time, and the kernel's start time is
    // used instead.
    if (!ok || seconds <= 0) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

// When the kernel started this process (clock ticks after boot in /proc/self/stat).
std::optional<std::chrono::system_clock::time_point> kernelStartTime()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces; the fields after it start with the third.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The start time is field 22 counted from 1; with the first two fields cut off it is at index
    // 19.
    constexpr int startTimeField = 22 - 3;
    timespec now{};
    if (fields.size() <= startTimeField || clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    // Converts clock ticks after boot to seconds. The difference from CLOCK_BOOTTIME gives how
    // long ago the process started, which is then subtracted from the wall clock. Example: started
    // 100.5 s after boot, now 130.5 s after boot, so the start was 30 s before
    // system_clock::now().
    const double started = fields[startTimeField].toDouble() / double(sysconf(_SC_CLK_TCK));
    const double sinceStart = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
    return std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::chrono::duration<double>(sinceStart));
}

// A file replaced atomically gets a new inode: the store rewrote the deck.
std::optional<ino_t> inodeOf(const QString& path)
{
    // A missing file gives nothing; grading compares optionals, so a file that appears also counts
    // as a change.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_ino;
}

// Relays an old-style signal of a control the measurement does not know the type of.
class SignalRelay : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Lets measureDictionarySearch join string-based SIGNAL()/SLOT() connections to a typed
    // lambda.
    void fired();

public slots:
    void fire() { emit fired(); }
};

} // namespace

// A blank result path means no measurement. Every other variable overrides its default only when
// set and valid, and repeats only when positive.
std::optional<SelfRunMeasurement::Options> SelfRunMeasurement::Options::fromEnvironment()
{
    const QString resultPath = qEnvironmentVariable("LEXORIN_E2E_MEASURE");
    if (resultPath.trimmed().isEmpty()) {
        return std::nullopt;
    }
    Options options;
    options.resultPath = resultPath;
    options.start = instantVariable("LEXORIN_E2E_MEASURE_START");
    options.settle = millisecondsVariable("LEXORIN_E2E_MEASURE_SETTLE_MS").value_or(options.settle);
    options.idle = millisecondsVariable("LEXORIN_E2E_MEASURE_IDLE_MS").value_or(options.idle);
    options.stepTimeout =
        millisecondsVariable("LEXORIN_E2E_MEASURE_STEP_TIMEOUT_MS").value_or(options.stepTimeout);
    if (const QString keys = qEnvironmentVariable("LEXORIN_E2E_MEASURE_KEYS"); !keys.isEmpty()) {
        options.keys = keys;
    }
    bool ok = false;
    const int repeats = qEnvironmentVariableIntValue("LEXORIN_E2E_MEASURE_REPEATS", &ok);
    if (ok && repeats > 0) {
        options.repeats = repeats;
    }
    return options;
}

// The FrameClock is connected to the window here, before run starts, so the window's first swap is
// caught.
SelfRunMeasurement::SelfRunMeasurement(Options options, QQuickWindow& window, QObject& viewModel,
                                       QString deckPath)
    : m_options(std::move(options)), m_window(&window), m_viewModel(&viewModel),
      m_deckPath(std::move(deckPath)), m_clock(window)
{
}

// run begins at once and is not awaited: its coroutine uses this object, so the caller must keep
// the returned pointer alive until the application exits.
std::unique_ptr<SelfRunMeasurement> SelfRunMeasurement::startIfRequested(QQuickWindow& window,
                                                                         QObject& viewModel, QString deckPath)
{
    std::optional<Options> options = Options::fromEnvironment();
    if (!options) {
        return nullptr;
    }
    auto measurement =
        std::make_unique<SelfRunMeasurement>(std::move(*options), window, viewModel, std::move(deckPath));
    measurement->run();
    return measurement;
}

// The order matters: first frame before anything disturbs the window, the idle wait before
// interaction, and the dictionary last.
QCoro::Task<void> SelfRunMeasurement::run()
{
    record(QStringLiteral("phase"), QStringLiteral("starting"));
    try {
        co_await measureFirstFrame();
        co_await idle();
        // The dictionary last: on a slow build one key can keep the interface thread for
        // minutes, and saving and grading are measured by then.
        co_await measureSaving();
        co_await measureGrading();
        measureFloor();
        co_await measureDictionarySearch();
    } catch (const std::exception& failure) {
        // The pending step and its time stay in the result on failure, showing where the run
        // stopped.
        m_result.insert(QStringLiteral("error"), QString::fromStdString(failure.what()));
        record(QStringLiteral("phase"), QStringLiteral("failed"));
        quit(3);
        co_return;
    }
    m_result.remove(QStringLiteral("pendingStep"));
    m_result.remove(QStringLiteral("pendingSinceEpochMs"));
    record(QStringLiteral("phase"), QStringLiteral("done"));
    quit(0);
}

// Deferred through the event loop so the exit comes after run's coroutine has finished, not from
// inside it.
void SelfRunMeasurement::quit(int exitCode)
{
    // Once the coroutine that called this has finished.
    QTimer::singleShot(0, qApp, [exitCode] { QCoreApplication::exit(exitCode); });
}

// ---- Steps ---------------------------------------------------------------------------

QCoro::Task<void> SelfRunMeasurement::measureFirstFrame()
{
    record(QStringLiteral("cardCount"), cardCount());
    // A caller-given start, taken before the process was launched, is preferred over the kernel's.
    const std::optional<std::chrono::system_clock::time_point> callerStart = m_options.start;
    const std::optional<std::chrono::system_clock::time_point> start =
        callerStart ? callerStart : kernelStartTime();
    if (start) {
        record(
            QStringLiteral("startedAtEpochMs"),
            qint64(std::chrono::duration_cast<std::chrono::milliseconds>(start->time_since_epoch()).count()));
    }
    // A frame made from any synchronisation after 0. firstFrame is then the very first swap, which
    // may be earlier.
    co_await frameAfter(0, QStringLiteral("the window's first frame"));
    const std::optional<FrameClock::Frame> first = m_clock.firstFrame();
    if (first && start) {
        m_result.insert(QStringLiteral("startClock"),
                        callerStart ? QStringLiteral("caller") : QStringLiteral("kernel"));
        // Wall-clock times are compared, because the start comes from the system clock rather than
        // the steady clock.
        record(QStringLiteral("firstFrameMs"),
               rounded(std::chrono::duration<double, std::milli>(first->wall - *start).count()));
    }
}

QCoro::Task<void> SelfRunMeasurement::idle()
{
    co_await QCoro::sleepFor(m_options.settle);
    // idleMs is written before the idle sleep, so the result file already tells a watcher how long
    // the quiet period lasts.
    m_result.insert(QStringLiteral("idleMs"), qint64(m_options.idle.count()));
    record(QStringLiteral("phase"), QStringLiteral("idle"));
    co_await QCoro::sleepFor(m_options.idle);
}

QCoro::Task<void> SelfRunMeasurement::measureDictionarySearch()
{
    record(QStringLiteral("phase"), QStringLiteral("dictionary"));
    QObject* button = co_await control(QStringLiteral("manageDictionaryButton"));
    announce(QStringLiteral("opening the dictionary"));
    // The open time runs from the click to the first frame made after the sheet reports opened.
    const Clock::time_point opening = Clock::now();
    QMetaObject::invokeMethod(button, "clicked");
    QObject* sheet = co_await control(QStringLiteral("dictionarySheet"));
    co_await waitUntil([sheet] { return sheet->property("opened").toBool(); },
                       QStringLiteral("the dictionary sheet to open"));
    const FrameClock::Frame opened =
        co_await frameAfter(m_clock.synchronisations(), QStringLiteral("the dictionary sheet's frame"));
    record(QStringLiteral("dictionaryOpenMs"), rounded(milliseconds(opened.steady - opening)));

    auto* search = qobject_cast<QQuickItem*>(co_await control(QStringLiteral("dictionarySearchInput")));
    QObject* list = co_await control(QStringLiteral("dictionaryList"));
    // Both controls are awaited before this check, so a missing list fails as a timeout rather
    // than here.
    if (!search) {
        throw MeasurementFailure(QStringLiteral("dictionarySearchInput is not an item"));
    }
    search->forceActiveFocus();
    // Gives focus time to settle so the first key lands in the search field.
    co_await QCoro::sleepFor(500ms);

    // A change of the list's rows: the moment (in synchronisations) it happened.
    std::optional<std::uint64_t> listChanged;
    // The relay lives on this coroutine's frame and its connections go when it does. The lambda
    // stores the synchronisation count at the moment of each list change.
    SignalRelay relay;
    QObject::connect(list, SIGNAL(countChanged()), &relay, SLOT(fire()));
    QObject::connect(list, SIGNAL(modelChanged()), &relay, SLOT(fire()));
    QObject::connect(&relay, &SignalRelay::fired, &relay,
                     [&listChanged, this] { listChanged = m_clock.synchronisations(); });
    // The keys are chosen for the deck as it was opened; on an empty one (only the cards
    // saved above) the time is the key's echo in the search field.
    const bool expectListChange = m_result.value(QStringLiteral("cardCount")).toInt() > 0;

    QList<double> keystrokes;
    QList<double> handled; // the interface thread's own part: the key delivered and answered
    int withoutListChange = 0;
    const Clock::time_point begun = Clock::now();
    // For each key: a short pause, the list marker cleared, the synchronisation count noted, then
    // the key sent synchronously, so handled covers only the interface thread's delivery.
    for (const QChar key : std::as_const(m_options.keys)) {
        if (!keystrokes.isEmpty() && Clock::now() - begun > keysBudget) {
            break;
        }
        co_await QCoro::sleepFor(120ms);
        announce(
            QStringLiteral("a search key (%1 of %2)").arg(keystrokes.size() + 1).arg(m_options.keys.size()));
        listChanged.reset();
        const std::uint64_t before = m_clock.synchronisations();
        const Clock::time_point pressed = Clock::now();
        sendKey(key);
        handled << milliseconds(Clock::now() - pressed);
        // If the list already changed during sendKey, there is no wait. Otherwise up to 5 s are
        // allowed, and a key with no change is counted but still timed.
        if (expectListChange && !listChanged) {
            // Filtering may finish later than the key; a key that changes nothing counts apart.
            const bool changed = co_await waitFor([&listChanged] { return listChanged.has_value(); }, 5s);
            if (!changed) {
                ++withoutListChange;
            }
        }
        // The key's time runs to the first frame made after the list changed, or after the key
        // itself when the list did not change.
        const FrameClock::Frame shown =
            co_await frameAfter(listChanged.value_or(before), QStringLiteral("a frame after a search key"));
        keystrokes << milliseconds(shown.steady - pressed);
        // Rewritten after every key, so the values survive if a later key stalls the run.
        m_result.insert(QStringLiteral("keystrokeMs"), jsonArray(keystrokes));
        m_result.insert(QStringLiteral("keystrokeMedianMs"), median(keystrokes));
        m_result.insert(QStringLiteral("keystrokeHandledMedianMs"), median(handled));
        m_result.insert(QStringLiteral("keystrokesWithoutListChange"), withoutListChange);
    }
    // Recorded after the loop, whether it ended on the last key or on the budget.
    record(QStringLiteral("listRowsAfterSearch"), list->property("count").toInt());

    QMetaObject::invokeMethod(sheet, "close");
    co_await waitUntil([sheet] { return !sheet->property("opened").toBool(); },
                       QStringLiteral("the dictionary sheet to close"));
}

QCoro::Task<void> SelfRunMeasurement::measureSaving()
{
    record(QStringLiteral("phase"), QStringLiteral("saving"));
    // Mode 0 is taken to be the add tab that russianInput and saveCapturedCard belong to.
    QMetaObject::invokeMethod(m_viewModel, "selectModeIndex", Q_ARG(int, 0));
    QList<double> calls;
    QList<double> shown;
    const Clock::time_point begun = Clock::now();
    // At least one round, then more only while under both repeats and roundsBudget.
    for (int round = 0; round < m_options.repeats && (round == 0 || Clock::now() - begun < roundsBudget);
         ++round) {
        co_await QCoro::sleepFor(300ms);
        // What a learner types into the add tab: the English term and a translation. The
        // term's letters (w, h, y) are none that the search keys type later.
        m_viewModel->setProperty("english", QStringLiteral("why %1").arg(round + 1));
        QObject* russian = co_await control(QStringLiteral("russianInput"));
        russian->setProperty("text", QStringLiteral("почему %1").arg(round + 1));
        co_await QCoro::sleepFor(200ms);

        announce(QStringLiteral("saving a card (%1 of %2)").arg(round + 1).arg(m_options.repeats));
        // Success is detected by the view model's card count rising, not by the call returning.
        const int before = cardCount();
        const Clock::time_point start = Clock::now();
        QMetaObject::invokeMethod(m_viewModel, "saveCapturedCard");
        co_await waitUntil([this, before] { return cardCount() > before; },
                           QStringLiteral("the card to be saved"));
        const Clock::time_point saved = Clock::now();
        const FrameClock::Frame frame =
            co_await frameAfter(m_clock.synchronisations(), QStringLiteral("a frame after saving"));
        // calls runs until the count rose; shown runs until the first frame that could display it.
        calls << milliseconds(saved - start);
        shown << milliseconds(frame.steady - start);
        m_result.insert(QStringLiteral("saveMs"), jsonArray(calls));
        m_result.insert(QStringLiteral("saveShownMs"), jsonArray(shown));
        m_result.insert(QStringLiteral("saveShownMedianMs"), median(shown));
        m_result.insert(QStringLiteral("saveMedianMs"), median(calls));
    }
    writeResult();
}

QCoro::Task<void> SelfRunMeasurement::measureGrading()
{
    record(QStringLiteral("phase"), QStringLiteral("grading"));
    // Mode 1 with a one-second pause before grading starts.
    QMetaObject::invokeMethod(m_viewModel, "selectModeIndex", Q_ARG(int, 1));
    co_await QCoro::sleepFor(1000ms);
    QList<double> calls;
    QList<double> shown;
    const Clock::time_point begun = Clock::now();
    for (int round = 0; round < m_options.repeats && (round == 0 || Clock::now() - begun < roundsBudget);
         ++round) {
        co_await QCoro::sleepFor(300ms);
        announce(QStringLiteral("grading a review (%1 of %2)").arg(round + 1).arg(m_options.repeats));
        // The deck file's inode changes when the store rewrites it atomically; that marks the
        // grade as stored.
        const std::optional<ino_t> before = inodeOf(m_deckPath);
        const Clock::time_point start = Clock::now();
        // A new inode is required each round, so a round fails by timeout when no card is due.
        QMetaObject::invokeMethod(m_viewModel, "rateWith", Q_ARG(int, 3)); // "good"
        co_await waitUntil([this, before] { return inodeOf(m_deckPath) != before; },
                           QStringLiteral("a review to be graded (is a card due?)"));
        const Clock::time_point graded = Clock::now();
        const FrameClock::Frame frame =
            co_await frameAfter(m_clock.synchronisations(), QStringLiteral("a frame after grading"));
        calls << milliseconds(graded - start);
        shown << milliseconds(frame.steady - start);
        m_result.insert(QStringLiteral("gradeMs"), jsonArray(calls));
        m_result.insert(QStringLiteral("gradeShownMs"), jsonArray(shown));
        m_result.insert(QStringLiteral("gradeShownMedianMs"), median(shown));
        m_result.insert(QStringLiteral("gradeMedianMs"), median(calls));
    }
    writeResult();
}

void SelfRunMeasurement::measureFloor()
{
    // What every change of the store costs at least: the deck's bytes read and written
    // atomically (temporary file, flush to disk, rename, folder synced), beside the deck.
    const QString copy = QFileInfo(m_deckPath).dir().filePath(QStringLiteral("measured-floor.json"));
    QList<double> rounds;
    qsizetype size = 0;
    // Runs exactly repeats times with no time budget; the read is inside the timing, as the copy
    // is written next to the deck.
    for (int round = 0; round < m_options.repeats; ++round) {
        const Clock::time_point start = Clock::now();
        QFile deck(m_deckPath);
        if (!deck.open(QIODevice::ReadOnly)) {
            throw MeasurementFailure(QStringLiteral("cannot read the deck ") + m_deckPath);
        }
        const QByteArray bytes = deck.readAll();
        deck.close();
        AtomicFile::write(copy, bytes, QStringLiteral("Не удалось записать копию колоды"));
        rounds << milliseconds(Clock::now() - start);
        // Every round reads the whole deck, so the size from the last round stands.
        size = bytes.size();
    }
    QFile::remove(copy);
    m_result.insert(QStringLiteral("deckBytes"), qint64(size));
    m_result.insert(QStringLiteral("floorMs"), jsonArray(rounds));
    record(QStringLiteral("floorMedianMs"), median(rounds));
}

// ---- Helpers ---------------------------------------------------------------------------

QCoro::Task<FrameClock::Frame> SelfRunMeasurement::frameAfter(std::uint64_t after, QString step)
{
    // Something must change for a frame to come: ask for one, as a change would.
    m_window->update();
    // Filled by the polling lambda once the clock has a matching frame.
    std::optional<FrameClock::Frame> frame;
    // The frame's time is taken when it is swapped; looking for it late changes nothing.
    const bool came =
        co_await waitFor([this, after, &frame] { return (frame = m_clock.frameAfter(after)).has_value(); },
                         m_options.stepTimeout);
    // Waits at most stepTimeout; past that the step fails and names what it was waiting for.
    if (!came) {
        throw MeasurementFailure(QStringLiteral("no frame came for ") + step);
    }
    co_return *frame;
}

QCoro::Task<bool> SelfRunMeasurement::waitFor(std::function<bool()> condition,
                                              std::chrono::milliseconds timeout)
{
    // The condition is tested before any sleep, so one that already holds returns at once. The
    // deadline is checked only after a failed test, so a wait can overshoot by one 5 ms poll.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) {
            co_return false;
        }
        co_await QCoro::sleepFor(5ms);
    }
    co_return true;
}

QCoro::Task<void> SelfRunMeasurement::waitUntil(std::function<bool()> condition, QString what)
{
    // Same as waitFor with the step timeout, but a timeout throws and ends the run.
    const bool held = co_await waitFor(std::move(condition), m_options.stepTimeout);
    if (!held) {
        throw MeasurementFailure(QStringLiteral("timed out waiting for ") + what);
    }
}

QCoro::Task<QObject*> SelfRunMeasurement::control(QString objectName)
{
    QObject* found = nullptr;
    // Searched again every poll, so a control created later, such as a sheet's contents, is found
    // once it exists.
    co_await waitUntil([this, &found, objectName] { return (found = findControl(objectName)) != nullptr; },
                       QStringLiteral("the control ") + objectName);
    co_return found;
}

QObject* SelfRunMeasurement::findControl(const QString& objectName) const
{
    // Controls live in the visual tree (popups' items under the overlay) and as plain
    // children (a popup itself is no item): walk both.
    QList<QObject*> pending{m_window, m_window->contentItem()};
    // One object can be reached both as a QObject child and as a child item; the seen set visits
    // each object once.
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        // Depth first, taking from the end; a null entry, such as a window without a content item,
        // is skipped.
        QObject* object = pending.takeLast();
        if (!object || seen.contains(object)) {
            continue;
        }
        seen.insert(object);
        if (object->objectName() == objectName) {
            return object;
        }
        pending.append(object->children());
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            const QList<QQuickItem*> children = item->childItems();
            pending.append(QList<QObject*>(children.cbegin(), children.cend()));
        }
    }
    return nullptr;
}

// '<' is Backspace with no text, a–z and 0–9 map to their key codes ('c' gives Key_A + 2 = Key_C),
// and any other character goes as Key_unknown with its text.
void SelfRunMeasurement::sendKey(QChar key)
{
    int code = Qt::Key_unknown;
    QString text(key);
    if (key == u'<') {
        code = Qt::Key_Backspace;
        text.clear();
    } else if (key >= u'a' && key <= u'z') {
        code = Qt::Key_A + (key.unicode() - u'a');
    } else if (key >= u'0' && key <= u'9') {
        code = Qt::Key_0 + (key.unicode() - u'0');
    }
    // Press and release are delivered synchronously through sendEvent, so both are handled before
    // sendKey returns.
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(m_window, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(m_window, &release);
}

// Read as a property, since the view model is held only as a QObject.
int SelfRunMeasurement::cardCount() const
{
    return m_viewModel->property("cardCount").toInt();
}

// Marks the step about to run, with its start time, so a run stuck inside the step leaves both in
// the file.
void SelfRunMeasurement::announce(const QString& step)
{
    m_result.insert(QStringLiteral("pendingStep"), step);
    m_result.insert(QStringLiteral("pendingSinceEpochMs"), QDateTime::currentMSecsSinceEpoch());
    writeResult();
}

void SelfRunMeasurement::record(const QString& key, const QJsonValue& value)
{
    m_result.insert(key, value);
    writeResult();
}

// QSaveFile replaces the file only on commit, so a reader sees either the previous or the new
// JSON, never half of one. If the file cannot be opened, the write is skipped without an error.
void SelfRunMeasurement::writeResult() const
{
    QSaveFile file(m_options.resultPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(m_result).toJson());
        file.commit();
    }
}

#include "SelfRunMeasurement.moc"
