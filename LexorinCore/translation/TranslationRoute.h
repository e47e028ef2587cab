#pragma once

// Which translator answers: the machine-translation chain, or the AI translation.
enum class TranslationRoute { automatic, ai };
