/*
 * Builds the bundles of factories the tutor controller uses, and stores one bundle per QML engine.
 * application() wires up the backend-backed session service and the microphone check; standBy()
 * differs only in its session provider, a no-op service. publishTutorServices keeps the bundle in
 * a named child of the engine, replacing any earlier one, and tutorServicesFor finds it through an
 * object's engine.
 */
#include "TutorServices.h"

#include "AITutorSessionController.h"
#include "AudioThread.h"
#include "BackendAPIKeyStore.h"
#include "TutorTranscriptModel.h"
#include "VoiceAgentClient.h"
#include "backend/TutorSessionService.h"

#include <QQmlEngine>

namespace {

// The services of one engine, kept as its child.
class TutorServicesHolder : public QObject {
public:
    TutorServicesHolder(TutorServices published, QObject* parent)
        : QObject(parent), services(std::move(published))
    {
        setObjectName(QStringLiteral("lexorinTutorServices"));
    }
    TutorServices services;
};

} // namespace

std::shared_ptr<VoiceAgentConversation> sharedConversation(VoiceAgentConversation* conversation)
{
    // The deleter hands destruction to deleteLater, so the conversation is destroyed from its
    // thread's event loop after its last owner lets go, not inside the call that dropped it.
    return std::shared_ptr<VoiceAgentConversation>(conversation,
                                                   [](VoiceAgentConversation* gone) { gone->deleteLater(); });
}

TutorServices TutorServices::application(QNetworkAccessManager* session, LexorinSettings settings)
{
    TutorServices services;
    services.makeSessionProvider = [session, settings]() -> std::shared_ptr<TutorSessionProviding> {
        return std::make_shared<TutorSessionService>(
            session, [settings] { return settings.backendURL(); }, &BackendAPIKeyStore::load);
    };
    services.makeConversation = [] {
        return sharedConversation(new VoiceAgentClient);
    };
    services.microphoneAccess = &AudioThread::microphoneAvailable;
    services.settings = std::move(settings);
    return services;
}

TutorServices TutorServices::standBy(LexorinSettings settings)
{
    TutorServices services;
    services.makeSessionProvider = []() -> std::shared_ptr<TutorSessionProviding> {
        return std::make_shared<NoOpTutorSessionService>();
    };
    services.makeConversation = [] {
        return sharedConversation(new VoiceAgentClient);
    };
    services.microphoneAccess = &AudioThread::microphoneAvailable;
    services.settings = std::move(settings);
    return services;
}

void registerTutorQmlTypes()
{
    const char* uri = "Lexorin.Tutor";
    qmlRegisterType<AITutorSessionController>(uri, 1, 0, "AITutorSessionController");
    qmlRegisterUncreatableType<TutorTranscriptModel>(uri, 1, 0, "TutorTranscriptModel",
                                                     QStringLiteral("published by the tutor controller"));
}

void publishTutorServices(QQmlEngine& engine, TutorServices services)
{
    // Deleting the old holder first keeps a single holder per engine, so findChild in
    // tutorServicesFor cannot pick a stale one.
    delete engine.findChild<TutorServicesHolder*>(QStringLiteral("lexorinTutorServices"),
                                                  Qt::FindDirectChildrenOnly);
    new TutorServicesHolder(std::move(services), &engine);
}

TutorServices tutorServicesFor(const QObject* object)
{
    if (const QQmlEngine* engine = qmlEngine(object)) {
        if (const auto* holder = engine->findChild<TutorServicesHolder*>(
                QStringLiteral("lexorinTutorServices"), Qt::FindDirectChildrenOnly)) {
            return holder->services;
        }
    }
    // When there is no engine, or none has been published, a standBy bundle with default settings
    // is returned.
    return TutorServices::standBy();
}
