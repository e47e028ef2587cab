#pragma once

#include "store/CardStoring.h"

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

// lexorin-cli: the deck from a terminal or a script. Same store, same deck file
// and same rules as the application. Exit status: 0 success, 1 the operation
// failed (its Russian description on standard error), 2 a usage error.
class CommandLineTool {
public:
    enum ExitStatus { success = 0, failure = 1, usageError = 2 };

    using StoreFactory = std::function<std::shared_ptr<CardStoring>()>;

    CommandLineTool(StoreFactory openStore, QTextStream& out, QTextStream& err);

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

    CardStoring& store();
    Card storedCard(const QUuid& id);
    void printCards(const QList<Card>& cards, bool json);

    StoreFactory m_openStore;
    std::shared_ptr<CardStoring> m_store;
    QTextStream& m_out;
    QTextStream& m_err;
};
