#include "DeckFileWatcher.h"

#include "store/JSONCardStore.h"

#include <QFileInfo>

DeckFileWatcher::DeckFileWatcher(std::shared_ptr<JSONCardStore> store, std::function<void()> reload,
                                 QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_reload(std::move(reload))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(150);
    connect(&m_settle, &QTimer::timeout, this, &DeckFileWatcher::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watch(); // the deck's folder may have just appeared
        m_settle.start();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    watch();
}

void DeckFileWatcher::watch()
{
    // The deck's folder, or while it does not exist yet (no card saved so far) the
    // nearest folder above it that does, to see it appear.
    QFileInfo folder(QFileInfo(m_store->filePath()).absolutePath());
    while (!folder.exists() && !folder.isRoot()) {
        folder.setFile(folder.absolutePath());
    }
    const QString wanted = folder.absoluteFilePath();
    const QStringList watched = m_watcher.directories();
    if (watched != QStringList{wanted}) {
        if (!watched.isEmpty()) {
            m_watcher.removePaths(watched);
        }
        m_watcher.addPath(wanted);
    }
    // The file itself too: an edit in place (an editor that writes the same file) changes
    // no folder entry.
    if (m_watcher.files().isEmpty() && QFileInfo::exists(m_store->filePath())) {
        m_watcher.addPath(m_store->filePath());
    }
}

void DeckFileWatcher::check()
{
    // A rename put a new file in the watched one's place: watch the new one.
    if (!m_watcher.files().isEmpty()) {
        m_watcher.removePaths(m_watcher.files());
    }
    watch();
    if (m_store->changedElsewhere()) {
        m_reload();
    }
}
