#pragma once

#include "DailyActivity.h"
#include "common/RussianText.h"

#include <QList>

// The figures of the progress dashboard.
struct DashboardSnapshot {
    QList<DailyActivity> days; // one per day of the window, oldest first, today last
    qint64 todaySaved = 0;
    qint64 todayReviewed = 0;
    qint64 totalCards = 0;
    qint64 streakDays = 0; // consecutive days with activity, see ActivityAnalytics

    // The words after the streak's number: "день подряд", "дня подряд" or "дней подряд".
    QString streakCaption() const
    {
        return RussianText::pluralWord(streakDays, QStringLiteral("день подряд"),
                                       QStringLiteral("дня подряд"), QStringLiteral("дней подряд"));
    }

    friend bool operator==(const DashboardSnapshot&, const DashboardSnapshot&) = default;
};
