#include "JsonTextWriter.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int indentWidth = 2;

} // namespace

JsonTextWriter::JsonTextWriter(qsizetype expectedSize)
{
    m_buffer.reserve(expectedSize);
}

QByteArray JsonTextWriter::takeBytes()
{
    m_buffer.append('\n');
    return std::move(m_buffer);
}

void JsonTextWriter::newLine()
{
    m_buffer.append('\n');
    m_buffer.append(m_levels.size() * indentWidth, ' ');
}

void JsonTextWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_levels.isEmpty()) {
        Level& level = m_levels.last();
        Q_ASSERT(!level.isObject);
        if (!level.empty) {
            m_buffer.append(',');
        }
        level.empty = false;
        newLine();
    }
}

void JsonTextWriter::key(std::string_view name)
{
    Q_ASSERT(!m_levels.isEmpty() && m_levels.last().isObject && !m_afterKey);
    Level& level = m_levels.last();
    Q_ASSERT(level.empty || level.lastKey < name);
    if (!level.empty) {
        m_buffer.append(',');
    }
    level.empty = false;
    level.lastKey = name;
    newLine();
    m_buffer.append('"');
    appendEscaped(name);
    m_buffer.append("\": ");
    m_afterKey = true;
}

void JsonTextWriter::beginObject()
{
    beforeValue();
    m_buffer.append('{');
    m_levels.append(Level{true, true, {}});
}

void JsonTextWriter::endObject()
{
    Q_ASSERT(!m_levels.isEmpty() && m_levels.last().isObject);
    const bool empty = m_levels.takeLast().empty;
    if (!empty) {
        newLine();
    }
    m_buffer.append('}');
}

void JsonTextWriter::beginArray()
{
    beforeValue();
    m_buffer.append('[');
    m_levels.append(Level{false, true, {}});
}

void JsonTextWriter::endArray()
{
    Q_ASSERT(!m_levels.isEmpty() && !m_levels.last().isObject);
    const bool empty = m_levels.takeLast().empty;
    if (!empty) {
        newLine();
    }
    m_buffer.append(']');
}

void JsonTextWriter::value(std::string_view utf8Text)
{
    beforeValue();
    m_buffer.append('"');
    appendEscaped(utf8Text);
    m_buffer.append('"');
}

void JsonTextWriter::value(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    value(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void JsonTextWriter::rawString(std::string_view alreadyEscapedUtf8)
{
    beforeValue();
    m_buffer.append('"');
    m_buffer.append(alreadyEscapedUtf8.data(), static_cast<qsizetype>(alreadyEscapedUtf8.size()));
    m_buffer.append('"');
}

void JsonTextWriter::value(qint64 number)
{
    beforeValue();
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    m_buffer.append(digits, result.ptr - digits);
}

void JsonTextWriter::value(double number)
{
    beforeValue();
    if (!std::isfinite(number)) {
        // JSON has no text for these; null keeps the document well-formed.
        m_buffer.append("null");
        return;
    }
    char digits[32];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    m_buffer.append(digits, result.ptr - digits);
}

void JsonTextWriter::value(const QStringList& texts)
{
    beginArray();
    for (const QString& text : texts) {
        value(text);
    }
    endArray();
}

void JsonTextWriter::appendEscaped(std::string_view utf8Text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8Text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        m_buffer.append(utf8Text.data() + plainStart, static_cast<qsizetype>(i - plainStart));
        plainStart = i + 1;
        switch (byte) {
        case '"':
            m_buffer.append("\\\"");
            break;
        case '\\':
            m_buffer.append("\\\\");
            break;
        case '\n':
            m_buffer.append("\\n");
            break;
        case '\r':
            m_buffer.append("\\r");
            break;
        case '\t':
            m_buffer.append("\\t");
            break;
        case '\b':
            m_buffer.append("\\b");
            break;
        case '\f':
            m_buffer.append("\\f");
            break;
        default:
            m_buffer.append("\\u00");
            m_buffer.append(hexDigits[byte >> 4]);
            m_buffer.append(hexDigits[byte & 0xF]);
        }
    }
    m_buffer.append(utf8Text.data() + plainStart, static_cast<qsizetype>(utf8Text.size() - plainStart));
}
