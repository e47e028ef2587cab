#include "AnkiExporter.h"

#include "common/AtomicFile.h"

namespace {

// Tabs, carriage returns and line feeds each become one space (a CR LF pair, two).
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            c = u' ';
        }
    }
    return text;
}

} // namespace

namespace AnkiExporter {

QByteArray tsvData(const QList<Card>& cards)
{
    QString text = QStringLiteral("#separator:Tab\n#html:false\n#columns:English\tRussian\n");
    for (const Card& card : cards) {
        text += oneLine(card.english) + u'\t' + oneLine(card.russian) + u'\n';
    }
    return text.toUtf8();
}

void write(const QList<Card>& cards, const QString& path)
{
    AtomicFile::write(path, tsvData(cards), QStringLiteral("Не удалось экспортировать колоду"));
}

} // namespace AnkiExporter
