// Measures lexorin-translator as the application meets it: the share of a list of
// English items answered acceptably and answered at all, the time per lookup over
// loopback beside a bare 404 round trip of the same server (the floor), the time from
// start to "listening", and the memory it holds. A measurement, not a test.
//
//   translator_measure --translator PATH --items FILE [--dictionaries DIR]
//                      [--lookups N] [--misses]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// One line of the items file: a kind used to group the results, the English text sent to the
// translator, and the translations that count as acceptable.
struct Item {
    QString kind;
    QString english;
    QStringList acceptable;
};

// An HTTP status code and the response body of exactly Content-Length bytes.
struct Answer {
    int status = 0;
    QByteArray body;
};

// Stops the program with qFatal if the file cannot be read, or if a line that is not blank or a
// '#' comment lacks exactly three tab-separated columns. The third column is split on '|' with
// empty pieces dropped, so "еда|пища" gives two choices.
QList<Item> readItems(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    QList<Item> items;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList columns = line.split(u'\t');
        if (columns.size() != 3) {
            qFatal("bad line in %s: %s", qPrintable(path), qPrintable(line));
        }
        items.append({columns[0], columns[1], columns[2].split(u'|', Qt::SkipEmptyParts)});
    }
    return items;
}

// Lower-cases the text and writes ё as е, so answers and choices match whichever spelling either
// one uses.
QString plain(QString text)
{
    return text.toLower().replace(u'ё', u'е');
}

// One of the answer's words begins with a choice (a choice of several words must
// appear as it is, from the start of a word).
bool acceptable(const QString& translation, const QStringList& choices)
{
    // Runs of anything other than letters and hyphens become single spaces. The text is padded
    // with a space on each side, so every word starts after a space.
    static const QRegularExpression nonLetters(u"[^\\p{L}\\-]+"_qs);
    const QString words = u' ' + plain(translation).replace(nonLetters, u" "_qs).simplified() + u' ';
    for (const QString& choice : choices) {
        // Matching " choice" lets a choice match the start of any word, so a longer form counts
        // too. In " большой дом ", the choice "дом" and the prefix "до" both match, but "ом" does
        // not.
        if (words.contains(u' ' + plain(choice))) {
            return true;
        }
    }
    return false;
}

// A minimal keep-alive HTTP/1.1 client, so the time measured is the server's and
// loopback's, not a client library's.
class Connection {
public:
    explicit Connection(quint16 port) : m_port(port) {}

    // Sends one request and blocks until a complete response has arrived: headers up to the blank
    // line, then Content-Length bytes of body. It reconnects first if the socket is not connected,
    // which happens on the first call or after the server asked to close. It stops the program if
    // connecting takes over 3 s or any wait for data takes over 5 s.
    Answer send(const QByteArray& method, const QByteArray& path, const QByteArray& body)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (!m_socket.waitForConnected(3000)) {
                qFatal("cannot connect to the translator");
            }
        }
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Content headers are sent only when there is a body; the GET for the floor goes without
        // them.
        if (!body.isEmpty()) {
            request +=
                "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n";
        }
        request += "\r\n" + body;
        m_socket.write(request);
        m_socket.flush();
        QByteArray buffer;
        while (true) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                static const QRegularExpression lengthHeader(u"content-length:\\s*(\\d+)"_qs,
                                                             QRegularExpression::CaseInsensitiveOption);
                const QString head = QString::fromLatin1(buffer.first(headerEnd));
                // A response without a Content-Length header yields an empty capture, which
                // converts to 0, so the body is taken as empty.
                const qsizetype length = lengthHeader.match(head).captured(1).toLongLong();
                if (buffer.size() >= headerEnd + 4 + length) {
                    Answer answer;
                    // The status code begins at offset 9 of the status line, just after "HTTP/1.1
                    // ".
                    answer.status = head.sliced(9, 3).toInt();
                    answer.body = buffer.sliced(headerEnd + 4, length);
                    // After a response with Connection: close, the socket is disconnected so that
                    // the next send opens a fresh connection.
                    if (head.contains(u"Connection: close"_qs, Qt::CaseInsensitive)) {
                        m_socket.disconnectFromHost();
                    }
                    return answer;
                }
            }
            if (!m_socket.waitForReadyRead(5000)) {
                qFatal("the translator did not answer");
            }
            buffer += m_socket.readAll();
        }
    }

private:
    quint16 m_port;
    QTcpSocket m_socket;
};

// Returns the number that follows `field` in the process's /proc status file, which the kernel
// gives in kB: "VmRSS:   12345 kB" gives 12345. It returns -1 if the file cannot be read or has no
// such line.
qint64 kilobytes(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Sorts a copy and picks the element at share × count, capped at the last index. With 1000 values,
// 0.5 gives index 500, 0.99 index 990 and 1.0 index 999, the maximum. The result is converted from
// nanoseconds to microseconds.
double percentile(QList<qint64> values, double share)
{
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size())));
    return double(values[at]) / 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = QCoreApplication::arguments();
    // Returns the argument that follows `name`, or `fallback` when the flag is absent or is the
    // last argument.
    auto option = [&](const QString& name, const QString& fallback = {}) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
    };
    const QString translator = option(u"--translator"_qs);
    const QString itemsPath = option(u"--items"_qs);
    const int lookups = option(u"--lookups"_qs, u"1000"_qs).toInt();
    const bool showMisses = arguments.contains(u"--misses"_qs);
    if (translator.isEmpty() || itemsPath.isEmpty()) {
        qFatal("usage: translator_measure --translator PATH --items FILE [--dictionaries DIR] [--lookups N] "
               "[--misses]");
    }
    const QList<Item> items = readItems(itemsPath);

    // The translator listens on loopback with port 0 in its address. The port actually used is
    // read from the first line it prints on standard output.
    QStringList translatorArguments{u"--listen"_qs, u"127.0.0.1:0"_qs};
    if (const QString dictionaries = option(u"--dictionaries"_qs); !dictionaries.isEmpty()) {
        translatorArguments << u"--dictionaries"_qs << dictionaries;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer started;
    started.start();
    process.start(translator, translatorArguments);
    QByteArray line;
    // Start-up counts as done when the first full line of standard output arrives. The timer has
    // run since just before start(), so startMilliseconds covers process launch through to that
    // line.
    while (!line.contains('\n')) {
        if (!process.waitForReadyRead(10000)) {
            qFatal("the translator did not start");
        }
        line += process.readAllStandardOutput();
    }
    const double startMilliseconds = double(started.nsecsElapsed()) / 1e6;
    const quint16 port = quint16(line.trimmed().split(':').last().toUInt());
    const qint64 pid = process.processId();
    const qint64 residentAtStart = kilobytes(pid, "VmRSS:");

    Connection connection(port);
    struct Tally {
        int total = 0;
        int answered = 0;
        int acceptable = 0;
    };
    QMap<QString, Tally> byKind;
    QStringList kinds;
    QStringList misses;
    QList<qint64> coldNanoseconds;
    // First pass: each item is looked up once, in file order, and timed as a cold lookup. This
    // pass alone decides the acceptable and answered counts.
    for (const Item& item : items) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"text"_qs, item.english}}).toJson(QJsonDocument::Compact);
        QElapsedTimer timer;
        timer.start();
        const Answer answer = connection.send("POST", "/api/v1/translate", body);
        coldNanoseconds.append(timer.nsecsElapsed());
        const QString translation =
            QJsonDocument::fromJson(answer.body).object().value(u"translation"_qs).toString();
        // `kinds` keeps the kinds in the order they first appear in the file, since iterating the
        // QMap would sort them.
        if (!kinds.contains(item.kind)) {
            kinds.append(item.kind);
        }
        Tally& tally = byKind[item.kind];
        ++tally.total;
        // An answer counts only with status 200 and a non-empty "translation" field. A miss shows
        // the translation, or the status in parentheses when there was no answer.
        const bool answered = answer.status == 200 && !translation.isEmpty();
        const bool good = answered && acceptable(translation, item.acceptable);
        tally.answered += answered ? 1 : 0;
        tally.acceptable += good ? 1 : 0;
        if (!good) {
            misses.append(QStringLiteral("  %1 %2: %3")
                              .arg(item.kind, item.english,
                                   answered ? translation : QStringLiteral("(%1)").arg(answer.status)));
        }
    }

    QList<qint64> lookupNanoseconds;
    QList<qint64> floorNanoseconds;
    // Second pass: `lookups` requests cycling through the items. Each is followed on the same
    // connection by a request for a path the server does not have. That round trip's time is the
    // floor: loopback and HTTP handling without any lookup.
    for (int i = 0; i < lookups; ++i) {
        const Item& item = items[i % items.size()];
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"text"_qs, item.english}}).toJson(QJsonDocument::Compact);
        QElapsedTimer timer;
        timer.start();
        connection.send("POST", "/api/v1/translate", body);
        lookupNanoseconds.append(timer.nsecsElapsed());
        timer.restart();
        connection.send("GET", "/no-such-endpoint", {});
        floorNanoseconds.append(timer.nsecsElapsed());
    }
    // Memory is read before the translator is told to stop. VmHWM is its peak resident size over
    // its whole run.
    const qint64 residentAtEnd = kilobytes(pid, "VmRSS:");
    const qint64 residentPeak = kilobytes(pid, "VmHWM:");
    process.terminate();
    process.waitForFinished(3000);

    out << "lexorin-translator: " << items.size() << " items from " << itemsPath << "\n\n";
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(u"kind"_qs, -10)
               .arg(u"items"_qs, 6)
               .arg(u"acceptable"_qs, 14)
               .arg(u"answered"_qs, 14);
    Tally wordsAndPhrases;
    for (const QString& kind : kinds) {
        const Tally& tally = byKind[kind];
        // Whole-number percentage of this kind's items, for example 45 of 50 gives "45 (90%)".
        auto share = [&tally](int count) {
            return QStringLiteral("%1 (%2%)").arg(count).arg(100.0 * count / tally.total, 0, 'f', 0);
        };
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(kind, -10)
                   .arg(tally.total, 6)
                   .arg(share(tally.acceptable), 14)
                   .arg(share(tally.answered), 14);
        // Every kind except "sentence" adds to the combined words-and-phrases line.
        if (kind != u"sentence") {
            wordsAndPhrases.total += tally.total;
            wordsAndPhrases.answered += tally.answered;
            wordsAndPhrases.acceptable += tally.acceptable;
        }
    }
    out << QStringLiteral(
               "\nwords and phrases (all but sentences): %1 of %2 acceptable (%3%), %4 answered (%5%)\n")
               .arg(wordsAndPhrases.acceptable)
               .arg(wordsAndPhrases.total)
               .arg(100.0 * wordsAndPhrases.acceptable / wordsAndPhrases.total, 0, 'f', 1)
               .arg(wordsAndPhrases.answered)
               .arg(100.0 * wordsAndPhrases.answered / wordsAndPhrases.total, 0, 'f', 1);
    const double lookupMedian = percentile(lookupNanoseconds, 0.5);
    const double floorMedian = percentile(floorNanoseconds, 0.5);
    out << QStringLiteral(
               "\ntime per request over loopback, %1 lookups (µs): median %2, 99th percentile %3\n")
               .arg(lookups)
               .arg(lookupMedian, 0, 'f', 0)
               .arg(percentile(lookupNanoseconds, 0.99), 0, 'f', 0);
    out << QStringLiteral("bare 404 round trip, the floor (µs):             median %1, 99th percentile %2\n")
               .arg(floorMedian, 0, 'f', 0)
               .arg(percentile(floorNanoseconds, 0.99), 0, 'f', 0);
    // The ratio of the two medians shows how far lookups cost above the bare round trip; 1.00
    // would mean the lookup itself adds nothing.
    out << QStringLiteral("median lookup / median floor: %1x\n").arg(lookupMedian / floorMedian, 0, 'f', 2);
    out << QStringLiteral("first lookup of each item (µs): median %1, 99th percentile %2, slowest %3\n")
               .arg(percentile(coldNanoseconds, 0.5), 0, 'f', 0)
               .arg(percentile(coldNanoseconds, 0.99), 0, 'f', 0)
               .arg(percentile(coldNanoseconds, 1.0), 0, 'f', 0);
    out << QStringLiteral("start to \"listening\": %1 ms\n").arg(startMilliseconds, 0, 'f', 0);
    out << QStringLiteral("resident memory: %1 MB after start, %2 MB after the lookups, %3 MB at most\n")
               .arg(double(residentAtStart) / 1024, 0, 'f', 1)
               .arg(double(residentAtEnd) / 1024, 0, 'f', 1)
               .arg(double(residentPeak) / 1024, 0, 'f', 1);
    if (showMisses) {
        out << "\nnot acceptable:\n" << misses.join(u'\n') << '\n';
    }
    return 0;
}
