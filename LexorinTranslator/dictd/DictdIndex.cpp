/*
 * Turns the text of a dictd index into entries. parse() cuts the text into lines and columns, then
 * hands the offset and length columns to decodeNumber(), which reads them digit by digit through
 * digitValue(). A malformed line only raises the skipped count, so one bad line never stops the
 * lines after it.
 */
#include "DictdIndex.h"

#include <limits>

namespace {

// Gives the digit's value in dictd's alphabet, or -1 for any other character, which makes
// decodeNumber() reject the whole number.
int digitValue(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::optional<quint64> DictdIndex::decodeNumber(QByteArrayView digits)
{
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (const char c : digits) {
        const int digit = digitValue(c);
        // Above max >> 6, the next shift would push set bits out of 64 bits, so the number is
        // refused rather than wrapped. Example: "BA" gives 1, then (1 << 6) | 0 = 64.
        if (digit < 0 || value > (std::numeric_limits<quint64>::max() >> 6)) {
            return std::nullopt;
        }
        value = (value << 6) | quint64(digit);
    }
    return value;
}

DictdIndex DictdIndex::parse(QByteArrayView text)
{
    DictdIndex index;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        QByteArrayView line = text.sliced(start, end - start);
        // After the last newline, start passes the size and ends the loop, so a final line without
        // a newline is still read.
        start = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype firstTab = line.indexOf('\t');
        const qsizetype secondTab = firstTab < 0 ? -1 : line.indexOf('\t', firstTab + 1);
        // A firstTab of 0 means an empty headword, which is skipped and counted like a line with
        // fewer than three columns.
        if (firstTab <= 0 || secondTab < 0) {
            ++index.m_skippedLines;
            continue;
        }
        // Without a fourth column the length runs to the end of the line; with one, everything
        // from the third tab on is ignored.
        qsizetype thirdTab = line.indexOf('\t', secondTab + 1);
        if (thirdTab < 0) {
            thirdTab = line.size();
        }
        const std::optional<quint64> offset =
            decodeNumber(line.sliced(firstTab + 1, secondTab - firstTab - 1));
        const std::optional<quint64> length =
            decodeNumber(line.sliced(secondTab + 1, thirdTab - secondTab - 1));
        if (!offset || !length) {
            ++index.m_skippedLines;
            continue;
        }
        index.m_entries.append({QString::fromUtf8(line.first(firstTab)), *offset, *length});
    }
    return index;
}
