#pragma once

#include "DailyActivity.h"

#include <QList>

// The figures of the progress dashboard.
struct DashboardSnapshot {
    QList<DailyActivity> days; // one per day of the window, oldest first, today last
    qint64 todaySaved = 0;
    qint64 todayReviewed = 0;
    qint64 totalCards = 0;
    qint64 streakDays = 0; // consecutive days with activity, see ActivityAnalytics

    friend bool operator==(const DashboardSnapshot&, const DashboardSnapshot&) = default;
};
