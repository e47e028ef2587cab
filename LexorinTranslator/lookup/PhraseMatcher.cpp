/*
 * Decides whether a learner's words say a dictionary phrase. forms() normalises the written phrase
 * and splits it at commas outside brackets. It cuts each alternative into words and bracketed
 * groups, and expands those into word lists. match() runs the recursive matchFrom() over each
 * list, walking form and query in step. Placeholder tokens may absorb pronouns or a few words, and
 * regular inflections of one word count as loose. An exact form returns at once; otherwise any
 * loose result is reported.
 */
#include "PhraseMatcher.h"

#include "ArticleText.h"
#include "EnglishInflection.h"
#include "QueryText.h"

namespace PhraseMatcher {

namespace {

// Caps both the lists expand() keeps after each group and the total forms() returns; since each
// optional group doubles the lists, five groups already reach 32.
constexpr qsizetype maximumForms = 32;

enum class Slot { word, something, possessive, reflexive };

// Trailing dots and commas are stripped before comparing, so "smb." and "sth," fall into their
// slots.
Slot slotOf(const QString& token)
{
    static const QStringList something{u"smb"_qs, u"smth"_qs, u"sb"_qs, u"sth"_qs, u"smb.,smth"_qs};
    static const QStringList possessive{u"one's"_qs, u"smb's"_qs, u"smth's"_qs, u"smb.'s"_qs, u"smth.'s"_qs};
    QString bare = token;
    while (bare.endsWith(u'.') || bare.endsWith(u',')) {
        bare.chop(1);
    }
    if (something.contains(bare)) {
        return Slot::something;
    }
    if (possessive.contains(bare) || possessive.contains(token)) {
        return Slot::possessive;
    }
    if (bare == u"oneself") {
        return Slot::reflexive;
    }
    return Slot::word;
}

bool isPossessive(const QString& word)
{
    static const QStringList words{u"my"_qs,        u"your"_qs,       u"his"_qs,   u"her"_qs,
                                   u"its"_qs,       u"our"_qs,        u"their"_qs, u"one's"_qs,
                                   u"someone's"_qs, u"somebody's"_qs, u"thy"_qs};
    // Any word ending in 's or s' counts, so "john's" and "parents'" fill a one's slot.
    return words.contains(word) || word.endsWith(u"'s") || word.endsWith(u"s'");
}

bool isReflexive(const QString& word)
{
    static const QStringList words{u"myself"_qs,     u"yourself"_qs,   u"himself"_qs,
                                   u"herself"_qs,    u"itself"_qs,     u"ourselves"_qs,
                                   u"yourselves"_qs, u"themselves"_qs, u"oneself"_qs};
    return words.contains(word);
}

bool isSomethingWord(const QString& word)
{
    static const QStringList words{u"somebody"_qs, u"someone"_qs, u"something"_qs, u"smb"_qs,
                                   u"smth"_qs,     u"sb"_qs,      u"sth"_qs};
    return words.contains(word);
}

// Two forms of one word by the regular endings: "rains" and "raining" share "rain".
bool shareBase(const QString& a, const QString& b)
{
    // Short words, or words with different first letters, never share a base. Otherwise a and its
    // candidate bases are compared with b and with b's candidates, so either word may be the base
    // of the other.
    if (a.size() < 3 || b.size() < 3 || a.front() != b.front()) {
        return false;
    }
    QStringList basesOfA{a};
    for (const EnglishInflection::Candidate& candidate : EnglishInflection::candidates(a)) {
        basesOfA.append(candidate.base);
    }
    if (basesOfA.contains(b)) {
        return true;
    }
    for (const EnglishInflection::Candidate& candidate : EnglishInflection::candidates(b)) {
        if (basesOfA.contains(candidate.base)) {
            return true;
        }
    }
    return false;
}

// Pieces of one written alternative: words, and bracketed groups.
struct Piece {
    QString text;
    bool group = false;
};

QList<Piece> pieces(const QString& alternative)
{
    QList<Piece> result;
    QString current;
    int depth = 0;
    // Text outside brackets becomes one piece per word; a bracketed group stays one piece, with
    // any nested brackets kept in its text.
    auto flush = [&](bool group) {
        const QString text = current.trimmed();
        if (!text.isEmpty()) {
            if (group) {
                result.append({text, true});
            } else {
                for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
                    result.append({word, false});
                }
            }
        }
        current.clear();
    };
    for (const QChar c : alternative) {
        if (c == u'(') {
            if (depth == 0) {
                flush(false);
            } else {
                current += c;
            }
            ++depth;
        } else if (c == u')' && depth > 0) {
            --depth;
            if (depth == 0) {
                flush(true);
            } else {
                current += c;
            }
        } else {
            current += c;
        }
    }
    // An unclosed bracket at the end still makes its text a group.
    flush(depth > 0);
    return result;
}

QList<QStringList> expand(const QList<Piece>& all)
{
    // Starts from one empty list, so word pieces extend it; each group then multiplies the lists.
    QList<QStringList> results{{}};
    for (const Piece& piece : all) {
        if (!piece.group) {
            for (QStringList& words : results) {
                words.append(piece.text);
            }
            continue;
        }
        bool cyrillic = false;
        for (const QChar c : piece.text) {
            cyrillic = cyrillic || ArticleText::isCyrillicLetter(c);
        }
        if (cyrillic && !piece.text.startsWith(u"или ")) {
            continue; // a note in Russian
        }
        QList<QStringList> next;
        if (piece.text.startsWith(u"или ")) {
            // "(или to take)" replaces as many words before it as it has.
            const QStringList choices = piece.text.sliced(4).split(u',', Qt::SkipEmptyParts);
            for (const QStringList& words : results) {
                next.append(words);
                for (const QString& choice : choices) {
                    const QStringList replacement = choice.split(u' ', Qt::SkipEmptyParts);
                    // A choice replaces as many trailing words as it has, and is skipped if it is
                    // longer than what precedes it. In "to have (или to take) a look at" the lists
                    // are [to, have] at the group. The two-word choice keeps [to, have] and adds
                    // [to, take]. Later pieces append "a look at" to both.
                    if (replacement.isEmpty() || replacement.size() > words.size()) {
                        continue;
                    }
                    QStringList changed = words.mid(0, words.size() - replacement.size());
                    changed.append(replacement);
                    next.append(changed);
                }
            }
        } else {
            // Optional words: "(a)", "(for)", "(hot and strong)".
            const QStringList optional = piece.text.split(u' ', Qt::SkipEmptyParts);
            for (const QStringList& words : results) {
                next.append(words);
                next.append(words + optional);
            }
        }
        // Truncation keeps the first lists, which begin with the one that leaves out every
        // optional group.
        results = next.mid(0, maximumForms);
    }
    return results;
}

Match matchFrom(const QStringList& form, qsizetype f, const QStringList& words, qsizetype w)
{
    // Succeeds only when form and query end together. The result stays exact unless a slot or an
    // inflection on the way made it loose.
    if (f == form.size()) {
        return w == words.size() ? Match::exact : Match::none;
    }
    const QString& token = form[f];
    switch (slotOf(token)) {
    case Slot::something: {
        Match best = Match::none;
        // A somebody/something word is tried first, then the slot may swallow one to three query
        // words; either way the result is loose, never exact.
        if (w < words.size() && isSomethingWord(words[w])) {
            if (matchFrom(form, f + 1, words, w + 1) != Match::none) {
                return Match::loose;
            }
        }
        for (qsizetype count = 1; count <= 3 && w + count <= words.size(); ++count) {
            if (matchFrom(form, f + 1, words, w + count) != Match::none) {
                best = Match::loose;
                break;
            }
        }
        // With the query used up, the slot may stay empty only if every form token from here on is
        // a placeholder too.
        if (best == Match::none && w == words.size()) {
            // "to look forward to smth." said without its object.
            bool onlySlotsLeft = true;
            for (qsizetype rest = f; rest < form.size(); ++rest) {
                onlySlotsLeft = onlySlotsLeft && slotOf(form[rest]) != Slot::word;
            }
            if (onlySlotsLeft) {
                best = Match::loose;
            }
        }
        return best;
    }
    case Slot::possessive:
        if (w < words.size() && isPossessive(words[w]) &&
            matchFrom(form, f + 1, words, w + 1) != Match::none) {
            // A literal "one's" in the query passes on the rest's own result, which can be exact;
            // any other possessive makes the match loose.
            return words[w] == u"one's" ? matchFrom(form, f + 1, words, w + 1) : Match::loose;
        }
        return Match::none;
    case Slot::reflexive:
        if (w < words.size() && isReflexive(words[w]) &&
            matchFrom(form, f + 1, words, w + 1) != Match::none) {
            return words[w] == u"oneself" ? matchFrom(form, f + 1, words, w + 1) : Match::loose;
        }
        return Match::none;
    case Slot::word:
        break;
    }
    // An identical word passes the rest's result through; a word sharing a regular base with the
    // form's word counts only as loose, and only if the rest matches.
    if (w < words.size() && words[w] == token) {
        return matchFrom(form, f + 1, words, w + 1);
    }
    if (w < words.size() && shareBase(words[w], token) &&
        matchFrom(form, f + 1, words, w + 1) != Match::none) {
        return Match::loose;
    }
    return Match::none;
}

} // namespace

QList<QStringList> forms(const QString& written)
{
    QList<QStringList> result;
    // The phrase is normalised the same way as queries, so case, accents and apostrophe shapes
    // compare equal.
    const QString folded = QueryText::normalised(written);
    for (const QString& alternative : ArticleText::splitOutsideBrackets(folded, u',')) {
        for (QStringList form : expand(pieces(alternative))) {
            for (QString& token : form) {
                // Words keep inner apostrophes and the dots of "smb."; outer punctuation goes.
                while (!token.isEmpty() &&
                       (token.endsWith(u'!') || token.endsWith(u'?') || token.endsWith(u';') ||
                        token.endsWith(u':') || token.endsWith(u'"'))) {
                    token.chop(1);
                }
                // Plain words go through QueryText::words, which strips edge punctuation such as
                // brackets and dots. Placeholder tokens keep their dots so slotOf still knows
                // them. A token that was all punctuation becomes empty and is removed below.
                if (slotOf(token) == Slot::word) {
                    token = QueryText::words(token).join(u' ');
                }
            }
            form.removeAll(QString());
            // A leading "to" is dropped here as in match(), so "to give up" and "give up" compare
            // equal.
            if (!form.isEmpty() && form.first() == u"to") {
                form.removeFirst();
            }
            // Forms made only of placeholders would match almost anything and are dropped, as are
            // empty forms and duplicates.
            bool onlySlots = true;
            for (const QString& token : form) {
                onlySlots = onlySlots && slotOf(token) != Slot::word;
            }
            if (!form.isEmpty() && !onlySlots && !result.contains(form)) {
                result.append(form);
            }
            if (result.size() >= maximumForms) {
                return result;
            }
        }
    }
    return result;
}

Match match(const QString& written, const QStringList& words)
{
    QStringList query = words;
    if (!query.isEmpty() && query.first() == u"to") {
        query.removeFirst();
    }
    // A query that was only "to", or nothing, matches no phrase.
    if (query.isEmpty()) {
        return Match::none;
    }
    Match best = Match::none;
    for (const QStringList& form : forms(written)) {
        const Match found = matchFrom(form, 0, query, 0);
        if (found == Match::exact) {
            return found;
        }
        if (found == Match::loose) {
            best = found;
        }
    }
    return best;
}

} // namespace PhraseMatcher
