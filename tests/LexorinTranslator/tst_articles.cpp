/*
 * Checks how dictionary articles are taken apart and how the answer for a card is chosen from
 * them. ArticleText splits raw text into segments and cleans out Russian variants.
 * MuellerArticleParser and FreeDictArticleParser turn whole articles into senses made of items and
 * references. TranslationChooser then composes a short answer from those senses, either for a
 * headword or for a phrase. Each data-driven slot pairs a _data table with a test of the same name
 * that fetches every row, and the chooser tests first parse an article, often the shared give()
 * text, and then choose from it.
 */
#include "lookup/ArticleText.h"
#include "lookup/FreeDictArticleParser.h"
#include "lookup/MuellerArticleParser.h"
#include "lookup/TranslationChooser.h"

#include <QTest>

// Registers std::optional<ArticleReference> with Qt's meta-type system so the type can be held in
// a QVariant, as QCOMPARE on a Choice's reference in inflectedFormsPointToTheirBase needs.
Q_DECLARE_METATYPE(std::optional<ArticleReference>)

// Dictionary articles taken apart, and the answer for a card chosen from them.
class ArticlesTest : public QObject {
    Q_OBJECT

private:
    // The items of a sense as "english=variant|variant" lines, for compact comparisons.
    static QStringList itemLines(const ArticleSense& sense)
    {
        // Each item becomes one string, so a whole sense compares in one QCOMPARE. For example, an
        // item with no English and the variants давать and отдавать reads "=давать|отдавать".
        QStringList lines;
        for (const ArticleItem& item : sense.items) {
            lines.append(item.english + u'=' + item.variants.join(u'|') +
                         (item.labelled ? u" (labelled)"_qs : QString()));
        }
        return lines;
    }

    // An article like the dictionary's "give": a verb block with phrases, lettered
    // sub-senses and an idiom with an alternative, then a noun block.
    static QString give()
    {
        // The verb block holds numbered senses 1) to 3). Sense 3) mixes a labelled translation,
        // phrases and lettered sub-senses а) and б) under "give up", which makes it the hardest
        // case for both the parser and forPhrase. The noun block carries no sense number.
        return u"give\n"
               "   [gɪv]\n"
               "   1. _v. (gave - given) (обыкн. употр. с двумя дополнениями; напр.: I gave\n"
               "   him the book)\n"
               "      1) давать; отдавать; to give lessons давать уроки; to give one's word\n"
               "      дать слово, обещать\n"
               "      2) дарить; жертвовать\n"
               "      3) _разг. платить; give back возвращать, отдавать; отплатить (за\n"
               "      обиду); give up\n"
               "         а) оставить, отказаться (от работы и т.п.); he is given up by the\n"
               "         doctors он признан врачами безнадёжным;\n"
               "         б) бросить (привычку); to give smb. the creeps нагнать страху на\n"
               "         кого-л.; to give (или to lend) a hand помочь\n"
               "   2. _n. податливость; уступчивость\n"_qs;
    }

private slots:
    // Each row gives raw Russian text and the variants expected after cleaning. Notes in brackets,
    // labels, exclamation marks, quotes, "и т. п." and Latin leftovers go, while "кем-л." stays.
    // Duplicates collapse to one, and text with nothing Russian in it, or only explanations, gives
    // an empty list.
    void russianVariantsAreCleaned_data()
    {
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QStringList>("variants");
        QTest::newRow("notes in brackets")
            << u"оставить, отказаться (от работы и т.п.)"_qs << QStringList{u"оставить"_qs, u"отказаться"_qs};
        QTest::newRow("brackets inside a word")
            << u"проливать(ся) (о крови)"_qs << QStringList{u"проливать"_qs};
        QTest::newRow("labels") << u"_разг. жиреть, _перен. толстеть"_qs
                                << QStringList{u"жиреть"_qs, u"толстеть"_qs};
        QTest::newRow("exclamations") << u"алло!, привет!"_qs << QStringList{u"алло"_qs, u"привет"_qs};
        QTest::newRow("kept abbreviation")
            << u"смотреть за кем-л."_qs << QStringList{u"смотреть за кем-л."_qs};
        QTest::newRow("et cetera") << u"подавать (заявление), отчёт и т. п."_qs
                                   << QStringList{u"подавать"_qs, u"отчёт"_qs};
        QTest::newRow("quotes") << u"\"ломать копья\", спорить"_qs
                                << QStringList{u"ломать копья"_qs, u"спорить"_qs};
        QTest::newRow("duplicates") << u"вода, вода"_qs << QStringList{u"вода"_qs};
        QTest::newRow("explanations")
            << u"употр. как глагол-связка: похолодеть, см. riot"_qs << QStringList{};
        QTest::newRow("latin left over")
            << u"через левое плечо, left"_qs << QStringList{u"через левое плечо"_qs};
        QTest::newRow("nothing Russian") << u"1, 3"_qs << QStringList{};
    }

    void russianVariantsAreCleaned()
    {
        QFETCH(QString, russian);
        QFETCH(QStringList, variants);
        QCOMPARE(ArticleText::russianVariants(russian), variants);
    }

    // The text before the Russian becomes the English part, and a leading "_v." sets the part of
    // speech. A leading label such as "_разг." marks the segment labelled and is dropped from the
    // Russian. Brackets inside the English, as in "(thick)", stay part of it.
    void segmentsSplitEnglishFromRussian_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<bool>("labelled");
        QTest::addColumn<int>("partOfSpeech");
        QTest::newRow("example") << u"to give lessons давать уроки"_qs << u"to give lessons"_qs
                                 << u"давать уроки"_qs << false << int(PartOfSpeech::unknown);
        QTest::newRow("labelled Russian")
            << u"_разг. платить"_qs << QString() << u"платить"_qs << true << int(PartOfSpeech::unknown);
        QTest::newRow("part of speech") << u"_v. (gave - given) давать"_qs << QString() << u"давать"_qs
                                        << false << int(PartOfSpeech::verb);
        QTest::newRow("note first") << u"(обыкн. _pl.) люди"_qs << QString() << u"люди"_qs << false
                                    << int(PartOfSpeech::unknown);
        QTest::newRow("optional words")
            << u"to lay it on (thick) _разг. преувеличивать"_qs << u"to lay it on (thick)"_qs
            << u"преувеличивать"_qs << true << int(PartOfSpeech::unknown);
        QTest::newRow("phrase alone")
            << u"give up"_qs << u"give up"_qs << QString() << false << int(PartOfSpeech::unknown);
    }

    void segmentsSplitEnglishFromRussian()
    {
        QFETCH(QString, text);
        const ArticleText::Segment segment = ArticleText::segment(text);
        QTEST(segment.english, "english");
        QTEST(segment.russian, "russian");
        QTEST(segment.labelled, "labelled");
        QTEST(int(segment.partOfSpeech), "partOfSpeech");
        // None of these rows points to another article. The references are covered by
        // segmentsThatPointElsewhere.
        QVERIFY(!segment.reference);
    }

    // In the expected references, the second number is the Roman homonym (II gives 2) and the
    // third is the block number, with 0 when either is absent. The flag is true only for the
    // past-form and plural pointers ("_p. от", "_pl. от"), not for "=", "см." or "_сокр. от". A
    // phrase in front of "см." stays as the segment's English.
    void segmentsThatPointElsewhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::addColumn<ArticleReference>("reference");
        QTest::newRow("past forms") << u"_p. и _p-p. от buy 1"_qs << QString()
                                    << ArticleReference{u"buy"_qs, 0, 1, true};
        QTest::newRow("plural") << u"_pl. от child"_qs << QString()
                                << ArticleReference{u"child"_qs, 0, 0, true};
        QTest::newRow("homonym and block")
            << u"_p. от lie II, 1"_qs << QString() << ArticleReference{u"lie"_qs, 2, 1, true};
        QTest::newRow("same as") << u"= hallo(a)"_qs << QString()
                                 << ArticleReference{u"hallo(a)"_qs, 0, 0, false};
        QTest::newRow("labelled same as")
            << u"_ам. = colour"_qs << QString() << ArticleReference{u"colour"_qs, 0, 0, false};
        QTest::newRow("a phrase") << u"_сокр. _разг. = it is"_qs << QString()
                                  << ArticleReference{u"it is"_qs, 0, 0, false};
        QTest::newRow("see") << u"_разг. см. business"_qs << QString()
                             << ArticleReference{u"business"_qs, 0, 0, false};
        QTest::newRow("abbreviation")
            << u"_сокр. от helicopter"_qs << QString() << ArticleReference{u"helicopter"_qs, 0, 0, false};
        QTest::newRow("phrase explained elsewhere")
            << u"to break the ice см. ice 1"_qs << u"to break the ice"_qs
            << ArticleReference{u"ice"_qs, 0, 1, false};
    }

    void segmentsThatPointElsewhere()
    {
        QFETCH(QString, text);
        QFETCH(ArticleReference, reference);
        const ArticleText::Segment segment = ArticleText::segment(text);
        QTEST(segment.english, "english");
        // Checks that a reference exists before dereferencing it, so a missing reference fails
        // here instead of crashing on the comparison below.
        QVERIFY(segment.reference);
        QCOMPARE(*segment.reference, reference);
    }

    void aCommaBeforeEnglishStartsASegment()
    {
        // "back and forward" and "to look forward" start new segments because English follows the
        // separator. In the second case the comma inside "(light, lamp)" and the semicolon inside
        // "(a; b)" are bracketed and so split nothing, which leaves two segments.
        QCOMPARE(ArticleText::segments(u"вперёд; back and forward взад и вперёд, to look forward to smth. "
                                       u"предвкушать что-л."_qs),
                 (QStringList{u"вперёд"_qs, u"back and forward взад и вперёд"_qs,
                              u"to look forward to smth. предвкушать что-л."_qs}));
        QCOMPARE(ArticleText::segments(u"свет (light, lamp), огонь; (a; b) c"_qs),
                 (QStringList{u"свет (light, lamp), огонь"_qs, u"(a; b) c"_qs}));
    }

    void muellerArticleInBlocksSensesAndPhrases()
    {
        const Article article = MuellerArticleParser::parse(give());
        QCOMPARE(article.headword, u"give"_qs);
        // Four senses result: 1), 2) and 3) of the verb block, plus the single noun block.
        QCOMPARE(article.senses.size(), 4);
        const ArticleSense& first = article.senses[0];
        QCOMPARE(first.block, 1);
        QCOMPARE(first.number, 1);
        QCOMPARE(first.partOfSpeech, PartOfSpeech::verb);
        QCOMPARE(itemLines(first), (QStringList{u"=давать|отдавать"_qs, u"to give lessons=давать уроки"_qs,
                                                u"to give one's word=дать слово|обещать"_qs}));
        // Sense 3) keeps its label as "(labelled)". Each lettered sub-sense under "give up"
        // becomes its own "give up" item, and the example sentence inside а) follows as a separate
        // item. The "(или to lend)" alternative stays inside the English.
        QCOMPARE(itemLines(article.senses[2]),
                 (QStringList{u"=платить (labelled)"_qs, u"give back=возвращать|отдавать|отплатить"_qs,
                              u"give up=оставить|отказаться"_qs,
                              u"he is given up by the doctors=он признан врачами безнадёжным"_qs,
                              u"give up=бросить"_qs, u"to give smb. the creeps=нагнать страху на кого-л."_qs,
                              u"to give (или to lend) a hand=помочь"_qs}));
        const ArticleSense& noun = article.senses[3];
        QCOMPARE(noun.block, 2);
        // The noun block has no numbered sense, so its number is 0.
        QCOMPARE(noun.number, 0);
        QCOMPARE(noun.partOfSpeech, PartOfSpeech::noun);
        QCOMPARE(itemLines(noun), QStringList{u"=податливость|уступчивость"_qs});
    }

    void muellerHomonymsAndPointers()
    {
        // The three homonyms _I, _II and _III. The first is only a pointer to "see I", the second
        // a one-line noun, and the third has two numbered blocks, so it yields two senses.
        const Article saw = MuellerArticleParser::parse(u"saw\n"
                                                        "   _I  [sɘ:] _p. от see I\n"
                                                        "   _II [sɘ:] _n. пословица\n"
                                                        "   _III[sɘ:]\n"
                                                        "      1. _n. пила; circular saw круглая пила\n"
                                                        "      2. _v. (sawed - sawn) пилить(ся)\n"_qs);
        QCOMPARE(saw.senses.size(), 4);
        QCOMPARE(saw.senses[0].homonym, 1);
        QCOMPARE(saw.senses[0].references, (QList<ArticleReference>{{u"see"_qs, 1, 0, true}}));
        // A pointer-only sense carries its reference and no items.
        QVERIFY(saw.senses[0].items.isEmpty());
        QCOMPARE(saw.senses[1].homonym, 2);
        QCOMPARE(itemLines(saw.senses[1]), QStringList{u"=пословица"_qs});
        QCOMPARE(saw.senses[2].homonym, 3);
        QCOMPARE(saw.senses[2].block, 1);
        QCOMPARE(itemLines(saw.senses[2]), (QStringList{u"=пила"_qs, u"circular saw=круглая пила"_qs}));
        QCOMPARE(saw.senses[3].partOfSpeech, PartOfSpeech::verb);
        // "пилить(ся)" loses its bracketed ending, as in the "brackets inside a word" row.
        QCOMPARE(itemLines(saw.senses[3]), QStringList{u"=пилить"_qs});
    }

    void muellerLinesBrokenAtAHyphenJoin()
    {
        // "северо-" ends a line and "восток" starts the next. The words join with the hyphen kept
        // and no space between them.
        const Article article = MuellerArticleParser::parse(u"run\n   _n. направление; тянуться на северо-\n"
                                                            "   восток\n"_qs);
        QCOMPARE(itemLines(article.senses.first()),
                 (QStringList{u"=направление|тянуться на северо-восток"_qs}));
    }

    void freeDictArticles()
    {
        // Numbered lines become separate senses with their numbers. An article with no numbers,
        // like teapot, becomes one sense whose comma-separated text gives the variants.
        const Article above = FreeDictArticleParser::parse(u"above /əbʌv/\n1. над\n2. наверху\n"_qs);
        QCOMPARE(above.headword, u"above"_qs);
        QCOMPARE(above.senses.size(), 2);
        QCOMPARE(above.senses[0].number, 1);
        QCOMPARE(itemLines(above.senses[1]), QStringList{u"=наверху"_qs});
        const Article teapot =
            FreeDictArticleParser::parse(u"teapot /tiːpɒt/\nчайник, заварочный чайник\n"_qs);
        QCOMPARE(teapot.senses.size(), 1);
        QCOMPARE(itemLines(teapot.senses[0]), QStringList{u"=чайник|заварочный чайник"_qs});
    }

    // Each row is a list of variant groups, one group per sense, with the answer compose() is
    // expected to build from them.
    void composedAnswersAreShort_data()
    {
        QTest::addColumn<QList<QStringList>>("groups");
        QTest::addColumn<QString>("answer");
        // Up to three variants come from the first group, so "лампа" and the second group are left
        // out.
        QTest::newRow("three of the main sense")
            << QList<QStringList>{{u"свет"_qs, u"освещение"_qs, u"дневной свет"_qs, u"лампа"_qs},
                                  {u"огонь"_qs}}
            << u"свет, освещение, дневной свет"_qs;
        // With only one variant in the first group, the next group's first variant is added.
        QTest::newRow("one, then the next sense's first")
            << QList<QStringList>{{u"яблоко"_qs}, {u"яблоня"_qs, u"плод"_qs}, {u"зрачок"_qs}}
            << u"яблоко, яблоня"_qs;
        QTest::newRow("duplicates once")
            << QList<QStringList>{{u"вода"_qs}, {u"вода"_qs}, {u"водоём"_qs}} << u"вода, водоём"_qs;
        const QString long40(40, u'д');
        const QString long19(19, u'к');
        // Adding long19 would make 40 + 2 + 19 = 61 characters, over the 60-character limit the
        // row names. It is skipped, yet the shorter "и" still fits at 40 + 2 + 1 = 43.
        QTest::newRow("no more than 60 characters")
            << QList<QStringList>{{long40, long19, u"и"_qs}} << long40 + u", "_qs + u"и"_qs;
        // Twelve words of "слово" make 71 characters. Ten words make 59 and fit, while eleven
        // would make 65, so the cut falls after the tenth word and never inside one.
        QTest::newRow("one long variant cut at a word")
            << QList<QStringList>{{QString(u"слово "_qs).repeated(12).trimmed()}}
            << QString(u"слово "_qs).repeated(10).trimmed();
        QTest::newRow("nothing") << QList<QStringList>{{}} << QString();
    }

    void composedAnswersAreShort()
    {
        QFETCH(QList<QStringList>, groups);
        QFETCH(QString, answer);
        const QString composed = TranslationChooser::compose(groups);
        QCOMPARE(composed, answer);
        // Every composed answer stays within the limit, whatever the row.
        QVERIFY(composed.size() <= TranslationChooser::maximumLength);
    }

    void theRichestBlockOrTheOneAskedFor()
    {
        const Article run = MuellerArticleParser::parse(
            u"run\n   1. _n.\n      1) бег, пробег; at a run бегом\n      2) _ам. ручей\n"
            "   2. _v. (ran - run)\n      1) бежать; бегать; to run for it спасаться бегством\n"
            "      2) двигаться; run away убегать; run into натолкнуться\n"_qs);
        // Without arguments the answer comes from the verb block, the one the test name calls
        // richest. Asking for a noun picks the noun block. Asking for an adjective, which the
        // article lacks, falls back to the default. The trailing 0 and 1 select block 1
        // explicitly.
        QCOMPARE(TranslationChooser::forHeadword(run).translation, u"бежать, бегать"_qs);
        QCOMPARE(TranslationChooser::forHeadword(run, PartOfSpeech::noun).translation, u"бег, пробег"_qs);
        QCOMPARE(TranslationChooser::forHeadword(run, PartOfSpeech::adjective).translation,
                 u"бежать, бегать"_qs);
        QCOMPARE(TranslationChooser::forHeadword(run, PartOfSpeech::unknown, 0, 1).translation,
                 u"бег, пробег"_qs);
        // A labelled sense gives way to a plain one.
        const Article brook =
            MuellerArticleParser::parse(u"brook\n   _n.\n   1) _ам. ручеёк\n   2) ручей\n"_qs);
        // Sense 1) carries the _ам. label, so the plain sense 2) gives the answer even though it
        // comes later.
        QCOMPARE(TranslationChooser::forHeadword(brook).translation, u"ручей"_qs);
    }

    void inflectedFormsPointToTheirBase()
    {
        const Article saw =
            MuellerArticleParser::parse(u"saw\n   _I  [sɘ:] _p. от see I\n"
                                        "   _II [sɘ:] _n. пила; circular saw круглая пила\n"_qs);
        const TranslationChooser::Choice choice = TranslationChooser::forHeadword(saw);
        QCOMPARE(choice.reference, (std::optional<ArticleReference>{{u"see"_qs, 1, 0, true}}));
        QCOMPARE(choice.translation, u"пила"_qs); // if the pointer leads nowhere
        // Asked for a noun, the noun is the answer and the pointer is not followed.
        QVERIFY(!TranslationChooser::forHeadword(saw, PartOfSpeech::noun).reference);

        const Article color = MuellerArticleParser::parse(u"color\n   [↗kʌlɜ] _ам. = colour\n"_qs);
        const TranslationChooser::Choice same = TranslationChooser::forHeadword(color);
        // An article that only points elsewhere gives an empty translation and carries the pointer
        // alone.
        QVERIFY(same.translation.isEmpty());
        QCOMPARE(same.reference, (std::optional<ArticleReference>{{u"colour"_qs, 0, 0, false}}));
    }

    void phrasesTakeTheirLetteredSenses()
    {
        const Article article = MuellerArticleParser::parse(give());
        // The second argument is the sense index and the third the item index within that sense's
        // items. Item 2 of sense 2 is the first "give up", whose lettered sense а) gives
        // "оставить, отказаться", and item 6 is "to give (или to lend) a hand".
        QCOMPARE(TranslationChooser::forPhrase(article, 2, 2), u"оставить, отказаться"_qs);
        QCOMPARE(TranslationChooser::forPhrase(article, 2, 6), u"помочь"_qs);
    }
};

// Runs without a GUI application, since nothing here needs a window.
QTEST_GUILESS_MAIN(ArticlesTest)
#include "tst_articles.moc"
