/*
 * Turns a FreeDict dictd article into an Article. The first line gives the headword, with a
 * slash-delimited pronunciation at its end removed. Each later nonblank line becomes one sense
 * holding a single item with an empty English side and the line's deduplicated Russian variants.
 */
#include "FreeDictArticleParser.h"

#include "ArticleText.h"

#include <QRegularExpression>

namespace FreeDictArticleParser {

Article parse(QStringView text)
{
    static const QRegularExpression pronunciation(u"\\s*/[^/]*/\\s*$"_qs);
    static const QRegularExpression senseNumber(u"^\\d+\\.\\s*"_qs);
    Article article;
    const QList<QStringView> lines = text.split(u'\n');
    if (lines.isEmpty()) {
        return article;
    }
    article.headword = lines.first().toString().remove(pronunciation).trimmed();
    int number = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i].trimmed().toString();
        if (line.isEmpty()) {
            continue;
        }
        // The match is tested before the marker is removed, because only numbered lines advance
        // the counter. The dictionary's own digits are not used, so lines "1." and "3." still
        // become senses 1 and 2; unnumbered lines get 0.
        const bool numbered = senseNumber.match(line).hasMatch();
        line.remove(senseNumber);
        QStringList variants;
        for (const QString& part : ArticleText::splitOutsideBrackets(line, u';')) {
            for (const QString& variant : ArticleText::russianVariants(part)) {
                if (!variants.contains(variant)) {
                    variants.append(variant);
                }
            }
        }
        if (variants.isEmpty()) {
            continue;
        }
        ArticleSense sense;
        sense.number = numbered ? ++number : 0;
        sense.items.append({QString(), variants, false, std::nullopt});
        article.senses.append(sense);
    }
    return article;
}

} // namespace FreeDictArticleParser
