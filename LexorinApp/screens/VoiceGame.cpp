/*
 * Holds the fixed descriptions of the voice games — identity, texts, symbol and theme colour — and
 * gives them out by game, by raw value, or as maps for QML. Every lookup goes through the one
 * static list that all builds.
 */
#include "VoiceGame.h"

// Built once on first use; describe and VoicePracticeSession::description index this list by the
// enum's value, so its order must stay that of the VoiceGame enum.
const QList<VoiceGames::Description>& VoiceGames::all()
{
    // The non-breaking hyphen (U+2011) is part of the texts.
    static const QList<Description> games{
        {VoiceGame::shadowing, QStringLiteral("shadowing"), QStringLiteral("Shadowing"),
         QStringLiteral("Слушайте живое произношение и повторяйте вслух"),
         QStringLiteral("PRONUNCIATION + SPEAKING"), QStringLiteral("waveform.and.mic"),
         QStringLiteral("blue"), QStringLiteral("СЛУШАЙТЕ → ПОВТОРИТЕ ПО\u2011АНГЛИЙСКИ")},
        {VoiceGame::meaning, QStringLiteral("meaning"), QStringLiteral("Перевод на слух"),
         QStringLiteral("Услышьте английское слово и произнесите смысл по\u2011русски"),
         QStringLiteral("LISTENING + RETRIEVAL"), QStringLiteral("ear.and.waveform"),
         QStringLiteral("orange"), QStringLiteral("СЛУШАЙТЕ → СКАЖИТЕ ПЕРЕВОД ПО\u2011РУССКИ")},
        {VoiceGame::cloze, QStringLiteral("cloze"), QStringLiteral("Listening Cloze"),
         QStringLiteral("Услышьте фразу с пропуском и назовите недостающее слово"),
         QStringLiteral("LISTENING IN CONTEXT"), QStringLiteral("waveform.badge.magnifyingglass"),
         QStringLiteral("purple"), QStringLiteral("СЛУШАЙТЕ → НАЗОВИТЕ ПРОПУСК ПО\u2011АНГЛИЙСКИ")},
        {VoiceGame::roleplay, QStringLiteral("roleplay"), QStringLiteral("Ответ в контексте"),
         QStringLiteral("Услышьте ситуацию и ответьте своей английской фразой"),
         QStringLiteral("SPONTANEOUS SPEAKING"), QStringLiteral("person.2.wave.2.fill"),
         QStringLiteral("green"), QStringLiteral("СЛУШАЙТЕ → ОТВЕТЬТЕ ПОЛНОЙ ФРАЗОЙ")},
    };
    return games;
}

const VoiceGames::Description& VoiceGames::describe(VoiceGame game)
{
    // For example, VoiceGame::cloze has the value 2 and gets the third entry; the list holds one
    // entry for each of the four enumerators, so every value is in range.
    return all()[qsizetype(game)];
}

// A linear search over the four entries; an unknown or empty raw value gives nullopt, which lets
// callers ignore it.
std::optional<VoiceGame> VoiceGames::fromRawValue(const QString& rawValue)
{
    for (const Description& description : all()) {
        if (description.rawValue == rawValue) {
            return description.game;
        }
    }
    return std::nullopt;
}

// Rebuilt on every call; each map's keys are the Description field names that QML reads, and the
// entries keep the order of all().
QVariantList VoiceGames::forDisplay()
{
    QVariantList games;
    for (const Description& description : all()) {
        games.append(QVariantMap{{QStringLiteral("rawValue"), description.rawValue},
                                 {QStringLiteral("title"), description.title},
                                 {QStringLiteral("subtitle"), description.subtitle},
                                 {QStringLiteral("category"), description.category},
                                 {QStringLiteral("symbol"), description.symbol},
                                 {QStringLiteral("colour"), description.colour},
                                 {QStringLiteral("instruction"), description.instruction}});
    }
    return games;
}
