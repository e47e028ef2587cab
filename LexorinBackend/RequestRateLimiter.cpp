#include "RequestRateLimiter.h"

RequestRateLimiter::RequestRateLimiter(int limit, std::chrono::milliseconds window, Clock clock)
    : m_limit(limit), m_window(window), m_clock(std::move(clock))
{
}

bool RequestRateLimiter::admit(qint64 caller)
{
    const auto now = m_clock();
    std::deque<std::chrono::steady_clock::time_point>& recent = m_recent[caller];
    if (static_cast<int>(recent.size()) >= m_limit && now - recent.front() < m_window) {
        return false;
    }
    recent.push_back(now);
    while (static_cast<int>(recent.size()) > m_limit) {
        recent.pop_front();
    }
    if (++m_admittedSinceCleanup >= 4096) {
        forgetIdleCallers(now);
    }
    return true;
}

std::chrono::milliseconds RequestRateLimiter::retryAfter(qint64 caller) const
{
    const auto found = m_recent.constFind(caller);
    if (found == m_recent.cend() || static_cast<int>(found->size()) < m_limit) {
        return std::chrono::milliseconds::zero();
    }
    const auto wait = m_window - (m_clock() - found->front());
    return std::max(std::chrono::milliseconds::zero(), std::chrono::ceil<std::chrono::milliseconds>(wait));
}

void RequestRateLimiter::forgetIdleCallers(std::chrono::steady_clock::time_point now)
{
    m_admittedSinceCleanup = 0;
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        if (it->empty() || now - it->back() >= m_window) {
            it = m_recent.erase(it);
        } else {
            ++it;
        }
    }
}
