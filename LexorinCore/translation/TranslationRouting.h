#pragma once

#include "TranslationRoute.h"

#include <QString>

#include <QCoroTask>

#include <stop_token>

// Translates through the translator the route names.
class TranslationRouting {
public:
    virtual ~TranslationRouting() = default;
    virtual QCoro::Task<QString> translate(QString text, TranslationRoute route, std::stop_token stop) = 0;
};
