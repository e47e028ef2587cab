#include "EnglishInflection.h"

namespace EnglishInflection {

namespace {

bool isVowel(QChar c)
{
    return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u';
}

bool isConsonant(QChar c)
{
    return c.isLetter() && !isVowel(c);
}

// A stem like "hop" or "stop": consonant, vowel, consonant (not w, x or y) at the end.
// Such a stem keeps its consonant single only when a silent e followed it ("hoping"
// is from "hope"; "hop" gives "hopping").
bool endsConsonantVowelConsonant(const QString& stem)
{
    const qsizetype n = stem.size();
    if (n < 3) {
        return false;
    }
    const QChar last = stem[n - 1];
    return isConsonant(stem[n - 3]) && isVowel(stem[n - 2]) && isConsonant(last) && last != u'w' &&
           last != u'x' && last != u'y';
}

// "running" -> "runn": a doubled final consonant that the suffix added.
bool endsDoubled(const QString& stem)
{
    const qsizetype n = stem.size();
    return n >= 3 && stem[n - 1] == stem[n - 2] && isConsonant(stem[n - 1]);
}

// Bases of a stem left by a vowel suffix (-ing, -ed, -er, -est), most likely first.
QStringList stemBases(const QString& stem)
{
    QStringList bases;
    if (stem.size() < 2) {
        return bases;
    }
    if (endsDoubled(stem)) {
        const QChar last = stem.back();
        const bool keptDouble = last == u'l' || last == u's' || last == u'f' || last == u'z';
        const QString single = stem.chopped(1);
        if (keptDouble) {
            bases << stem << single;
        } else {
            bases << single << stem;
        }
    } else if (endsConsonantVowelConsonant(stem)) {
        bases << stem + u'e' << stem;
    } else {
        bases << stem << stem + u'e';
    }
    return bases;
}

void add(QList<Candidate>& list, const QString& base, PartOfSpeech hint)
{
    if (base.size() < 2) {
        return;
    }
    for (const Candidate& existing : list) {
        if (existing.base == base) {
            return;
        }
    }
    list.append({base, hint});
}

} // namespace

QList<Candidate> candidates(const QString& word)
{
    QList<Candidate> list;
    const auto ends = [&word](const char16_t* suffix) {
        return word.endsWith(QStringView(suffix));
    };
    const auto without = [&word](qsizetype count) {
        return word.chopped(count);
    };
    if (word.size() < 3) {
        return list;
    }
    if (ends(u"'s") || ends(u"s'")) {
        // A possessive, or a short "is" ("it's"): no part of speech follows from it.
        add(list, without(word.endsWith(u"'s") ? 2 : 1), PartOfSpeech::unknown);
    }
    if (ends(u"ies") && word.size() > 4) {
        add(list, without(3) + u'y', PartOfSpeech::unknown);
    }
    if (ends(u"ves")) {
        add(list, without(3) + u'f', PartOfSpeech::noun);
        add(list, without(3) + QStringLiteral("fe"), PartOfSpeech::noun);
    }
    if (ends(u"men")) {
        add(list, without(3) + QStringLiteral("man"), PartOfSpeech::noun);
    }
    if (ends(u"s") && !ends(u"ss") && !ends(u"us") && !ends(u"is")) {
        add(list, without(1), PartOfSpeech::unknown);
        if (ends(u"es")) {
            add(list, without(2), PartOfSpeech::unknown);
        }
    }
    if (ends(u"ied") && word.size() > 4) {
        add(list, without(3) + u'y', PartOfSpeech::verb);
    }
    if (ends(u"ed")) {
        add(list, without(1), PartOfSpeech::verb); // "liked", "used": the base ends in e
        for (const QString& base : stemBases(without(2))) {
            add(list, base, PartOfSpeech::verb);
        }
    }
    if (ends(u"ying") && word.size() > 4) {
        add(list, without(4) + QStringLiteral("ie"), PartOfSpeech::verb);
    }
    if (ends(u"ing") && word.size() > 4) {
        for (const QString& base : stemBases(without(3))) {
            add(list, base, PartOfSpeech::verb);
        }
    }
    if (ends(u"ier") && word.size() > 4) {
        add(list, without(3) + u'y', PartOfSpeech::adjective);
    }
    if (ends(u"iest") && word.size() > 5) {
        add(list, without(4) + u'y', PartOfSpeech::adjective);
    }
    if (ends(u"er")) {
        add(list, without(1), PartOfSpeech::adjective); // "nicer"
        for (const QString& base : stemBases(without(2))) {
            add(list, base, PartOfSpeech::adjective);
        }
    }
    if (ends(u"est") && word.size() > 4) {
        add(list, without(2), PartOfSpeech::adjective); // "nicest"
        for (const QString& base : stemBases(without(3))) {
            add(list, base, PartOfSpeech::adjective);
        }
    }
    return list;
}

} // namespace EnglishInflection
