#pragma once

#include "Article.h"

#include <QList>
#include <QString>

// The base forms an English word form may come from by the regular rules, most likely
// first, each with the part of speech its ending implies: plurals and third persons
// (-s, -es, -ies, -ves), past forms (-ed, -ied, doubled consonants), -ing forms,
// comparatives and superlatives (-er, -est), possessives ('s). Irregular forms are
// left to the dictionaries, which list them as headwords pointing to their base.
// Candidates are guesses: callers keep only those that are headwords.
namespace EnglishInflection {

struct Candidate {
    QString base;
    PartOfSpeech hint = PartOfSpeech::unknown;

    bool operator==(const Candidate&) const = default;
};

QList<Candidate> candidates(const QString& word);

} // namespace EnglishInflection
