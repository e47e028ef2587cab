#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <optional>

// Which version of a deck file the store's writers last wrote: a random value that
// every writer replaces, holding the deck lock, before it replaces the deck. A
// process that kept a deck in memory trusts it only while the generation is still
// the one that came with it; a counter would start again if the lock file were
// removed, a random value never repeats.
//
// The zero value stands for "no lock file": none of the store's writers has written
// the deck since the lock file was last seen missing (a writer creates it and sets a
// generation before it writes), so that too is a state a deck can be kept in.
struct DeckGeneration {
    std::array<quint64, 2> value{};

    // A new random generation, never zero.
    static DeckGeneration fresh();

    friend bool operator==(const DeckGeneration&, const DeckGeneration&) = default;
};

// Exclusive lock on a deck between processes (the application and the command-line
// tool), held for one whole read-modify-write.
//
// It is a kernel lock (flock) on a file beside the deck, not a lock file that names
// its owner: the kernel releases it the moment its process ends, however it ends. A
// lock file that only names its owner has to be judged stale, and a writer killed
// between creating and filling it in leaves one that nothing can judge for half a
// minute. The lock file itself is never removed (removing it would race with a
// waiter). It holds the deck's generation as one line of 32 hexadecimal digits.
class DeckLock {
public:
    // Creates the lock file if need be (its folder must exist) and waits up to
    // `patience` for the lock; throws FileSystemError otherwise.
    DeckLock(const QString& lockFilePath, std::chrono::milliseconds patience);
    // The lock, when the lock file exists; nothing when neither it nor its folder
    // does (no writer has written the deck yet, and nothing is created here).
    static std::optional<DeckLock> ifPresent(const QString& lockFilePath, std::chrono::milliseconds patience);
    ~DeckLock();

    DeckLock(DeckLock&& other) noexcept;
    DeckLock& operator=(DeckLock&&) = delete;
    DeckLock(const DeckLock&) = delete;
    DeckLock& operator=(const DeckLock&) = delete;

    // The generation in the lock file; nothing when it holds none (a lock file just
    // created, one of an older version, or one damaged).
    std::optional<DeckGeneration> generation() const;
    // Throws FileSystemError.
    void setGeneration(const DeckGeneration& generation);

    // The generation as a reader sees it, without the lock: zero when there is no lock
    // file, nothing when it cannot be read or holds no generation.
    static std::optional<DeckGeneration> peekGeneration(const QString& lockFilePath);

private:
    explicit DeckLock(int descriptor, std::chrono::milliseconds patience);

    int m_descriptor = -1;
};
