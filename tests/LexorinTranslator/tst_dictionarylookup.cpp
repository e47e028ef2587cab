/*
 * Checks the offline lookup path in stages: QueryText normalises a capture and splits off a
 * leading to or article as a part-of-speech hint, EnglishInflection proposes base forms for
 * inflected words, PhraseMatcher compares a normalised word list with a phrase as the dictionary
 * writes it, and DictionaryTranslator joins these over a list of dictionary sources. The fixture
 * translator is built once in initTestCase and must load exactly two sources in a fixed order. The
 * Debian translator is built only when its index file exists, and its tests skip otherwise.
 */
#include "lookup/DictionaryTranslator.h"
#include "lookup/EnglishInflection.h"
#include "lookup/PhraseMatcher.h"
#include "lookup/QueryText.h"

#include <QFile>
#include <QTest>

// Looking up a learner's capture: the text rules, and the whole lookup over the small
// fixture dictionaries (exact answers) and over the Debian ones where installed.
class DictionaryLookupTest : public QObject {
    Q_OBJECT

private:
    // Returns null unless the directory yields at least one source and sourcesIn reports no
    // problems, so a partly readable directory counts as unusable.
    static std::unique_ptr<DictionaryTranslator> translatorIn(const QString& directory)
    {
        QStringList problems;
        QList<DictionaryTranslator::Source> sources = DictionaryTranslator::sourcesIn(directory, problems);
        if (sources.isEmpty() || !problems.isEmpty()) {
            return nullptr;
        }
        return std::make_unique<DictionaryTranslator>(std::move(sources));
    }

    std::unique_ptr<DictionaryTranslator> m_fixtures;
    // Stays null where the Debian dictionaries are not installed; debianDictionaryLookups checks
    // this and skips.
    std::unique_ptr<DictionaryTranslator> m_debian;

private slots:
    void initTestCase()
    {
        m_fixtures = translatorIn(QStringLiteral(TRANSLATOR_FIXTURES));
        QVERIFY(m_fixtures);
        // The lookup rows below name the dictionary that answered, so both the count and the order
        // of sources are pinned here.
        QCOMPARE(m_fixtures->sources().size(), 2);
        QCOMPARE(m_fixtures->sources()[0].dictionary->name(), u"mueller7"_qs);
        QCOMPARE(m_fixtures->sources()[1].dictionary->name(), u"freedict-eng-rus"_qs);
        // The mueller7 index is the installed-or-not check; if loading fails after it,
        // translatorIn still leaves m_debian null.
        if (QFile::exists(QStringLiteral(DEBIAN_DICTIONARIES "/mueller7.index"))) {
            m_debian = translatorIn(QStringLiteral(DEBIAN_DICTIONARIES));
        }
    }

    void capturesAreNormalised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        // Case is lowered and surrounding spaces, typographic quotes and final punctuation are
        // removed, so “Give UP!” becomes give up.
        QTest::newRow("case, quotes, final punctuation") << u"  “Give UP!” "_qs << u"give up"_qs;
        QTest::newRow("accents") << u"Café"_qs << u"cafe"_qs;
        QTest::newRow("curly apostrophe") << u"Don’t"_qs << u"don't"_qs;
        // The leading dash goes, the en dash inside the word becomes a hyphen, the no-break space
        // and extra space collapse to one, and the ellipsis is dropped.
        QTest::newRow("dashes and spaces") << u"—well–known\u00a0 word…"_qs << u"well-known word"_qs;
        // Text of nothing but punctuation normalises to an empty string.
        QTest::newRow("only punctuation") << u"?!"_qs << QString();
    }

    void capturesAreNormalised()
    {
        QFETCH(QString, text);
        QTEST(QueryText::normalised(text), "normalised");
    }

    void readingsDropALeadingToOrArticle()
    {
        // Encodes each reading as text/hint so a whole list compares in one QCOMPARE; the reading
        // as typed carries hint 0.
        auto texts = [](const QList<QueryText::Reading>& readings) {
            QStringList result;
            for (const QueryText::Reading& reading : readings) {
                result.append(reading.text + u'/' + QString::number(int(reading.hint)));
            }
            return result;
        };
        const QString verb = QString::number(int(PartOfSpeech::verb));
        const QString noun = QString::number(int(PartOfSpeech::noun));
        // A leading to yields a second reading hinted as a verb and an article one hinted as a
        // noun, each after the reading as typed.
        QCOMPARE(texts(QueryText::readings(u"to buy"_qs)), (QStringList{u"to buy/0"_qs, u"buy/"_qs + verb}));
        QCOMPARE(texts(QueryText::readings(u"the window"_qs)),
                 (QStringList{u"the window/0"_qs, u"window/"_qs + noun}));
        QCOMPARE(texts(QueryText::readings(u"an apple"_qs)),
                 (QStringList{u"an apple/0"_qs, u"apple/"_qs + noun}));
        // Nothing follows a lone to, and tomato only begins with the letters, so each gives just
        // the reading as typed.
        QCOMPARE(texts(QueryText::readings(u"to"_qs)), QStringList{u"to/0"_qs});
        QCOMPARE(texts(QueryText::readings(u"tomato"_qs)), QStringList{u"tomato/0"_qs});
    }

    // first must head the candidate list and alsoOffered, when set, must appear somewhere in it.
    // Several rows put a spelling that is no word first, such as boxe for boxes or stoppe for
    // stopped, with the real base offered later.
    void inflectedFormsGiveTheirLikelyBasesFirst_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("alsoOffered");
        QTest::newRow("plural") << u"apples"_qs << u"apple"_qs << QString();
        QTest::newRow("plural -es") << u"boxes"_qs << u"boxe"_qs << u"box"_qs;
        QTest::newRow("plural -ies") << u"cities"_qs << u"city"_qs << QString();
        QTest::newRow("plural -ves") << u"knives"_qs << u"knif"_qs << u"knife"_qs;
        // Both hope and hop come from hoping, with the silent-e form first.
        QTest::newRow("silent e before -ing") << u"hoping"_qs << u"hope"_qs << u"hop"_qs;
        QTest::newRow("doubled consonant") << u"running"_qs << u"run"_qs << QString();
        QTest::newRow("kept double") << u"calling"_qs << u"call"_qs << QString();
        QTest::newRow("two consonants") << u"singing"_qs << u"sing"_qs << u"singe"_qs;
        QTest::newRow("-ied") << u"studied"_qs << u"study"_qs << QString();
        QTest::newRow("e before -d") << u"used"_qs << u"use"_qs << QString();
        QTest::newRow("-ed doubled") << u"stopped"_qs << u"stoppe"_qs << u"stop"_qs;
        QTest::newRow("-ying") << u"dying"_qs << u"die"_qs << QString();
        QTest::newRow("comparative") << u"bigger"_qs << u"bigge"_qs << u"big"_qs;
        QTest::newRow("comparative of e") << u"nicer"_qs << u"nice"_qs << QString();
        QTest::newRow("-iest") << u"happiest"_qs << u"happy"_qs << QString();
        QTest::newRow("possessive") << u"children's"_qs << u"children"_qs << QString();
    }

    void inflectedFormsGiveTheirLikelyBasesFirst()
    {
        QFETCH(QString, word);
        QFETCH(QString, first);
        QFETCH(QString, alsoOffered);
        const QList<EnglishInflection::Candidate> candidates = EnglishInflection::candidates(word);
        QVERIFY(!candidates.isEmpty());
        // Only the head of the list is pinned; the order of the rest is left open apart from
        // alsoOffered being present.
        QCOMPARE(candidates.first().base, first);
        if (!alsoOffered.isEmpty()) {
            QVERIFY(
                std::any_of(candidates.begin(), candidates.end(),
                            [&](const EnglishInflection::Candidate& c) { return c.base == alsoOffered; }));
        }
    }

    // Short words and words that merely end in s must produce no candidates, so bus is not cut to
    // bu nor glass to glas.
    void baseFormsHaveNoCandidates()
    {
        for (const QString& word : {u"bus"_qs, u"glass"_qs, u"is"_qs, u"go"_qs, u"ox"_qs, u"this"_qs}) {
            QVERIFY2(EnglishInflection::candidates(word).isEmpty(), qPrintable(word));
        }
    }

    // Exact means the words fit one reading of the written phrase; loose means they fit only by
    // filling or leaving out a placeholder such as smb., smth. or one's, or by another form of a
    // word; none means the word count or the words themselves differ.
    void phrasesMatchAsTheDictionaryWritesThem_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("match");
        const int exact = int(PhraseMatcher::Match::exact);
        const int loose = int(PhraseMatcher::Match::loose);
        const int none = int(PhraseMatcher::Match::none);
        QTest::newRow("word for word") << u"give up"_qs << u"give up"_qs << exact;
        QTest::newRow("leading to") << u"to kick the bucket"_qs << u"kick the bucket"_qs << exact;
        QTest::newRow("either leading to") << u"kick the bucket"_qs << u"to kick the bucket"_qs << exact;
        // A parenthesis starting with или lists alternatives to the word before it, so either have
        // or take matches exactly.
        QTest::newRow("alternative words")
            << u"to have (или to take) a look at"_qs << u"take a look at"_qs << exact;
        QTest::newRow("first of the alternatives")
            << u"to have (или to take) a look at"_qs << u"have a look at"_qs << exact;
        QTest::newRow("several alternatives") << u"in (или for, from) spite"_qs << u"from spite"_qs << exact;
        // Other parentheses mark optional words, and both saying and leaving them out count as
        // exact.
        QTest::newRow("optional words") << u"to lay it on (thick)"_qs << u"lay it on thick"_qs << exact;
        QTest::newRow("optional words left out") << u"to lay it on (thick)"_qs << u"lay it on"_qs << exact;
        QTest::newRow("comma alternatives")
            << u"all the better, so much the better"_qs << u"so much the better"_qs << exact;
        QTest::newRow("somebody") << u"to give smb. the creeps"_qs << u"give my old aunt the creeps"_qs
                                  << loose;
        QTest::newRow("somebody said")
            << u"to give smb. the creeps"_qs << u"give somebody the creeps"_qs << loose;
        QTest::newRow("object left out") << u"to look forward to smth."_qs << u"look forward to"_qs << loose;
        QTest::newRow("possessive") << u"to make up one's mind"_qs << u"make up my mind"_qs << loose;
        QTest::newRow("possessive as written")
            << u"to make up one's mind"_qs << u"make up one's mind"_qs << exact;
        QTest::newRow("reflexive") << u"to give oneself up to smth."_qs << u"give himself up to work"_qs
                                   << loose;
        QTest::newRow("another form of a word")
            << u"it rains cats and dogs"_qs << u"it raining cats and dogs"_qs << loose;
        QTest::newRow("a word missing")
            << u"it rains cats and dogs"_qs << u"raining cats and dogs"_qs << none;
        QTest::newRow("more words") << u"give up"_qs << u"give up smoking"_qs << none;
        QTest::newRow("fewer words") << u"give up"_qs << u"give"_qs << none;
        QTest::newRow("other words") << u"give up"_qs << u"give in"_qs << none;
        // A parenthesis holding Russian is a note, not words to match, and is ignored.
        QTest::newRow("Russian note dropped") << u"to run (в гору) up"_qs << u"run up"_qs << exact;
    }

    void phrasesMatchAsTheDictionaryWritesThem()
    {
        QFETCH(QString, written);
        QFETCH(QString, said);
        // The spoken side goes through the same normalising and word splitting as a real query,
        // while the written phrase is passed as stored.
        QTEST(int(PhraseMatcher::match(written, QueryText::words(QueryText::normalised(said)))), "match");
    }

    // Each row names the expected translation, the dictionary that answered and the headword it
    // came from, so a right translation reached by the wrong entry still fails.
    void fixtureLookups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("dictionary");
        QTest::addColumn<QString>("headword");
        const QString mueller = u"mueller7"_qs;
        const QString freeDict = u"freedict-eng-rus"_qs;
        QTest::newRow("exact") << u"apple"_qs << u"яблоко, яблоня"_qs << mueller << u"apple"_qs;
        QTest::newRow("folded") << u"  “APPLE!” "_qs << u"яблоко, яблоня"_qs << mueller << u"apple"_qs;
        QTest::newRow("accent folded") << u"CAFE"_qs << u"кафе"_qs << mueller << u"café"_qs;
        QTest::newRow("regular plural") << u"apples"_qs << u"яблоко, яблоня"_qs << mueller << u"apple"_qs;
        QTest::newRow("irregular plural") << u"children"_qs << u"ребёнок, дитя"_qs << mueller << u"child"_qs;
        QTest::newRow("irregular past")
            << u"bought"_qs << u"покупать, приобретать"_qs << mueller << u"buy"_qs;
        QTest::newRow("pointer to a block") << u"gave"_qs << u"давать, отдавать"_qs << mueller << u"give"_qs;
        QTest::newRow("pointer before a homonym")
            << u"saw"_qs << u"видеть, смотреть"_qs << mueller << u"see"_qs;
        QTest::newRow("-ing") << u"giving"_qs << u"давать, отдавать"_qs << mueller << u"give"_qs;
        QTest::newRow("same as") << u"color"_qs << u"цвет, оттенок"_qs << mueller << u"colour"_qs;
        QTest::newRow("same as, optional letters")
            << u"hello"_qs << u"алло, привет"_qs << mueller << u"hallo"_qs;
        // run has several blocks; with no hint the richest one answers, while the article or to in
        // the next rows steers the choice to the noun or verb block.
        QTest::newRow("richest block") << u"run"_qs << u"бежать, бегать"_qs << mueller << u"run"_qs;
        QTest::newRow("article means noun") << u"a run"_qs << u"бег, пробег"_qs << mueller << u"run"_qs;
        QTest::newRow("noun richest") << u"water"_qs << u"вода, водоём"_qs << mueller << u"water"_qs;
        QTest::newRow("to means verb") << u"to water"_qs << u"поливать"_qs << mueller << u"water"_qs;
        QTest::newRow("rare first homonym") << u"better"_qs << u"лучший"_qs << mueller << u"better"_qs;
        QTest::newRow("phrasal verb")
            << u"give up"_qs << u"оставить, отказаться"_qs << mueller << u"give up"_qs;
        QTest::newRow("phrasal verb, irregular past")
            << u"Gave up"_qs << u"оставить, отказаться"_qs << mueller << u"give up"_qs;
        QTest::newRow("phrasal verb, -ing")
            << u"giving back"_qs << u"возвращать, отдавать, отплатить"_qs << mueller << u"give back"_qs;
        QTest::newRow("phrase under its first word")
            << u"run out of"_qs << u"истощить свой запас"_qs << mueller << u"run out of"_qs;
        // The idiom is stored with its leading to, which the matcher treats as optional, and is
        // found although the capture starts at kick.
        QTest::newRow("idiom under a later word")
            << u"kick the bucket"_qs << u"протянуть ноги, умереть"_qs << mueller << u"to kick the bucket"_qs;
        QTest::newRow("idiom with another form") << u"kicked the bucket"_qs << u"протянуть ноги, умереть"_qs
                                                 << mueller << u"to kick the bucket"_qs;
        QTest::newRow("idiom explained elsewhere")
            << u"break the ice"_qs << u"сделать первый шаг, положить начало"_qs << mueller
            << u"to break the ice"_qs;
        QTest::newRow("somebody") << u"give him the creeps"_qs << u"нагнать страху на кого-л."_qs << mueller
                                  << u"to give smb. the creeps"_qs;
        QTest::newRow("words in brackets")
            << u"to give a hand"_qs << u"помочь"_qs << mueller << u"to give (или to lend) a hand"_qs;
        QTest::newRow("possessive") << u"make up my mind"_qs << u"решить"_qs << mueller
                                    << u"to make up one's mind"_qs;
        QTest::newRow("object left out")
            << u"look forward to"_qs << u"предвкушать что-л."_qs << mueller << u"to look forward to smth."_qs;
        QTest::newRow("preposition phrase")
            << u"in spite of"_qs << u"несмотря на"_qs << mueller << u"in spite of"_qs;
        QTest::newRow("phrasal verb before a compound noun")
            << u"set up"_qs << u"учреждать, основывать"_qs << mueller << u"set up"_qs;
        // setup without a hyphen still finds set-up, while set up as two words finds the phrasal
        // verb instead.
        QTest::newRow("compound noun")
            << u"setup"_qs << u"устройство, структура"_qs << mueller << u"set-up"_qs;
        QTest::newRow("compound noun with hyphen")
            << u"set-up"_qs << u"устройство, структура"_qs << mueller << u"set-up"_qs;
        QTest::newRow("second dictionary") << u"zoo"_qs << u"зоопарк"_qs << freeDict << u"zoo"_qs;
        QTest::newRow("second dictionary, numbered senses")
            << u"above"_qs << u"над, наверху"_qs << freeDict << u"above"_qs;
        QTest::newRow("second dictionary, apostrophe")
            << u"Adam’s apple"_qs << u"адамово яблоко"_qs << freeDict << u"Adam's apple"_qs;
    }

    // A row whose text is not found stops at the QVERIFY before any field is compared.
    void fixtureLookups()
    {
        QFETCH(QString, text);
        const std::optional<DictionaryTranslator::Translation> found = m_fixtures->translate(text);
        QVERIFY(found);
        QTEST(found->text, "translation");
        QTEST(found->dictionary, "dictionary");
        QTEST(found->headword, "headword");
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown word") << u"xylophone"_qs;
        QTest::newRow("unknown inflected word") << u"xylophones"_qs;
        // The idiom needs all its words, so this text must find nothing though each word exists
        // alone.
        QTest::newRow("a word missing from the idiom") << u"raining cats and dogs"_qs;
        // A whole sentence must find nothing, even though apples alone is found.
        QTest::newRow("a sentence") << u"I would like two apples and a zebra, please."_qs;
        QTest::newRow("Russian") << u"яблоко"_qs;
        QTest::newRow("punctuation") << u"?!"_qs;
        QTest::newRow("blank") << u" \n "_qs;
        // A lone to leaves only the reading as typed, which must find nothing.
        QTest::newRow("a function word alone") << u"to"_qs;
    }

    void notFound()
    {
        QFETCH(QString, text);
        QCOMPARE(m_fixtures->translate(text).has_value(), false);
    }

    // Against the real dictionaries only a fragment of each translation is checked, since these
    // tests do not pin their full wording.
    void debianDictionaryLookups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("contains");
        QTest::newRow("word") << u"apples"_qs << u"яблоко"_qs;
        QTest::newRow("irregular past") << u"went"_qs << u"идти"_qs;
        QTest::newRow("irregular plural") << u"mice"_qs << u"мыш"_qs;
        QTest::newRow("verb over noun") << u"want"_qs << u"хотеть"_qs;
        QTest::newRow("noun over verb") << u"head"_qs << u"голова"_qs;
        QTest::newRow("phrasal verb") << u"gave up"_qs << u"отказаться"_qs;
        QTest::newRow("phrasal verb elsewhere") << u"looking forward to"_qs << u"предвкушать"_qs;
        QTest::newRow("idiom") << u"kick the bucket"_qs << u"умереть"_qs;
        QTest::newRow("idiom pointing elsewhere") << u"break the ice"_qs << u"первый шаг"_qs;
        QTest::newRow("second dictionary only") << u"blueberry"_qs << u"черника"_qs;
        QTest::newRow("an apostrophe is meant") << u"it’s"_qs << u"оно"_qs;
    }

    void debianDictionaryLookups()
    {
        if (!m_debian) {
            QSKIP("mueller7-dict and dict-freedict-eng-rus are not installed");
        }
        QFETCH(QString, text);
        QFETCH(QString, contains);
        const std::optional<DictionaryTranslator::Translation> found = m_debian->translate(text);
        QVERIFY(found);
        QVERIFY2(found->text.contains(contains), qPrintable(found->text));
        // The returned translation must stay at most 60 characters long, even from the large real
        // entries.
        QVERIFY(found->text.size() <= 60);
    }
};

QTEST_GUILESS_MAIN(DictionaryLookupTest)
#include "tst_dictionarylookup.moc"
