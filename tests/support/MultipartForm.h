#pragma once

#include <QByteArray>
#include <QtEndian>

// Reading what a client sent as a multipart form (a transcription request), for the
// stand-in servers of the tests.
namespace MultipartForm {

// The value of a plain field, or "<missing>".
inline QByteArray field(const QByteArray& body, const QByteArray& name)
{
    const QByteArray head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    const qsizetype start = body.indexOf(head);
    if (start < 0) {
        return "<missing>";
    }
    const qsizetype from = start + head.size();
    return body.mid(from, body.indexOf("\r\n", from) - from);
}

// The WAV file in the form (its 44-byte head and the data it announces), or nothing.
inline QByteArray wav(const QByteArray& body)
{
    const qsizetype start = body.indexOf("RIFF");
    if (start < 0) {
        return {};
    }
    const quint32 dataBytes = qFromLittleEndian<quint32>(body.constData() + start + 40);
    return body.mid(start, 44 + dataBytes);
}

} // namespace MultipartForm
