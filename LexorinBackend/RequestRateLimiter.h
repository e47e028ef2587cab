#pragma once

#include <QHash>

#include <chrono>
#include <deque>
#include <functional>

// At most `limit` requests in any window of `window` per caller (a sliding window:
// the times of the last `limit` admitted requests are kept). A refused request does
// not count, so a caller that slows down gets through again.
class RequestRateLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RequestRateLimiter(
        int limit = 20, std::chrono::milliseconds window = std::chrono::seconds(1),
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Counts and admits the request, or refuses it.
    bool admit(qint64 caller);
    // How long until `caller` may send again (zero when it may now).
    std::chrono::milliseconds retryAfter(qint64 caller) const;

private:
    void forgetIdleCallers(std::chrono::steady_clock::time_point now);

    const int m_limit;
    const std::chrono::milliseconds m_window;
    const Clock m_clock;
    QHash<qint64, std::deque<std::chrono::steady_clock::time_point>> m_recent;
    int m_admittedSinceCleanup = 0;
};
