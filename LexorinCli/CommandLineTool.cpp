/*
 * Carries out the lexorin-cli commands over a card store, the translators, deck generators,
 * backend sync and speech recognition. run passes the argument list to dispatch, which finds the
 * first word in a static command table, splits the rest into words, flags and valued options
 * against that entry, and calls its handler through a member pointer. A handler throws UsageError
 * for a bad call, and LexorinError or std::exception for a failed operation; dispatch turns these
 * into usageError or failure and puts the message on standard error. The store and the network
 * session are opened on first use and kept for the rest of the run, and run counts unwritable
 * output as a failure.
 */
#include "CommandLineTool.h"

#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "LexorinSettings.h"
#include "ServiceWiring.h"
#include "SyncCommands.h"
#include "codex/RecommendedDeckCatalog.h"
#include "common/BlockingAwait.h"
#include "common/CalendarDay.h"
#include "common/CancellationError.h"
#include "common/FailureDescription.h"
#include "common/InternetDateTime.h"
#include "common/LexorinError.h"
#include "common/RussianText.h"
#include "common/SystemErrorText.h"
#include "common/TextFolding.h"
#include "common/UuidText.h"
#include "learning/ActiveVocabularyEvaluator.h"
#include "learning/ActivityAnalytics.h"
#include "learning/AnkiExporter.h"
#include "offline/OfflineDeckShelf.h"
#include "speech/SpeechRecognizerChoice.h"
#include "speech/SpokenAnswerJudge.h"
#include "speech/WavAudio.h"
#include "store/CardStoreError.h"
#include "store/DeckFile.h"
#include "translation/BundledTranslatorLauncher.h"
#include "translation/LocalTranslationError.h"
#include "translation/QuickCaptureText.h"
#include "translation/TranslationChainError.h"
#include "translation/TranslationError.h"
#include "translation/TranslationRouter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// A command line that does not fit its command; the message says how to call it.
class UsageError : public LexorinError {
public:
    using LexorinError::LexorinError;
};

// Puts the program's call before the command's usage string, so each usage message shows the whole
// call, such as the prefix followed by "add <english> <russian>".
UsageError wrongUsage(const QString& usage)
{
    return UsageError(QStringLiteral("Использование: lexorin-cli ") + usage);
}

// A text as one field of a tab-separated line: its own tabs and line breaks become spaces.
QString field(QString text)
{
    // The text is taken by value and edited in place; only tab, LF and CR are replaced, so "a\tb"
    // prints as "a b" and cannot push the columns after it one place along.
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            c = u' ';
        }
    }
    return text;
}

QString instantText(const QDateTime& instant)
{
    // An instant that InternetDateTime cannot format becomes an empty field instead of failing the
    // command.
    return QString::fromLatin1(InternetDateTime::format(instant).value_or(QByteArray()));
}

// The dashboard's window, as the application shows it.
constexpr qint64 dashboardDays = 7;

void requireCount(const CommandLineTool::Arguments& arguments, qsizetype count)
{
    // Only plain words are counted: flags and option values are already taken out by parsed, so
    // "list --json" has zero words and passes a count of 0.
    if (arguments.words.size() != count) {
        throw wrongUsage(arguments.usage);
    }
}

QUuid cardID(const QString& text)
{
    // Text that UuidText::parse refuses is a usage error, so a malformed ID exits with usageError,
    // while a well-formed ID that names no card fails later in the store.
    const std::optional<QUuid> id = UuidText::parse(text);
    if (!id) {
        throw UsageError(QStringLiteral("Неверный идентификатор карточки: %1").arg(text));
    }
    return *id;
}

} // namespace

// Only the factory and the streams are kept. No store is opened until a command calls store(), so
// help, and argument errors found before that call, leave the deck file unopened.
CommandLineTool::CommandLineTool(StoreFactory openStore, QTextStream& out, QTextStream& err, QTextStream& in)
    : m_openStore(std::move(openStore)), m_out(out), m_err(err), m_in(in)
{
}

CommandLineTool::~CommandLineTool() = default;

// Creates one QNetworkAccessManager on first use and returns that same one afterwards. m_session
// owns it, so it lives as long as the tool.
QNetworkAccessManager* CommandLineTool::session()
{
    if (!m_session) {
        m_session = std::make_unique<QNetworkAccessManager>();
    }
    return m_session.get();
}

// The same text goes to standard output for an explicit help request, and to standard error, with
// usageError, when no command is given at all.
QString CommandLineTool::helpText()
{
    return QStringLiteral(
        "Использование: lexorin-cli <команда> [аргументы]\n"
        "\n"
        "Команды:\n"
        "  add <english> <russian>             сохранить слово; печатает «created <ID>» или «updated <ID>»\n"
        "  list [--json]                       все карточки, новые первыми\n"
        "  events [--json]                     журнал действий, старые первыми\n"
        "  due [--json]                        карточки, которые пора повторить, самые ранние первыми\n"
        "  review <ID> <again|hard|good|easy>  записать ответ; печатает время следующего повторения\n"
        "  edit <ID> <russian>                 заменить перевод карточки\n"
        "  delete <ID>...                      удалить карточки (все или ни одной)\n"
        "  import-deck <file.json> <deck-id>   добавить тематическую колоду из JSON-массива\n"
        "                                      объектов {\"english\", \"russian\"}\n"
        "  delete-deck <deck-id>               удалить тематическую колоду\n"
        "  export <file.tsv>                   сохранить все карточки в файл для Anki\n"
        "  stats [--json]                      активность за 7 дней, серия дней и число карточек к "
        "повторению\n"
        "  practice <ID> <answer> [--russian] [--ms N]\n"
        "                                      проверить ответ (английский, с --russian — русский перевод)\n"
        "                                      и записать попытку; N — время ответа в миллисекундах\n"
        "  context <ID> <sentence>             засчитать своё предложение, если в нём есть слово карточки\n"
        "  translate [--ai] <text>             перевести, как при захвате: сначала предварительный\n"
        "                                      ответ локального переводчика, затем окончательный\n"
        "  examples <term>                     три примера употребления (Codex)\n"
        "  deck topics                         темы готовых колод: офлайн и те, что создаёт Codex\n"
        "  deck import-offline <topic-id>      добавить офлайн-колоду (без слов, которые уже есть)\n"
        "  deck generate <topic-id> [--count N] [--json] [--import]\n"
        "                                      создать тематическую колоду (Codex) и, с --import, добавить "
        "её\n"
        "  settings [get <key> | set <key> <value>]\n"
        "                                      показать или изменить настройки\n"
        "  secret set <deepl|backend>          сохранить ключ DeepL или токен backend из стандартного ввода\n"
        "  sync [push]                         отправить всю колоду на backend\n"
        "  sync pull [--version N] [--replace] восстановить колоду из снимка на backend (последнего\n"
        "                                      или версии N); непустую колоду — только с --replace\n"
        "  sync status                         адрес backend, сохранён ли токен, версии на backend\n"
        "  hear <file.wav> --expect <text> [--locale en-US|ru-RU] [--engine auto|offline|server]\n"
        "                                      распознать запись и оценить ответ, как в голосовых играх:\n"
        "                                      печатает «transcript: …» и «verdict: correct|wrong|not "
        "recognised»\n"
        "  --help, -h, help                    эта справка\n"
        "\n"
        "Текст, который начинается с «-», ставится после «--»: lexorin-cli add -- -ish суффикс\n"
        "Колода хранится в файле cards.json в папке $LEXORIN_DATA_DIRECTORY,\n"
        "а если переменная не задана, в ~/.local/share/Lexorin.\n"
        "Код выхода: 0 — успех, 1 — ошибка операции, 2 — неверные аргументы.\n");
}

int CommandLineTool::run(const QStringList& arguments)
{
    // dispatch has already turned each exception it catches into a status code, so run only has to
    // check the output stream.
    const int status = dispatch(arguments);
    // What a command printed is its result (the identity of a new card, say): a result
    // that could not be written is a failure, whatever the command did.
    m_out.flush();
    if (m_out.status() == QTextStream::Ok) {
        return status;
    }
    // The device's error string is translated for the user. With no device the reason is empty,
    // and the message ends after its first part.
    const QString reason =
        m_out.device() ? SystemErrorText::translated(m_out.device()->errorString()) : QString();
    m_err << QStringLiteral("Не удалось записать вывод")
          << (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) << '\n';
    m_err.flush();
    // A command that failed keeps its own status. One that succeeded becomes failure, so a
    // successful add whose "created <ID>" line could not be written still exits with failure.
    return status == success ? failure : status;
}

bool CommandLineTool::Arguments::has(const QString& flag) const
{
    // Flags are stored exactly as typed, so the lookup uses that exact spelling, for example
    // "--json".
    return flags.contains(flag);
}

std::optional<qint64> CommandLineTool::Arguments::number(const QString& option) const
{
    // An option that was not given yields nothing. One given with a value toLongLong cannot read,
    // such as "--ms fast", is a usage error instead of a silent default.
    if (!values.contains(option)) {
        return std::nullopt;
    }
    bool parsed = false;
    const qint64 value = values.value(option).toLongLong(&parsed);
    if (!parsed) {
        throw wrongUsage(usage);
    }
    return value;
}

namespace {

// What a deck import did, as every import command prints it.
QString importedLine(const RecommendedDeckImportOutcome& outcome)
{
    // created, linked and unchanged are the three counts of RecommendedDeckImportOutcome. They are
    // printed on one line, so import-deck, deck generate --import and deck import-offline all
    // report in the same form.
    return QStringLiteral("created %1 linked %2 unchanged %3\n")
        .arg(outcome.created)
        .arg(outcome.linked)
        .arg(outcome.unchanged);
}

using Handler = int (CommandLineTool::*)(const CommandLineTool::Arguments&);

// One command: its handler, how it is called and the options it knows. Every other
// argument that begins with "-" before a "--" is refused with the command's usage, so
// a mistyped option (or a help request inside a command) never becomes a word.
struct Command {
    QString name;
    // Called through a member pointer on the tool, so every handler is a CommandLineTool method
    // that takes the parsed Arguments and returns an exit status.
    Handler handler;
    QString usage;
    // Options that stand alone, such as --json. When the list is left empty, the command accepts
    // no flag at all.
    QStringList flags = {};
    QStringList valued = {}; // options followed by a value
};

// Reads the arguments left to right. After "--" everything is a word; a bare "-" and anything not
// starting with "-" are words; a known flag goes to flags; a known valued option takes the next
// argument. For example "<ID> --ms 800 -- -ish" gives the words [<ID>, -ish] and the value 800 for
// --ms.
CommandLineTool::Arguments parsed(const Command& command, const QStringList& arguments)
{
    CommandLineTool::Arguments result;
    result.usage = command.usage;
    bool optionsEnded = false;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        // The size check lets a lone "-" through as a word instead of treating it as an unknown
        // option.
        if (optionsEnded || !argument.startsWith(u'-') || argument.size() == 1) {
            result.words.append(argument);
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (command.flags.contains(argument)) {
            result.flags.append(argument);
        } else if (command.valued.contains(argument) && index + 1 < arguments.size()) {
            result.values.insert(argument, arguments[++index]);
        } else {
            throw wrongUsage(command.usage);
        }
    }
    return result;
}

} // namespace

int CommandLineTool::dispatch(const QStringList& arguments)
{
    // With no arguments, the help goes to standard error and the status is usageError. An explicit
    // help request, below, succeeds on standard output.
    if (arguments.isEmpty()) {
        m_err << helpText();
        return usageError;
    }
    const QString command = arguments.first();
    // Help is recognised only as the first argument; inside a command these spellings go through
    // that command's option parsing.
    if (command == u"--help" || command == u"-h" || command == u"help") {
        m_out << helpText();
        return success;
    }
    const QStringList json{QStringLiteral("--json")};
    // The table is static, so it is built on the first call only. Each entry's usage string is
    // what a UsageError prints for that command, and an entry that gives no flag or valued lists
    // refuses every option.
    static const QList<Command> commands{
        {QStringLiteral("add"), &CommandLineTool::add, QStringLiteral("add <english> <russian>")},
        {QStringLiteral("list"), &CommandLineTool::list, QStringLiteral("list [--json]"), json},
        {QStringLiteral("events"), &CommandLineTool::events, QStringLiteral("events [--json]"), json},
        {QStringLiteral("due"), &CommandLineTool::due, QStringLiteral("due [--json]"), json},
        {QStringLiteral("review"), &CommandLineTool::review,
         QStringLiteral("review <ID> <again|hard|good|easy>")},
        {QStringLiteral("edit"), &CommandLineTool::edit, QStringLiteral("edit <ID> <russian>")},
        {QStringLiteral("delete"), &CommandLineTool::remove, QStringLiteral("delete <ID>...")},
        {QStringLiteral("import-deck"), &CommandLineTool::importDeck,
         QStringLiteral("import-deck <file.json> <deck-id>")},
        {QStringLiteral("delete-deck"), &CommandLineTool::deleteDeck,
         QStringLiteral("delete-deck <deck-id>")},
        {QStringLiteral("export"), &CommandLineTool::exportDeck, QStringLiteral("export <file.tsv>")},
        {QStringLiteral("stats"), &CommandLineTool::stats, QStringLiteral("stats [--json]"), json},
        {QStringLiteral("practice"),
         &CommandLineTool::practice,
         QStringLiteral("practice <ID> <answer> [--russian] [--ms N]"),
         {QStringLiteral("--russian")},
         {QStringLiteral("--ms")}},
        {QStringLiteral("context"), &CommandLineTool::context, QStringLiteral("context <ID> <sentence>")},
        {QStringLiteral("translate"),
         &CommandLineTool::translate,
         QStringLiteral("translate [--ai] <text>"),
         {QStringLiteral("--ai")}},
        {QStringLiteral("examples"), &CommandLineTool::examples, QStringLiteral("examples <term>")},
        {QStringLiteral("deck"),
         &CommandLineTool::deck,
         QStringLiteral("deck topics | deck import-offline <topic-id> | deck generate <topic-id> [--count N] "
                        "[--json] [--import]"),
         {QStringLiteral("--json"), QStringLiteral("--import")},
         {QStringLiteral("--count")}},
        {QStringLiteral("settings"), &CommandLineTool::settings,
         QStringLiteral("settings [get <key> | set <key> <value>]")},
        {QStringLiteral("secret"), &CommandLineTool::secret,
         QStringLiteral("secret set <deepl|backend>  (значение читается со стандартного ввода)")},
        {QStringLiteral("sync"),
         &CommandLineTool::sync,
         QStringLiteral("sync [push] | sync pull [--version N] [--replace] | sync status"),
         {QStringLiteral("--replace")},
         {QStringLiteral("--version")}},
        {QStringLiteral("hear"),
         &CommandLineTool::hear,
         QStringLiteral(
             "hear <file.wav> --expect <text> [--locale en-US|ru-RU] [--engine auto|offline|server]"),
         {},
         {QStringLiteral("--expect"), QStringLiteral("--locale"), QStringLiteral("--engine")}},
    };
    // The command name must match exactly, case included.
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&command](const Command& entry) { return entry.name == command; });
    try {
        if (found == commands.end()) {
            // Thrown inside the try, so an unknown command is reported like any other usage error,
            // with the hint to use --help.
            throw UsageError(QStringLiteral("Неизвестная команда: %1").arg(command));
        }
        // The handler sees only the arguments after the command name, already parsed against its
        // own entry.
        return (this->*(found->handler))(parsed(*found, arguments.mid(1)));
    } catch (const UsageError& error) {
        m_err << error.description() << QStringLiteral("\nСправка: lexorin-cli --help\n");
        return usageError;

    } catch (const LexorinError& error) {
        m_err << error.description() << '\n';
        return failure;
    } catch (const std::exception& error) {
        // The text from std::exception::what() is decoded in the local 8-bit encoding.
        m_err << QString::fromLocal8Bit(error.what()) << '\n';
        return failure;
    }
}

CardStoring& CommandLineTool::store()
{
    // The factory is called the first time a command needs the store, and later calls in the same
    // run reuse the result. If the factory throws, m_store stays empty, so the next call tries
    // again.
    if (!m_store) {
        m_store = m_openStore();
    }
    return *m_store;
}

Card CommandLineTool::storedCard(const QUuid& id)
{
    // Searches the whole card list for the ID on each call. An unknown ID throws CardStoreError
    // cardNotFound.
    const QList<Card> cards = store().allCards();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&id](const Card& card) { return card.id == id; });
    if (found == cards.end()) {
        throw CardStoreError(CardStoreError::Kind::cardNotFound);
    }
    return *found;
}

void CommandLineTool::printCards(const QList<Card>& cards, bool json)
{
    if (json) {
        // The deck file's card objects, with each card's learning stage beside them.
        QJsonArray objects = QJsonDocument::fromJson(encodeCards(cards)).array();
        for (qsizetype index = 0; index < objects.size(); ++index) {
            QJsonObject object = objects[index].toObject();
            object.insert(QStringLiteral("stage"),
                          ActiveVocabularyStages::name(ActiveVocabularyEvaluator::stage(cards[index])));
            object.insert(QStringLiteral("progress"), ActiveVocabularyEvaluator::progress(cards[index]));
            objects[index] = object;
        }
        m_out << QString::fromUtf8(QJsonDocument(objects).toJson());
        return;
    }
    for (const Card& card : cards) {
        // Plain output is one tab-separated line per card: ID, English, Russian and next review
        // time. field() keeps tabs and line breaks inside the text from breaking the columns.
        m_out << UuidText::formatString(card.id) << '\t' << field(card.english) << '\t' << field(card.russian)
              << '\t' << instantText(card.nextReviewAt) << '\n';
    }
}

int CommandLineTool::add(const Arguments& arguments)
{
    requireCount(arguments, 2);
    // upsert decides whether the text makes a new card or updates an existing one. The printed
    // word tells which, and the ID is that of the saved card either way.
    const SaveOutcome outcome =
        store().upsert(arguments.words[0], arguments.words[1], QDateTime::currentDateTimeUtc());
    const QString word =
        outcome.kind() == SaveOutcome::Kind::created ? QStringLiteral("created") : QStringLiteral("updated");
    m_out << word << ' ' << UuidText::formatString(outcome.card().id) << '\n';
    return success;
}

int CommandLineTool::list(const Arguments& arguments)
{
    requireCount(arguments, 0);
    // Cards are printed in the order allCards returns them.
    printCards(store().allCards(), arguments.has(QStringLiteral("--json")));
    return success;
}

int CommandLineTool::events(const Arguments& arguments)
{
    requireCount(arguments, 0);
    const bool json = arguments.has(QStringLiteral("--json"));
    const QList<ActivityEvent> log = store().activityEvents();
    if (json) {
        // JSON output comes straight from encodeActivity. Plain output is one line per event:
        // time, kind and card ID.
        m_out << QString::fromUtf8(encodeActivity(log));
        return success;
    }
    for (const ActivityEvent& event : log) {
        m_out << instantText(event.occurredAt) << '\t' << ActivityEvent::kindText(event.kind) << '\t'
              << UuidText::formatString(event.cardID) << '\n';
    }
    return success;
}

int CommandLineTool::due(const Arguments& arguments)
{
    requireCount(arguments, 0);
    const bool json = arguments.has(QStringLiteral("--json"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Card> cards = store().allCards();
    // A card is due when its next review is at or before now. stats uses the same test for its due
    // count, so the two commands agree.
    cards.removeIf([&now](const Card& card) { return card.nextReviewAt > now; });
    // stable_sort keeps the store's order among cards that share a review time.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const Card& a, const Card& b) { return a.nextReviewAt < b.nextReviewAt; });
    printCards(cards, json);
    return success;
}

int CommandLineTool::review(const Arguments& arguments)
{
    requireCount(arguments, 2);
    const QUuid id = cardID(arguments.words[0]);
    // A rating name that fromName does not know is a usage error, and it is caught before the
    // store is opened.
    const std::optional<ReviewRating> rating = ReviewRatings::fromName(arguments.words[1]);
    if (!rating) {
        throw wrongUsage(arguments.usage);
    }
    const Card card = store().review(id, *rating, QDateTime::currentDateTimeUtc());
    // Prints the next review time that the store worked out from the rating.
    m_out << instantText(card.nextReviewAt) << '\n';
    return success;
}

int CommandLineTool::edit(const Arguments& arguments)
{
    requireCount(arguments, 2);
    // The ID is parsed before the store is called, so a malformed ID never reaches
    // updateTranslation.
    const Card card = store().updateTranslation(cardID(arguments.words[0]), arguments.words[1],
                                                QDateTime::currentDateTimeUtc());
    m_out << QStringLiteral("updated ") << UuidText::formatString(card.id) << '\n';
    return success;
}

int CommandLineTool::remove(const Arguments& arguments)
{
    if (arguments.words.isEmpty()) {
        throw wrongUsage(arguments.usage);
    }
    // The IDs are collected in a set, so an ID given twice counts once. Every ID is parsed before
    // the store is touched, so one malformed ID stops the command with nothing deleted.
    QSet<QUuid> ids;
    for (const QString& argument : arguments.words) {
        ids.insert(cardID(argument));
    }
    const DeletionSnapshot snapshot = store().deleteCards(ids);
    // Prints the count the store reports in its deletion snapshot, which is not necessarily the
    // number of arguments.
    m_out << QStringLiteral("deleted ") << snapshot.deletedCount() << '\n';
    return success;
}

std::optional<QList<RecommendedVocabularyEntry>> CommandLineTool::readTopicDeck(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Anything that is not a JSON array, including text that does not parse, gives nothing. An
    // array goes to listFromJson, and its result decides whether the entries are accepted.
    return document.isArray() ? RecommendedVocabularyEntry::listFromJson(document.array()) : std::nullopt;
}

int CommandLineTool::importDeck(const Arguments& arguments)
{
    requireCount(arguments, 2);
    QFile file(arguments.words[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        // The operating system's reason for the failed open is attached to the message.
        throw FileSystemError(QStringLiteral("Не удалось открыть файл колоды %1").arg(arguments.words[0]),
                              SystemErrorText::ofFile(file));
    }
    const std::optional<QList<RecommendedVocabularyEntry>> entries = readTopicDeck(file.readAll());
    if (!entries) {
        throw LexorinError(
            QStringLiteral("Файл колоды должен содержать JSON-массив объектов {\"english\", \"russian\"}"));
    }
    const RecommendedDeckImportOutcome outcome =
        store().importRecommendedDeck(*entries, arguments.words[1], QDateTime::currentDateTimeUtc());
    m_out << importedLine(outcome);
    return success;
}

int CommandLineTool::deleteDeck(const Arguments& arguments)
{
    requireCount(arguments, 1);
    const DeletionSnapshot snapshot = store().deleteDeck(arguments.words[0]);
    // The size of the snapshot's replacedCards is what the output calls unlinked, beside the
    // deleted count.
    m_out << QStringLiteral("deleted %1 unlinked %2\n")
                 .arg(snapshot.deletedCount())
                 .arg(snapshot.replacedCards.size());
    return success;
}

int CommandLineTool::exportDeck(const Arguments& arguments)
{
    requireCount(arguments, 1);
    const QList<Card> cards = store().allCards();
    // The whole deck is written. The number printed is the count of cards handed to the exporter.
    AnkiExporter::write(cards, arguments.words[0]);
    m_out << QStringLiteral("exported ") << cards.size() << '\n';
    return success;
}

int CommandLineTool::stats(const Arguments& arguments)
{
    requireCount(arguments, 0);
    const bool json = arguments.has(QStringLiteral("--json"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Days are counted in the local time zone, both for the snapshot and for the dates printed
    // below.
    const QTimeZone timeZone = CalendarDay::currentTimeZone();
    const QList<Card> cards = store().allCards();
    const DashboardSnapshot snapshot =
        ActivityAnalytics::snapshot(store().activityEvents(), cards.size(), dashboardDays, now, timeZone);
    const auto dueCount = std::count_if(cards.begin(), cards.end(),
                                        [&now](const Card& card) { return card.nextReviewAt <= now; });

    if (json) {
        QJsonArray days;
        for (const DailyActivity& day : snapshot.days) {
            days.append(QJsonObject{{QStringLiteral("date"), instantText(day.date)},
                                    {QStringLiteral("saved"), day.saved},
                                    {QStringLiteral("reviewed"), day.reviewed}});
        }
        const QJsonObject object{
            {QStringLiteral("days"), days},
            {QStringLiteral("todaySaved"), snapshot.todaySaved},
            {QStringLiteral("todayReviewed"), snapshot.todayReviewed},
            {QStringLiteral("totalCards"), snapshot.totalCards},
            {QStringLiteral("streakDays"), snapshot.streakDays},
            {QStringLiteral("dueCount"), qint64(dueCount)},
        };
        m_out << QString::fromUtf8(QJsonDocument(object).toJson());
        return success;
    }
    m_out << QStringLiteral("День         Сохранено  Повторено\n");
    for (const DailyActivity& day : snapshot.days) {
        // Each day's instant is converted to the local zone before its date is taken, so the
        // printed date is the local calendar day, not the UTC one.
        m_out << day.date.toTimeZone(timeZone).date().toString(Qt::ISODate)
              << QStringLiteral("  %1  %2\n").arg(day.saved, 9).arg(day.reviewed, 9);
    }
    m_out << QStringLiteral("Сегодня: сохранено %1, повторено %2\n")
                 .arg(snapshot.todaySaved)
                 .arg(snapshot.todayReviewed)
          << QStringLiteral("Карточек: %1, к повторению: %2\n").arg(snapshot.totalCards).arg(dueCount)
          << QStringLiteral("Серия: %1 %2\n").arg(snapshot.streakDays).arg(snapshot.streakCaption());
    return success;
}

int CommandLineTool::practice(const Arguments& arguments)
{
    requireCount(arguments, 2);
    const QUuid id = cardID(arguments.words[0]);
    const QString& answer = arguments.words[1];
    const bool russian = arguments.has(QStringLiteral("--russian"));
    // --ms is optional. When it is absent, the store is given no response time.
    const std::optional<qint64> elapsedMilliseconds = arguments.number(QStringLiteral("--ms"));

    const Card card = storedCard(id);
    // --russian checks the answer against the card's Russian side; without it the English side is
    // used.
    const QString& expected = russian ? card.russian : card.english;
    // Judged as the voice games judge a spoken answer: the term itself, or a sentence using it.
    const bool correct = ActiveVocabularyEvaluator::isCorrect(answer, expected) ||
                         ActiveVocabularyEvaluator::sentenceUsesTarget(answer, expected);
    // The attempt is recorded whether the answer was right or wrong. The stage printed is that of
    // the card the store returns after recording.
    const Card recorded = store().recordProductiveRecall(id, correct, false, elapsedMilliseconds,
                                                         QDateTime::currentDateTimeUtc());
    m_out << (correct ? QStringLiteral("correct ") : QStringLiteral("wrong "))
          << ActiveVocabularyStages::name(ActiveVocabularyEvaluator::stage(recorded)) << '\n';
    return success;
}

int CommandLineTool::context(const Arguments& arguments)
{
    requireCount(arguments, 2);
    const QUuid id = cardID(arguments.words[0]);
    const Card card = storedCard(id);
    // Only the card's English term is looked for in the sentence. A sentence without it prints
    // wrong and records nothing, yet the command still exits with success.
    if (!ActiveVocabularyEvaluator::sentenceUsesTarget(arguments.words[1], card.english)) {
        m_out << QStringLiteral("wrong\n");
        return success;
    }
    store().recordContextUse(id, QDateTime::currentDateTimeUtc());
    m_out << QStringLiteral("correct\n");
    return success;
}

namespace {

// What became of the local translator's preview.
struct PreviewOutcome {
    // Set by translate once the final answer is in. A preview that arrives after that is dropped,
    // not printed.
    bool finalArrived = false;
    // True once the preview has been written to standard output, which lets translate treat a
    // failed final answer as a success.
    bool printed = false;
    // The local translator's exception, kept so that translate can tell a word missing from the
    // local dictionary apart from other failures.
    std::exception_ptr failure;
};

// Prints the local translator's answer as a preview as soon as it arrives, unless the
// final answer is already in. A failed preview is kept, not printed: it is only a guess,
// but its reason tells an unknown word from a failed refinement.
QCoro::Task<void> previewTranslation(std::shared_ptr<TranslationProviding> local, QString text,
                                     std::shared_ptr<PreviewOutcome> outcome, QTextStream* out,
                                     std::stop_token stop)
{
    try {
        // The stop token is requested once the final answer arrives, so a local translator that
        // honours it can end early.
        const QString preview = co_await local->translate(text, stop);
        if (!outcome->finalArrived) {
            *out << QStringLiteral("Предварительно: ") << preview << '\n';
            // Flushed at once, so the preview is visible while the final answer is still awaited.
            out->flush();
            outcome->printed = true;
        }
    } catch (...) {
        // Every failure, cancellation included, is stored instead of thrown, so awaiting this task
        // does not throw.
        outcome->failure = std::current_exception();
    }
}

// Why the refiners of a route gave nothing, as a terminal user can act on it: each
// refiner that was not set up, and what the others said.
QString refinerFailureText(const std::exception_ptr& failure)
{
    const QString unknownFailure = QStringLiteral("неизвестная ошибка");
    try {
        // Rethrown only to learn its type. A TranslationChainError is split into its DeepL part
        // and its AI part; any other exception is described as a whole.
        std::rethrow_exception(failure);
    } catch (const TranslationChainError& chain) {
        // A missing DeepL key gets the command that stores one instead of an error text.
        const QString deepL =
            TranslationChainError::isMissingDeepLKey(chain.primaryFailure())
                ? QStringLiteral("у DeepL нет ключа (сохраните его: lexorin-cli secret set deepl)")
                : QStringLiteral("DeepL: ") + failureDescription(chain.primaryFailure(), unknownFailure);
        const QString codex = TranslationChainError::isMissingCodex(chain.fallbackFailure())
                                  ? QStringLiteral("Codex CLI не установлен")
                                  : QStringLiteral("AI-перевод: ") +
                                        failureDescription(chain.fallbackFailure(), unknownFailure);
        // Both parts are always given, joined by "; ", for example the missing-key hint followed
        // by the Codex note.
        return deepL + QStringLiteral("; ") + codex;
    } catch (...) {
        return failureDescription(failure, unknownFailure);
    }
}

std::optional<RecommendedDeckTopic> topicWithID(const QString& id, const LexorinSettings& settings)
{
    // Catalog topics are searched before the custom topics in settings, so a custom topic that
    // reuses a catalog id is never found.
    for (const QList<RecommendedDeckTopic>& topics :
         {RecommendedDeckCatalog::topics(), settings.customDeckTopics()}) {
        for (const RecommendedDeckTopic& topic : topics) {
            if (topic.id == id) {
                return topic;
            }
        }
    }
    return std::nullopt;
}

QString settingText(const LexorinSettings& settings, const QString& key)
{
    // Custom topics print as compact JSON on one line, the same form that settings set parses for
    // this key.
    if (key == LexorinSettings::customDeckTopicsKey) {
        QJsonArray topics;
        for (const RecommendedDeckTopic& topic : settings.customDeckTopics()) {
            topics.append(topic.toJson());
        }
        return QString::fromUtf8(QJsonDocument(topics).toJson(QJsonDocument::Compact));
    }
    if (key == LexorinSettings::voiceRateKey) {
        return QString::number(settings.voiceRate());
    }
    if (key == LexorinSettings::localTranslationBaseURLKey) {
        // An address that was never stored prints its default instead of an empty value.
        return settings.storedValue(key).value_or(LexorinSettings::defaultLocalTranslationBaseURL).toString();
    }
    if (key == LexorinSettings::backendBaseURLKey) {
        return settings.storedValue(key).value_or(LexorinSettings::hostedBackendURL()).toString();
    }
    if (key == LexorinSettings::englishVoiceLocaleKey) {
        return settings.englishVoiceLocale();
    }
    if (key == LexorinSettings::captureHotKeyKey) {
        return settings.captureHotKey();
    }
    if (key == LexorinSettings::quickTranslateHotKeyKey) {
        return settings.quickTranslateHotKey();
    }
    if (key == LexorinSettings::appearanceKey) {
        return settings.appearance();
    }
    if (key == LexorinSettings::translationContextPromptKey) {
        return settings.translationContext();
    }
    // A key without a reader of its own shows what is stored.
    return settings.storedValue(key).value_or(QVariant()).toString();
}

} // namespace

int CommandLineTool::translate(const Arguments& arguments)
{
    requireCount(arguments, 1);
    const bool ai = arguments.has(QStringLiteral("--ai"));
    // Text that normalized rejects is reported as emptyInput before any lookup or network call.
    const std::optional<QString> text = QuickCaptureText::normalized(arguments.words[0]);
    if (!text) {
        throw TranslationError(TranslationError::Kind::emptyInput);
    }

    // A card the learner already has answers at once.
    const QString key = TextFolding::fold(*text);
    for (const Card& card : store().allCards()) {
        if (TextFolding::fold(card.english) == key) {
            m_out << QStringLiteral("В словаре: ") << card.russian << '\n';
            return success;
        }
    }

    const LexorinSettings settings;
    // The bundled translator answers this one command when nothing else serves the local address.
    BundledTranslatorLauncher translator(BundledTranslatorLauncher::findProgram());
    // The bundled translator is started only when a local translation address is set. The launcher
    // is a local variable, so it lasts until translate returns.
    if (const std::optional<QUrl> local = settings.localTranslationURL()) {
        blockingAwait(translator.ensureRunning(*local));
    }
    TranslationRouter router(makeAppTranslationService(session(), settings),
                             makeAppAITranslationService(settings));
    // Shared with the preview coroutine, which holds its own reference to it.
    auto previewOutcome = std::make_shared<PreviewOutcome>();
    std::stop_source previewStop;
    std::optional<QCoro::Task<void>> preview;
    // With --ai there is no preview, so only the AI route answers.
    if (!ai) {
        preview.emplace(previewTranslation(makeAppLocalTranslationService(session(), settings), *text,
                                           previewOutcome, &m_out, previewStop.get_token()));
    }
    const TranslationRoute route = ai ? TranslationRoute::ai : TranslationRoute::automatic;
    std::exception_ptr finalFailure;
    try {
        // While blockingAwait waits for the router, the preview task started above can also run,
        // and print if it finishes first.
        const QString translation = blockingAwait(router.translate(*text, route, {}));
        // Set before stopping and awaiting the preview, so a preview that arrives now is not
        // printed after the final answer.
        previewOutcome->finalArrived = true;
        previewStop.request_stop();
        if (preview) {
            blockingAwait(std::move(*preview));
        }
        m_out << QStringLiteral("Перевод: ") << translation << '\n';
        return success;
    } catch (const CancellationError&) {
        // Cancellation is rethrown at once, without waiting for the preview or falling back to it.
        throw;
    } catch (...) {
        finalFailure = std::current_exception();
    }
    // The final answer failed: the local guess, if it comes, is all there is.
    if (preview) {
        // Waits for the preview to finish. This does not throw, because previewTranslation keeps
        // its failure instead of throwing it.
        blockingAwait(std::move(*preview));
    }
    if (previewOutcome->printed) {
        // A translation was found: that is a success, and standard error says why it
        // stays a preview.
        m_err << QStringLiteral("Уточнения нет: ") << refinerFailureText(finalFailure) << '\n';
        return success;
    }
    // A preview that failed with noEntry is reported together with why refinement failed. Any
    // other preview failure is ignored, and the final failure is thrown.
    if (!ai && previewOutcome->failure) {
        try {
            std::rethrow_exception(previewOutcome->failure);
        } catch (const LocalTranslationError& error) {
            if (error.kind() == LocalTranslationError::Kind::noEntry) {
                throw LexorinError(error.description() + QStringLiteral("; уточнить нечем: ") +
                                   refinerFailureText(finalFailure));
            }
        } catch (...) {
        }
    }
    // The router's own exception goes on to dispatch, which prints it and returns failure.
    std::rethrow_exception(finalFailure);
}

int CommandLineTool::examples(const Arguments& arguments)
{
    requireCount(arguments, 1);
    // The settings are read fresh for this command. Each sentence the generator returns is printed
    // on its own line, in the order given.
    const QStringList sentences = blockingAwait(
        makeAppExampleSentenceGenerator(LexorinSettings())->generateExamples(arguments.words[0], {}));
    for (const QString& sentence : sentences) {
        m_out << sentence << '\n';
    }
    return success;
}

int CommandLineTool::deck(const Arguments& arguments)
{
    // topics and import-offline take no options, so a flag or a value given with either one falls
    // through to the usage error below.
    const bool anyOption = !arguments.flags.isEmpty() || !arguments.values.isEmpty();
    if (arguments.words == QStringList{QStringLiteral("topics")} && !anyOption) {
        // Both shelves, each topic with what makes its deck.
        for (const RecommendedDeckTopic& topic : RecommendedDeckCatalog::topics()) {
            m_out << topic.id << '\t' << topic.title << "\tCodex\n";
        }
        // Offline topics come from the installed shelf, each shown with the word count of its
        // entries.
        const std::shared_ptr<const OfflineDeckShelf> shelf = OfflineDeckShelf::installed();
        for (const RecommendedDeckTopic& topic : shelf->topics()) {
            m_out << topic.id << '\t' << topic.title << '\t'
                  << QStringLiteral("офлайн, %1").arg(RussianText::wordCount(shelf->entries(topic.id).size()))
                  << '\n';
        }
        return success;
    }
    if (arguments.words.size() == 2 && arguments.words[0] == u"import-offline" && !anyOption) {
        return importOfflineDeck(arguments.words[1]);
    }
    if (arguments.words.size() != 2 || arguments.words[0] != u"generate") {
        throw wrongUsage(arguments.usage);
    }
    // An offline deck ships made: there is nothing to generate.
    if (OfflineDeckShelf::isOfflineTopic(arguments.words[1])) {
        throw UsageError(
            QStringLiteral("Офлайн-колоду не нужно создавать: lexorin-cli deck import-offline %1")
                .arg(arguments.words[1]));
    }
    const LexorinSettings settings;
    // Unknown topic ids are refused before any generation starts.
    const std::optional<RecommendedDeckTopic> topic = topicWithID(arguments.words[1], settings);
    if (!topic) {
        throw UsageError(
            QStringLiteral("Неизвестная тема: %1. Темы: lexorin-cli deck topics").arg(arguments.words[1]));
    }
    const qint64 count =
        arguments.number(QStringLiteral("--count")).value_or(RecommendedDeckCatalog::defaultWordCount);
    const bool json = arguments.has(QStringLiteral("--json"));
    const bool import = arguments.has(QStringLiteral("--import"));

    const QList<RecommendedVocabularyEntry> entries =
        blockingAwait(makeAppRecommendedDeckGenerator(settings)->generateDeck(*topic, count, {}));
    if (json) {
        QJsonArray array;
        for (const RecommendedVocabularyEntry& entry : entries) {
            array.append(entry.toJson());
        }
        m_out << QString::fromUtf8(QJsonDocument(array).toJson());
    } else {
        for (const RecommendedVocabularyEntry& entry : entries) {
            m_out << field(entry.english) << '\t' << field(entry.russian) << '\n';
        }
    }
    if (import) {
        const RecommendedDeckImportOutcome outcome =
            store().importRecommendedDeck(entries, topic->id, QDateTime::currentDateTimeUtc());
        m_out << importedLine(outcome);
    }
    return success;
}

int CommandLineTool::importOfflineDeck(const QString& topicID)
{
    const std::shared_ptr<const OfflineDeckShelf> shelf = OfflineDeckShelf::installed();
    const std::optional<RecommendedDeckTopic> topic = shelf->topic(topicID);
    if (!topic) {
        // An empty shelf means no offline decks are installed, which is an operation failure. An
        // unknown id on a shelf that has decks is a usage error.
        if (shelf->isEmpty()) {
            throw LexorinError(
                QStringLiteral("Офлайн-колоды не установлены: нет файла share/lexorin/offline-decks.json"));
        }
        throw UsageError(
            QStringLiteral("Неизвестная офлайн-колода: %1. Темы: lexorin-cli deck topics").arg(topicID));
    }
    // As in the application: the words the deck already holds are not added again.
    const QList<RecommendedVocabularyEntry> words =
        OfflineDeckShelf::newWords(shelf->entries(topic->id), store().allCards());
    // When every word is already in the deck, the import is skipped and the command still
    // succeeds.
    if (words.isEmpty()) {
        m_out << QStringLiteral("Все слова колоды «%1» уже есть в словаре\n").arg(topic->title);
        return success;
    }
    const RecommendedDeckImportOutcome outcome =
        store().importRecommendedDeck(words, topic->id, QDateTime::currentDateTimeUtc());
    m_out << importedLine(outcome);
    return success;
}

int CommandLineTool::settings(const Arguments& options)
{
    const QStringList& arguments = options.words;
    const QString& usage = options.usage;
    const LexorinSettings settings;
    // The migration runs on every settings call, before any key is read or written.
    settings.migrateHostedBackendIfNeeded();
    if (arguments.isEmpty()) {
        // Prints every known key as key=value, in the order of LexorinSettings::keys().
        for (const QString& key : LexorinSettings::keys()) {
            m_out << key << '=' << settingText(settings, key) << '\n';
        }
        return success;
    }
    const bool get = arguments.size() == 2 && arguments[0] == u"get";
    const bool set = arguments.size() == 3 && arguments[0] == u"set";
    if (!get && !set) {
        throw wrongUsage(usage);
    }
    const QString& key = arguments[1];
    // get and set both accept only known keys, and the error lists all of them.
    if (!LexorinSettings::keys().contains(key)) {
        throw UsageError(QStringLiteral("Неизвестная настройка: %1. Настройки: %2")
                             .arg(key, LexorinSettings::keys().join(QStringLiteral(", "))));
    }
    if (get) {
        m_out << settingText(settings, key) << '\n';
        return success;
    }
    const QString& value = arguments[2];
    if (key == LexorinSettings::voiceRateKey) {
        bool number = false;
        const double rate = value.toDouble(&number);
        if (!number) {
            throw UsageError(QStringLiteral("Значение voiceRate должно быть числом"));
        }
        settings.setStoredValue(key, rate);
    } else if (key == LexorinSettings::customDeckTopicsKey) {
        const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8());
        QList<RecommendedDeckTopic> topics;
        for (const QJsonValue& topic : document.array()) {
            const std::optional<RecommendedDeckTopic> decoded =
                RecommendedDeckTopic::fromJson(topic.toObject());
            if (!decoded) {
                throw UsageError(QStringLiteral("customDeckTopics должен быть JSON-массивом тем"));
            }
            topics.append(*decoded);
        }
        // A document that is not an array yields an empty array, so the loop above accepts it;
        // this check refuses it.
        if (!document.isArray()) {
            throw UsageError(QStringLiteral("customDeckTopics должен быть JSON-массивом тем"));
        }
        settings.setCustomDeckTopics(topics);
    } else {
        // Every other key stores the text as given, with no check of its form.
        settings.setStoredValue(key, value);
    }
    return success;
}

int CommandLineTool::secret(const Arguments& options)
{
    const QStringList& arguments = options.words;
    const QString& usage = options.usage;
    if (arguments.size() != 2 || arguments[0] != u"set" ||
        (arguments[1] != u"deepl" && arguments[1] != u"backend")) {
        throw wrongUsage(usage);
    }
    // The secret comes from standard input: arguments are visible to other users.
    const QString value = m_in.readAll().trimmed();
    if (arguments[1] == u"deepl") {
        DeepLAPIKeyStore::save(value);
        m_out << QStringLiteral("saved\n");
    } else {
        BackendAPIKeyStore::save(value);
        // An empty backend value prints removed. For DeepL, saved is printed in every case.
        m_out << (value.isEmpty() ? QStringLiteral("removed\n") : QStringLiteral("saved\n"));
    }
    return success;
}

int CommandLineTool::sync(const Arguments& arguments)
{
    // With no word at all, the action is push.
    const QString action = arguments.words.value(0, QStringLiteral("push"));
    const bool pulling = action == u"pull";
    const std::optional<qint64> version = arguments.number(QStringLiteral("--version"));
    // --version must be at least 1 and, like --replace, belongs only to pull. A second word, or an
    // action other than push, pull or status, is a usage error too, so "sync pull --version 0" is
    // refused.
    if (arguments.words.size() > 1 || (version && (!pulling || *version < 1)) ||
        (arguments.has(QStringLiteral("--replace")) && !pulling) ||
        !QStringList{QStringLiteral("push"), QStringLiteral("pull"), QStringLiteral("status")}.contains(
            action)) {
        throw wrongUsage(arguments.usage);
    }
    const LexorinSettings settings;
    settings.migrateHostedBackendIfNeeded();
    // Each action gets the shared network session; push and pull also open the store.
    if (action == u"status") {
        SyncCommands::status(session(), settings, m_out);
    } else if (pulling) {
        SyncCommands::pull(store(), session(), settings, version, arguments.has(QStringLiteral("--replace")),
                           m_out);
    } else {
        SyncCommands::push(store(), session(), settings, m_out);
    }
    return success;
}

int CommandLineTool::hear(const Arguments& arguments)
{
    requireCount(arguments, 1);
    // A missing or blank --expect trims to empty and is refused below, so in practice the option
    // is required.
    const QString expected = arguments.values.value(QStringLiteral("--expect")).trimmed();
    const QString locale = arguments.values.value(QStringLiteral("--locale"), QStringLiteral("en-US"));
    // Only a locale whose language is en or ru is accepted, and en-US is the default.
    const QString language = SpeechLocale::language(locale);
    // The engine: the application's own choice, or one of its two back ends.
    const QString engine = arguments.values.value(QStringLiteral("--engine"), QStringLiteral("auto"));
    if (expected.isEmpty() || (language != u"en" && language != u"ru") ||
        !QStringList{QStringLiteral("auto"), QStringLiteral("offline"), QStringLiteral("server")}.contains(
            engine)) {
        throw wrongUsage(arguments.usage);
    }
    QFile file(arguments.words[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Не удалось открыть запись %1").arg(arguments.words[0]),
                              SystemErrorText::ofFile(file));
    }
    // At most 64 MiB of the file is read, and only its samples are kept.
    const QByteArray samples = WavAudio::samplesOf(file.read(64 * 1024 * 1024));

    // The learner's other terms, which the offline recogniser hears as themselves.
    QStringList otherTerms;
    try {
        for (const Card& card : store().allCards()) {
            // Terms equal to the expected text after folding are left out, so the expected text is
            // not listed twice.
            if (TextFolding::fold(card.english) != TextFolding::fold(expected)) {
                otherTerms.append(card.english);
            }
        }
    } catch (const LexorinError&) {
        // Without a readable deck the grammar is the expected text alone.
    }

    const LexorinSettings settings;
    // The lambda holds a copy of settings and reads the recognition URL each time the recogniser
    // asks for it.
    auto server = std::make_shared<TranscriptionServerRecognizer>(
        session(), [settings] { return settings.speechRecognitionURL(); });
    std::shared_ptr<PocketSphinxRecognizer> offline = PocketSphinxRecognizer::shared();
    // offline drops the server recogniser and server drops the offline one, so
    // SpeechRecognizerChoice gets only the one requested; auto passes both.
    if (engine == u"offline") {
        server.reset();
    } else if (engine == u"server") {
        // A server engine with no address set fails before the recogniser is prepared or any audio
        // is sent.
        if (!server->isConfigured()) {
            throw LexorinError(QStringLiteral("Сервер распознавания речи не задан: укажите его адрес в "
                                              "настройках Lexorin (раздел «Speaking и Listening»)."));
        }
        offline.reset();
    }
    SpeechRecognizerChoice recognizer(server, offline);
    // Prepares the recogniser for the locale before recognition starts.
    blockingAwait(recognizer.prepare(locale, {}));
    const SpeechRecognition recognition =
        blockingAwait(recognizer.recognize(samples, {locale, {expected, otherTerms, false}}, {}));
    m_out << QStringLiteral("transcript: ") << recognition.transcript << '\n';
    // The verdict compares the recognition against the expected text, so a transcript can print
    // while the verdict still says wrong or not recognised.
    m_out << QStringLiteral("verdict: ")
          << SpokenAnswerJudge::verdictText(SpokenAnswerJudge::verdict(recognition, expected)) << '\n';
    return success;
}
