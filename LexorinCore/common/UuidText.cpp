/*
 * Writes and reads the 36-character identity form through one shared table of digit positions.
 * Formatting splits the QUuid into 16 bytes in text order and writes two upper-case digits per
 * byte, then the four hyphens. Parsing checks the length and hyphens, decodes each digit pair
 * through a byte-indexed value table and rebuilds the QUuid from the bytes. The QString overloads
 * pass through the byte forms.
 */
#include "UuidText.h"

#include <array>

namespace {

// Hexadecimal digit values by byte, -1 for anything else: a table keeps the decoding
// free of branches that random digits would mispredict.
constexpr std::array<signed char, 256> hexValues = [] {
    std::array<signed char, 256> table{};
    // Every entry starts at -1, so any byte that is not 0-9, a-f or A-F decodes as negative.
    table.fill(-1);
    for (int digit = 0; digit < 10; ++digit) {
        table['0' + digit] = static_cast<signed char>(digit);
    }
    for (int letter = 0; letter < 6; ++letter) {
        table['a' + letter] = static_cast<signed char>(10 + letter);
        table['A' + letter] = static_cast<signed char>(10 + letter);
    }
    return table;
}();

int hexValue(char c)
{
    // Casting through unsigned char keeps bytes above 127 from indexing before the table's start.
    return hexValues[static_cast<unsigned char>(c)];
}

// Where each of the 32 hexadecimal digits stands in the 36-character form.
constexpr std::array<std::size_t, 32> digitPositions = [] {
    std::array<std::size_t, 32> positions{};
    std::size_t position = 0;
    for (std::size_t& digit : positions) {
        // Skipping the hyphen slots gives positions 0-7, 9-12, 14-17, 19-22 and 24-35; each group
        // has an even length, so a byte's two digits never straddle a hyphen and sit at
        // positions[2n] and positions[2n]+1.
        if (position == 8 || position == 13 || position == 18 || position == 23) {
            ++position;
        }
        digit = position++;
    }
    return positions;
}();

// The 16 bytes in the order the text shows them (big-endian fields).
std::array<unsigned char, 16> bytesOf(const QUuid& uuid)
{
    return {static_cast<unsigned char>(uuid.data1 >> 24),
            static_cast<unsigned char>(uuid.data1 >> 16),
            static_cast<unsigned char>(uuid.data1 >> 8),
            static_cast<unsigned char>(uuid.data1),
            static_cast<unsigned char>(uuid.data2 >> 8),
            static_cast<unsigned char>(uuid.data2),
            static_cast<unsigned char>(uuid.data3 >> 8),
            static_cast<unsigned char>(uuid.data3),
            uuid.data4[0],
            uuid.data4[1],
            uuid.data4[2],
            uuid.data4[3],
            uuid.data4[4],
            uuid.data4[5],
            uuid.data4[6],
            uuid.data4[7]};
}

QUuid uuidOf(const std::array<unsigned char, 16>& b)
{
    // Rebuilds data1 from four bytes and data2 and data3 from two each, the inverse of bytesOf.
    return QUuid(uint(b[0]) << 24 | uint(b[1]) << 16 | uint(b[2]) << 8 | uint(b[3]), ushort(b[4] << 8 | b[5]),
                 ushort(b[6] << 8 | b[7]), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

} // namespace

namespace UuidText {

QByteArray format(const QUuid& uuid)
{
    // Leaving the buffer uninitialized is fine because formatTo writes all 36 positions: 32 digits
    // and 4 hyphens.
    QByteArray text(36, Qt::Uninitialized);
    formatTo(uuid, text.data());
    return text;
}

// `out` must have room for 36 characters; no terminating null is written.
void formatTo(const QUuid& uuid, char* out)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const std::array<unsigned char, 16> bytes = bytesOf(uuid);
    for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
        // Example: byte 4, the high byte of data2, uses digitPositions[8] = 9, so 0xAB writes 'A'
        // at 9 and 'B' at 10.
        const std::size_t position = digitPositions[2 * byte];
        out[position] = hexDigits[bytes[byte] >> 4];
        out[position + 1] = hexDigits[bytes[byte] & 0xF];
    }
    for (std::size_t hyphen : {8, 13, 18, 23}) {
        out[hyphen] = '-';
    }
}

QString formatString(const QUuid& uuid)
{
    return QString::fromLatin1(format(uuid));
}

std::optional<QUuid> parse(std::string_view text)
{
    // Checking the length first lets the digit loop index any position up to 35.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    // Decoded by hand without branches: a deck holds tens of thousands of identities.
    std::array<unsigned char, 16> bytes{};
    int invalid = 0;
    for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
        const std::size_t position = digitPositions[2 * byte];
        const int high = hexValue(text[position]);
        const int low = hexValue(text[position + 1]);
        // A rejected digit is -1, with every bit set, so once any digit fails the OR keeps
        // `invalid` negative; valid values 0 to 15 never set the sign bit.
        invalid |= high | low;
        // A byte built from a rejected digit is meaningless, but the check below discards the
        // whole result before it is used.
        bytes[byte] = static_cast<unsigned char>(high << 4 | low);
    }
    if (invalid < 0) {
        return std::nullopt;
    }
    return uuidOf(bytes);
}

std::optional<QUuid> parse(const QString& text)
{
    // Any character other than a hexadecimal digit or hyphen ends up as a byte the value table
    // rejects, so non-ASCII text fails in the byte overload.
    const QByteArray latin1 = text.toLatin1();
    if (latin1.size() != text.size()) {
        return std::nullopt;
    }
    return parse(std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size())));
}

} // namespace UuidText
