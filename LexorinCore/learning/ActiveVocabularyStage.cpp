/*
 * Maps the three vocabulary stages to display titles, stored integers and command-line names; both
 * switches cover every enumerator, so Q_UNREACHABLE can be reached only by a value cast from
 * outside the enum's range.
 */
#include "ActiveVocabularyStage.h"

namespace ActiveVocabularyStages {

QString title(ActiveVocabularyStage stage)
{
    switch (stage) {
    case ActiveVocabularyStage::passive:
        return QStringLiteral("Пассивное");
    case ActiveVocabularyStage::building:
        return QStringLiteral("Активируется");
    case ActiveVocabularyStage::active:
        return QStringLiteral("Active");
    }
    Q_UNREACHABLE();
}

std::optional<ActiveVocabularyStage> fromRawValue(qint64 rawValue)
{
    // The range check guards the cast: only 0 to 2 are enumerators, so any other stored number is
    // rejected rather than turned into a stage no switch handles.
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<ActiveVocabularyStage>(rawValue);
}

QString name(ActiveVocabularyStage stage)
{
    switch (stage) {
    case ActiveVocabularyStage::passive:
        return QStringLiteral("passive");
    case ActiveVocabularyStage::building:
        return QStringLiteral("building");
    case ActiveVocabularyStage::active:
        return QStringLiteral("active");
    }
    Q_UNREACHABLE();
}

} // namespace ActiveVocabularyStages
