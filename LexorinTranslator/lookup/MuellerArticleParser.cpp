/*
 * Parses a Mueller dictd article in two passes. units() reads every line after the first, peeling
 * homonym, block, sense and letter markers and transcriptions off each line's start, and cuts the
 * text into Units tagged with the markers in force. parse() splits each unit's text into segments
 * through ArticleText and files each one as a headword variant, a phrase with its translation, a
 * reference or a part-of-speech label. The current phrase and the block's part of speech carry
 * from segment to segment and unit to unit, so units must be read in order.
 */
#include "MuellerArticleParser.h"

#include "ArticleText.h"

#include <QRegularExpression>

namespace MuellerArticleParser {

namespace {

// One stretch of text under one set of markers.
struct Unit {
    // Homonym and block start at 1, so text before any marker belongs to the first of each; sense
    // 0 means no numbered sense yet.
    int homonym = 1;
    int block = 1;
    int sense = 0;
    QChar letter;
    bool startsSense = false; // a new homonym, block or sense begins here
    QString text;
};

// Joins lines with one space. After a letter followed by a hyphen, and before a line starting with
// a letter, it joins directly and keeps the hyphen: "well-" and "known" give "well-known".
void appendLine(QString& text, QStringView line)
{
    if (line.isEmpty()) {
        return;
    }
    // A word broken at a hyphen at the end of a line continues on the next one.
    const bool brokenWord =
        text.size() > 1 && text.back() == u'-' && text[text.size() - 2].isLetter() && line.front().isLetter();
    if (!text.isEmpty() && !brokenWord) {
        text += u' ';
    }
    text += line;
}

QList<Unit> units(QStringView text)
{
    static const QRegularExpression homonymMarker(u"^_([IVX]+)(?=[\\s\\[]|$)\\s*"_qs);
    static const QRegularExpression transcription(u"^\\[[^\\]]*\\]\\s*,?\\s*"_qs);
    static const QRegularExpression blockMarker(u"^(\\d+)\\.\\s+"_qs);
    static const QRegularExpression senseMarker(u"^(\\d+)\\)\\s*"_qs);
    static const QRegularExpression letterMarker(u"^([а-я])\\)\\s*"_qs);

    QList<Unit> result;
    Unit current;
    current.startsSense = true;
    // Closes the current unit before a marker. It is kept if it has text or opened a sense, so a
    // marker standing alone still yields its sense. Marker numbers carry over into the next unit;
    // only the text and startsSense are reset.
    auto startUnit = [&](bool startsSense) {
        if (!current.text.isEmpty() || current.startsSense) {
            result.append(current);
        }
        current.text.clear();
        current.startsSense = startsSense;
    };

    const QList<QStringView> lines = text.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i].trimmed().toString();
        // Several markers may open one line ("_I [haʊs] 1. _n."), so they are peeled one at a time
        // until unmarked text remains.
        while (!line.isEmpty()) {
            QRegularExpressionMatch match;
            if ((match = homonymMarker.match(line)).hasMatch()) {
                startUnit(true);
                current.homonym = ArticleText::romanNumber(match.captured(1));
                current.block = 1;
                current.sense = 0;
                current.letter = QChar();
            } else if ((match = transcription.match(line)).hasMatch()) {
                // pronunciation: not part of any translation
            } else if ((match = blockMarker.match(line)).hasMatch()) {
                startUnit(true);
                current.block = match.captured(1).toInt();
                current.sense = 0;
                current.letter = QChar();
            } else if ((match = senseMarker.match(line)).hasMatch()) {
                startUnit(true);
                current.sense = match.captured(1).toInt();
                current.letter = QChar();
            } else if ((match = letterMarker.match(line)).hasMatch()) {
                // A letter opens a unit without opening a sense, so sub-senses а), б) fill the
                // same ArticleSense as their numbered sense.
                startUnit(false);
                current.letter = match.captured(1).front();
            } else {
                break;
            }
            line = line.sliced(match.capturedLength());
        }
        appendLine(current.text, line);
    }
    // Flushes the last unit under the same rule as above; the false flag only concerns a following
    // unit that is never kept.
    startUnit(false);
    return result;
}

// Transcriptions may also stand inside a line ("_n. [haʊs], _pl. [↗haʊzɪz]").
QString withoutTranscriptions(QString text)
{
    static const QRegularExpression inner(u"\\[[^\\]]*\\]"_qs);
    return text.replace(inner, QString());
}

void addVariants(ArticleSense& sense, const QString& english, const QStringList& variants, bool labelled,
                 bool mayMerge)
{
    if (mayMerge && !sense.items.isEmpty() && sense.items.last().english == english) {
        ArticleItem& last = sense.items.last();
        for (const QString& variant : variants) {
            if (!last.variants.contains(variant)) {
                last.variants.append(variant);
            }
        }
        return;
    }
    sense.items.append({english, variants, labelled, std::nullopt});
}

} // namespace

Article parse(QStringView text)
{
    Article article;
    article.headword =
        text.sliced(0, text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n')).trimmed().toString();

    QString phrase;      // what the segments being read translate; empty: the headword
    QString letterOwner; // the phrase whose lettered sub-senses are being read
    PartOfSpeech blockPart = PartOfSpeech::unknown;
    // -1 never equals a unit's numbers, so the first unit always resets blockPart.
    int blockHomonym = -1;
    int blockNumber = -1;
    for (const Unit& unit : units(text)) {
        if (unit.homonym != blockHomonym || unit.block != blockNumber) {
            blockHomonym = unit.homonym;
            blockNumber = unit.block;
            blockPart = PartOfSpeech::unknown;
        }
        if (unit.startsSense || article.senses.isEmpty()) {
            phrase.clear();
            letterOwner.clear();
            ArticleSense sense;
            sense.homonym = unit.homonym;
            sense.block = unit.block;
            sense.number = unit.sense;
            sense.partOfSpeech = blockPart;
            article.senses.append(sense);
        }
        // Within lettered sub-senses the phrase is reset to the one in force at а), so each
        // sub-sense translates that phrase rather than the previous sub-sense's last one.
        if (!unit.letter.isNull()) {
            if (unit.letter == u'а') {
                letterOwner = phrase;
            }
            phrase = letterOwner;
        }
        ArticleSense& sense = article.senses.last();
        // Merging is allowed only after this unit has added something, so bare variants at a
        // unit's start open a new item even if the last item has the same English.
        bool mayMerge = false;
        for (const QString& part : ArticleText::segments(withoutTranscriptions(unit.text))) {
            const ArticleText::Segment segment = ArticleText::segment(part);
            // Only the first English-less label in a block sets its part of speech; later labels
            // are ignored until the homonym or block changes.
            if (segment.partOfSpeech != PartOfSpeech::unknown && blockPart == PartOfSpeech::unknown &&
                segment.english.isEmpty()) {
                blockPart = segment.partOfSpeech;
                // The label may sit before the first numbered sense: it names the block.
                for (ArticleSense& earlier : article.senses) {
                    if (earlier.homonym == blockHomonym && earlier.block == blockNumber) {
                        earlier.partOfSpeech = blockPart;
                    }
                }
            }
            // A phrase becomes the current phrase even with no variants or reference, so bare
            // Russian segments after it are added to it.
            if (!segment.english.isEmpty()) {
                phrase = segment.english;
                const QStringList variants = ArticleText::russianVariants(segment.russian);
                if (!variants.isEmpty() || segment.reference) {
                    sense.items.append({phrase, variants, segment.labelled, segment.reference});
                }
                mayMerge = true;
                continue;
            }
            if (segment.reference) {
                // A pointer with no phrase before it belongs to the headword and goes to the
                // sense's references; after a phrase it becomes an item of that phrase.
                if (phrase.isEmpty()) {
                    sense.references.append(*segment.reference);
                } else {
                    sense.items.append({phrase, {}, segment.labelled, segment.reference});
                }
                continue;
            }
            const QStringList variants = ArticleText::russianVariants(segment.russian);
            if (!variants.isEmpty()) {
                addVariants(sense, phrase, variants, segment.labelled, mayMerge);
                mayMerge = true;
            }
        }
    }
    // Markers alone ("1. _v." before its first numbered sense) leave senses with nothing in them.
    article.senses.removeIf(
        [](const ArticleSense& sense) { return sense.items.isEmpty() && sense.references.isEmpty(); });
    return article;
}

} // namespace MuellerArticleParser
