#pragma once

#include "common/LexorinError.h"

#include <exception>

// Both translators of a fallback chain failed and at least one of them never ran because
// it is not set up (DeepL without a key, the AI translator without the Codex tool). The
// fallback's failure alone would hide that: with no key and no tool the learner would read
// only "Codex not found" and believe DeepL had been asked. So both failures travel on, and
// whoever shows them words what is missing and how to set it up.
class TranslationChainError : public LexorinError {
public:
    TranslationChainError(std::exception_ptr primaryFailure, std::exception_ptr fallbackFailure);

    const std::exception_ptr& primaryFailure() const noexcept { return m_primaryFailure; }
    const std::exception_ptr& fallbackFailure() const noexcept { return m_fallbackFailure; }

    // Whether a failure only says that its translator is not set up on this machine:
    // nothing was sent anywhere.
    static bool isMissingSetUp(const std::exception_ptr& failure);
    // Whether the failure is DeepL's missing key (also inside a chain, as its primary).
    static bool isMissingDeepLKey(const std::exception_ptr& failure);
    // Whether the failure is the missing Codex tool (also inside a chain, as its fallback).
    static bool isMissingCodex(const std::exception_ptr& failure);

private:
    std::exception_ptr m_primaryFailure;
    std::exception_ptr m_fallbackFailure;
};
