#include "FrameClock.h"

#include <QQuickWindow>

namespace {

// Enough for every frame between a change and the answer to "which frame showed it".
constexpr std::size_t recentFrames = 256;

} // namespace

FrameClock::FrameClock(QQuickWindow& window)
{
    // Direct: on the render thread when there is one, so the times are the frames' own.
    m_synchronised = QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window, [state = m_state] { ++state->synchronisations; },
        Qt::DirectConnection);
    m_swapped = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [state = m_state] {
            const Frame frame{state->synchronisations.load(), std::chrono::steady_clock::now(),
                              std::chrono::system_clock::now()};
            const std::lock_guard lock(state->mutex);
            if (!state->first) {
                state->first = frame;
            }
            state->recent.push_back(frame);
            if (state->recent.size() > recentFrames) {
                state->recent.pop_front();
            }
        },
        Qt::DirectConnection);
}

FrameClock::~FrameClock()
{
    QObject::disconnect(m_synchronised);
    QObject::disconnect(m_swapped);
}

std::uint64_t FrameClock::synchronisations() const
{
    return m_state->synchronisations.load();
}

std::optional<FrameClock::Frame> FrameClock::firstFrame() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->first;
}

std::optional<FrameClock::Frame> FrameClock::frameAfter(std::uint64_t synchronisation) const
{
    const std::lock_guard lock(m_state->mutex);
    for (const Frame& frame : m_state->recent) {
        if (frame.synchronisation > synchronisation) {
            return frame;
        }
    }
    return std::nullopt;
}
