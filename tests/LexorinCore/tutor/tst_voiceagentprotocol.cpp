/*
 * Tests the voice-agent pieces that run without a network. VoiceAgentProtocol turns server JSON
 * into ServerEvent values or throws VoiceAgentError, and it builds client messages and checks
 * sample rates and conversation URLs. VoiceAgentTranscript keeps the spoken lines in order and
 * applies corrections to them, and AgentAudioQueue drops audio at or before an interruption.
 * tutorLearningContext ranks the cards into a text, and VoiceAgentError produces the messages
 * shown to the learner. The helpers in the anonymous namespace build events and PCM bytes
 * directly, so the transcript and queue tests do not go through parsing.
 */
#include "store/Card.h"
#include "tutor/AgentAudioQueue.h"
#include "tutor/TutorLearningContext.h"
#include "tutor/VoiceAgentError.h"
#include "tutor/VoiceAgentProtocol.h"
#include "tutor/VoiceAgentTranscript.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using VoiceAgentProtocol::ServerEvent;
using Type = ServerEvent::Type;
using Role = VoiceAgentMessage::Role;

// Lets these types be used as QTest data columns.
Q_DECLARE_METATYPE(ServerEvent::Type)
Q_DECLARE_METATYPE(VoiceAgentError)

namespace {

ServerEvent parsed(const char* json)
{
    return VoiceAgentProtocol::parseServerMessage(QByteArray(json));
}

// Returns the VoiceAgentError that parsing threw, or nullopt when the message parsed; exceptions
// of any other type propagate.
std::optional<VoiceAgentError> parseFailure(const QByteArray& json)
{
    try {
        VoiceAgentProtocol::parseServerMessage(json);
    } catch (const VoiceAgentError& error) {
        return error;
    }
    return std::nullopt;
}

// Sets only type, text and eventId; the other fields keep their default values.
ServerEvent said(Type type, const QString& text, std::optional<qint64> eventId = std::nullopt)
{
    ServerEvent event;
    event.type = type;
    event.text = text;
    event.eventId = eventId;
    return event;
}

// The corrected text goes in text and the original goes in originalText, the same fields the
// parser fills for a correction.
ServerEvent correction(const QString& original, const QString& corrected, std::optional<qint64> eventId)
{
    ServerEvent event = said(Type::agentResponseCorrection, corrected, eventId);
    event.originalText = original;
    return event;
}

// The length is taken from the list, so zero bytes such as those in {0, 1, 2, 3} are kept instead
// of ending the data.
QByteArray pcm(std::initializer_list<char> bytes)
{
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}

} // namespace

// The voice-agent protocol as pure functions: messages taken apart and built, the
// transcript, the audio queue's interruption rules, the learning context.
class VoiceAgentProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void serverMessagesTakenApart()
    {
        const ServerEvent metadata = parsed(
            R"({"type":"conversation_initiation_metadata","conversation_initiation_metadata_event":)"
            R"({"conversation_id":"conv_1","agent_output_audio_format":"pcm_44100","user_input_audio_format":"pcm_16000"}})");
        QCOMPARE(metadata.type, Type::initiationMetadata);
        QCOMPARE(metadata.conversationId, u"conv_1"_qs);
        // The input rate comes from user_input_audio_format and the output rate from
        // agent_output_audio_format.
        QCOMPARE(metadata.inputSampleRate, 16000);
        QCOMPARE(metadata.outputSampleRate, 44100);

        // Without the metadata object, both rates default to 16000.
        const ServerEvent defaults = parsed(R"({"type":"conversation_initiation_metadata"})");
        QCOMPARE(defaults.inputSampleRate, 16000);
        QCOMPARE(defaults.outputSampleRate, 16000);

        const ServerEvent audio =
            parsed(R"({"type":"audio","audio_event":{"audio_base_64":"AQIDBAU=","event_id":12}})");
        QCOMPARE(audio.type, Type::audio);
        QCOMPARE(audio.eventId, std::optional<qint64>(12));
        QCOMPARE(audio.audio, pcm({1, 2, 3, 4})); // the odd last byte is no whole sample

        const ServerEvent response = parsed(
            R"({"type":"agent_response","agent_response_event":{"agent_response":"Hi there","event_id":"7"}})");
        QCOMPARE(response.type, Type::agentResponse);
        QCOMPARE(response.text, u"Hi there"_qs);
        // An event_id sent as the string "7" is read as the number 7.
        QCOMPARE(response.eventId, std::optional<qint64>(7));

        const ServerEvent noId =
            parsed(R"({"type":"agent_response","agent_response_event":{"agent_response":"Hi"}})");
        // An agent response without an id is accepted with none, whereas ping and audio events
        // require one.
        QCOMPARE(noId.eventId, std::nullopt);

        const ServerEvent corrected = parsed(
            R"({"type":"agent_response_correction","agent_response_correction_event":)"
            R"({"original_agent_response":"One two three","corrected_agent_response":"One two","event_id":7}})");
        QCOMPARE(corrected.type, Type::agentResponseCorrection);
        QCOMPARE(corrected.originalText, u"One two three"_qs);
        QCOMPARE(corrected.text, u"One two"_qs);

        const ServerEvent user = parsed(
            R"({"type":"user_transcript","user_transcription_event":{"user_transcript":"I like tea","event_id":8}})");
        QCOMPARE(user.type, Type::userTranscript);
        QCOMPARE(user.text, u"I like tea"_qs);

        const ServerEvent interruption =
            parsed(R"({"type":"interruption","interruption_event":{"event_id":9}})");
        QCOMPARE(interruption.type, Type::interruption);
        QCOMPARE(interruption.eventId, std::optional<qint64>(9));

        const ServerEvent ping = parsed(R"({"type":"ping","ping_event":{"event_id":10,"ping_ms":55}})");
        QCOMPARE(ping.type, Type::ping);
        QCOMPARE(ping.eventId, std::optional<qint64>(10));
        QCOMPARE(ping.pingMs, 55);

        const ServerEvent error = parsed(
            R"({"type":"error","error_event":{"code":1008,"message":"Quota exceeded","error_type":"quota"}})");
        QCOMPARE(error.type, Type::error);
        QCOMPARE(error.text, u"Quota exceeded"_qs);
        // The numeric error code is kept as text.
        QCOMPARE(error.errorCode, u"1008"_qs);

        // Known but unused types, and types with no event object, come back as ignored instead of
        // failing.
        QCOMPARE(parsed(R"({"type":"vad_score","vad_score_event":{"vad_score":0.9}})").type, Type::ignored);
        QCOMPARE(parsed(R"({"type":"tentative_user_transcript"})").type, Type::ignored);
    }

    void unusableMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("unsupportedAudio");
        QTest::newRow("not JSON") << QByteArray("hello") << false;
        QTest::newRow("an array") << QByteArray(R"([{"type":"ping"}])") << false;
        QTest::newRow("no type") << QByteArray(R"({"ping_event":{"event_id":1}})") << false;
        QTest::newRow("type not text") << QByteArray(R"({"type":5})") << false;
        // Ids must be present, non-negative and whole; -1 and 1.5 are both rejected.
        QTest::newRow("ping without id") << QByteArray(R"({"type":"ping","ping_event":{}})") << false;
        QTest::newRow("negative id") << QByteArray(R"({"type":"ping","ping_event":{"event_id":-1}})")
                                     << false;
        QTest::newRow("fractional id")
            << QByteArray(R"({"type":"interruption","interruption_event":{"event_id":1.5}})") << false;
        QTest::newRow("audio without id")
            << QByteArray(R"({"type":"audio","audio_event":{"audio_base_64":"AAAA"}})") << false;
        QTest::newRow("audio not base64")
            << QByteArray(R"({"type":"audio","audio_event":{"audio_base_64":"**","event_id":1}})") << false;
        QTest::newRow("audio missing")
            << QByteArray(R"({"type":"audio","audio_event":{"event_id":1}})") << false;
        // Audio formats the client cannot play are reported as unsupportedAudio, not
        // invalidMessage.
        QTest::newRow("mu-law output")
            << QByteArray(
                   R"({"type":"conversation_initiation_metadata","conversation_initiation_metadata_event":)"
                   R"({"agent_output_audio_format":"ulaw_8000"}})")
            << true;
        QTest::newRow("rate too high")
            << QByteArray(
                   R"({"type":"conversation_initiation_metadata","conversation_initiation_metadata_event":)"
                   R"({"user_input_audio_format":"pcm_96000"}})")
            << true;
    }
    void unusableMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, unsupportedAudio);
        const std::optional<VoiceAgentError> error = parseFailure(message);
        // The QVERIFY fails if the message parsed without throwing.
        QVERIFY(error);
        QCOMPARE(error->kind(), unsupportedAudio ? VoiceAgentError::Kind::unsupportedAudio
                                                 : VoiceAgentError::Kind::invalidMessage);
        if (unsupportedAudio) {
            // Only the opening of this message is fixed; the rest of it follows the opening
            // parenthesis.
            QVERIFY(error->description().startsWith(u"AI Tutor выбрал неподдерживаемый формат звука ("_qs));
        } else {
            QCOMPARE(error->description(), u"AI Tutor прислал непонятное сообщение"_qs);
        }
    }

    void pcmRates_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("rate"); // 0: not usable
        QTest::newRow("16 kHz") << u"pcm_16000"_qs << 16000;
        QTest::newRow("44.1 kHz") << u"pcm_44100"_qs << 44100;
        QTest::newRow("8 kHz") << u"pcm_8000"_qs << 8000;
        QTest::newRow("48 kHz") << u"pcm_48000"_qs << 48000;
        // 4000 is rejected as too low, and the metadata row with 96000 is rejected as too high,
        // while 8000 through 48000 are accepted.
        QTest::newRow("too low") << u"pcm_4000"_qs << 0;
        QTest::newRow("mu-law") << u"ulaw_8000"_qs << 0;
        QTest::newRow("mp3") << u"mp3_44100_128"_qs << 0;
        // A plus sign before the digits makes the format unusable.
        QTest::newRow("signed") << u"pcm_+16000"_qs << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void pcmRates()
    {
        QFETCH(QString, format);
        QFETCH(int, rate);
        QCOMPARE(VoiceAgentProtocol::pcmSampleRate(format).value_or(0), rate);
    }

    void clientMessagesBuilt()
    {
        const auto object = [](const QByteArray& json) {
            return QJsonDocument::fromJson(json).object();
        };
        // The initiation message is compared byte for byte; the others are parsed into objects, so
        // their key order does not matter.
        QCOMPARE(VoiceAgentProtocol::initiationMessage(),
                 QByteArray(R"({"type":"conversation_initiation_client_data"})")); // no overrides at all
        QCOMPARE(object(VoiceAgentProtocol::audioChunkMessage(pcm({0, 1, 2, 3}))),
                 QJsonObject({{u"user_audio_chunk"_qs, u"AAECAw=="_qs}})); // no type: the protocol's shape
        QCOMPARE(object(VoiceAgentProtocol::pongMessage(42)),
                 QJsonObject({{u"type"_qs, u"pong"_qs}, {u"event_id"_qs, 42}}));
        QCOMPARE(object(VoiceAgentProtocol::contextualUpdateMessage(u"Слова: apple — яблоко\n"_qs)),
                 QJsonObject(
                     {{u"type"_qs, u"contextual_update"_qs}, {u"text"_qs, u"Слова: apple — яблоко\n"_qs}}));
        QCOMPARE(object(VoiceAgentProtocol::userActivityMessage()),
                 QJsonObject({{u"type"_qs, u"user_activity"_qs}}));
    }

    void conversationAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // wss is accepted for any host, while plain ws is accepted only for loopback hosts.
        QTest::newRow("signed wss")
            << u"wss://api.elevenlabs.io/v1/convai/conversation?agent_id=a&conversation_signature=s"_qs
            << true;
        QTest::newRow("ws loopback") << u"ws://127.0.0.1:9000/c"_qs << true;
        QTest::newRow("ws localhost") << u"ws://localhost/c"_qs << true;
        QTest::newRow("ws ipv6 loopback") << u"ws://[::1]:9000/c"_qs << true;
        QTest::newRow("ws elsewhere") << u"ws://api.elevenlabs.io/c"_qs << false;
        // A private network address is not loopback, so plain ws to it is refused.
        QTest::newRow("ws private address") << u"ws://192.168.1.2/c"_qs << false;
        QTest::newRow("https") << u"https://api.elevenlabs.io/c"_qs << false;
        QTest::newRow("no host") << u"wss:///c"_qs << false;
        QTest::newRow("bare word") << u"conv_123"_qs << false;
        // A URL carrying user info is refused even over wss.
        QTest::newRow("user info") << u"wss://u:p@api.elevenlabs.io/c"_qs << false;
    }
    void conversationAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // StrictMode makes a malformed string an invalid URL instead of one Qt has patched up.
        QCOMPARE(VoiceAgentProtocol::isConversationUrl(QUrl(url, QUrl::StrictMode)), accepted);
    }

    // Lines in the order said, with identifiers that never change; corrections rewrite
    // the agent's line they name.
    void theTranscript()
    {
        VoiceAgentTranscript transcript;
        // The text is trimmed, and the id is formed from the role and a running number.
        QVERIFY(transcript.apply(said(Type::agentResponse, u"  Hello! What shall we practise?  "_qs, 1)));
        QVERIFY(transcript.apply(said(Type::userTranscript, u"Travel words"_qs, 2)));
        // Blank speech adds no line and returns false.
        QVERIFY(!transcript.apply(said(Type::userTranscript, u"   "_qs, 3))); // nothing heard
        // A ping is not speech, so the transcript ignores it.
        QVERIFY(!transcript.apply(said(Type::ping, u"x"_qs, 4)));
        // This agent line shares event id 2 with the learner's line but gets its own line,
        // numbered 3 by the counter, not by its event id.
        QVERIFY(transcript.apply(
            said(Type::agentResponse, u"Great. Let's start with luggage, then boarding."_qs, 2)));
        QVERIFY(transcript.apply(said(Type::agentResponse, u"Again"_qs))); // no event id at all
        const QList<VoiceAgentMessage> expected{
            {u"agent-1"_qs, Role::agent, u"Hello! What shall we practise?"_qs, 1},
            {u"user-2"_qs, Role::user, u"Travel words"_qs, 2},
            {u"agent-3"_qs, Role::agent, u"Great. Let's start with luggage, then boarding."_qs, 2},
            {u"agent-4"_qs, Role::agent, u"Again"_qs, std::nullopt},
        };
        QCOMPARE(transcript.messages(), expected);

        // By event id: the agent's line 3, not the learner's line with the same id.
        QVERIFY(transcript.apply(correction(u"whatever"_qs, u"Great. Let's start with luggage"_qs, 2)));
        QCOMPARE(transcript.messages()[2].text, u"Great. Let's start with luggage"_qs);
        QCOMPARE(transcript.messages()[1].text, u"Travel words"_qs);
        // A correction keeps the line's identifier.
        QCOMPARE(transcript.messages()[2].id, u"agent-3"_qs);
        // By the original text when the id names no line.
        QVERIFY(transcript.apply(correction(u"Hello! What shall we practise?"_qs, u"Hello!"_qs, 99)));
        QCOMPARE(transcript.messages()[0].text, u"Hello!"_qs);
        // Naming nothing, or changing nothing: no change.
        QVERIFY(!transcript.apply(correction(u"never said"_qs, u"x"_qs, std::nullopt)));
        // A correction that changes nothing returns false.
        QVERIFY(!transcript.apply(correction(u"Hello!"_qs, u"Hello!"_qs, std::nullopt)));
        // Cut to nothing: the line goes, the others keep their identifiers.
        QVERIFY(transcript.apply(correction(u"Again"_qs, u" "_qs, std::nullopt)));
        QCOMPARE(transcript.messages().size(), 3);
        QVERIFY(transcript.apply(said(Type::userTranscript, u"Next"_qs, 5)));
        // The counter does not reuse the removed number: the next id is user-5, not user-4.
        QCOMPARE(transcript.messages().last().id, u"user-5"_qs);
    }

    // The service's interruption drops queued and arriving audio of its event and before.
    void audioAfterAnInterruption()
    {
        AgentAudioQueue queue;
        // append() returns true when it accepts the chunk.
        QVERIFY(queue.append(3, pcm({1, 1, 1, 1})));
        QVERIFY(queue.append(4, pcm({2, 2})));
        QVERIFY(queue.append(5, pcm({3, 3})));
        // Two bytes are taken from the front chunk, leaving {1, 1} of event 3 queued.
        QCOMPARE(queue.take(2), pcm({1, 1})); // playing the first chunk
        // This drops the queued audio of events 4 and earlier: {1, 1} of event 3 and {2, 2} of
        // event 4 go, and {3, 3} of event 5 stays, which leaves 2 bytes.
        queue.interrupt(4);
        QCOMPARE(queue.queuedBytes(), 2);
        QVERIFY(!queue.append(4, pcm({9, 9}))); // late audio of the interrupted turn
        QVERIFY(!queue.append(2, pcm({9, 9})));
        QVERIFY(queue.append(6, pcm({4, 4})));
        // A large request takes everything queued, across chunk boundaries.
        QCOMPARE(queue.take(100), pcm({3, 3, 4, 4}));
        QVERIFY(queue.isEmpty());
        queue.interrupt(1); // an older interruption does not move the cut back
        // The cut-off stays at 4.
        QCOMPARE(queue.cutOff(), 4);
        QVERIFY(!queue.append(3, pcm({9, 9})));
    }

    // The learner's interruption: everything queued goes, and the rest of the turns heard so far.
    void audioAfterTheLearnersInterruption()
    {
        AgentAudioQueue queue;
        QVERIFY(queue.append(7, pcm({1, 1, 2, 2})));
        QVERIFY(queue.append(8, pcm({3, 3})));
        // Everything queued is dropped, and the cut moves to the newest event appended (8), so
        // later audio of event 8 is refused while event 9 plays.
        queue.interruptLocally();
        QVERIFY(queue.isEmpty());
        QCOMPARE(queue.take(10), QByteArray());
        QVERIFY(!queue.append(8, pcm({3, 3})));
        QVERIFY(queue.append(9, pcm({5, 5}))); // the tutor's next turn plays
        QCOMPARE(queue.queuedBytes(), 2);
    }

    void audioTakenInWholeSamples()
    {
        AgentAudioQueue queue;
        // Samples are 2 bytes: one byte is refused, and 5 bytes are stored as 4.
        QVERIFY(!queue.append(1, pcm({7}))); // no whole sample
        QVERIFY(queue.append(1, pcm({1, 2, 3, 4, 5})));
        QCOMPARE(queue.queuedBytes(), 4);
        // A request for 3 bytes is rounded down to one whole sample of 2 bytes.
        QCOMPARE(queue.take(3), pcm({1, 2}));
        QCOMPARE(queue.take(3), pcm({3, 4}));
        QVERIFY(queue.isEmpty());
    }

    void learningContextWithoutCards()
    {
        // With no cards, the word list reads "No saved words yet."
        QCOMPARE(
            tutorLearningContext({}, u"Я смотрю сериалы."_qs),
            u"Lexorin learning context: Я смотрю сериалы.\n"
            "The learner's highest-priority saved vocabulary is: No saved words yet.\n"
            "Build an oral, listening-first session around these words. Never require typing or reading an "
            "exercise."_qs);
    }

    // 40 cards: the 30 due first; equal times by fewer correct productive recalls; equal
    // pairs keep their deck order.
    void learningContextOfFortyCards()
    {
        // A fixed start makes every due time exact.
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
        QList<Card> cards;
        for (int i = 0; i < 40; ++i) {
            // Deck order is reversed against due order: card i is due (39 - i) hours from start.
            Card card = Card::fresh(u"word%1"_qs.arg(i), u"слово%1"_qs.arg(i), start);
            // For example, card 0 is due after 39 hours and card 39 at start.
            card.nextReviewAt = start.addSecs(3600LL * (39 - i));
            cards.append(card);
        }
        // Three cards due at the same moment as word39 (the earliest): one with more correct
        // recalls, two equal ones in deck order.
        cards[0].nextReviewAt = start;
        cards[0].productiveCorrect = 2;
        cards[1].nextReviewAt = start;
        cards[1].productiveCorrect = 0;
        cards[2].nextReviewAt = start;
        cards[2].productiveCorrect = 0;
        const QString text = tutorLearningContext(cards, u"ctx"_qs);
        // The word list lies between "is: " and the first ".\n".
        const QString listed = text.section(u"is: "_qs, 1).section(u".\n"_qs, 0, 0);
        const QStringList items = listed.split(u"; "_qs);
        QCOMPARE(items.size(), 30);
        // The four cards due at start come first. word1 and word2, each with 0 correct recalls,
        // are in deck order, and word39 ties with them on time and follows them in deck order.
        // word0 comes last of the four because of its 2 correct recalls.
        QCOMPARE(items.mid(0, 4), QStringList({u"word1 — слово1"_qs, u"word2 — слово2"_qs,
                                               u"word39 — слово39"_qs, u"word0 — слово0"_qs}));
        // Next is word38, due one hour after start.
        QCOMPARE(items[4], u"word38 — слово38"_qs);
        // The ten due last are left out.
        for (int i = 3; i <= 12; ++i) {
            QVERIFY2(!items.contains(u"word%1 — слово%1"_qs.arg(i)), qPrintable(QString::number(i)));
        }
        // word13, due 26 hours after start, is the last card kept.
        QCOMPARE(items.last(), u"word13 — слово13"_qs);
        QVERIFY(text.startsWith(
            u"Lexorin learning context: ctx\nThe learner's highest-priority saved vocabulary is: "_qs));
    }

    void errorTexts_data()
    {
        QTest::addColumn<VoiceAgentError>("error");
        QTest::addColumn<QString>("text");
        using Kind = VoiceAgentError::Kind;
        // The close code is shown in parentheses.
        QTest::newRow("lost") << VoiceAgentError(Kind::connectionLost, {}, 1006)
                              << u"Связь с AI Tutor прервалась (код 1006)"_qs;
        // The detail is trimmed and its newline becomes a space.
        QTest::newRow("service") << VoiceAgentError(Kind::serviceError, u"  Quota\nexceeded "_qs)
                                 << u"Сервис AI Tutor сообщил об ошибке: Quota exceeded"_qs;
        // Without a detail, the message ends without a colon.
        QTest::newRow("service, silent")
            << VoiceAgentError(Kind::serviceError) << u"Сервис AI Tutor сообщил об ошибке"_qs;
        QTest::newRow("address") << VoiceAgentError(Kind::invalidAddress)
                                 << u"Backend AI Tutor вернул неожиданный ответ"_qs;
        // A 300-character detail is cut to 199 characters followed by an ellipsis.
        QTest::newRow("long detail") << VoiceAgentError(Kind::serviceError, QString(300, u'x'))
                                     << u"Сервис AI Tutor сообщил об ошибке: "_qs + QString(199, u'x') +
                                            QChar(0x2026);
    }
    void errorTexts()
    {
        QFETCH(VoiceAgentError, error);
        QFETCH(QString, text);
        QCOMPARE(error.description(), text);
    }
};

QTEST_GUILESS_MAIN(VoiceAgentProtocolTest)
#include "tst_voiceagentprotocol.moc"
