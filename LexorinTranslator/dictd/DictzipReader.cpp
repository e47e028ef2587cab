/*
 * Gives byte ranges of a dictd data file's uncompressed text. The constructor opens the file, and
 * readHeader() picks the mode. A plain file, or a gzip file without a chunk table, is loaded into
 * m_whole at once. A dictzip file keeps only its chunk table, turned into file offsets, and read()
 * later builds ranges from chunk(), which inflates single chunks and keeps the most recently used
 * ones. Every failure goes through fail(), which throws DictionaryError naming the file.
 */
#include "DictzipReader.h"

#include "DictionaryError.h"

#include <QFileInfo>

#include <zlib.h>

namespace {

// Reads the two bytes at `at`; the caller must first check that both exist, as readHeader() does
// before each call.
quint16 littleEndian16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Inflates one dictzip chunk (raw deflate ending in a full flush) into at most
// `capacity` bytes. Nothing when the data is damaged.
std::optional<QByteArray> inflatedChunk(QByteArrayView input, quint32 capacity)
{
    // Negative window bits make zlib read raw deflate with no gzip header, which is how each chunk
    // is stored after the file's header.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    QByteArray output(qsizetype(capacity), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    int result = Z_OK;
    // The loop stops on an error or the stream's end, when the input is used up, or when
    // `capacity` bytes are out, so a chunk never grows past the chunk length.
    while (result == Z_OK && stream.avail_in > 0 && stream.avail_out > 0) {
        result = inflate(&stream, Z_SYNC_FLUSH);
    }
    // Z_BUF_ERROR only means that no further progress was possible, as when the chunk's data ends
    // at its flush point, so it counts as success like Z_OK and Z_STREAM_END.
    const bool damaged = result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR;
    output.truncate(output.size() - qsizetype(stream.avail_out));
    inflateEnd(&stream);
    if (damaged) {
        return std::nullopt;
    }
    return output;
}

// Inflates a whole gzip file into at most `limit` bytes. Nothing when the data is
// damaged, incomplete, or longer than the limit.
std::optional<QByteArray> inflatedGzip(QByteArrayView input, quint64 limit)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect the gzip wrapper and check it itself.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    QByteArray output;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    int result = Z_OK;
    while (result == Z_OK) {
        // Once `limit` bytes are out, the loop ends with the stream unfinished, so the result is
        // refused below.
        if (quint64(output.size()) >= limit) {
            break;
        }
        const qsizetype produced = output.size();
        // The buffer doubles from 64 KiB up to `limit` (0, 65536, 131072, ...), and after each
        // inflate call the unused tail is cut off again.
        output.resize(qsizetype(std::min<quint64>(std::max<quint64>(quint64(produced) * 2, 1 << 16), limit)));
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = uInt(output.size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        output.truncate(output.size() - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    // Only a finished stream is accepted. Input that ends early leaves Z_BUF_ERROR, and hitting
    // the limit leaves Z_OK; both are refused.
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    return output;
}

} // namespace

DictzipReader::DictzipReader(const QString& path, qsizetype keptBytes)
    : m_path(path), m_file(path), m_keptLimit(keptBytes)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        fail(m_file.errorString());
    }
    readHeader();
}

void DictzipReader::fail(const QString& problem) const
{
    throw DictionaryError(QStringLiteral("Не удалось прочитать словарь %1: %2").arg(m_path, problem));
}

void DictzipReader::readHeader()
{
    // peek() leaves the file position untouched, so readAll() still reads a plain file from its
    // first byte.
    const QByteArray start = m_file.peek(10);
    const bool gzip = start.size() >= 10 && quint8(start[0]) == 0x1f && quint8(start[1]) == 0x8b;
    if (!gzip) {
        if (quint64(m_file.size()) > maximumWholeLength) {
            fail(QStringLiteral("файл слишком велик"));
        }
        m_whole = m_file.readAll();
        m_size = quint64(m_whole.size());
        return;
    }
    // Byte 2 of a gzip header names the compression method, and 8 (deflate) is the only one
    // handled.
    if (quint8(start[2]) != 8) {
        fail(QStringLiteral("неизвестный метод сжатия"));
    }
    const quint8 flags = quint8(start[3]);
    qint64 position = 10;
    auto readAt = [this](qint64 at, qint64 count) {
        m_file.seek(at);
        return m_file.read(count);
    };
    if (flags & 0x04) { // FEXTRA: the dictzip chunk table lives here
        const QByteArray lengthBytes = readAt(position, 2);
        if (lengthBytes.size() != 2) {
            fail(QStringLiteral("обрезанный заголовок"));
        }
        const quint16 extraLength = littleEndian16(lengthBytes, 0);
        const QByteArray extra = readAt(position + 2, extraLength);
        if (extra.size() != extraLength) {
            fail(QStringLiteral("обрезанный заголовок"));
        }
        position += 2 + extraLength;
        qsizetype at = 0;
        // Each subfield is two ID bytes, a two-byte little-endian length and its data. A length
        // that runs past the extra field counts as damage.
        while (at + 4 <= extra.size()) {
            const quint16 fieldLength = littleEndian16(extra, at + 2);
            if (at + 4 + fieldLength > extra.size()) {
                fail(QStringLiteral("повреждён заголовок"));
            }
            if (extra[at] == 'R' && extra[at + 1] == 'A') {
                const QByteArray field = extra.mid(at + 4, fieldLength);
                // The RA field holds a version, the chunk length, the chunk count and then one
                // 16-bit compressed size per chunk; only version 1 is read.
                if (field.size() < 6 || littleEndian16(field, 0) != 1) {
                    fail(QStringLiteral("неизвестная версия таблицы частей dictzip"));
                }
                m_chunkLength = littleEndian16(field, 2);
                const quint16 chunkCount = littleEndian16(field, 4);
                if (m_chunkLength == 0 || field.size() < 6 + 2 * qsizetype(chunkCount)) {
                    fail(QStringLiteral("повреждена таблица частей dictzip"));
                }
                m_chunkOffsets.reserve(chunkCount + 1);
                for (quint16 i = 0; i < chunkCount; ++i) {
                    // For now the list holds compressed sizes. They become file offsets once the
                    // end of the header, and so the start of chunk 0, is known.
                    m_chunkOffsets.append(littleEndian16(field, 6 + 2 * i));
                }
            }
            at += 4 + fieldLength;
        }
    }
    for (const quint8 zeroTerminated : {quint8(0x08), quint8(0x10)}) { // FNAME, FCOMMENT
        if (flags & zeroTerminated) {
            m_file.seek(position);
            char c = 1;
            // getChar() fails at the end of the file and leaves c nonzero, so a name or comment
            // without its terminating zero is reported as a truncated header.
            while (m_file.getChar(&c) && c != 0) {
            }
            if (c != 0) {
                fail(QStringLiteral("обрезанный заголовок"));
            }
            position = m_file.pos();
        }
    }
    if (flags & 0x02) { // FHCRC
        // The header CRC is skipped without being checked. After this, position marks the first
        // compressed byte, which is where chunk 0 starts.
        position += 2;
    }

    if (m_chunkOffsets.isEmpty()) {
        // A gzip file without a chunk table: inflate it whole, once.
        m_file.seek(0);
        const QByteArray compressed = m_file.readAll();
        // The whole file is passed, gzip header included, because inflatedGzip() parses the header
        // again; text longer than maximumWholeLength is refused.
        std::optional<QByteArray> text = inflatedGzip(compressed, maximumWholeLength);
        if (!text) {
            fail(QStringLiteral("повреждённые сжатые данные"));
        }
        m_whole = std::move(*text);
        m_size = quint64(m_whole.size());
        return;
    }
    // Sizes become offsets: chunk i starts after the data of all chunks before it.
    quint64 offset = quint64(position);
    for (quint64& entry : m_chunkOffsets) {
        const quint64 size = entry;
        entry = offset;
        offset += size;
    }
    // Example: with data starting at 100 and chunk sizes 30 and 40, the offsets become 100 and
    // 130, and the end, 170, is appended here.
    m_chunkOffsets.append(offset);
    if (offset > quint64(m_file.size())) {
        fail(QStringLiteral("таблица частей dictzip длиннее файла"));
    }
    // Every chunk but the last is full; the last one tells the text's length.
    const qsizetype chunkCount = m_chunkOffsets.size() - 1;
    if (chunkCount > 0) {
        m_size = quint64(chunkCount) * m_chunkLength;
        // Inflating the last chunk is the only way to learn its length. For example, three chunks
        // of 1000 bytes whose last one inflates to 250 give a text of 2250 bytes. That chunk also
        // stays in the cache.
        const QByteArray last = chunk(chunkCount - 1);
        m_size = quint64(chunkCount - 1) * m_chunkLength + quint64(last.size());
    }
}

QByteArray DictzipReader::chunk(qsizetype index)
{
    // A linear search of the cache. A hit moves to the front by splice(), which keeps the iterator
    // valid, so the back always holds the least recently used chunk.
    for (auto it = m_recentChunks.begin(); it != m_recentChunks.end(); ++it) {
        if (it->first == index) {
            m_recentChunks.splice(m_recentChunks.begin(), m_recentChunks, it);
            return it->second;
        }
    }
    const quint64 begin = m_chunkOffsets[index];
    const quint64 end = m_chunkOffsets[index + 1];
    m_file.seek(qint64(begin));
    const QByteArray compressed = m_file.read(qint64(end - begin));
    if (quint64(compressed.size()) != end - begin) {
        fail(QStringLiteral("обрезанные сжатые данные"));
    }
    std::optional<QByteArray> text = inflatedChunk(compressed, m_chunkLength);
    const bool last = index == m_chunkOffsets.size() - 2;
    // Every chunk but the last must inflate to exactly the chunk length, because read() finds
    // positions by dividing by m_chunkLength.
    if (!text || (!last && quint64(text->size()) != m_chunkLength)) {
        fail(QStringLiteral("повреждена часть %1 сжатых данных").arg(index));
    }
    m_keptBytes += text->size();
    m_recentChunks.emplace_front(index, std::move(*text));
    // Eviction stops at one chunk, so the chunk just inflated stays even when it alone exceeds the
    // limit or the limit is zero.
    while (m_recentChunks.size() > 1 && m_keptBytes > m_keptLimit) {
        m_keptBytes -= m_recentChunks.back().second.size();
        m_recentChunks.pop_back();
    }
    return m_recentChunks.front().second;
}

QByteArray DictzipReader::read(quint64 offset, quint64 length)
{
    if (length > maximumReadLength) {
        fail(QStringLiteral("статья длиннее %1 байт").arg(maximumReadLength));
    }
    // Offset is checked first, then length is compared with m_size - offset, which avoids the
    // overflow that offset + length could cause.
    if (offset > m_size || length > m_size - offset) {
        fail(QStringLiteral("статья за пределами текста словаря"));
    }
    if (!isChunked()) {
        return m_whole.mid(qsizetype(offset), qsizetype(length));
    }
    QByteArray result;
    result.reserve(qsizetype(length));
    quint64 at = offset;
    const quint64 end = offset + length;
    while (at < end) {
        // Example with a chunk length of 1000: offset 1990 and length 20 take 10 bytes from chunk
        // 1 at position 990, then 10 bytes from chunk 2 at position 0.
        const qsizetype index = qsizetype(at / m_chunkLength);
        const quint64 within = at % m_chunkLength;
        const QByteArray text = chunk(index);
        // Guards the last chunk, which may be shorter than the chunk length.
        if (within >= quint64(text.size())) {
            fail(QStringLiteral("статья за пределами текста словаря"));
        }
        const quint64 take = std::min<quint64>(end - at, quint64(text.size()) - within);
        result.append(text.constData() + within, qsizetype(take));
        at += take;
    }
    return result;
}
