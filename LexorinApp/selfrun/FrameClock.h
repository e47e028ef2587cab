#pragma once

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QQuickWindow;

// When a window's frames reach the screen. Qt Quick may render on a thread of its own:
// the clock takes each frame's time where the frame is swapped, and numbers the scene
// graph synchronisations (the moments the interface thread's changes enter a frame),
// so the interface thread can ask for the first frame that can show a change it made.
class FrameClock {
public:
    struct Frame {
        // The synchronisation this frame was made from.
        std::uint64_t synchronisation = 0;
        std::chrono::steady_clock::time_point steady;
        std::chrono::system_clock::time_point wall;
    };

    explicit FrameClock(QQuickWindow& window);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // The number of synchronisations so far. Read on the interface thread after a change,
    // every later frame made from a greater number can show it.
    std::uint64_t synchronisations() const;
    // The first frame swapped so far, if any.
    std::optional<Frame> firstFrame() const;
    // The first frame swapped that was made from a synchronisation after `synchronisation`.
    std::optional<Frame> frameAfter(std::uint64_t synchronisation) const;

private:
    // Shared with the render thread's callbacks, which may outlive the clock by one call.
    struct State {
        std::atomic<std::uint64_t> synchronisations{0};
        mutable std::mutex mutex;
        std::optional<Frame> first;
        std::deque<Frame> recent; // the latest frames, oldest first
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QMetaObject::Connection m_synchronised;
    QMetaObject::Connection m_swapped;
};
