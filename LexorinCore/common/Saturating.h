#pragma once

#include <QtGlobal>

#include <limits>

// Counters read from a file may hold any 64-bit value; counting past the largest
// one stays there instead of overflowing.
inline qint64 saturatingIncrement(qint64 count)
{
    return count == std::numeric_limits<qint64>::max() ? count : count + 1;
}
