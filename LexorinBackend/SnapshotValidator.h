#pragma once

#include <QByteArray>
#include <QString>

// What an uploaded snapshot holds.
struct SnapshotCounts {
    qint64 cards = 0;
    qint64 events = 0;

    friend bool operator==(const SnapshotCounts&, const SnapshotCounts&) = default;
};

// Checks an uploaded snapshot ({"activity": [...], "cards": [...]}) with the deck's own
// reader: every card and event must obey the same rules as in the deck file, so a
// snapshot the deck would refuse to read is never stored.
struct SnapshotCheck {
    enum class Problem {
        none,
        notJson,           // not JSON text at all (400)
        notSnapshot,       // JSON, but not an object with the arrays "cards" and "activity" (422)
        breaksRecordRules, // a card or event the deck reader refuses (422)
    };

    Problem problem = Problem::none;
    SnapshotCounts counts;

    QString message() const;

    static SnapshotCheck of(const QByteArray& body);
};
