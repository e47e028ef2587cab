#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Whether a learner's words say a phrase as a dictionary writes it: "to give smb. the
// creeps", "to have (или to take) a look at", "to make up one's mind",
// "in (или for, from) spite". A leading "to" never matters; alternatives after "или"
// replace as many words before them as they have; other bracketed words may be left
// out; "smb." and "smth." stand for one to three words (or none at the end), "one's"
// for a possessive and "oneself" for a reflexive pronoun.
namespace PhraseMatcher {

enum class Match {
    none,
    exact, // word for word
    loose, // through a placeholder
};

// The written phrase as word lists, one per way to say it (at most a few dozen).
QList<QStringList> forms(const QString& written);

// The better of the matches of `words` (normalised, see QueryText) against each form.
Match match(const QString& written, const QStringList& words);

} // namespace PhraseMatcher
