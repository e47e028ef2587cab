#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// The states the view model publishes, as small values QML can read.

// Progress of the translation of the captured term.
class TranslationState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString message MEMBER message)

public:
    enum class Kind {
        idle,         // nothing to translate, or the capture was just saved
        loading,      // a translation is under way and nothing is shown yet
        localPreview, // the local answer is shown; the remote one is awaited
        localOnly,    // the remote answer failed; the local one stays (`message`: why, when
                      // no remote translator was even asked)
        ready,        // a final answer (remote, AI, or typed by the learner: then `message`
                      // says it is the learner's own)
        cached,       // taken from an existing card without asking any service
        failed,       // no translation; `message` says why
    };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString message;

    static TranslationState of(Kind kind) { return {kind, {}}; }
    static TranslationState failed(QString message) { return {Kind::failed, std::move(message)}; }

    friend bool operator==(const TranslationState&, const TranslationState&) = default;
};

// Progress of example sentences.
class ExampleGenerationState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString message MEMBER message)

public:
    enum class Kind { idle, loading, ready, failed };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString message;

    static ExampleGenerationState of(Kind kind) { return {kind, {}}; }
    static ExampleGenerationState failed(QString message) { return {Kind::failed, std::move(message)}; }

    friend bool operator==(const ExampleGenerationState&, const ExampleGenerationState&) = default;
};

// Generation of a topic deck; `topicID` names the topic it is about.
class RecommendedDeckGenerationState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString topicID MEMBER topicID)
    Q_PROPERTY(QString message MEMBER message)

public:
    enum class Kind { idle, loading, ready, failed };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString topicID;
    QString message;

    static RecommendedDeckGenerationState idle() { return {}; }
    static RecommendedDeckGenerationState loading(QString topicID)
    {
        return {Kind::loading, std::move(topicID), {}};
    }
    static RecommendedDeckGenerationState ready(QString topicID)
    {
        return {Kind::ready, std::move(topicID), {}};
    }
    static RecommendedDeckGenerationState failed(QString topicID, QString message)
    {
        return {Kind::failed, std::move(topicID), std::move(message)};
    }

    friend bool operator==(const RecommendedDeckGenerationState&,
                           const RecommendedDeckGenerationState&) = default;
};

// The backend upload of the deck.
class SyncStates {
    Q_GADGET

public:
    enum class SyncState { idle, syncing, synced, unavailable };
    Q_ENUM(SyncState)
};
using SyncState = SyncStates::SyncState;

// The tabs of the main window, in order.
class Modes {
    Q_GADGET

public:
    enum class Mode { capture, review, games, dashboard, recommendations, tutor };
    Q_ENUM(Mode)

    // "Добавить", "Повтор", "Игры", "Итоги", "Колоды", "AI Tutor".
    Q_INVOKABLE static QString title(Mode mode);
};
using Mode = Modes::Mode;
