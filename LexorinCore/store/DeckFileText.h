#pragma once

#include "DeckFile.h"

#include <QByteArray>

#include <string_view>
#include <vector>

class JsonTextWriter;

// The text of a deck file as this program writes it (the form of encodeDeckFile),
// together with where each card and event object lies in it. Writing the next
// version of a deck from it copies the text of every record that did not change and
// formats only the records that did: a change to one card of ten thousand costs a
// copy of the file's bytes, not a new serialisation of all of them.
class DeckFileText {
public:
    DeckFileText() = default;

    // The text of `deck`. A record equal to the record with its identity in
    // `previous` is taken from `previousText` when that holds previous's text, else
    // written anew. Every record that `previous` does not hold as it is, is read back
    // from the text just written and replaced in `deck` by what was read, so that
    // `deck` ends up exactly as reading the text gives it (whole seconds, for example);
    // a record that cannot be read back throws DeckFileEncodingError, and so does an
    // instant the file cannot hold. `storage` may lend the allocation of an earlier
    // text (not `previousText`'s).
    static DeckFileText write(DeckFile& deck, const DeckFile& previous, const DeckFileText& previousText,
                              QByteArray storage = {});

    const QByteArray& bytes() const { return m_bytes; }
    // The bytes, leaving this text empty.
    QByteArray takeBytes();

private:
    // Where one record's text lies, from its opening brace to its closing one.
    struct Span {
        qsizetype begin;
        qsizetype end;
    };

    // What writing one array of records did: the indices of the records written anew
    // whose spans still begin at the separator before them, and of those among them
    // that `previous` does not hold as they are.
    struct Written {
        std::vector<qsizetype> separatorFirst;
        std::vector<qsizetype> fresh;
    };

    template <typename T, typename Encode>
    static Written writeRecords(JsonTextWriter& writer, const QList<T>& records, const QList<T>& previous,
                                const QByteArray& previousBytes, const std::vector<Span>& previousSpans,
                                std::vector<Span>& spans, Encode encode);
    // Moves those spans' beginnings past their separators.
    void skipSeparators(const std::vector<qsizetype>& indices, std::vector<Span>& spans) const;
    // Replaces the fresh records by what reading their text gives.
    template <typename T, typename Decode>
    void readBack(QList<T>& records, const std::vector<qsizetype>& fresh, const std::vector<Span>& spans,
                  Decode decode) const;

    QByteArray m_bytes;
    std::vector<Span> m_cards;  // in card order, empty when the text is not known
    std::vector<Span> m_events; // in log order
};
