#pragma once

#include <optional>

// Whether a gap is within the interval, bound included. Seconds are binary fractions:
// 5.7 − 5.0 is 0.7000000000000002, so a nanosecond of slack (far below any clock's
// resolution here) keeps a gap of exactly the interval inside it.
inline bool withinInterval(double gap, double maximumInterval)
{
    return gap <= maximumInterval + 1e-9;
}

// Two events close in time, whatever they carry. Timestamps are seconds of a
// monotonic clock.
class DoubleCopyDetector {
public:
    explicit DoubleCopyDetector(double maximumInterval) : m_maximumInterval(maximumInterval) {}

    double maximumInterval() const { return m_maximumInterval; }
    std::optional<double> previousCopyAt() const { return m_previousCopyAt; }

    // Registers one event; true when it completes a double (the bound is inclusive).
    // A hit forgets both events, so a third event starts a new pair.
    bool record(double timestamp);
    void reset() { m_previousCopyAt.reset(); }

private:
    double m_maximumInterval;
    std::optional<double> m_previousCopyAt;
};
