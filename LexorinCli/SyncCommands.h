#pragma once

#include "LexorinSettings.h"
#include "store/CardStoring.h"

#include <QNetworkAccessManager>
#include <QTextStream>

#include <optional>

// lexorin-cli sync: the deck and the snapshots the backend keeps. Each command prints what it
// did to `out` and throws a LexorinError with the Russian description when it cannot.
namespace SyncCommands {

// Uploads the whole deck as the application does after a change.
void push(CardStoring& store, QNetworkAccessManager* session, const LexorinSettings& settings,
          QTextStream& out);

// Restores the backend's current snapshot, or the kept version `version`, into the local deck
// in one atomic write. A deck that holds cards is replaced only with `replace`; otherwise it
// stays as it is and the command fails saying so.
void pull(CardStoring& store, QNetworkAccessManager* session, const LexorinSettings& settings,
          std::optional<qint64> version, bool replace, QTextStream& out);

// The backend's address, whether a token is stored, and the versions the backend keeps.
void status(QNetworkAccessManager* session, const LexorinSettings& settings, QTextStream& out);

} // namespace SyncCommands
