#pragma once

#include "store/CardStoring.h"

#include <QStringList>
#include <QTextStream>

#include <QNetworkAccessManager>

#include <functional>
#include <memory>

// lexorin-cli: the deck from a terminal or a script. Same store, same deck file
// and same rules as the application. Exit status: 0 success, 1 the operation
// failed (its Russian description on standard error), 2 a usage error.
class CommandLineTool {
public:
    enum ExitStatus { success = 0, failure = 1, usageError = 2 };

    using StoreFactory = std::function<std::shared_ptr<CardStoring>()>;

    // `in` is read only by commands that take a secret from standard input.
    CommandLineTool(StoreFactory openStore, QTextStream& out, QTextStream& err, QTextStream& in);
    ~CommandLineTool();

    // `arguments` without the program name.
    int run(const QStringList& arguments);

    static QString helpText();

private:
    int add(const QStringList& arguments);
    int list(const QStringList& arguments);
    int events(const QStringList& arguments);
    int due(const QStringList& arguments);
    int review(const QStringList& arguments);
    int edit(const QStringList& arguments);
    int remove(const QStringList& arguments);
    int importDeck(const QStringList& arguments);
    int deleteDeck(const QStringList& arguments);
    int exportDeck(const QStringList& arguments);
    int stats(const QStringList& arguments);
    int practice(const QStringList& arguments);
    int context(const QStringList& arguments);
    int translate(const QStringList& arguments);
    int examples(const QStringList& arguments);
    int deck(const QStringList& arguments);
    int settings(const QStringList& arguments);
    int secret(const QStringList& arguments);
    int sync(const QStringList& arguments);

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
