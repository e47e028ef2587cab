#pragma once

#include "common/CancellationError.h"
#include "translation/TranslationProviding.h"

#include <QStringList>

#include <functional>

// A translator for testing the layers above the translators: answers by a script
// and records every text it was asked to translate.
class FakeTranslator final : public TranslationProviding {
public:
    using Script = std::function<QString(const QString& text)>; // may throw

    explicit FakeTranslator(Script script) : m_script(std::move(script)) {}

    static std::shared_ptr<FakeTranslator> answering(const QString& translation)
    {
        return std::make_shared<FakeTranslator>([translation](const QString&) { return translation; });
    }

    template <typename Error> static std::shared_ptr<FakeTranslator> failingWith(Error error)
    {
        return std::make_shared<FakeTranslator>([error](const QString&) -> QString { throw error; });
    }

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override
    {
        m_calls.append(text);
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        co_return m_script(text);
    }

    const QStringList& calls() const { return m_calls; }

private:
    Script m_script;
    QStringList m_calls;
};
