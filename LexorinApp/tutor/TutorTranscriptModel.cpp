/*
 * Maps transcript lines to the roles the tutor screen's list reads. data() looks up the line at an
 * index and answers per role, and roleNames() gives QML its role names. changedRoles() returns
 * only the roles whose values differ between two versions of a line.
 */
#include "TutorTranscriptModel.h"

QVariant TutorTranscriptModel::data(const QModelIndex& index, int role) const
{
    const TutorTranscriptLine* line = recordAt(index);
    // No line at this index gives an empty QVariant for every role.
    if (!line) {
        return {};
    }
    switch (role) {
    case LineIdRole:
        return line->id;
    case SpeakerRole:
        // Any speaker other than learner reads as "tavia"; the enum has just these two.
        return line->speaker == TutorTranscriptLine::Speaker::learner ? QStringLiteral("learner")
                                                                      : QStringLiteral("tavia");
    case TextRole:
    case Qt::DisplayRole:
        return line->text;
    default:
        return {};
    }
}

QHash<int, QByteArray> TutorTranscriptModel::roleNames() const
{
    return {{LineIdRole, "lineId"}, {SpeakerRole, "speaker"}, {TextRole, "text"}};
}

QList<int> TutorTranscriptModel::changedRoles(const TutorTranscriptLine& before,
                                              const TutorTranscriptLine& after) const
{
    // The identifier is never listed: lines are keyed by it, so both versions share it.
    QList<int> roles;
    if (before.speaker != after.speaker) {
        roles.append(SpeakerRole);
    }
    if (before.text != after.text) {
        roles.append(TextRole);
    }
    return roles;
}
