#pragma once

#include <QString>

#include <QCoroTask>

#include <stop_token>

// Issues a short-lived token for one tutor conversation.
class TutorSessionProviding {
public:
    virtual ~TutorSessionProviding() = default;
    virtual QCoro::Task<QString> createSession(std::stop_token stop) = 0;
};
