#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The four voice games, in the order of the hub's grid. The raw value is the identity
// (the controls are named after it: activeGame-cloze, voiceGame-meaning).
enum class VoiceGame { shadowing, meaning, cloze, roleplay };

namespace VoiceGames {

struct Description {
    VoiceGame game;
    QString rawValue;
    QString title;
    QString subtitle;
    QString category;
    QString symbol;
    QString colour; // a theme colour's name
    QString instruction;
};

const QList<Description>& all();
const Description& describe(VoiceGame game);
std::optional<VoiceGame> fromRawValue(const QString& rawValue);
// The descriptions as maps for the screens ("rawValue", "title", ...).
QVariantList forDisplay();

} // namespace VoiceGames
