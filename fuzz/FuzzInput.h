#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Shared by the fuzz targets: the input as Qt text, and the check that stops a run.
namespace FuzzInput {

// A copy of the input with no spare capacity, as a reader may be handed it.
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input split at its first line feed: a small parameter line, then the payload.
struct Split {
    QByteArray firstLine;
    QByteArray rest;
};

inline Split split(const QByteArray& input)
{
    const qsizetype lineEnd = input.indexOf('\n');
    if (lineEnd < 0) {
        return {{}, input};
    }
    return {input.left(lineEnd), input.mid(lineEnd + 1)};
}

// A property every accepted answer must have; a broken one is a finding.
inline void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// Trimmed and not empty, as every reader promises of the texts it accepts.
inline bool isTrimmedText(const QString& text)
{
    return !text.isEmpty() && text == text.trimmed();
}

} // namespace FuzzInput
