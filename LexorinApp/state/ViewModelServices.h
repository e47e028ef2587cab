#pragma once

#include "offline/OfflineDeckShelf.h"
#include "store/CardStoring.h"
#include "translation/BackendSyncing.h"
#include "translation/ExampleSentenceGenerating.h"
#include "translation/RecommendedDeckGenerating.h"
#include "translation/TranslationProviding.h"

#include <memory>

// What the view model works with: the one store and the services. Background tasks
// take copies, so a service outlives the tasks that use it.
struct ViewModelServices {
    std::shared_ptr<CardStoring> store;
    std::shared_ptr<TranslationProviding> localTranslator;
    std::shared_ptr<TranslationProviding> translator;   // the automatic route
    std::shared_ptr<TranslationProviding> aiTranslator; // the AI route
    std::shared_ptr<ExampleSentenceGenerating> exampleGenerator;
    std::shared_ptr<RecommendedDeckGenerating> recommendedDeckGenerator;
    std::shared_ptr<BackendSyncing> backendSync;
    // What works without any service: examples from the bundled dictionary where the
    // example generator is missing or fails (none: no such fallback), the offline decks,
    // and whether the Codex tool is there to generate decks at all.
    std::shared_ptr<ExampleSentenceGenerating> offlineExampleGenerator{};
    std::shared_ptr<const OfflineDeckShelf> offlineDecks{};
    bool codexAvailable = true;
};
