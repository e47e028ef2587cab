#pragma once

#include <QDateTime>

// One day of the dashboard's chart.
struct DailyActivity {
    QDateTime date;      // the start of the day in the learner's time zone
    qint64 saved = 0;    // cards saved that day
    qint64 reviewed = 0; // review answers that day

    friend bool operator==(const DailyActivity&, const DailyActivity&) = default;
};
