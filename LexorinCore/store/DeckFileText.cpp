#include "DeckFileText.h"

#include "DeckFileRecords.h"
#include "common/JsonTextWriter.h"

#include <QHash>

#include <algorithm>
#include <string_view>

namespace {

// Where each record of the previous deck stands, found by identity. Most changes
// keep the order and only append, so the record at the running position is tried
// first; the table is built only when that guess fails (a deletion, a restore).
template <typename T> class PreviousRecords {
public:
    explicit PreviousRecords(const QList<T>& records) : m_records(records) {}

    // The index of the previous record with this identity, or -1.
    qsizetype find(const QUuid& id)
    {
        qsizetype found = -1;
        if (m_next < m_records.size() && m_records[m_next].id == id) {
            found = m_next;
        } else if (m_next < m_records.size()) {
            if (!m_indexed) {
                m_byID.reserve(m_records.size());
                for (qsizetype index = m_records.size() - 1; index >= 0; --index) {
                    m_byID.insert(m_records[index].id, index); // the first of repeated ones wins
                }
                m_indexed = true;
            }
            found = m_byID.value(id, -1);
        }
        // Past the previous records' end, what follows is taken as new without looking:
        // appended records are, and a record moved to the end is merely written anew.
        if (found >= 0) {
            m_next = found + 1;
        }
        return found;
    }

private:
    const QList<T>& m_records;
    qsizetype m_next = 0;
    bool m_indexed = false;
    QHash<QUuid, qsizetype> m_byID;
};

} // namespace

template <typename T, typename Encode>
DeckFileText::Written DeckFileText::writeRecords(JsonTextWriter& writer, const QList<T>& records,
                                                 const QList<T>& previous, const QByteArray& previousBytes,
                                                 const std::vector<Span>& previousSpans,
                                                 std::vector<Span>& spans, Encode encode)
{
    const bool textKnown = previousSpans.size() == static_cast<std::size_t>(previous.size());
    spans.resize(static_cast<std::size_t>(records.size()));
    Written written;
    writer.beginArray();

    // Unchanged records that follow one another in the previous text too are copied as
    // one run, separators included (they are the ones this writer would write).
    qsizetype runFirst = -1;  // index of the run's first record
    qsizetype runBefore = -1; // index of that record in `previous`
    qsizetype runLength = 0;
    const auto copyRun = [&] {
        if (runLength == 0) {
            return;
        }
        const auto before = static_cast<std::size_t>(runBefore);
        const Span first = previousSpans[before];
        const Span last = previousSpans[before + static_cast<std::size_t>(runLength) - 1];
        writer.rawValue(std::string_view(previousBytes.constData() + first.begin,
                                         static_cast<std::size_t>(last.end - first.begin)));
        const qsizetype shift = writer.size() - last.end;
        for (qsizetype k = 0; k < runLength; ++k) {
            const Span old = previousSpans[before + static_cast<std::size_t>(k)];
            spans[static_cast<std::size_t>(runFirst + k)] = Span{old.begin + shift, old.end + shift};
        }
        runLength = 0;
    };

    if (textKnown && records.isSharedWith(previous)) {
        // Not even touched: the whole array is the previous one.
        runFirst = 0;
        runBefore = 0;
        runLength = records.size();
        copyRun();
        writer.endArray();
        return written;
    }

    PreviousRecords<T> lookup(previous);
    for (qsizetype index = 0; index < records.size(); ++index) {
        const T& record = records[index];
        const qsizetype before = lookup.find(record.id);
        const bool unchanged = before >= 0 && previous[before] == record;
        if (unchanged && textKnown) {
            if (runLength > 0 && before == runBefore + runLength) {
                ++runLength;
            } else {
                copyRun();
                runFirst = index;
                runBefore = before;
                runLength = 1;
            }
            continue;
        }
        copyRun();
        const qsizetype begin = writer.size();
        encode(writer, record);
        spans[static_cast<std::size_t>(index)] = Span{begin, writer.size()};
        written.separatorFirst.push_back(index);
        if (!unchanged) {
            written.fresh.push_back(index);
        }
    }
    copyRun();
    writer.endArray();
    return written;
}

void DeckFileText::skipSeparators(const std::vector<qsizetype>& indices, std::vector<Span>& spans) const
{
    for (const qsizetype index : indices) {
        Span& span = spans[static_cast<std::size_t>(index)];
        while (m_bytes[span.begin] != '{') {
            ++span.begin;
        }
    }
}

template <typename T, typename Decode>
void DeckFileText::readBack(QList<T>& records, const std::vector<qsizetype>& fresh,
                            const std::vector<Span>& spans, Decode decode) const
{
    for (const qsizetype index : fresh) {
        const Span span = spans[static_cast<std::size_t>(index)];
        std::optional<T> read = decode(std::string_view(m_bytes.constData() + span.begin,
                                                        static_cast<std::size_t>(span.end - span.begin)));
        if (!read) {
            throw DeckFileEncodingError();
        }
        records[index] = std::move(*read);
    }
}

DeckFileText DeckFileText::write(DeckFile& deck, const DeckFile& previous, const DeckFileText& previousText,
                                 QByteArray storage)
{
    constexpr qsizetype bytesPerCard = 400;
    constexpr qsizetype bytesPerEvent = 200;
    const qsizetype expected = std::max(
        previousText.m_bytes.size(), deck.cards.size() * bytesPerCard + deck.activity.size() * bytesPerEvent);
    JsonTextWriter writer(expected + 4096, std::move(storage));
    DeckFileText text;
    writer.beginObject();
    writer.key("activity");
    const Written events =
        writeRecords(writer, std::as_const(deck.activity), previous.activity, previousText.m_bytes,
                     previousText.m_events, text.m_events, DeckFileRecords::writeEvent);
    writer.key("cards");
    const Written cards =
        writeRecords(writer, std::as_const(deck.cards), previous.cards, previousText.m_bytes,
                     previousText.m_cards, text.m_cards, DeckFileRecords::writeCard);
    writer.key("version");
    writer.value(DeckFile::currentVersion);
    writer.endObject();
    text.m_bytes = writer.takeBytes();
    text.skipSeparators(events.separatorFirst, text.m_events);
    text.skipSeparators(cards.separatorFirst, text.m_cards);

    // What the text says about every new or changed record, as reading it gives it.
    text.readBack(deck.activity, events.fresh, text.m_events, DeckFileRecords::readEventText);
    text.readBack(deck.cards, cards.fresh, text.m_cards, DeckFileRecords::readCardText);
    deck.version = DeckFile::currentVersion;
    return text;
}

QByteArray DeckFileText::takeBytes()
{
    m_cards.clear();
    m_events.clear();
    return std::move(m_bytes);
}
