#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class JSONCardStore;

// Notices when another program (`lexorin-cli`, a second profile, a sync pull) changes the
// deck file while the window is open, and has the screens reload it. The deck is replaced
// by renaming a new file over it, so the folder is watched, not the file; a change this
// process made itself is recognised by the store and ignored.
class DeckFileWatcher : public QObject {
    Q_OBJECT

public:
    DeckFileWatcher(std::shared_ptr<JSONCardStore> store, std::function<void()> reload,
                    QObject* parent = nullptr);

private:
    void watch();
    void check();

    std::shared_ptr<JSONCardStore> m_store;
    std::function<void()> m_reload;
    QFileSystemWatcher m_watcher;
    // Changes come in bursts (the temporary file, the rename, the lock file): one check
    // after the burst.
    QTimer m_settle;
};
