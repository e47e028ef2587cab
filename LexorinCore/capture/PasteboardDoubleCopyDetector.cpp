/*
 * Detects a double copy from clipboard observations. Each new change count is normalised and
 * compared with the pending copy. Same text within the interval is a hit and clears the pending
 * copy. Otherwise the observation becomes the new pending copy.
 */
#include "PasteboardDoubleCopyDetector.h"

#include "DoubleCopyDetector.h"

#include "translation/QuickCaptureText.h"

bool PasteboardDoubleCopyDetector::record(std::int64_t changeCount, const std::optional<QString>& copiedText,
                                          double timestamp)
{
    // Repeated polls of an unchanged clipboard are ignored and keep the pending copy.
    if (changeCount == m_lastChangeCount) {
        return false;
    }
    m_lastChangeCount = changeCount;
    const std::optional<QString> text = copiedText ? QuickCaptureText::normalized(*copiedText) : std::nullopt;
    if (!text) {
        m_previousCopy.reset();
        return false;
    }
    // Different text, or a gap over the interval, does not count. For example, with interval 0.5,
    // "cat" at 5.0 then "dog" at 5.2 makes "dog" the pending copy.
    if (m_previousCopy && m_previousCopy->text == *text && timestamp >= m_previousCopy->timestamp &&
        withinInterval(timestamp - m_previousCopy->timestamp, m_maximumInterval)) {
        m_previousCopy.reset();
        return true;
    }
    m_previousCopy = Copy{*text, timestamp};
    return false;
}
