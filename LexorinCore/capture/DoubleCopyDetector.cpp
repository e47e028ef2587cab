/*
 * Reports a hit when an event follows the pending one within the inclusive interval.
 */
#include "DoubleCopyDetector.h"

bool DoubleCopyDetector::record(double timestamp)
{
    // An earlier timestamp is never a hit. It simply becomes the new pending event.
    if (m_previousCopyAt && timestamp >= *m_previousCopyAt &&
        withinInterval(timestamp - *m_previousCopyAt, m_maximumInterval)) {
        m_previousCopyAt.reset();
        return true;
    }
    m_previousCopyAt = timestamp;
    return false;
}
