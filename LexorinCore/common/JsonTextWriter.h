#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <string_view>

// Writes indented JSON straight into a byte buffer. Callers write object members
// in ascending key order (debug builds check it), so the output has sorted keys
// without building a document first. Texts go from UTF-16 to escaped UTF-8 in one
// pass: a deck of ten thousand cards serialises in a few milliseconds.
class JsonTextWriter {
public:
    // `storage` lends its allocation (a buffer kept from an earlier document saves
    // the page faults of a fresh one); its contents are overwritten.
    enum class Style { indented, compact };

    explicit JsonTextWriter(qsizetype expectedSize = 0, QByteArray storage = {},
                            Style style = Style::indented);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next member of the innermost object (plain ASCII).
    void key(std::string_view name);

    void value(const QString& text);
    void value(const QStringList& texts);
    void value(qint64 number);
    void value(double number);
    // A string whose text needs no escaping (ASCII without quotes, backslashes or controls).
    void plainString(std::string_view text);
    // A value given as finished JSON text, copied as it is: text this writer produced
    // earlier at the same depth and in the same style, so its indentation fits.
    void rawValue(std::string_view json);

    // Bytes written so far.
    qsizetype size() const { return m_used; }

    // The document (an indented one ends with a line break).
    QByteArray takeBytes();

private:
    struct Level {
        bool isObject;
        bool empty = true;
        std::string_view lastKey;
    };

    void beforeValue();
    void newLine();
    void appendEscaped(const QString& text);
    void grow(qsizetype needed);

    void reserve(qsizetype count)
    {
        if (m_used + count > m_buffer.size()) {
            grow(count);
        }
    }
    void put(char c)
    {
        reserve(1);
        m_data[m_used++] = c;
    }
    void put(std::string_view text)
    {
        reserve(static_cast<qsizetype>(text.size()));
        std::memcpy(m_data + m_used, text.data(), text.size());
        m_used += static_cast<qsizetype>(text.size());
    }

    QByteArray m_buffer; // sized ahead; m_used bytes are written
    char* m_data = nullptr;
    qsizetype m_used = 0;
    QList<Level> m_levels;
    bool m_afterKey = false;
    Style m_style = Style::indented;
};
