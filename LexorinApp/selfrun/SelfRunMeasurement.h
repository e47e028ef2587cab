#pragma once

#include "FrameClock.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQuickItem;
class QQuickWindow;

// The scripted self-run mode's measurement. With LEXORIN_E2E_MEASURE=<result file> the
// application measures itself on the deck it opened, like a learner would use it, and
// writes what it saw to the result file as JSON (rewritten after every step, so a run
// cut short still leaves what it got); then it quits. In order:
//   1. the time from the process start to the main window's first frame;
//   2. an idle pause ("phase": "idle" in the file) for the caller to sample memory and
//      processor time from outside;
//   3. cards saved from the add tab, and reviews graded, each timed;
//   4. the floor of the store: reading the deck's bytes and writing them atomically;
//   5. the dictionary opened, then keys typed into its search: each key's time to the
//      first frame that shows the list it filtered.
// Before each timed step it writes down the step ("pendingStep", "pendingSinceEpochMs").
// Saving and grading stop repeating after 10 s, typing keys after 30 s: a slow build
// still gets medians, over fewer rounds.
// It finds controls by their objectName and acts through the view model's own
// operations, as the screens do.
//
// Environment:
//   LEXORIN_E2E_MEASURE               the result file (the mode is off without it)
//   LEXORIN_E2E_MEASURE_START         when the process was started, in seconds since the
//                                     epoch with a fraction (bash: $EPOCHREALTIME); the
//                                     kernel's start time when missing
//   LEXORIN_E2E_MEASURE_SETTLE_MS     from the first frame to the idle pause (2000)
//   LEXORIN_E2E_MEASURE_IDLE_MS       the idle pause (12000)
//   LEXORIN_E2E_MEASURE_KEYS          the keys typed in the search, '<' for Backspace
//                                     (20 keys by default), at most
//   LEXORIN_E2E_MEASURE_REPEATS       saves, grades and floor rounds, at most (5)
//   LEXORIN_E2E_MEASURE_STEP_TIMEOUT_MS  how long one step may take (60000)
class SelfRunMeasurement : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString resultPath;
        // When the process was started; the kernel's start time when missing.
        std::optional<std::chrono::system_clock::time_point> start;
        std::chrono::milliseconds settle{2000};
        std::chrono::milliseconds idle{12000};
        QString keys = QStringLiteral("aeiou<<<<<aeiou<<<<<");
        int repeats = 5;
        std::chrono::milliseconds stepTimeout{60000};

        // The options the environment sets; nothing when LEXORIN_E2E_MEASURE is not set.
        static std::optional<Options> fromEnvironment();
    };

    SelfRunMeasurement(Options options, QQuickWindow& window, QObject& viewModel, QString deckPath);

    // The measurement the environment asks for, started; nothing when it asks for none.
    // Call it before the event loop runs, so the first frame is not missed.
    static std::unique_ptr<SelfRunMeasurement> startIfRequested(QQuickWindow& window, QObject& viewModel,
                                                                QString deckPath);

private:
    using Clock = std::chrono::steady_clock;

    QCoro::Task<void> run();
    QCoro::Task<void> measureFirstFrame();
    QCoro::Task<void> idle();
    QCoro::Task<void> measureDictionarySearch();
    QCoro::Task<void> measureSaving();
    QCoro::Task<void> measureGrading();
    void measureFloor();
    // Ends the event loop with `exitCode`.
    void quit(int exitCode);

    // The first frame made after synchronisation `after`; throws past the step's time-out.
    QCoro::Task<FrameClock::Frame> frameAfter(std::uint64_t after, QString step);
    // Whether `condition` came to hold within `timeout`, looking every few milliseconds.
    QCoro::Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds timeout);
    // Waits until `condition` holds; throws past the step's time-out.
    QCoro::Task<void> waitUntil(std::function<bool()> condition, QString what);
    // The control with this objectName, once it exists; throws past the time-out.
    QCoro::Task<QObject*> control(QString objectName);
    QObject* findControl(const QString& objectName) const;
    void sendKey(QChar key);
    int cardCount() const;

    // Writes down the step about to be taken and when, so that a run cut short in the
    // middle of one still tells which and for how long.
    void announce(const QString& step);
    void record(const QString& key, const QJsonValue& value);
    void writeResult() const;

    Options m_options;
    // Both live as long as the application. No QPointer to the window or to any control:
    // with Qt 6.4 a QPointer to an object the screens created could make the QML
    // engine's teardown free memory twice.
    QQuickWindow* m_window;
    QObject* m_viewModel;
    QString m_deckPath;
    FrameClock m_clock;
    QJsonObject m_result;
};
