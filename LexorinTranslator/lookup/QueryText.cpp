/*
 * Brings a learner's capture into the shape used to search the dictionaries. normalised() maps
 * look-alike apostrophes, dashes and no-break spaces, folds the text and trims non-alphanumerics
 * from its ends. words() splits such a text and trims each word the same way. readings() adds a
 * second reading without a leading "to" or article. keepsAtEdge decides what every trim keeps.
 */
#include "QueryText.h"

#include "common/TextFolding.h"

namespace QueryText {

namespace {

bool keepsAtEdge(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

QString normalised(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result) {
        switch (c.unicode()) {
        case u'\u2018': // ‘
        case u'\u2019': // ’
        case u'\u02BC': // ʼ
        case u'\u2032': // ′
        case u'`':
        case u'\u00B4': // ´
            c = u'\'';
            break;
        case u'\u2010': // ‐
        case u'\u2011': // ‑
        case u'\u2012': // ‒
        case u'\u2013': // –
            c = u'-';
            break;
        case u'\u00A0':
            c = u' ';
            break;
        default:
            break;
        }
    }
    // Folding runs after the character mapping, and simplified() collapses whitespace runs,
    // including the mapped no-break spaces, into single spaces.
    result = TextFolding::fold(result).simplified();
    qsizetype begin = 0;
    qsizetype end = result.size();
    // Everything but letters and digits is cut from both ends, so a text with none of them becomes
    // empty.
    while (begin < end && !keepsAtEdge(result[begin])) {
        ++begin;
    }
    while (end > begin && !keepsAtEdge(result[end - 1])) {
        --end;
    }
    return result.sliced(begin, end - begin).trimmed();
}

QStringList words(const QString& normalised)
{
    QStringList result;
    for (QString word : normalised.split(u' ', Qt::SkipEmptyParts)) {
        qsizetype begin = 0;
        qsizetype end = word.size();
        while (begin < end && !keepsAtEdge(word[begin])) {
            ++begin;
        }
        while (end > begin && !keepsAtEdge(word[end - 1])) {
            --end;
        }
        if (end > begin) {
            result.append(word.sliced(begin, end - begin));
        }
    }
    return result;
}

QList<Reading> readings(const QString& normalised)
{
    QList<Reading> result{{normalised, PartOfSpeech::unknown}};
    const QStringList all = words(normalised);
    // A single word gets no second reading, so "to" or "the" alone stays as it is.
    if (all.size() < 2) {
        return result;
    }
    const QString rest = all.mid(1).join(u' ');
    if (all.first() == u"to") {
        result.append({rest, PartOfSpeech::verb});
    } else if (all.first() == u"a" || all.first() == u"an" || all.first() == u"the") {
        result.append({rest, PartOfSpeech::noun});
    }
    return result;
}

} // namespace QueryText
