#pragma once

#include <stop_token>

// One purpose's background work (a translation, an upload, ...): at most one task
// runs in a slot, and starting the next one stops the previous one first.
class TaskSlot {
public:
    // Stops the running task, if any, and returns the token for the next one.
    std::stop_token restart()
    {
        m_source.request_stop();
        m_source = std::stop_source();
        return m_source.get_token();
    }

    // Stops the running task, if any.
    void cancel() { m_source.request_stop(); }

    ~TaskSlot() { m_source.request_stop(); }

private:
    std::stop_source m_source;
};
