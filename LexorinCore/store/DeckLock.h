#pragma once

#include <QString>

#include <chrono>

// Exclusive lock on a deck between processes (the application and the command-line
// tool), held for one whole read-modify-write.
//
// It is a kernel lock (flock) on a file beside the deck, not a lock file that names
// its owner: the kernel releases it the moment its process ends, however it ends. A
// lock file that only names its owner has to be judged stale, and a writer killed
// between creating and filling it in leaves one that nothing can judge for half a
// minute. The lock file itself is never removed (removing it would race with a waiter).
class DeckLock {
public:
    // Waits up to `patience` for the lock; throws FileSystemError otherwise.
    DeckLock(const QString& lockFilePath, std::chrono::milliseconds patience);
    ~DeckLock();

    DeckLock(const DeckLock&) = delete;
    DeckLock& operator=(const DeckLock&) = delete;

private:
    int m_descriptor = -1;
};
