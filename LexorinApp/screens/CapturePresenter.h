#pragma once

#include "ViewModelStates.h"

#include <QObject>
#include <QVariantMap>

// What the add tab and the footer show for the view model's states: the symbol, its
// colour role and the text, from one table that tests can read without a window.
class CapturePresenter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // {"symbol", "tone" ("secondary", "green" or "orange"), "text"} of the status row.
    Q_INVOKABLE static QVariantMap translationStatus(const TranslationState& state, bool translatedByAI);
    // {"symbol", "tone", "tooltip"} of the footer's sync status; no symbol while idle or syncing.
    Q_INVOKABLE static QVariantMap syncStatus(SyncState state);
    // The same for QML, which hands over the state's parts as plain values.
    Q_INVOKABLE static QVariantMap translationStatusFor(int kind, const QString& message, bool translatedByAI)
    {
        return translationStatus({static_cast<TranslationState::Kind>(kind), message}, translatedByAI);
    }
    Q_INVOKABLE static QVariantMap syncStatusFor(int state)
    {
        return syncStatus(static_cast<SyncState>(state));
    }
    // The bundled cover picture of a topic deck ("DeckCovers/<id>.png"), or "" when there is
    // none and the screen draws its own cover.
    Q_INVOKABLE static QString deckCoverSource(const QString& topicID);
    // The portable text of a pressed key with its modifiers ("Ctrl+Alt+Space"), or ""
    // when it is only a modifier or has no Ctrl, Alt or Super: a system-wide key must
    // never take a plain key from other applications.
    Q_INVOKABLE static QString keyText(int key, int modifiers);
    // "<n> карточек · <m> к повторению", the count line of the tray menu.
    Q_INVOKABLE static QString countLine(int cards, int due);
    // A count with its word in the Russian form for it: count(2, "тема", "темы", "тем")
    // is "2 темы".
    Q_INVOKABLE static QString count(int count, const QString& one, const QString& few, const QString& many);
    Q_INVOKABLE static QString cardCount(int count);
    Q_INVOKABLE static QString wordCount(int count);
};
