#pragma once

#include "store/CardStoring.h"
#include "store/RecommendedVocabularyEntry.h"

#include <QHash>
#include <QStringList>
#include <QTextStream>

#include <QNetworkAccessManager>

#include <functional>
#include <memory>
#include <optional>

// lexorin-cli: the deck from a terminal or a script. Same store, same deck file
// and same rules as the application. Exit status: 0 success, 1 the operation
// failed (its Russian description on standard error) or its output could not be
// written, 2 a usage error. Help comes only from a leading --help, -h or "help";
// inside a command an unknown option is a usage error, and "--" ends the options.
class CommandLineTool {
public:
    enum ExitStatus { success = 0, failure = 1, usageError = 2 };

    using StoreFactory = std::function<std::shared_ptr<CardStoring>()>;

    // A command's arguments, its options taken out.
    struct Arguments {
        QStringList words;              // in order; after "--" every argument is a word
        QStringList flags;              // the flags given
        QHash<QString, QString> values; // each valued option given, with its value
        QString usage;                  // how the command is called

        bool has(const QString& flag) const;
        // The option's value as a whole number, nothing when the option is absent;
        // a value that is no number is a usage error.
        std::optional<qint64> number(const QString& option) const;
    };

    // `in` is read only by commands that take a secret from standard input.
    CommandLineTool(StoreFactory openStore, QTextStream& out, QTextStream& err, QTextStream& in);
    ~CommandLineTool();

    // `arguments` without the program name.
    int run(const QStringList& arguments);

    static QString helpText();

    // The entries of a topic-deck file (a JSON array of {"english", "russian"}), or
    // nothing when the text is not one.
    static std::optional<QList<RecommendedVocabularyEntry>> readTopicDeck(const QByteArray& text);

private:
    int dispatch(const QStringList& arguments);
    int add(const Arguments& arguments);
    int list(const Arguments& arguments);
    int events(const Arguments& arguments);
    int due(const Arguments& arguments);
    int review(const Arguments& arguments);
    int edit(const Arguments& arguments);
    int remove(const Arguments& arguments);
    int importDeck(const Arguments& arguments);
    int deleteDeck(const Arguments& arguments);
    int exportDeck(const Arguments& arguments);
    int stats(const Arguments& arguments);
    int practice(const Arguments& arguments);
    int context(const Arguments& arguments);
    int translate(const Arguments& arguments);
    int examples(const Arguments& arguments);
    int deck(const Arguments& arguments);
    int importOfflineDeck(const QString& topicID);
    int settings(const Arguments& arguments);
    int secret(const Arguments& arguments);
    int sync(const Arguments& arguments);
    int hear(const Arguments& arguments);

    CardStoring& store();
    QNetworkAccessManager* session();
    Card storedCard(const QUuid& id);
    void printCards(const QList<Card>& cards, bool json);

    StoreFactory m_openStore;
    std::shared_ptr<CardStoring> m_store;
    std::unique_ptr<QNetworkAccessManager> m_session;
    QTextStream& m_out;
    QTextStream& m_err;
    QTextStream& m_in;
};
