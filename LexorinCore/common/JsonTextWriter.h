#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string_view>

// Writes indented JSON straight into a byte buffer. Callers write object members
// in ascending key order (debug builds check it), so the output has sorted keys
// without building a document first: a large deck serialises in a few milliseconds.
class JsonTextWriter {
public:
    explicit JsonTextWriter(qsizetype expectedSize = 0);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next member of the innermost object.
    void key(std::string_view name);

    void value(std::string_view utf8Text);
    void value(const QString& text);
    void value(qint64 number);
    void value(double number);
    void rawString(std::string_view alreadyEscapedUtf8); // ASCII text that needs no escaping
    void value(const QStringList& texts);

    const QByteArray& bytes() const { return m_buffer; }
    QByteArray takeBytes();

private:
    struct Level {
        bool isObject;
        bool empty = true;
        std::string_view lastKey;
    };

    void beforeValue();
    void newLine();
    void appendEscaped(std::string_view utf8Text);

    QByteArray m_buffer;
    QList<Level> m_levels;
    bool m_afterKey = false;
};
