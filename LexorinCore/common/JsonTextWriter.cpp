/*
 * Builds JSON text in a QByteArray that is sized ahead, writing through the raw pointer m_data and
 * counting written bytes in m_used. Every write reserves room first, and grow() refreshes m_data
 * after each resize. A stack of Level entries tracks open objects and arrays, so that
 * beforeValue(), key() and newLine() place commas, line breaks and indentation. m_afterKey tells
 * the next value that key() already wrote its separator. takeBytes() trims the buffer to m_used
 * and hands it over.
 */
#include "JsonTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int indentWidth = 2;

} // namespace

JsonTextWriter::JsonTextWriter(qsizetype expectedSize, QByteArray storage, Style style)
    : m_buffer(std::move(storage)), m_style(style)
{
    if (m_buffer.capacity() < expectedSize) {
        // Room to grow, so that a document a little larger than the last one still
        // fits the lent allocation next time.
        m_buffer.reserve(expectedSize + expectedSize / 8);
    }
    // The whole allocation, at least 256 bytes, is made usable size, so reserve() compares against
    // size() and grows only when the allocation is really full.
    m_buffer.resize(std::max(m_buffer.capacity(), qsizetype(256)));
    m_data = m_buffer.data();
}

void JsonTextWriter::grow(qsizetype needed)
{
    // The buffer at least doubles, so a long document grows in few reallocations. m_data must be
    // refreshed because resizing can move the bytes.
    m_buffer.resize(std::max(m_buffer.size() * 2, m_used + needed));
    m_data = m_buffer.data();
}

QByteArray JsonTextWriter::takeBytes()
{
    if (m_style == Style::indented) {
        put('\n');
    }
    // Drops the unused tail of the buffer that was sized ahead; afterwards the writer holds no
    // buffer.
    m_buffer.truncate(m_used);
    m_data = nullptr;
    m_used = 0;
    return std::move(m_buffer);
}

void JsonTextWriter::newLine()
{
    if (m_style == Style::compact) {
        return;
    }
    // Indentation follows the nesting depth at two spaces per open level, so a member of an object
    // inside an array starts four spaces in.
    const qsizetype indent = m_levels.size() * indentWidth;
    reserve(1 + indent);
    m_data[m_used++] = '\n';
    std::memset(m_data + m_used, ' ', static_cast<std::size_t>(indent));
    m_used += indent;
}

void JsonTextWriter::beforeValue()
{
    // A value after key() stays on the key's line, because the comma and line break were already
    // written there.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_levels.isEmpty()) {
        Level& level = m_levels.last();
        Q_ASSERT(!level.isObject);
        if (!level.empty) {
            put(',');
        }
        level.empty = false;
        newLine();
    }
}

void JsonTextWriter::key(std::string_view name)
{
    Q_ASSERT(!m_levels.isEmpty() && m_levels.last().isObject && !m_afterKey);
    Level& level = m_levels.last();
    // Debug builds check ascending key order against the view kept of the previous name, so each
    // name must still be alive when the next key is written.
    Q_ASSERT(level.empty || level.lastKey < name);
    if (!level.empty) {
        put(',');
    }
    level.empty = false;
    level.lastKey = name;
    newLine();
    put('"');
    put(name);
    put(m_style == Style::compact ? std::string_view("\":") : std::string_view("\": "));
    m_afterKey = true;
}

void JsonTextWriter::beginObject()
{
    beforeValue();
    put('{');
    m_levels.append(Level{true, true, {}});
}

void JsonTextWriter::endObject()
{
    Q_ASSERT(!m_levels.isEmpty() && m_levels.last().isObject);
    // The level is popped before newLine(), so the closing brace lines up with the parent's
    // indentation. An empty object stays "{}" on one line.
    if (!m_levels.takeLast().empty) {
        newLine();
    }
    put('}');
}

void JsonTextWriter::beginArray()
{
    beforeValue();
    put('[');
    m_levels.append(Level{false, true, {}});
}

void JsonTextWriter::endArray()
{
    Q_ASSERT(!m_levels.isEmpty() && !m_levels.last().isObject);
    if (!m_levels.takeLast().empty) {
        newLine();
    }
    put(']');
}

void JsonTextWriter::value(const QString& text)
{
    beforeValue();
    put('"');
    appendEscaped(text);
    put('"');
}

void JsonTextWriter::value(const QStringList& texts)
{
    beginArray();
    for (const QString& text : texts) {
        value(text);
    }
    endArray();
}

void JsonTextWriter::plainString(std::string_view text)
{
    beforeValue();
    reserve(static_cast<qsizetype>(text.size()) + 2);
    m_data[m_used++] = '"';
    std::memcpy(m_data + m_used, text.data(), text.size());
    m_used += static_cast<qsizetype>(text.size());
    m_data[m_used++] = '"';
}

void JsonTextWriter::rawValue(std::string_view json)
{
    beforeValue();
    put(json);
}

void JsonTextWriter::value(qint64 number)
{
    beforeValue();
    // 24 bytes hold the longest qint64 text, the 20 characters of -9223372036854775808.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void JsonTextWriter::value(double number)
{
    beforeValue();
    if (!std::isfinite(number)) {
        // JSON has no text for these; null keeps the document well-formed.
        put("null");
        return;
    }
    char digits[32];
    // The shortest form of a whole number of 2^63 or more is a long run of digits with
    // neither point nor exponent, which readers take for an integer too large for 64
    // bits and refuse; with an exponent it reads back as the same double.
    const auto format = std::fabs(number) >= 0x1p63 ? std::chars_format::scientific : std::chars_format{};
    // An empty chars_format selects the shortest text that reads back as the same double, such as
    // 0.1. A value like 1e19 takes the scientific branch and is written as 1e+19.
    const auto result = format == std::chars_format{}
                            ? std::to_chars(std::begin(digits), std::end(digits), number)
                            : std::to_chars(std::begin(digits), std::end(digits), number, format);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void JsonTextWriter::appendEscaped(const QString& text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    // At most six bytes of output per UTF-16 unit ("\u001f"); reserving that up front
    // lets the loop write without checks.
    reserve(text.size() * 6);
    // `out` moves locally and m_used is set once at the end; this holds only because nothing in
    // the loop reallocates m_data.
    char* out = m_data + m_used;
    const char16_t* unit = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = unit + text.size();
    while (unit < end) {
        const char32_t c = *unit++;
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x80) {
            *out++ = '\\';
            switch (c) {
            case u'"':
                *out++ = '"';
                break;
            case u'\\':
                *out++ = '\\';
                break;
            case u'\n':
                *out++ = 'n';
                break;
            case u'\r':
                *out++ = 'r';
                break;
            case u'\t':
                *out++ = 't';
                break;
            case u'\b':
                *out++ = 'b';
                break;
            case u'\f':
                *out++ = 'f';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hexDigits[c >> 4];
                *out++ = hexDigits[c & 0xF];
            }
            continue;
        }
        char32_t codePoint = c;
        // A high surrogate followed by a low one joins into one code point: for example, U+D83D
        // U+DE00 becomes U+1F600, which is written as four bytes.
        if (QChar::isHighSurrogate(c) && unit < end && QChar::isLowSurrogate(*unit)) {
            codePoint = QChar::surrogateToUcs4(static_cast<char16_t>(c), *unit++);
        } else if (QChar::isSurrogate(c)) {
            codePoint = 0xFFFD; // a lone half of a pair is not text
        }
        // Encodes the code point as UTF-8, writing the last continuation byte after the branch for
        // every length: U+00E9 becomes C3 A9, and U+FFFD becomes EF BF BD.
        if (codePoint < 0x800) {
            *out++ = static_cast<char>(0xC0 | codePoint >> 6);
        } else if (codePoint < 0x10000) {
            *out++ = static_cast<char>(0xE0 | codePoint >> 12);
            *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | codePoint >> 18);
            *out++ = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
            *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    m_used = out - m_data;
}
