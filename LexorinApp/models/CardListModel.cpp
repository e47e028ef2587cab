/*
 * Serves each Card to QML through named roles, reading the fields of the record the keyed base
 * model holds and computing stage and progress with ActiveVocabularyEvaluator on every read.
 * changedRoles compares two versions of one card so that setRecords emits dataChanged only for the
 * roles that really differ.
 */
#include "CardListModel.h"

#include "learning/ActiveVocabularyEvaluator.h"

CardListModel::CardListModel(QObject* parent) : KeyedListModel(parent) {}

QVariant CardListModel::data(const QModelIndex& index, int role) const
{
    // recordAt gives null for an invalid index or a row past the end, so such reads return an
    // empty QVariant.
    const Card* card = recordAt(index);
    if (!card) {
        return {};
    }
    switch (Role(role)) {
    case IdRole:
        // The identity is formatted without braces and then upper-cased, so every letter of the
        // hexadecimal text is a capital.
        return card->id.toString(QUuid::WithoutBraces).toUpper();
    case EnglishRole:
        return card->english;
    case RussianRole:
        return card->russian;
    case CreatedAtRole:
        return card->createdAt;
    case NextReviewAtRole:
        return card->nextReviewAt;
    case IntervalDaysRole:
        return card->intervalDays;
    case RepetitionsRole:
        return card->repetitions;
    case DeckIDsRole:
        return card->deckIDs;
    case StageRole:
        // The stage enum is handed to QML as a plain int.
        return int(ActiveVocabularyEvaluator::stage(*card));
    case ProgressRole:
        return ActiveVocabularyEvaluator::progress(*card);
    }
    // Any role outside the enum, such as Qt::DisplayRole, gets an empty QVariant.
    return {};
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {{IdRole, "cardID"},
            {EnglishRole, "english"},
            {RussianRole, "russian"},
            {CreatedAtRole, "createdAt"},
            {NextReviewAtRole, "nextReviewAt"},
            {IntervalDaysRole, "intervalDays"},
            {RepetitionsRole, "repetitions"},
            {DeckIDsRole, "deckIDs"},
            {StageRole, "stage"},
            {ProgressRole, "progress"}};
}

// IdRole is never reported, because the two records compared here share their key, which is the
// id.
QList<int> CardListModel::changedRoles(const Card& before, const Card& after) const
{
    QList<int> roles;
    const auto note = [&roles](bool changed, int role) {
        if (changed) {
            roles.append(role);
        }
    };
    note(before.english != after.english, EnglishRole);
    note(before.russian != after.russian, RussianRole);
    note(before.nextReviewAt != after.nextReviewAt, NextReviewAtRole);
    note(before.intervalDays != after.intervalDays, IntervalDaysRole);
    note(before.repetitions != after.repetitions, RepetitionsRole);
    note(before.deckIDs != after.deckIDs, DeckIDsRole);
    // Stage and progress are computed rather than stored, so both are reported whenever any of
    // these practice fields differs.
    const bool practised = before.productiveAttempts != after.productiveAttempts ||
                           before.productiveCorrect != after.productiveCorrect ||
                           before.contextUses != after.contextUses ||
                           before.productivePracticeDays != after.productivePracticeDays ||
                           before.lastProductiveAt != after.lastProductiveAt ||
                           before.bestRecallMilliseconds != after.bestRecallMilliseconds;
    note(practised, StageRole);
    note(practised, ProgressRole);
    return roles;
}
