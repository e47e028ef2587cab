#pragma once

#include "TaskSlot.h"
#include "ViewModelServices.h"
#include "ViewModelStates.h"
#include "store/Card.h"
#include "translation/TranslationRoute.h"

#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

class LexorinViewModel;

// The view model's capture and translation: the captured term, its translation as it
// arrives (the local answer first, then the remote one), the AI translation, example
// sentences for the term, and saving it as a card. It publishes through the view
// model's properties and signals.
class CaptureFacet {
public:
    explicit CaptureFacet(LexorinViewModel& viewModel) : m_viewModel(viewModel) {}

    const QString& english() const { return m_english; }
    void setEnglish(const QString& english);
    const QString& russian() const { return m_russian; }
    const TranslationState& translationState() const { return m_translationState; }
    TranslationRoute translationRoute() const { return m_translationRoute; }
    const QStringList& captureExamples() const { return m_captureExamples; }
    const ExampleGenerationState& captureExampleGenerationState() const
    {
        return m_captureExampleGenerationState;
    }

    void englishChanged();
    void captureSelection(const QString& text);
    void translateNow();
    void translateWithAI();
    void updateRussianManually(const QString& text);
    bool saveCapturedCard();
    void generateCaptureExamples();

private:
    static QCoro::Task<void> runTranslation(QPointer<LexorinViewModel> self, ViewModelServices services,
                                            QString text, TranslationRoute route,
                                            std::chrono::milliseconds delay, std::stop_token stop);
    static QCoro::Task<void> runProgressiveTranslation(QPointer<LexorinViewModel> self,
                                                       ViewModelServices services, QString text,
                                                       std::stop_token stop);
    static QCoro::Task<void> runCaptureExamples(QPointer<LexorinViewModel> self,
                                                std::shared_ptr<ExampleSentenceGenerating> generator,
                                                QString text, std::stop_token stop);
    // Whether a result made for `text` under `stop` may still be applied.
    static bool stillCurrent(const QPointer<LexorinViewModel>& self, const QString& text,
                             const std::stop_token& stop);

    QString trimmedEnglish() const { return m_english.trimmed(); }
    // A term the deck already translates: shown at once, no service asked.
    bool answerFromDeck(const QString& trimmedText);
    void startTranslation(const QString& text, TranslationRoute route, std::chrono::milliseconds delay);
    // The field's text translated by `route` without waiting; an empty field fails at once.
    void translateFieldAtOnce(TranslationRoute route);
    void resetCaptureExamples();
    void setRussian(const QString& russian);
    void setTranslationState(const TranslationState& state);
    void setTranslationRoute(TranslationRoute route);
    void setCaptureExamples(const QStringList& examples);
    void setCaptureExampleGenerationState(const ExampleGenerationState& state);

    LexorinViewModel& m_viewModel;
    QString m_english;
    QString m_russian;
    TranslationState m_translationState;
    TranslationRoute m_translationRoute = TranslationRoute::automatic;
    QStringList m_captureExamples;
    ExampleGenerationState m_captureExampleGenerationState;
    TaskSlot m_translationTask;
    TaskSlot m_captureExampleTask;
};
