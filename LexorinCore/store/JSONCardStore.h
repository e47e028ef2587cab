#pragma once

#include "CardStoring.h"
#include "DeckFile.h"
#include "DeckLock.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <optional>

// The deck kept in one JSON file, which is the one truth: every change is a whole
// read-modify-write of the file, rewritten atomically.
//
// The store keeps the deck it last read or wrote in memory, and trusts it only while
// the file is provably the one it came from: the same file (device and inode), size
// and modification time to the nanosecond, and the same generation, a random value
// that every writer replaces in the lock file before it replaces the deck. Anything
// else (another process wrote, the file was edited or replaced, the lock file is
// missing or unreadable) means reading the file again, so a change made elsewhere is
// seen at the next operation.
//
// Operations of one store are serialised by a mutex; changes are also serialised
// between processes (the application and the command-line tool) by a lock file
// beside the deck. A file that cannot be read is never overwritten, and an operation
// that fails creates nothing: the folder and the lock file appear at the first write.
class JSONCardStore final : public CardStoring {
public:
    // `timeZone` fixes the learner's calendar (tests); by default the system's
    // current zone is read at every operation.
    explicit JSONCardStore(QString filePath, std::optional<QTimeZone> timeZone = std::nullopt);
    ~JSONCardStore() override;

    // The deck file named by LEXORIN_DATA_DIRECTORY when that is not blank, else
    // "Lexorin/cards.json" in the user's data folder. Throws FileSystemError when the
    // system names no data folder.
    static QString defaultFilePath(const QProcessEnvironment& environment);
    static std::shared_ptr<JSONCardStore> defaultStore(const QProcessEnvironment& environment);

    const QString& filePath() const { return m_filePath; }
    // Whether the file may hold something other than what this store last read or wrote
    // (another process wrote, or it was edited or replaced): cheap, it reads no deck.
    bool changedElsewhere();

    QList<Card> allCards() override;
    QList<ActivityEvent> activityEvents() override;
    SaveOutcome upsert(const QString& english, const QString& russian, const QDateTime& now) override;
    Card updateTranslation(const QUuid& id, const QString& russian, const QDateTime& now) override;
    RecommendedDeckImportOutcome importRecommendedDeck(const QList<RecommendedVocabularyEntry>& entries,
                                                       const QString& deckID, const QDateTime& now) override;
    Card review(const QUuid& id, ReviewRating rating, const QDateTime& now) override;
    Card recordProductiveRecall(const QUuid& id, bool correct, bool usedHint,
                                std::optional<qint64> elapsedMilliseconds, const QDateTime& now) override;
    Card recordContextUse(const QUuid& id, const QDateTime& now) override;
    void deleteCard(const QUuid& id) override;
    DeletionSnapshot deleteCards(const QSet<QUuid>& ids) override;
    DeletionSnapshot deleteDeck(const QString& deckID) override;
    void restore(const DeletionSnapshot& snapshot) override;
    bool replaceDeck(const QList<Card>& cards, const QList<ActivityEvent>& activity,
                     bool onlyWhenEmpty) override;

private:
    struct KnownDeck;

    QString lockFilePath() const;
    // The deck as stored, for reading without the lock: the deck in memory when it is
    // provably the file's, else read from the file.
    DeckFile deckForReading();
    // The same under the deck lock (or, when no lock file exists yet, without it).
    const KnownDeck& deckForChange(const std::optional<DeckGeneration>& generation);
    // Reads the file and keeps what it read, paired with `generation`.
    const KnownDeck& readFile(const std::optional<DeckGeneration>& generation);
    // One whole read-modify-write. `edit(deck, write)` changes a copy of the deck and
    // returns the operation's result; it clears `write` when there is nothing to write.
    template <typename Edit> auto change(Edit edit);
    // Writes the changed deck under the lock and keeps it.
    void commit(DeckLock& lock, DeckFile deck);
    QTimeZone timeZone() const;
    // The stored card with this identity; throws cardNotFound.
    static Card& cardWithID(DeckFile& deck, const QUuid& id);
    // Changes one card found by identity and returns it as stored.
    template <typename Mutation> Card changeCard(const QUuid& id, Mutation mutate);

    QString m_filePath;
    std::optional<QTimeZone> m_timeZone;
    std::mutex m_mutex;
    // Everything below is guarded by the mutex.
    std::unique_ptr<KnownDeck> m_known;
    // Kept between operations so that reading and writing a large deck reuse their
    // memory instead of faulting in fresh pages every time.
    QByteArray m_readBuffer;
    QByteArray m_spareText;
};
