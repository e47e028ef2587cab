#pragma once

#include "KeyedListModel.h"

#include <QString>

// One line of the tutor conversation's transcript.
struct TutorTranscriptLine {
    enum class Speaker { learner, tavia };

    QString id; // the conversation client's identifier of the message
    Speaker speaker = Speaker::learner;
    QString text;

    friend bool operator==(const TutorTranscriptLine&, const TutorTranscriptLine&) = default;
};

// The transcript for the tutor screen, keyed by the lines' identifiers, so a bubble stays
// while its line does.
class TutorTranscriptModel : public KeyedListModel<TutorTranscriptLine, QString> {
    Q_OBJECT

public:
    enum Role {
        LineIdRole = Qt::UserRole + 1, // the line's identifier
        SpeakerRole,                   // "learner" or "tavia"
        TextRole,                      // what was said
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const TutorTranscriptLine& line) const override { return line.id; }
    QList<int> changedRoles(const TutorTranscriptLine& before,
                            const TutorTranscriptLine& after) const override;
};
