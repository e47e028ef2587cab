#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The index of a dictd dictionary: one line per entry, "headword TAB offset TAB
// length" (an optional fourth column is ignored), where offset and length address the
// entry's bytes in the uncompressed data file and are written in dictd's base-64
// digits (A-Z a-z 0-9 + /, most significant first).
class DictdIndex {
public:
    struct Entry {
        QString headword;
        quint64 offset = 0;
        quint64 length = 0;
    };

    // Parses the whole index. Lines that do not have the three columns, or whose
    // numbers are not base-64 numbers, are skipped and counted.
    static DictdIndex parse(QByteArrayView text);

    // A base-64 number as dictd writes it; nothing for an empty or invalid text or one
    // that does not fit in 64 bits.
    static std::optional<quint64> decodeNumber(QByteArrayView digits);

    const QList<Entry>& entries() const { return m_entries; }
    qsizetype skippedLines() const { return m_skippedLines; }

private:
    QList<Entry> m_entries;
    qsizetype m_skippedLines = 0;
};
