#include "RefusalLog.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRefusals, "lexorin.backend.refused")

RefusalLog::RefusalLog(Clock clock, Sink sink) : m_clock(std::move(clock)), m_sink(std::move(sink))
{
    if (!m_clock) {
        m_clock = [] {
            return QDateTime::currentDateTimeUtc();
        };
    }
    if (!m_sink) {
        m_sink = [](const QString& line) {
            qCWarning(lcRefusals).noquote() << line;
        };
    }
}

void RefusalLog::note(const QHostAddress& client, int status, const QString& reason)
{
    const QDateTime now = m_clock();
    // An IPv4 client on a dual-stack socket comes as ::ffff:a.b.c.d: shown as a.b.c.d.
    bool isIPv4 = false;
    const quint32 ipv4 = client.toIPv4Address(&isIPv4);
    const QString address = isIPv4 ? QHostAddress(ipv4).toString() : client.toString();
    const QString key = address + u' ' + QString::number(status);
    // Old entries go, so a scan of many addresses cannot grow the table for ever.
    if (m_entries.size() > 4096) {
        m_entries.removeIf(
            [&now](const auto& entry) { return entry->lastWritten.secsTo(now) >= quietSeconds; });
    }
    Entry& entry = m_entries[key];
    if (entry.lastWritten.isValid() && entry.lastWritten.secsTo(now) < quietSeconds) {
        ++entry.leftOut;
        return;
    }
    QString line = QStringLiteral("%1 %2 refused %3: %4")
                       .arg(now.toUTC().toString(Qt::ISODate), address, QString::number(status), reason);
    if (entry.leftOut > 0) {
        line += QStringLiteral(" (and %1 more in the last minute)").arg(entry.leftOut);
    }
    entry = {now, 0};
    m_sink(line);
}
