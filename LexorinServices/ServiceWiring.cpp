/*
 * Builds the application's service objects from a copy of the settings, a Codex locator and the
 * shared network session. Translation chains wrap providers in
 * RussianTranslationValidationService, and the DeepL route sits in front of the AI route inside
 * FallbackTranslationService. Codex-backed services choose once, at construction, between the real
 * service and its stand-by. Backend services receive callables for the address and the token
 * rather than fixed values.
 */
#include "ServiceWiring.h"

#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "backend/BackendSyncService.h"
#include "codex/CodexExampleSentenceService.h"
#include "codex/CodexExecutableLocator.h"
#include "codex/CodexProcessExecutor.h"
#include "codex/CodexRecommendedDeckService.h"
#include "codex/CodexTranslationService.h"
#include "codex/UnavailableCodexServices.h"
#include "examples/DictionaryExampleService.h"
#include "translation/DeepLTranslationService.h"
#include "translation/FallbackTranslationService.h"
#include "translation/LocalTranslationService.h"
#include "translation/RussianTranslationValidationService.h"

#include <QProcessEnvironment>

namespace {

std::function<QString()> contextOf(const LexorinSettings& settings)
{
    // The lambda holds its own copy of the settings and calls translationContext() on each
    // invocation, so an edited context reaches later prompts.
    return [settings] {
        return settings.translationContext();
    };
}

// The Codex service running the tool found, or its stand-by when there is none.
template <typename Service, typename StandBy, typename Contract>
std::shared_ptr<Contract>
codexOrStandBy(const LexorinSettings& settings, const CodexLocator& codex,
               std::chrono::milliseconds timeout = CodexProcessExecutor::defaultTimeout)
{
    // The locator runs here only once. A tool installed after the service is built is not picked
    // up, and a tool missing at this point leaves the stand-by in place for the service's
    // lifetime.
    const std::optional<QString> tool = codex();
    if (!tool) {
        return std::make_shared<StandBy>();
    }
    // The timeout defaults to CodexProcessExecutor::defaultTimeout; the deck generator passes its
    // own.
    return std::make_shared<Service>(CodexProcessExecutor::fastExecutor(*tool, timeout), contextOf(settings));
}

} // namespace

std::optional<QString> codexOnThisMachine()
{
    // Searches using the environment the process has at the moment of the call.
    return CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment());
}

std::shared_ptr<TranslationProviding> makeAppLocalTranslationService(QNetworkAccessManager* session,
                                                                     LexorinSettings settings)
{
    auto local = std::make_shared<LocalTranslationService>(
        session, [settings] { return settings.localTranslationURL(); });
    return std::make_shared<RussianTranslationValidationService>(std::move(local));
}

std::shared_ptr<TranslationProviding> makeAppTranslationService(QNetworkAccessManager* session,
                                                                LexorinSettings settings,
                                                                std::optional<QUrl> deepLEndpoint,
                                                                CodexLocator codex)
{
    // DeepLAPIKeyStore::load is handed over as a function rather than a key, so the key is not
    // fixed when the service is built.
    auto deepL = std::make_shared<DeepLTranslationService>(session, &DeepLAPIKeyStore::load,
                                                           contextOf(settings), std::move(deepLEndpoint));
    // The AI translator comes from makeAppAITranslationService, so it carries its own Russian
    // check and its own Codex-or-stand-by choice. Both branches of the fallback are therefore
    // validated.
    return std::make_shared<FallbackTranslationService>(
        std::make_shared<RussianTranslationValidationService>(std::move(deepL)),
        makeAppAITranslationService(settings, std::move(codex)));
}

std::shared_ptr<TranslationProviding> makeAppAITranslationService(LexorinSettings settings,
                                                                  CodexLocator codex)
{
    return std::make_shared<RussianTranslationValidationService>(
        codexOrStandBy<CodexTranslationService, UnavailableAITranslationService, TranslationProviding>(
            settings, codex));
}

std::shared_ptr<ExampleSentenceGenerating> makeAppExampleSentenceGenerator(LexorinSettings settings,
                                                                           CodexLocator codex)
{
    return codexOrStandBy<CodexExampleSentenceService, UnavailableExampleSentenceGenerator,
                          ExampleSentenceGenerating>(settings, codex);
}

std::shared_ptr<ExampleSentenceGenerating> makeAppDictionaryExampleGenerator()
{
    return std::make_shared<DictionaryExampleService>();
}

std::shared_ptr<RecommendedDeckGenerating> makeAppRecommendedDeckGenerator(LexorinSettings settings,
                                                                           CodexLocator codex)
{
    return codexOrStandBy<CodexRecommendedDeckService, UnavailableRecommendedDeckGenerator,
                          RecommendedDeckGenerating>(settings, codex, CodexRecommendedDeckService::timeout);
}

std::shared_ptr<BackendSyncing> makeAppBackendSyncService(QNetworkAccessManager* session,
                                                          LexorinSettings settings)
{
    // The sync and snapshot services get the same address lambda and token loader. Both follow the
    // backend URL in the settings and fall back to the hosted one.
    return std::make_shared<BackendSyncService>(
        session, [settings] { return settings.backendURL(); }, &BackendAPIKeyStore::load);
}

std::unique_ptr<BackendSnapshotService> makeAppBackendSnapshotService(QNetworkAccessManager* session,
                                                                      LexorinSettings settings)
{
    return std::make_unique<BackendSnapshotService>(
        session, [settings] { return settings.backendURL(); }, &BackendAPIKeyStore::load);
}
