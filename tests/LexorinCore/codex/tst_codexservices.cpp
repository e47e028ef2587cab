/*
 * Drives the translation, example-sentence and recommended-deck services through
 * FakeCodexExecutor, awaits each coroutine with awaited, and checks the Outcome's value or its
 * typed error. The fake's prompts and schemas lists show what each service sent, and an empty
 * prompts list shows that a service rejected the input before any run. The checks cover the exact
 * prompt and schema text, the limits on input, context and deck size, how answers are parsed and
 * validated, the fixed topic catalog, and the Unavailable services, which return their error
 * directly.
 */
#include "AsyncTest.h"
#include "codex/CodexExampleSentenceService.h"
#include "codex/CodexProcessExecutor.h"
#include "codex/CodexPrompt.h"
#include "codex/CodexRecommendedDeckService.h"
#include "codex/CodexTranslationError.h"
#include "codex/CodexTranslationService.h"
#include "codex/ExampleSentenceError.h"
#include "codex/RecommendedDeckCatalog.h"
#include "codex/RecommendedDeckGenerationError.h"
#include "codex/UnavailableCodexServices.h"
#include "translation/TranslationError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// A Codex runner for testing the services above it: answers with a fixed text and
// records the prompts and schemas it was given.
class FakeCodexExecutor final : public CodexExecuting, public CodexStructuredExecuting {
public:
    // Every execute call on this instance returns the same answer, so one fake can serve several
    // services in a single test.
    explicit FakeCodexExecutor(QString answer) : m_answer(std::move(answer)) {}

    // This overload receives no schema, so it records translationSchema. That keeps prompts and
    // schemas growing together: index i of each list describes the same call.
    QCoro::Task<QString> execute(QString prompt, std::stop_token) override
    {
        prompts.append(prompt);
        schemas.append(CodexProcessExecutor::translationSchema);
        co_return QString(m_answer); // a copy: QCoro moves from an lvalue
    }

    // The schema is stored exactly as the service built it, so tests can compare it byte for byte
    // with the expected JSON text.
    QCoro::Task<QString> execute(QString prompt, QString schema, std::stop_token) override
    {
        prompts.append(prompt);
        schemas.append(schema);
        co_return QString(m_answer); // a copy: QCoro moves from an lvalue
    }

    // One entry is added per execute call, in call order. Several tests assert that the list stays
    // empty to prove that validation failed before the executor was reached.
    QStringList prompts;
    QStringList schemas;

private:
    QString m_answer;
};

// Builds {"sentences": [...]} with QJsonDocument's default indented layout, so the services must
// parse formatted JSON, not only compact JSON.
QString sentencesAnswer(const QStringList& sentences)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"sentences"_qs, QJsonArray::fromStringList(sentences)}}).toJson());
}

// Produces pairs such as "term number 0" / "термин номер 0". They differ only by number, so they
// stay distinct after folding, and each Russian side has Cyrillic letters. The deckValidation row
// "exactly N" shows that 50 of them pass deck validation.
QList<RecommendedVocabularyEntry> numberedEntries(int count)
{
    QList<RecommendedVocabularyEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.append({u"term number %1"_qs.arg(i), u"термин номер %1"_qs.arg(i)});
    }
    return entries;
}

// Each entry is serialised through its own toJson, so the fake's answer uses the same field names
// the deck parser reads.
QString cardsAnswer(const QList<RecommendedVocabularyEntry>& entries)
{
    QJsonArray cards;
    for (const RecommendedVocabularyEntry& entry : entries) {
        cards.append(entry.toJson());
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"cards"_qs, cards}}).toJson());
}

// The deck prompt test checks that the title and generationFocus appear in the prompt while the id
// and subtitle never do.
const RecommendedDeckTopic sampleTopic{u"sample-id"_qs, u"Пример колоды"_qs, u"подзаголовок"_qs, u"star"_qs,
                                       u"kitchen tools and cooking verbs"_qs};

} // namespace

// Every slot builds fresh services and a fresh fake, so one test's recorded prompts never leak
// into another.
class CodexServicesTest : public QObject {
    Q_OBJECT

private slots:
    // The term and context are both trimmed before being placed in their tagged blocks. The
    // surrounding spaces and the trailing "\n" are absent from the expected prompt, and the
    // answer's "нож" comes back as the value.
    void translationPrompt()
    {
        const auto executor = std::make_shared<FakeCodexExecutor>(u"{\"translation\": \"нож\"}"_qs);
        CodexTranslationService service(executor, [] { return u"  I cook a lot.  "_qs; });
        QCOMPARE(awaited(service.translate(u"  knife \n"_qs, {})).value, std::optional(u"нож"_qs));
        QCOMPARE(executor->prompts.first(),
                 u"You are the translation engine inside Lexorin. Translate the English text into Russian.\n"
                 "Follow the user's learning context when choosing meaning, tone, and terminology.\n"
                 "Return only a JSON object matching the supplied schema. Keep `translation` concise and do "
                 "not add "
                 "explanations.\n"
                 "Do not run tools, inspect files, or perform any action other than translation.\n"
                 "\n<translation_context>\nI cook a lot.\n</translation_context>\n"
                 "\n<english_text>\nknife\n</english_text>"_qs);
    }

    // A context made only of whitespace counts as empty and is replaced by
    // CodexPrompt::defaultContext.
    void anEmptyContextSendsTheDefault()
    {
        const auto executor = std::make_shared<FakeCodexExecutor>(u"{\"translation\": \"нож\"}"_qs);
        CodexTranslationService service(executor, [] { return u" \n"_qs; });
        awaited(service.translate(u"knife"_qs, {}));
        QVERIFY(executor->prompts.first().contains(
            u"<translation_context>\nЯ смотрю англоязычные видео и сохраняю незнакомые слова для изучения.\n"
            "Выбирай краткий, естественный русский перевод, подходящий для обычной разговорной речи.\n"
            "</translation_context>"_qs));
        // Pins the UTF-8 byte length of the default context, so any edit to that text also shows
        // up here.
        QCOMPARE(CodexPrompt::defaultContext.toUtf8().size(), 291);
    }

    // The limit lies between 4000 and 4001 'ж' characters, and all three services apply it.
    void contextLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        QTest::newRow("4000 characters") << 4000 << true;
        QTest::newRow("4001 characters") << 4001 << false;
    }

    void contextLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        const auto executor = std::make_shared<FakeCodexExecutor>(u"{\"translation\": \"нож\"}"_qs);
        const QString context(length, u'ж');
        CodexTranslationService translation(executor, [context] { return context; });
        CodexExampleSentenceService examples(executor, [context] { return context; });
        CodexRecommendedDeckService decks(executor, [context] { return context; });
        // The `template` keyword is needed because outcome's type depends on the generic lambda's
        // parameter. The example and deck services report the too-long context with the same
        // CodexTranslationError type and message.
        const auto tooLong = [](const auto& outcome) {
            const auto error = outcome.template errorAs<CodexTranslationError>();
            return error && error->description() == u"Контекст перевода слишком длинный"_qs;
        };
        QCOMPARE(tooLong(awaited(translation.translate(u"knife"_qs, {}))), !sent);
        QCOMPARE(tooLong(awaited(examples.generateExamples(u"knife"_qs, {}))), !sent);
        QCOMPARE(tooLong(awaited(decks.generateDeck(sampleTopic, 50, {}))), !sent);
        // When sent is true, each service runs once. The fake returns a translation JSON, so the
        // example and deck calls then fail on their output, but only the too-long check is
        // compared.
        QCOMPARE(executor->prompts.size(), sent ? 3 : 0); // a too-long context costs no run
    }

    void translationAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result"); // the translation, or the error's message
        QTest::newRow("padded") << u"{\"translation\": \"  нож \\n\"}"_qs << u"нож"_qs;
        // A blank translation gives the "not found" message, which differs from the format error
        // used for malformed answers.
        QTest::newRow("only spaces") << u"{\"translation\": \"   \"}"_qs
                                     << u"Перевод не найден — его можно ввести вручную"_qs;
        QTest::newRow("not JSON") << u"нож"_qs << u"Codex вернул ответ в неожиданном формате"_qs;
        QTest::newRow("translation not a string")
            << u"{\"translation\": 1}"_qs << u"Codex вернул ответ в неожиданном формате"_qs;
        // An empty answer is treated as malformed output, not as a missing translation.
        QTest::newRow("empty answer") << QString() << u"Codex вернул ответ в неожиданном формате"_qs;
    }

    void translationAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, result);
        CodexTranslationService service(std::make_shared<FakeCodexExecutor>(answer),
                                        [] { return QString(); });
        const Outcome<QString> outcome = awaited(service.translate(u"knife"_qs, {}));
        // The error is read through errorAs<LexorinError>, so one comparison covers whichever
        // error type the service produced.
        QCOMPARE(outcome.value ? *outcome.value : outcome.errorAs<LexorinError>()->description(), result);
    }

    // Term checks run before context handling and before any run. A blank term gives emptyInput
    // and a 501-character term gives inputTooLong. Both arrive as TranslationError, even from the
    // example service.
    void inputChecksComeFirst()
    {
        const auto executor = std::make_shared<FakeCodexExecutor>(QString());
        CodexTranslationService translation(executor, [] { return QString(); });
        CodexExampleSentenceService examples(executor, [] { return QString(); });
        QCOMPARE(awaited(translation.translate(u"  "_qs, {})).errorAs<TranslationError>()->kind(),
                 TranslationError::Kind::emptyInput);
        QCOMPARE(
            awaited(examples.generateExamples(QString(501, u'a'), {})).errorAs<TranslationError>()->kind(),
            TranslationError::Kind::inputTooLong);
        QVERIFY(executor->prompts.isEmpty());
    }

    // The schema fixes minItems and maxItems at 3 and is compared as compact JSON text. The prompt
    // trims nothing here because "Cooking" has no padding.
    void examplesPromptAndSchema()
    {
        const auto executor = std::make_shared<FakeCodexExecutor>(
            sentencesAnswer({u"A knife."_qs, u"My knife."_qs, u"The knife!"_qs}));
        CodexExampleSentenceService service(executor, [] { return u"Cooking"_qs; });
        awaited(service.generateExamples(u"knife"_qs, {}));
        QCOMPARE(
            executor->schemas.first(),
            uR"({"type":"object","properties":{"sentences":{"type":"array","items":{"type":"string"},"minItems":3,"maxItems":3}},"required":["sentences"],"additionalProperties":false})"_qs);
        QCOMPARE(executor->prompts.first(),
                 u"You create English example sentences for a spaced-repetition vocabulary app.\n"
                 "Generate exactly three concise, natural English sentences that each contain the exact "
                 "target word "
                 "or phrase.\n"
                 "Use the learner's context to choose realistic meanings, terminology, and situations.\n"
                 "Keep the three examples distinct. Do not translate them and do not add explanations.\n"
                 "Return only a JSON object matching the supplied schema.\n"
                 "Do not run tools, inspect files, or perform any action other than writing the examples.\n"
                 "\n<learning_context>\nCooking\n</learning_context>\n"
                 "\n<target_text>\nknife\n</target_text>"_qs);
    }

    void examplesValidation_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QStringList>("accepted"); // empty: rejected
        const QStringList three{u"I run daily."_qs, u" We run together. "_qs, u"Run, Forrest!"_qs};
        // Only the surrounding spaces of " We run together. " are removed in the accepted result.
        QTest::newRow("three, trimmed")
            << u"run"_qs << three
            << QStringList{u"I run daily."_qs, u"We run together."_qs, u"Run, Forrest!"_qs};
        QTest::newRow("two") << u"run"_qs << three.mid(0, 2) << QStringList{};
        QTest::newRow("four") << u"run"_qs << three + QStringList{u"They run."_qs} << QStringList{};
        QTest::newRow("one empty") << u"run"_qs << QStringList{u"I run."_qs, u"  "_qs, u"We run."_qs}
                                   << QStringList{};
        QTest::newRow("duplicates by case")
            << u"run"_qs << QStringList{u"I run."_qs, u"i RUN."_qs, u"We run."_qs} << QStringList{};
        QTest::newRow("term missing")
            << u"run"_qs << QStringList{u"I run."_qs, u"I walk."_qs, u"We run."_qs} << QStringList{};
        // The term is matched after case and diacritic folding, so "CAFE" and "Cafe" both contain
        // "café".
        QTest::newRow("café matches CAFE")
            << u"café"_qs << QStringList{u"The CAFE opens."_qs, u"A café nearby."_qs, u"Cafe au lait."_qs}
            << QStringList{u"The CAFE opens."_qs, u"A café nearby."_qs, u"Cafe au lait."_qs};
        // The term is trimmed before matching, and "Ice cream!" still matches "ice cream" after
        // folding.
        QTest::newRow("padded term") << u"  ice cream "_qs
                                     << QStringList{u"Ice cream!"_qs, u"I like ice cream."_qs,
                                                    u"ice cream, please"_qs}
                                     << QStringList{u"Ice cream!"_qs, u"I like ice cream."_qs,
                                                    u"ice cream, please"_qs};
    }

    void examplesValidation()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, sentences);
        QFETCH(QStringList, accepted);
        CodexExampleSentenceService service(std::make_shared<FakeCodexExecutor>(sentencesAnswer(sentences)),
                                            [] { return QString(); });
        const Outcome<QStringList> outcome = awaited(service.generateExamples(term, {}));
        if (accepted.isEmpty()) {
            QCOMPARE(outcome.errorAs<ExampleSentenceError>()->description(),
                     u"Codex не смог создать три корректных примера"_qs);
        } else {
            // When every check passes, the value holds the three trimmed sentences in their
            // original order.
            QCOMPARE(outcome.value, std::optional(accepted));
        }
    }

    // Plain text that is not JSON is still reported as an ExampleSentenceError.
    void examplesThatAreNotJSON()
    {
        CodexExampleSentenceService service(std::make_shared<FakeCodexExecutor>(u"one, two, three"_qs),
                                            [] { return QString(); });
        QVERIFY(awaited(service.generateExamples(u"run"_qs, {})).errorAs<ExampleSentenceError>());
    }

    // The requested size of 50 appears both in the prompt sentence and in the schema's minItems
    // and maxItems. An empty context falls back to the default inside learner_context.
    void deckPromptAndSchema()
    {
        const auto executor = std::make_shared<FakeCodexExecutor>(cardsAnswer(numberedEntries(50)));
        CodexRecommendedDeckService service(executor, [] { return QString(); });
        QVERIFY(awaited(service.generateDeck(sampleTopic, 50, {})).value);
        QCOMPARE(
            executor->schemas.first(),
            uR"({"type":"object","properties":{"cards":{"type":"array","items":{"type":"object","properties":{"english":{"type":"string"},"russian":{"type":"string"}},"required":["english","russian"],"additionalProperties":false},"minItems":50,"maxItems":50}},"required":["cards"],"additionalProperties":false})"_qs);
        const QString prompt = executor->prompts.first();
        QVERIFY(prompt.startsWith(
            u"You create a focused English-to-Russian vocabulary deck for Lexorin.\n"
            "Generate exactly 50 distinct, practical English terms or short phrases for the "
            "requested topic.\n"_qs));
        QVERIFY(prompt.endsWith(u"\n<deck_title>\nПример колоды\n</deck_title>\n"
                                "\n<topic_focus>\nkitchen tools and cooking verbs\n</topic_focus>"_qs));
        QVERIFY(prompt.contains(u"\n\n<learner_context>\n"_qs + CodexPrompt::defaultContext +
                                u"\n</learner_context>\n"_qs));
        QVERIFY(!prompt.contains(sampleTopic.subtitle));
        QVERIFY(!prompt.contains(sampleTopic.id));
        QCOMPARE(prompt.count(u'\n'), 18 + 1); // 19 lines, the context itself being two
    }

    // The accepted range is 50 to 100 inclusive. The rows sit on each side of both ends.
    void deckSizeIsCheckedBeforeAnyRun_data()
    {
        QTest::addColumn<qint64>("wordCount");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("49") << qint64(49) << false;
        QTest::newRow("50") << qint64(50) << true;
        QTest::newRow("100") << qint64(100) << true;
        QTest::newRow("101") << qint64(101) << false;
    }

    void deckSizeIsCheckedBeforeAnyRun()
    {
        QFETCH(qint64, wordCount);
        QFETCH(bool, accepted);
        const auto executor =
            std::make_shared<FakeCodexExecutor>(cardsAnswer(numberedEntries(int(wordCount))));
        CodexRecommendedDeckService service(executor, [] { return QString(); });
        const Outcome<QList<RecommendedVocabularyEntry>> outcome =
            awaited(service.generateDeck(sampleTopic, wordCount, {}));
        QCOMPARE(outcome.value.has_value(), accepted);
        if (!accepted) {
            QCOMPARE(outcome.errorAs<RecommendedDeckGenerationError>()->description(),
                     u"Размер тематической колоды должен быть от 50 до 100 слов"_qs);
            // A size outside the range is refused before the executor is called.
            QVERIFY(executor->prompts.isEmpty());
        }
    }

    // Each row starts from 50 valid entries and changes only what the row name says, mostly by
    // replacing entry 0.
    void deckValidation_data()
    {
        QTest::addColumn<QList<RecommendedVocabularyEntry>>("entries");
        QTest::addColumn<bool>("accepted");
        const QList<RecommendedVocabularyEntry> fifty = numberedEntries(50);
        const auto replacingFirst = [&fifty](const QString& english, const QString& russian) {
            QList<RecommendedVocabularyEntry> entries = fifty;
            entries[0] = {english, russian};
            return entries;
        };
        QTest::newRow("exactly N") << fifty << true;
        QTest::newRow("N - 1") << fifty.mid(1) << false;
        QTest::newRow("N + 1") << numberedEntries(51) << false;
        // "TERM NUMBER 1" collides with entry 1 once case is folded.
        QTest::newRow("duplicate by case") << replacingFirst(u"TERM NUMBER 1"_qs, u"термин"_qs) << false;
        // "térm" folds to "term", so this also collides with entry 1.
        QTest::newRow("duplicate by accent") << replacingFirst(u"térm number 1"_qs, u"термин"_qs) << false;
        // An English side with no letters is rejected, and so is a Russian side with no Cyrillic
        // letters.
        QTest::newRow("digits-only English") << replacingFirst(u"2024"_qs, u"год"_qs) << false;
        QTest::newRow("Latin-only Russian") << replacingFirst(u"knife"_qs, u"nozh"_qs) << false;
        QTest::newRow("empty English") << replacingFirst(u"  "_qs, u"нож"_qs) << false;
        // English may be up to 100 characters and Russian up to 160; both limits are inclusive.
        QTest::newRow("100-character English") << replacingFirst(QString(100, u'a'), u"нож"_qs) << true;
        QTest::newRow("101-character English") << replacingFirst(QString(101, u'a'), u"нож"_qs) << false;
        QTest::newRow("160-character Russian") << replacingFirst(u"knife"_qs, QString(160, u'н')) << true;
        QTest::newRow("161-character Russian") << replacingFirst(u"knife"_qs, QString(161, u'н')) << false;
    }

    void deckValidation()
    {
        QFETCH(QList<RecommendedVocabularyEntry>, entries);
        QFETCH(bool, accepted);
        CodexRecommendedDeckService service(std::make_shared<FakeCodexExecutor>(cardsAnswer(entries)),
                                            [] { return QString(); });
        const Outcome<QList<RecommendedVocabularyEntry>> outcome =
            awaited(service.generateDeck(sampleTopic, 50, {}));
        QCOMPARE(outcome.value.has_value(), accepted);
        if (!accepted) {
            QCOMPARE(outcome.errorAs<RecommendedDeckGenerationError>()->description(),
                     u"Codex не смог собрать корректную тематическую колоду"_qs);
        }
    }

    // Inner runs of whitespace, including tabs and newlines, collapse to one space and the ends
    // are trimmed. Entry 3 stays at index 3, and unchanged entries come back equal.
    void deckEntriesComeBackNormalised()
    {
        QList<RecommendedVocabularyEntry> entries = numberedEntries(50);
        entries[3] = {u"  chef's   knife\n"_qs, u"поварской \t нож\n"_qs};
        CodexRecommendedDeckService service(std::make_shared<FakeCodexExecutor>(cardsAnswer(entries)),
                                            [] { return QString(); });
        const Outcome<QList<RecommendedVocabularyEntry>> outcome =
            awaited(service.generateDeck(sampleTopic, 50, {}));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->at(3), (RecommendedVocabularyEntry{u"chef's knife"_qs, u"поварской нож"_qs}));
        QCOMPARE(outcome.value->at(0), entries[0]);
        QCOMPARE(outcome.value->size(), 50);
    }

    // Each structural failure maps to Kind::invalidOutput rather than to the validation message.
    void deckAnswersThatAreNotDecks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("not JSON") << u"cards"_qs;
        QTest::newRow("no cards") << u"{\"deck\": []}"_qs;
        QTest::newRow("entry without russian") << u"{\"cards\": [{\"english\": \"knife\"}]}"_qs;
    }

    void deckAnswersThatAreNotDecks()
    {
        QFETCH(QString, answer);
        CodexRecommendedDeckService service(std::make_shared<FakeCodexExecutor>(answer),
                                            [] { return QString(); });
        QCOMPARE(awaited(service.generateDeck(sampleTopic, 50, {}))
                     .errorAs<RecommendedDeckGenerationError>()
                     ->kind(),
                 RecommendedDeckGenerationError::Kind::invalidOutput);
    }

    // The catalog is fixed: 30 topics with unique ids and no empty field. Its first entry, entry
    // 24 and the last image are pinned.
    void theCatalog()
    {
        const QList<RecommendedDeckTopic>& topics = RecommendedDeckCatalog::topics();
        QCOMPARE(topics.size(), 30);
        QCOMPARE(RecommendedDeckCatalog::defaultWordCount, 50);
        QSet<QString> ids;
        for (const RecommendedDeckTopic& topic : topics) {
            ids.insert(topic.id);
            QVERIFY(!topic.title.isEmpty() && !topic.subtitle.isEmpty() && !topic.systemImage.isEmpty() &&
                    !topic.generationFocus.isEmpty());
        }
        QCOMPARE(ids.size(), 30);
        QCOMPARE(
            topics.first(),
            (RecommendedDeckTopic{u"technical-interviews"_qs, u"Техническое интервью"_qs,
                                  u"Задачи, решения и обсуждение опыта"_qs, u"person.fill.questionmark"_qs,
                                  u"technical software-engineering interviews, coding tasks, trade-offs, and "
                                  "explaining solutions"_qs}));
        QCOMPARE(topics[24].id, u"business-negotiations"_qs);
        QCOMPARE(topics.last().systemImage, u"network"_qs);
    }

    // All three Unavailable services return a CodexTranslationError with the executableNotFound
    // message, including the deck generator.
    void standBysFailAtOnce()
    {
        const QString message = u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;
        UnavailableAITranslationService translation;
        UnavailableExampleSentenceGenerator examples;
        UnavailableRecommendedDeckGenerator decks;
        QCOMPARE(
            awaited(translation.translate(u"knife"_qs, {})).errorAs<CodexTranslationError>()->description(),
            message);
        QCOMPARE(awaited(examples.generateExamples(u"knife"_qs, {}))
                     .errorAs<CodexTranslationError>()
                     ->description(),
                 message);
        QCOMPARE(awaited(decks.generateDeck(sampleTopic, 50, {})).errorAs<CodexTranslationError>()->kind(),
                 CodexTranslationError::Kind::executableNotFound);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(CodexServicesTest)
#include "tst_codexservices.moc"
