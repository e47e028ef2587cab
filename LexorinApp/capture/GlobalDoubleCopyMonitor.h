#pragma once

#include "capture/PasteboardDoubleCopyDetector.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QClipboard;

// Watches the system clipboard for the double copy gesture. Every change by any
// client (also the same text copied again) bumps our own change counter; 20 ms after
// a change a poll hands the counter to the detector and reads the clipboard's text,
// so an idle clipboard costs nothing at all (no timer runs until something is copied).
// Whatever the clipboard holds when the monitor is made is never a copy.
class GlobalDoubleCopyMonitor : public QObject {
    Q_OBJECT

public:
    using DoubleCopyAction = std::function<void(const QString& text)>;

    static constexpr double maximumInterval = 0.7;
    static constexpr int pollIntervalMs = 20;

    GlobalDoubleCopyMonitor(QClipboard* clipboard, DoubleCopyAction onDoubleCopy, QObject* parent = nullptr);

    // Begins watching; calling it again does nothing.
    void start();
    std::int64_t changeCount() const { return m_changeCount; }

private:
    void poll();
    // The next poll, 20 ms from now, unless one is due already.
    void schedulePoll();

    QClipboard* m_clipboard;
    DoubleCopyAction m_onDoubleCopy;
    std::int64_t m_changeCount = 0;
    PasteboardDoubleCopyDetector m_detector;
    QTimer m_timer;
    bool m_started = false;
};
