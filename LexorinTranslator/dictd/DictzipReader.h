#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <list>
#include <utility>

// Random access to the text of a dictd data file. A dictzip file (".dict.dz", gzip
// with a "RA" extra field listing independently inflatable chunks) is read a chunk at
// a time, keeping inflated chunks up to `keptBytes` (the most recently used ones; the
// default keeps a whole Mueller dictionary, about 9 MB, once it has been read); a plain
// ".dict" file, or a gzip file without the chunk table, is read whole once. Not
// thread-safe: one reader per thread.
class DictzipReader {
public:
    // The largest entry one read returns, and the largest whole file read into memory.
    static constexpr quint64 maximumReadLength = 1 << 20;
    static constexpr quint64 maximumWholeLength = 256ull << 20;
    static constexpr qsizetype defaultKeptBytes = 24 << 20;

    // Opens the file and reads its header. Throws DictionaryError when the file cannot
    // be opened or its header or chunk table is damaged.
    explicit DictzipReader(const QString& path, qsizetype keptBytes = defaultKeptBytes);

    // `length` bytes of the uncompressed text from `offset`. Throws DictionaryError
    // when the range lies beyond the text, is too long, or a chunk cannot be inflated.
    QByteArray read(quint64 offset, quint64 length);

    // The length of the uncompressed text.
    quint64 size() const { return m_size; }
    bool isChunked() const { return !m_chunkOffsets.isEmpty(); }

private:
    void readHeader();
    QByteArray chunk(qsizetype index);
    [[noreturn]] void fail(const QString& problem) const;

    QString m_path;
    QFile m_file;
    quint64 m_size = 0;
    quint32 m_chunkLength = 0;
    QList<quint64> m_chunkOffsets; // file offset of each chunk, and one past the last
    QByteArray m_whole;            // the whole text when the file is not chunked
    std::list<std::pair<qsizetype, QByteArray>> m_recentChunks; // most recently used first
    qsizetype m_keptBytes = 0;
    qsizetype m_keptLimit = 0;
};
