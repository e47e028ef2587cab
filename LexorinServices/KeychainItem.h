#pragma once

#include <QString>

#include <optional>

// One secret of the desktop's secret store (the freedesktop Secret Service), named by
// a service and an account. There is never a plain-text fallback. Calls may come from
// any thread and block until the store answers (milliseconds), so readers on the
// interface thread should rather ask from a worker.
class KeychainItem {
public:
    KeychainItem(QString service, QString account);

    // The stored text; nothing when it is missing, empty or unreadable.
    std::optional<QString> load() const;
    // 0 on success, else the secret store's own error code.
    int save(const QString& secret) const;
    int remove() const;

private:
    QString m_service;
    QString m_account;
};
