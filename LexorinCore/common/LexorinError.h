#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

// Base of every failure the core raises. It carries the Russian, user-facing
// description that the interface shows as it is.
class LexorinError : public std::exception {
public:
    explicit LexorinError(QString description);

    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// A failure of the file system (creating a folder, writing or replacing a file).
// The description names what failed and passes the system's own reason on.
class FileSystemError : public LexorinError {
public:
    using LexorinError::LexorinError;
    // "<lead>: <reason>", keeping the system's reason for callers that word it themselves.
    FileSystemError(const QString& lead, QString systemReason)
        : LexorinError(lead + QStringLiteral(": ") + systemReason), m_systemReason(std::move(systemReason))
    {
    }

    // The system's own words, or the whole description when there are none.
    QString systemReason() const { return m_systemReason.isEmpty() ? description() : m_systemReason; }

private:
    QString m_systemReason;
};
