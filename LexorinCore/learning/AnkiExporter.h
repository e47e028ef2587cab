#pragma once

#include "store/Card.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The deck as a file that the Anki flashcard program imports as it is: three
// directive lines, then one "English<TAB>Russian" line per card.
namespace AnkiExporter {

// UTF-8; a card's tabs and line breaks become spaces, so each card stays one line.
QByteArray tsvData(const QList<Card>& cards);

// Writes tsvData atomically: a failed export leaves an earlier file at `path` intact.
// Throws FileSystemError with the system's reason.
void write(const QList<Card>& cards, const QString& path);

} // namespace AnkiExporter
