#pragma once

#include "store/Card.h"
#include "store/RecommendedDeckTopic.h"
#include "store/RecommendedVocabularyEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One word of an offline deck: the term, its Russian from the bundled dictionary and
// one usage example from the same article.
struct OfflineDeckEntry {
    QString english;
    QString russian;
    QString example;        // English, holding the term or one of its forms
    QString exampleRussian; // the dictionary's Russian for the example

    bool operator==(const OfflineDeckEntry&) const = default;
};

// The topic decks that ship with the application, built from the bundled dictionaries
// when the application is built (`lexorin-offline-decks`): decks of the most frequent
// spoken words and everyday topics. They need no service: a deck is read from the data
// file, checked and imported like a generated one. Identifiers begin with "offline-".
class OfflineDeckShelf {
public:
    static constexpr int formatVersion = 1;

    OfflineDeckShelf() = default;

    // The shelf in the data file at `path`. Throws LexorinError with a Russian text when
    // the file cannot be read or is not a shelf of this format.
    static OfflineDeckShelf read(const QString& path);
    // The shelf from JSON text; nothing when it is not a shelf of this format.
    static std::optional<OfflineDeckShelf> fromJson(const QByteArray& json);
    // Where the application finds its data file: $LEXORIN_OFFLINE_DECKS when set, else
    // "share/lexorin/offline-decks.json" beside the program's prefix or in the XDG data
    // folders, else the file of the build tree. Empty when there is none.
    static QString defaultPath();
    // The application's shelf, read once from defaultPath(); empty when there is no
    // data file or it cannot be read (the marketplace then shows the Codex topics alone).
    static std::shared_ptr<const OfflineDeckShelf> installed();

    static bool isOfflineTopic(const QString& topicID) { return topicID.startsWith(u"offline-"); }

    bool isEmpty() const { return m_topics.isEmpty(); }
    const QList<RecommendedDeckTopic>& topics() const { return m_topics; }
    std::optional<RecommendedDeckTopic> topic(const QString& id) const;
    // The words of a deck in the shelf's order; empty for an unknown deck.
    QList<OfflineDeckEntry> entries(const QString& topicID) const;
    // The entry of a term in any deck (compared folded), or nothing.
    std::optional<OfflineDeckEntry> entryFor(const QString& english) const;

    // The deck's words as they are imported, less those whose English the learner's deck
    // already holds (compared folded), and each term once.
    static QList<RecommendedVocabularyEntry> newWords(const QList<OfflineDeckEntry>& entries,
                                                      const QList<Card>& deck);

private:
    QList<RecommendedDeckTopic> m_topics;
    QHash<QString, QList<OfflineDeckEntry>> m_entries;
    QHash<QString, OfflineDeckEntry> m_byTerm; // folded English → its first entry
};
