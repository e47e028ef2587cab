#pragma once

#include "LexorinSettings.h"
#include "backend/BackendSnapshotService.h"
#include "translation/BackendSyncing.h"
#include "translation/ExampleSentenceGenerating.h"
#include "translation/RecommendedDeckGenerating.h"
#include "translation/TranslationProviding.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The services the application runs with. Every provider reads the settings and the
// secret store at the moment of each request, so a change applies without restart.
// `session` is the process's one network session.

// Where the Codex tool is, or nothing; asked once by each factory that needs it.
using CodexLocator = std::function<std::optional<QString>()>;
// The tool found on this machine with the process's environment.
std::optional<QString> codexOnThisMachine();

// The local translation server, answers checked for Russian.
std::shared_ptr<TranslationProviding> makeAppLocalTranslationService(QNetworkAccessManager* session,
                                                                     LexorinSettings settings = {});
// The automatic route: DeepL checked for Russian, falling back to a separate AI
// translator. `deepLEndpoint` replaces DeepL's own address (tests only).
std::shared_ptr<TranslationProviding>
makeAppTranslationService(QNetworkAccessManager* session, LexorinSettings settings = {},
                          std::optional<QUrl> deepLEndpoint = std::nullopt,
                          CodexLocator codex = codexOnThisMachine);
// The AI translator checked for Russian; a stand-by that fails at once when Codex is
// not installed.
std::shared_ptr<TranslationProviding> makeAppAITranslationService(LexorinSettings settings = {},
                                                                  CodexLocator codex = codexOnThisMachine);
std::shared_ptr<ExampleSentenceGenerating>
makeAppExampleSentenceGenerator(LexorinSettings settings = {}, CodexLocator codex = codexOnThisMachine);
// The usage examples of the bundled dictionaries (no service needed): where the Codex
// examples are missing or fail.
std::shared_ptr<ExampleSentenceGenerating> makeAppDictionaryExampleGenerator();
// With the deck's longer time-out.
std::shared_ptr<RecommendedDeckGenerating>
makeAppRecommendedDeckGenerator(LexorinSettings settings = {}, CodexLocator codex = codexOnThisMachine);
std::shared_ptr<BackendSyncing> makeAppBackendSyncService(QNetworkAccessManager* session,
                                                          LexorinSettings settings = {});
// Reads back the snapshots the backend keeps, with the same address and token.
std::unique_ptr<BackendSnapshotService> makeAppBackendSnapshotService(QNetworkAccessManager* session,
                                                                      LexorinSettings settings = {});
