#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the Codex services share before any run: the learner's context, checked and
// defaulted, and the way a prompt is assembled from lines.
namespace CodexPrompt {

inline constexpr qsizetype contextLimit = 4000;

// Used when the learner's context setting is empty.
extern const QString defaultContext;

// The trimmed context, or the default when it is empty. Throws CodexTranslationError
// contextTooLong past 4000 characters.
QString learnerContext(const std::function<QString()>& contextProvider);

// The lines joined by line feeds, with none after the last.
QString lines(const QStringList& lines);

} // namespace CodexPrompt
