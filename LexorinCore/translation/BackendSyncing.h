#pragma once

#include "store/ActivityEvent.h"
#include "store/Card.h"

#include <QList>

#include <QCoroTask>

#include <stop_token>

// Uploads a full snapshot of the cards and the activity log.
class BackendSyncing {
public:
    virtual ~BackendSyncing() = default;
    virtual QCoro::Task<void> sync(QList<Card> cards, QList<ActivityEvent> activity,
                                   std::stop_token stop) = 0;
};
