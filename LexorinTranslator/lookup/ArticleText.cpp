/*
 * Takes dictionary article text apart. segments() cuts a block into segments. segment() splits
 * each one into an English and a Russian part, along with its labels and any pointer to another
 * article, which reference() parses. russianVariants() cleans a Russian part into translation
 * variants. All of them treat round, square and curly brackets alike and ignore separators inside
 * them, and isCyrillicLetter() and isLatinLetter() decide where the language changes.
 */
#include "ArticleText.h"

#include <QRegularExpression>

namespace ArticleText {

namespace {

bool opens(QChar c)
{
    return c == u'(' || c == u'[' || c == u'{';
}

bool closes(QChar c)
{
    return c == u')' || c == u']' || c == u'}';
}

QString collapsed(QString text)
{
    return text.simplified();
}

bool isLabel(QStringView token)
{
    // A label is an underscore followed by at least one character, such as "_n." or "_разг."; a
    // lone underscore is not a label.
    return token.size() > 1 && token.front() == u'_';
}

bool isInflectionLabel(QStringView label)
{
    static const QStringList labels{u"_p."_qs,    u"_p-p."_qs,    u"_pl."_qs,   u"_pres-p."_qs,
                                    u"_comp."_qs, u"_superl."_qs, u"_sing."_qs, u"_pres."_qs};
    return labels.contains(label);
}

// A label written in Cyrillic is a field or usage label (_тех., _разг., _ам.); Latin
// labels are grammar (_n., _attr., _pl.).
bool isUsageLabel(QStringView label)
{
    return label.size() > 1 && isCyrillicLetter(label[1]);
}

// The text's tokens at bracket depth 0: words, and bracketed groups kept whole.
QStringList topLevelTokens(QStringView text)
{
    QStringList tokens;
    QString current;
    int depth = 0;
    for (const QChar c : text) {
        if (depth == 0 && c.isSpace()) {
            if (!current.isEmpty()) {
                tokens.append(current);
                current.clear();
            }
            continue;
        }
        if (opens(c)) {
            // An opening bracket after a non-letter starts a new token, while one directly after a
            // letter stays in the word, so "word(s)" is one token.
            if (depth == 0 && !current.isEmpty() && !current.back().isLetter()) {
                tokens.append(current);
                current.clear();
            }
            ++depth;
        } else if (closes(c) && depth > 0) {
            // A closing bracket at depth 0 leaves the depth at zero and is kept as an ordinary
            // character.
            --depth;
        }
        current += c;
    }
    if (!current.isEmpty()) {
        tokens.append(current);
    }
    return tokens;
}

bool isRoman(QStringView token)
{
    return romanNumber(token) > 0;
}

} // namespace

bool isCyrillicLetter(QChar c)
{
    // Only the basic Cyrillic block, U+0400 to U+04FF, counts, and only its letters, not its other
    // signs.
    return (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) && c.isLetter();
}

bool isLatinLetter(QChar c)
{
    const char16_t u = c.unicode();
    // Beyond ASCII, letters of Latin-1 Supplement and Latin Extended-A and -B count, so accented
    // words such as "café" are Latin.
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
           (u >= 0x00C0 && u <= 0x024F && c.isLetter());
}

QStringList splitOutsideBrackets(QStringView text, QChar separator)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (opens(c)) {
            ++depth;
        } else if (closes(c) && depth > 0) {
            --depth;
        } else if (c == separator && depth == 0) {
            const QString part = text.sliced(start, i - start).trimmed().toString();
            if (!part.isEmpty()) {
                parts.append(part);
            }
            start = i + 1;
        }
    }
    const QString part = text.sliced(start).trimmed().toString();
    if (!part.isEmpty()) {
        parts.append(part);
    }
    return parts;
}

QStringList segments(QStringView text)
{
    QStringList result;
    for (const QString& part : splitOutsideBrackets(text, u';')) {
        // Within one part: after Russian text, ", " and a Latin word begin a new segment.
        int depth = 0;
        bool seenRussian = false;
        qsizetype start = 0;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            if (opens(c)) {
                ++depth;
            } else if (closes(c) && depth > 0) {
                --depth;
            } else if (depth == 0 && isCyrillicLetter(c)) {
                seenRussian = true;
            } else if (depth == 0 && seenRussian && c == u',' && i + 2 < part.size() && part[i + 1] == u' ' &&
                       isLatinLetter(part[i + 2])) {
                result.append(part.sliced(start, i - start).trimmed());
                start = i + 1;
                seenRussian = false;
            }
        }
        result.append(part.sliced(start).trimmed());
    }
    // Drops segments that trimmed to nothing, such as the one after a trailing separator.
    result.removeAll(QString());
    return result;
}

QString withoutBracketedGroups(QStringView text)
{
    QString result;
    result.reserve(text.size());
    int depth = 0;
    for (const QChar c : text) {
        if (opens(c)) {
            ++depth;
        } else if (closes(c) && depth > 0) {
            // Brackets and everything between them are dropped, nested groups included, and the
            // spaces left are collapsed.
            --depth;
        } else if (depth == 0) {
            result += c;
        }
    }
    return collapsed(result);
}

int romanNumber(QStringView text)
{
    static const QStringList numerals{u"I"_qs,   u"II"_qs,   u"III"_qs,   u"IV"_qs,  u"V"_qs,
                                      u"VI"_qs,  u"VII"_qs,  u"VIII"_qs,  u"IX"_qs,  u"X"_qs,
                                      u"XI"_qs,  u"XII"_qs,  u"XIII"_qs,  u"XIV"_qs, u"XV"_qs,
                                      u"XVI"_qs, u"XVII"_qs, u"XVIII"_qs, u"XIX"_qs, u"XX"_qs};
    const qsizetype at = numerals.indexOf(text);
    return at < 0 ? 0 : int(at) + 1;
}

PartOfSpeech partOfSpeechOfLabel(QStringView label)
{
    if (label == u"_n.") {
        return PartOfSpeech::noun;
    }
    if (label == u"_v.") {
        return PartOfSpeech::verb;
    }
    if (label == u"_a.") {
        return PartOfSpeech::adjective;
    }
    if (label == u"_adv.") {
        return PartOfSpeech::adverb;
    }
    if (label == u"_prep.") {
        return PartOfSpeech::preposition;
    }
    if (label == u"_cj." || label == u"_conj.") {
        return PartOfSpeech::conjunction;
    }
    if (label == u"_pron.") {
        return PartOfSpeech::pronoun;
    }
    if (label == u"_interj.") {
        return PartOfSpeech::interjection;
    }
    if (label == u"_n-card." || label == u"_n-ord." || label == u"_num.") {
        return PartOfSpeech::numeral;
    }
    return PartOfSpeech::unknown;
}

std::optional<ArticleReference> reference(QStringView text, bool inflection)
{
    // simplified() and SkipEmptyParts leave no empty tokens, so every token has a first character.
    const QStringList tokens = text.toString().simplified().split(u' ', Qt::SkipEmptyParts);
    ArticleReference result;
    result.inflection = inflection;
    QStringList target;
    qsizetype i = 0;
    for (; i < tokens.size(); ++i) {
        QString token = tokens[i];
        // The target ends at a Roman numeral (with or without a trailing comma), at a token
        // starting with a digit, or at a Cyrillic word. A token starting with any other
        // punctuation means the text is no pointer at all.
        if (isRoman(token) || isRoman(QStringView(token).chopped(token.endsWith(u',') ? 1 : 0)) ||
            token.front().isDigit()) {
            break;
        }
        if (!token.front().isLetter() && token.front() != u'\'') {
            return std::nullopt;
        }
        if (isCyrillicLetter(token.front())) {
            break;
        }
        target.append(token);
    }
    // Trailing commas, full stops and semicolons are stripped, and a token left empty is removed,
    // so "colour." gives "colour".
    while (!target.isEmpty() &&
           (target.last().endsWith(u',') || target.last().endsWith(u'.') || target.last().endsWith(u';'))) {
        QString& last = target.last();
        last.chop(1);
        if (last.isEmpty()) {
            target.removeLast();
        }
    }
    if (target.isEmpty()) {
        return std::nullopt;
    }
    result.target = target.join(u' ');
    // Cyrillic anywhere inside a word, not only at its start, also rules the target out.
    for (const QChar c : result.target) {
        if (isCyrillicLetter(c)) {
            return std::nullopt;
        }
    }
    if (i < tokens.size()) {
        QString token = tokens[i];
        if (token.endsWith(u',')) {
            token.chop(1);
        }
        // A Roman numeral right after the target, with or without a comma, picks the homonym: "ice
        // I" wants homonym 1.
        if (const int roman = romanNumber(token); roman > 0) {
            result.homonym = roman;
            ++i;
        }
    }
    if (i < tokens.size()) {
        QString token = tokens[i];
        // The block token loses its trailing non-digits, and only 1 to 99 are kept. Example: "ice
        // I 1." gives target "ice", homonym 1 and block 1.
        while (!token.isEmpty() && !token.back().isDigit()) {
            token.chop(1);
        }
        bool ok = false;
        const int number = token.toInt(&ok);
        if (ok && number > 0 && number < 100) {
            result.block = number;
        }
    }
    return result;
}

Segment segment(QStringView text)
{
    Segment result;
    const QStringList tokens = topLevelTokens(text);
    QStringList english;
    QStringList russian;
    bool inflectionLabel = false;
    bool inRussian = false;
    for (const QString& token : tokens) {
        if (isLabel(token)) {
            const PartOfSpeech label = partOfSpeechOfLabel(token);
            // Only the first part-of-speech label counts, while the inflection and usage flags
            // gather from every label.
            if (label != PartOfSpeech::unknown && result.partOfSpeech == PartOfSpeech::unknown) {
                result.partOfSpeech = label;
            }
            inflectionLabel = inflectionLabel || isInflectionLabel(token);
            result.labelled = result.labelled || isUsageLabel(token);
            continue;
        }
        // Once a token starts with a Cyrillic letter, every later token is Russian, Latin ones
        // included.
        if (!inRussian && isCyrillicLetter(token.front())) {
            inRussian = true;
        }
        if (!inRussian && english.isEmpty() && opens(token.front())) {
            continue; // a note before anything else: "(обыкн. _pl.) люди"
        }
        (inRussian ? russian : english).append(token);
    }
    result.english = english.join(u' ');
    result.russian = russian.join(u' ');

    // Pointers: "= colour", "см. ice 1", "_p. и _p-p. от buy 1", "_сокр. от helicopter".
    static const QRegularExpression fromPattern(u"^(?:и\\s+)?от\\s+(.+)$"_qs);
    static const QRegularExpression seePattern(u"^см\\.\\s*(.+)$"_qs);
    // Example: "_p. и _p-p. от buy 1" has no English, because "и" already starts the Russian. The
    // Russian part "и от buy 1" matches fromPattern and yields target "buy", block 1, marked as an
    // inflection.
    if (result.english.isEmpty()) {
        const QString rest = withoutBracketedGroups(result.russian);
        if (const QRegularExpressionMatch from = fromPattern.match(rest); from.hasMatch()) {
            result.reference = reference(from.captured(1), inflectionLabel);
        } else if (const QRegularExpressionMatch see = seePattern.match(rest); see.hasMatch()) {
            result.reference = reference(see.captured(1), false);
        }
    } else if (result.english.startsWith(u'=')) {
        result.reference = reference(QStringView(result.english).sliced(1), false);
        if (result.reference) {
            // The English is cleared only when the text after "=" parses as a pointer; otherwise
            // the "=" text stays as the English.
            result.english.clear();
        }
    } else if (const QRegularExpressionMatch see = seePattern.match(result.russian); see.hasMatch()) {
        result.reference = reference(see.captured(1), false);
    }
    return result;
}

QStringList russianVariants(QStringView russian)
{
    static const QRegularExpression etCetera(u"(?:^|\\s)и\\s+(?:т\\.\\s*п|т\\.\\s*д|пр|др)\\.?"_qs);
    static const QStringList explanations{u"см."_qs,   u"употр."_qs, u"обыкн."_qs,      u"тж."_qs,
                                          u"напр."_qs, u"ср."_qs,    u"с различными"_qs};
    QStringList variants;
    for (const QString& part : splitOutsideBrackets(russian, u',')) {
        QString variant = withoutBracketedGroups(part);
        // Quote marks and whole words that are labels are removed before phrases such as "и т. п."
        // or "и др." are cut out.
        variant.remove(u'"');
        variant.remove(u'«');
        variant.remove(u'»');
        QStringList words = variant.split(u' ', Qt::SkipEmptyParts);
        words.removeIf([](const QString& word) { return isLabel(word); });
        variant = words.join(u' ');
        variant.replace(etCetera, QString());
        variant = variant.trimmed();
        while (!variant.isEmpty() &&
               (variant.endsWith(u'.') || variant.endsWith(u':') || variant.endsWith(u'-') ||
                variant.endsWith(u'—') || variant.endsWith(u';') || variant.endsWith(u'!'))) {
            // A trailing "-л." or "-н." ends an abbreviation such as the one in "что-л.", so the
            // stripping stops before it.
            if (variant.endsWith(u"-л.") || variant.endsWith(u"-н.")) {
                break;
            }
            variant.chop(1);
            variant = variant.trimmed();
        }
        if (variant.isEmpty()) {
            continue;
        }
        bool hasCyrillic = false;
        // A variant is dropped when it has no Cyrillic, has any Latin letter, a colon or an equals
        // sign, or starts with an explanation such as "см."; repeats are dropped too.
        bool unusable = variant.contains(u':') || variant.contains(u'=');
        for (const QChar c : variant) {
            hasCyrillic = hasCyrillic || isCyrillicLetter(c);
            unusable = unusable || isLatinLetter(c);
        }
        for (const QString& lead : explanations) {
            unusable = unusable || variant.startsWith(lead);
        }
        if (hasCyrillic && !unusable && !variants.contains(variant)) {
            variants.append(variant);
        }
    }
    return variants;
}

} // namespace ArticleText
