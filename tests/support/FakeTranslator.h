#pragma once

#include "common/CancellationError.h"
#include "translation/TranslationProviding.h"

#include <QStringList>

#include <QCoroTimer>

#include <chrono>
#include <functional>
#include <memory>

// A translator for testing the layers above the translators: answers by a script,
// optionally after a delay, and records every text it was asked to translate.
class FakeTranslator final : public TranslationProviding {
public:
    using Script = std::function<QString(const QString& text)>; // may throw

    explicit FakeTranslator(Script script, std::chrono::milliseconds delay = {})
        : m_script(std::move(script)), m_delay(delay)
    {
    }

    static std::shared_ptr<FakeTranslator> answering(const QString& translation, std::chrono::milliseconds delay = {})
    {
        return std::make_shared<FakeTranslator>([translation](const QString&) { return translation; }, delay);
    }

    template <typename Error>
    static std::shared_ptr<FakeTranslator> failingWith(Error error, std::chrono::milliseconds delay = {})
    {
        return std::make_shared<FakeTranslator>([error](const QString&) -> QString { throw error; }, delay);
    }

    // A stop during the delay ends the call with CancellationError.
    QCoro::Task<QString> translate(QString text, std::stop_token stop) override
    {
        m_calls.append(text);
        if (m_delay > std::chrono::milliseconds::zero()) {
            co_await QCoro::sleepFor(m_delay);
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        co_return m_script(text);
    }

    const QStringList& calls() const { return m_calls; }

private:
    Script m_script;
    std::chrono::milliseconds m_delay;
    QStringList m_calls;
};
