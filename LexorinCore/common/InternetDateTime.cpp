/*
 * Converts instants to and from the 20-byte UTC text YYYY-MM-DDThh:mm:ssZ with integer calendar
 * arithmetic. Formatting floors milliseconds to whole seconds, splits them into a day count and a
 * second of the day, and turns the day into a civil date. Parsing checks the punctuation, reads
 * and validates the digit fields, and maps the date back to seconds. Both directions share the day
 * conversions and the bounds of years 0000 to 9999.
 */
#include "InternetDateTime.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::int64_t millisecondsPerSecond = 1000;
constexpr std::int64_t secondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counts years from March so the leap day ends a year. For 1970-01-01 the year becomes 1969,
    // era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468
    // gives 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + static_cast<std::int64_t>(dayOfEra) - 719'468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civilFromDays(std::int64_t days)
{
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

constexpr bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned daysInMonth(std::int64_t year, unsigned month)
{
    constexpr std::array<unsigned, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// These are the bounds of the written form: the first second of 0000-01-01 and the last second of
// 9999-12-31, since the year field has four digits.
constexpr std::int64_t firstRepresentableSecond = daysFromCivil(0, 1, 1) * secondsPerDay;
constexpr std::int64_t lastRepresentableSecond = daysFromCivil(10'000, 1, 1) * secondsPerDay - 1;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    // C++ division truncates toward zero, so a negative value with a remainder is moved one lower.
    // For example, -1 ms over 1000 gives second -1, not 0.
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

bool isRepresentableSecond(std::int64_t second)
{
    return second >= firstRepresentableSecond && second <= lastRepresentableSecond;
}

bool readDigits(std::string_view text, std::size_t offset, std::size_t count, unsigned& value)
{
    // Reads `count` decimal digits with no bounds check of its own; parse calls it only after
    // checking that the text is exactly 20 bytes.
    value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

void writeDigits(char* out, unsigned value, int count)
{
    // Writes right to left, filling exactly `count` characters with leading zeros, so year 7
    // becomes "0007".
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

namespace InternetDateTime {

bool isRepresentable(const QDateTime& instant)
{
    return instant.isValid() &&
           isRepresentableSecond(floorDivide(instant.toMSecsSinceEpoch(), millisecondsPerSecond));
}

std::optional<QByteArray> format(const QDateTime& instant)
{
    // formatTo writes all twenty positions, so none of the uninitialized bytes is returned.
    QByteArray text(20, Qt::Uninitialized);
    if (!formatTo(instant, text.data())) {
        return std::nullopt;
    }
    return text;
}

bool formatTo(const QDateTime& instant, char* out)
{
    if (!instant.isValid()) {
        return false;
    }
    // For example, -1 ms floors to second -1, day -1 and secondOfDay 86399, which writes
    // 1969-12-31T23:59:59Z.
    const std::int64_t second = floorDivide(instant.toMSecsSinceEpoch(), millisecondsPerSecond);
    if (!isRepresentableSecond(second)) {
        return false;
    }
    const std::int64_t day = floorDivide(second, secondsPerDay);
    const auto secondOfDay = static_cast<unsigned>(second - day * secondsPerDay);
    const CivilDate date = civilFromDays(day);

    writeDigits(out, static_cast<unsigned>(date.year), 4);
    out[4] = '-';
    writeDigits(out + 5, date.month, 2);
    out[7] = '-';
    writeDigits(out + 8, date.day, 2);
    out[10] = 'T';
    writeDigits(out + 11, secondOfDay / 3600, 2);
    out[13] = ':';
    writeDigits(out + 14, secondOfDay / 60 % 60, 2);
    out[16] = ':';
    writeDigits(out + 17, secondOfDay % 60, 2);
    out[19] = 'Z';
    return true;
}

std::optional<QDateTime> parse(std::string_view text)
{
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day) ||
        !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) ||
        !readDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // Rejects impossible fields such as 2023-02-29 or a seconds value of 60. The year needs no
    // check, since four digits cannot leave 0000 to 9999.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds =
        daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second;
    // Built from milliseconds in UTC, so the result does not depend on the local time zone.
    return QDateTime::fromMSecsSinceEpoch(seconds * millisecondsPerSecond, Qt::UTC);
}

} // namespace InternetDateTime
