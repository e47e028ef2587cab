/*
 * Builds the application's service objects from the settings and the shared network manager. The
 * main translator passes the DeepL service through a Russian validation wrapper and hands it to a
 * FallbackTranslationService together with the AI translator, which has its own validation. The
 * Codex-backed translation, example and deck services are replaced by their stand-by versions when
 * their create throws CodexTranslationError. Settings are captured by value in lambdas, so the
 * services read URLs and context whenever they call them, not once at wiring time.
 */
#include "ServiceWiring.h"

#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "backend/BackendSyncService.h"
#include "codex/CodexExampleSentenceService.h"
#include "codex/CodexRecommendedDeckService.h"
#include "codex/CodexTranslationError.h"
#include "codex/CodexTranslationService.h"
#include "codex/UnavailableCodexServices.h"
#include "translation/DeepLTranslationService.h"
#include "translation/FallbackTranslationService.h"
#include "translation/LocalTranslationService.h"
#include "translation/RussianTranslationValidationService.h"

namespace {

std::function<QString()> contextOf(const LexorinSettings& settings)
{
    // The lambda holds its own copy of the settings, so it stays usable after the caller's object
    // is gone, and it reads the context on each call.
    return [settings] {
        return settings.translationContext();
    };
}

// The Codex service, or its stand-by when the tool cannot be found.
template <typename Service, typename StandBy, typename Contract>
std::shared_ptr<Contract> codexOrStandBy(const LexorinSettings& settings)
{
    // Only CodexTranslationError selects the stand-by; any other exception from create leaves this
    // function.
    try {
        return Service::create(contextOf(settings));
    } catch (const CodexTranslationError&) {
        return std::make_shared<StandBy>();
    }
}

} // namespace

std::shared_ptr<TranslationProviding> makeAppLocalTranslationService(QNetworkAccessManager* session,
                                                                     LexorinSettings settings)
{
    // The local service reads its URL through the lambda on each use and is wrapped in Russian
    // validation like the other translators.
    auto local = std::make_shared<LocalTranslationService>(
        session, [settings] { return settings.localTranslationURL(); });
    return std::make_shared<RussianTranslationValidationService>(std::move(local));
}

std::shared_ptr<TranslationProviding> makeAppTranslationService(QNetworkAccessManager* session,
                                                                LexorinSettings settings,
                                                                std::optional<QUrl> deepLEndpoint)
{
    auto deepL = std::make_shared<DeepLTranslationService>(session, &DeepLAPIKeyStore::load,
                                                           contextOf(settings), std::move(deepLEndpoint));
    // The validated DeepL service is the first argument and the AI translation service the second.
    return std::make_shared<FallbackTranslationService>(
        std::make_shared<RussianTranslationValidationService>(std::move(deepL)),
        makeAppAITranslationService(settings));
}

std::shared_ptr<TranslationProviding> makeAppAITranslationService(LexorinSettings settings)
{
    return std::make_shared<RussianTranslationValidationService>(
        codexOrStandBy<CodexTranslationService, UnavailableAITranslationService, TranslationProviding>(
            settings));
}

std::shared_ptr<ExampleSentenceGenerating> makeAppExampleSentenceGenerator(LexorinSettings settings)
{
    return codexOrStandBy<CodexExampleSentenceService, UnavailableExampleSentenceGenerator,
                          ExampleSentenceGenerating>(settings);
}

std::shared_ptr<RecommendedDeckGenerating> makeAppRecommendedDeckGenerator(LexorinSettings settings)
{
    return codexOrStandBy<CodexRecommendedDeckService, UnavailableRecommendedDeckGenerator,
                          RecommendedDeckGenerating>(settings);
}

std::shared_ptr<BackendSyncing> makeAppBackendSyncService(QNetworkAccessManager* session,
                                                          LexorinSettings settings)
{
    // The backend URL is read through the lambda and the token through the key store's load
    // function, both when the service asks for them.
    return std::make_shared<BackendSyncService>(
        session, [settings] { return settings.backendURL(); }, &BackendAPIKeyStore::load);
}
