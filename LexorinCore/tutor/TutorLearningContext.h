#pragma once

#include "store/Card.h"

#include <QList>
#include <QString>

// The text the tutor gets after connecting: the learner's context and the 30 cards due
// first (earliest next review first; for equal times fewer correct productive recalls
// first; equals keep their deck order).
QString tutorLearningContext(const QList<Card>& cards, const QString& context);
