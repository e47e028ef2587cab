#pragma once

#include "capture/PasteboardDoubleCopyDetector.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QClipboard;

// Watches the system clipboard for the double copy gesture. Every change by any
// client (also the same text copied again) bumps our own change counter; a 20 ms
// timer hands the counter to the detector and reads the clipboard's text only when
// the counter moved, so an idle clipboard costs one integer comparison a tick.
// Whatever the clipboard holds when the monitor is made is never a copy.
class GlobalDoubleCopyMonitor : public QObject {
    Q_OBJECT

public:
    using DoubleCopyAction = std::function<void(const QString& text)>;

    static constexpr double maximumInterval = 0.7;
    static constexpr int pollIntervalMs = 20;

    GlobalDoubleCopyMonitor(QClipboard* clipboard, DoubleCopyAction onDoubleCopy, QObject* parent = nullptr);

    // Begins polling; calling it again does nothing.
    void start();
    std::int64_t changeCount() const { return m_changeCount; }

private:
    void poll();

    QClipboard* m_clipboard;
    DoubleCopyAction m_onDoubleCopy;
    std::int64_t m_changeCount = 0;
    PasteboardDoubleCopyDetector m_detector;
    QTimer m_timer;
};
