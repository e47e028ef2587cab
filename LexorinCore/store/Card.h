#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One word or phrase the learner keeps, with its review schedule and its
// productive-practice counters. A plain value compared field by field.
// `id` and `createdAt` are fixed at creation; nothing changes them afterwards.
struct Card {
    QUuid id;
    QString english;
    QString russian;
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime nextReviewAt;
    qint64 intervalDays = 0;
    qint64 repetitions = 0;
    double easeFactor = 2.5;
    QStringList deckIDs;
    qint64 productiveAttempts = 0;
    qint64 productiveCorrect = 0;
    qint64 contextUses = 0;
    QStringList productivePracticeDays; // "YYYY-MM-DD", distinct, ascending
    std::optional<QDateTime> lastProductiveAt;
    std::optional<qint64> bestRecallMilliseconds;

    static constexpr double initialEaseFactor = 2.5;

    // A new card, due at once: fresh identity, the three instants at `now`, ease 2.5.
    // The texts are taken as given (callers trim them).
    static Card fresh(QString english, QString russian, const QDateTime& now, QStringList deckIDs = {});

    friend bool operator==(const Card&, const Card&) = default;
};
