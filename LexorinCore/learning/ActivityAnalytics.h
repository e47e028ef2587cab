#pragma once

#include "DashboardSnapshot.h"
#include "store/ActivityEvent.h"

#include <QList>
#include <QTimeZone>

namespace ActivityAnalytics {

// The dashboard over the whole activity log (any order), in the learner's calendar:
// `dayCount` calendar days ending today (at least one), today's counts, and the
// streak of consecutive active days ending today, or yesterday while today is still
// without activity. Events later than `now` are ignored.
DashboardSnapshot snapshot(const QList<ActivityEvent>& events, qint64 totalCards, qint64 dayCount,
                           const QDateTime& now, const QTimeZone& timeZone);

} // namespace ActivityAnalytics
