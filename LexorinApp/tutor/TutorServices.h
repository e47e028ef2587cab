#pragma once

#include "LexorinSettings.h"
#include "VoiceAgentConversation.h"
#include "translation/TutorSessionProviding.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QQmlEngine;

// What a tutor controller is built with: where its conversation tokens come from (a new
// provider for each controller), how a conversation is made, whether the microphone may be
// used, and the settings it reads the learning context from.
struct TutorServices {
    std::function<std::shared_ptr<TutorSessionProviding>()> makeSessionProvider;
    std::function<std::shared_ptr<VoiceAgentConversation>()> makeConversation;
    std::function<QCoro::Task<bool>()> microphoneAccess;
    LexorinSettings settings;

    // The application's: the backend's tutor tokens (its address from the settings, the
    // learner's backend token from the secret store), the WebSocket client with the
    // sound server's microphone.
    static TutorServices application(QNetworkAccessManager* session, LexorinSettings settings = {});
    // Without a network session: tokens always fail with the invalid-address message.
    static TutorServices standBy(LexorinSettings settings = {});
};

// A conversation shared between the controller and the tasks that await it; deleted
// later on its own thread, never inside one of its own signals.
std::shared_ptr<VoiceAgentConversation> sharedConversation(VoiceAgentConversation* conversation);

// `import Lexorin.Tutor`: `AITutorSessionController`, and the transcript model type.
void registerTutorQmlTypes();
// The services the tutor screens of `engine` build their controllers with (the stand-by
// ones until this is called).
void publishTutorServices(QQmlEngine& engine, TutorServices services);
// What was published for the engine that created `object`, or the stand-by services.
TutorServices tutorServicesFor(const QObject* object);
