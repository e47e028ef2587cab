/*
 * Supplies the learner's context to every Codex prompt, falling back to a default when it is blank
 * and capping it by grapheme count, and joins prompt lines with line feeds.
 */
#include "CodexPrompt.h"

#include "CodexTranslationError.h"
#include "common/Graphemes.h"

#include <QStringList>

namespace CodexPrompt {

const QString defaultContext =
    QStringLiteral("Я смотрю англоязычные видео и сохраняю незнакомые слова для изучения.\n"
                   "Выбирай краткий, естественный русский перевод, подходящий для обычной разговорной речи.");

QString learnerContext(const std::function<QString()>& contextProvider)
{
    const QString context = contextProvider().trimmed();
    // The limit is checked after trimming, so surrounding white space never counts: 4000 graphemes
    // pass and 4001 throw.
    if (Graphemes::count(context) > contextLimit) {
        throw CodexTranslationError(CodexTranslationError::Kind::contextTooLong);
    }
    return context.isEmpty() ? defaultContext : context;
}

QString lines(const QStringList& lines)
{
    return lines.join(u'\n');
}

} // namespace CodexPrompt
