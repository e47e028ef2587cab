/*
 * Turns clipboard change notifications into double copy callbacks. Each dataChanged raises a
 * counter and arms a single-shot 20 ms timer. When the timer fires, poll does nothing if the
 * detector already saw this count. Otherwise it reads the text and gives the count, the text and a
 * steady-clock time to the detector. When the detector reports a double copy, the normalized text
 * goes to the callback. Before start, changes only raise the counter.
 */
#include "GlobalDoubleCopyMonitor.h"

#include "translation/QuickCaptureText.h"

#include <QClipboard>
#include <QMimeData>

#include <chrono>

namespace {

double uptimeSeconds()
{
    // Seconds on the steady clock, so the intervals compared with maximumInterval do not move when
    // the wall clock is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

GlobalDoubleCopyMonitor::GlobalDoubleCopyMonitor(QClipboard* clipboard, DoubleCopyAction onDoubleCopy,
                                                 QObject* parent)
    : QObject(parent), m_clipboard(clipboard), m_onDoubleCopy(std::move(onDoubleCopy)),
      m_detector(m_changeCount, maximumInterval)
{
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] {
        ++m_changeCount;
        schedulePoll();
    });
    m_timer.setInterval(pollIntervalMs);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &GlobalDoubleCopyMonitor::poll);
}

void GlobalDoubleCopyMonitor::start()
{
    m_started = true;
    schedulePoll(); // a change made before the start is seen as it was before
}

void GlobalDoubleCopyMonitor::schedulePoll()
{
    if (m_started && !m_timer.isActive()) {
        m_timer.start();
    }
}

void GlobalDoubleCopyMonitor::poll()
{
    if (m_changeCount == m_detector.lastChangeCount()) {
        return;
    }
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    std::optional<QString> text;
    if (data && data->hasText()) {
        text = data->text();
    }
    if (m_detector.record(m_changeCount, text, uptimeSeconds()) && text) {
        if (const std::optional<QString> normalized = QuickCaptureText::normalized(*text)) {
            m_onDoubleCopy(*normalized);
        }
    }
}
