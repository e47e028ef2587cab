#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

// The log of refused requests (401, 408, 411, 413, 429, 431, 503 ...): an operator sees
// who is refused and why, and a client that is refused a thousand times a second does
// not flood the log. Each client address and status is written at most once a minute,
// with the time, the address, the status and the reason; the next line for them says
// how many were left out in between.
class RefusalLog {
public:
    using Clock = std::function<QDateTime()>;
    using Sink = std::function<void(const QString& line)>;

    static constexpr qint64 quietSeconds = 60;

    // By default the time is now and the lines go to the warning log.
    explicit RefusalLog(Clock clock = {}, Sink sink = {});

    void note(const QHostAddress& client, int status, const QString& reason);

private:
    struct Entry {
        QDateTime lastWritten;
        int leftOut = 0;
    };
    Clock m_clock;
    Sink m_sink;
    QHash<QString, Entry> m_entries; // "address status"
};
