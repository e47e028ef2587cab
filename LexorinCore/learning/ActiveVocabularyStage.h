#pragma once

#include <QString>

#include <array>
#include <optional>

// How far a card has moved from recognising a word to producing it.
enum class ActiveVocabularyStage : int { passive = 0, building = 1, active = 2 };

namespace ActiveVocabularyStages {

inline constexpr std::array<ActiveVocabularyStage, 3> all{
    ActiveVocabularyStage::passive, ActiveVocabularyStage::building, ActiveVocabularyStage::active};

// "Пассивное", "Активируется", "Active".
QString title(ActiveVocabularyStage stage);

// 0 to 2 give a stage; any other value gives nothing.
std::optional<ActiveVocabularyStage> fromRawValue(qint64 rawValue);

// The English word used on command lines: passive, building, active.
QString name(ActiveVocabularyStage stage);

} // namespace ActiveVocabularyStages
