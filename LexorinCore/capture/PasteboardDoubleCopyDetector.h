#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The double copy gesture seen through successive clipboard observations: the same
// text (after white-space normalisation) copied twice within the interval. Only an
// observation whose change count moved is a copy; a copy without text breaks a
// pending pair.
class PasteboardDoubleCopyDetector {
public:
    struct Copy {
        QString text;
        double timestamp = 0;
        friend bool operator==(const Copy&, const Copy&) = default;
    };

    PasteboardDoubleCopyDetector(std::int64_t initialChangeCount, double maximumInterval)
        : m_maximumInterval(maximumInterval), m_lastChangeCount(initialChangeCount)
    {
    }

    double maximumInterval() const { return m_maximumInterval; }
    std::int64_t lastChangeCount() const { return m_lastChangeCount; }
    const std::optional<Copy>& previousCopy() const { return m_previousCopy; }

    // True when this observation completes a double copy.
    bool record(std::int64_t changeCount, const std::optional<QString>& copiedText, double timestamp);

private:
    double m_maximumInterval;
    std::int64_t m_lastChangeCount;
    std::optional<Copy> m_previousCopy;
};
