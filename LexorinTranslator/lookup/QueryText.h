#pragma once

#include "Article.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The learner's capture as the dictionaries are searched with it.
namespace QueryText {

// Case and accents folded, curly apostrophes and quotes straightened, dashes made
// hyphens, spaces collapsed, and surrounding quotes, brackets and final punctuation
// dropped: "  “Give up!” " is "give up".
QString normalised(QStringView text);

// The words of a normalised text, each without punctuation around it.
QStringList words(const QString& normalised);

// One way to read a capture, with the part of speech it implies.
struct Reading {
    QString text;
    PartOfSpeech hint = PartOfSpeech::unknown;
};

// The readings of a normalised text in the order to try them: as it is, then without
// a leading "to " (a verb) or a leading article (a noun) when more words follow.
QList<Reading> readings(const QString& normalised);

} // namespace QueryText
