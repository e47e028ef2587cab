#pragma once

#include "LexorinSettings.h"
#include "QuickCaptureInteractionState.h"
#include "QuickCapturePanelGeometry.h"
#include "SpeechPlaybackController.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <optional>

class LexorinViewModel;
class QQmlEngine;

// The floating capture panel: a frameless, always-on-top tool window that opens next
// to a selection without taking the keyboard from the learner's application, or at
// the pointer for manual entry, where it takes focus so the query can be typed. It
// follows the view model's capture state, sizes itself to its content keeping one
// edge fixed, and is hidden and shown again, never rebuilt.
class QuickCapturePanelController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QuickCaptureInteractionState* interaction READ interaction CONSTANT)
    Q_PROPERTY(SpeechPlaybackController* speech READ speech CONSTANT)
    // Rounded see-through corners where the desktop shows through them (checked at each
    // showing: a compositing manager may start or stop); square ones elsewhere.
    Q_PROPERTY(bool roundedCorners READ roundedCorners NOTIFY roundedCornersChanged)

public:
    using ResizeAnchor = QuickCapturePanelGeometry::ResizeAnchor;
    static constexpr int manualQueryDelayMs = 300;
    static constexpr int resizeAnimationMs = 160;

    // panelSource: the QML of the panel's window, created in the engine that holds the
    // screens' context (the view model among it). speechEngine: a Qt speech engine's
    // name, empty for the preferred one.
    QuickCapturePanelController(LexorinViewModel& model, QQmlEngine& engine, const QUrl& panelSource,
                                LexorinSettings settings, const QString& speechEngine = {},
                                QObject* parent = nullptr);
    ~QuickCapturePanelController() override;

    // A selection capture next to the rectangle (bottom-left space), or at the pointer.
    void show(const QString& copiedText, const std::optional<QRectF>& near);
    void showManual(const std::optional<QString>& prefilledQuery = std::nullopt);
    // Closes manual entry when it is open; otherwise opens it at the pointer.
    void toggleManual();

    QuickCaptureInteractionState* interaction() { return &m_interaction; }
    SpeechPlaybackController* speech() { return m_speech; }
    QQuickWindow* panel() const { return m_panel; }
    bool roundedCorners() const { return m_roundedCorners; }
    bool isVisible() const;
    ResizeAnchor resizeAnchor() const { return m_resizeAnchor; }
    // The panel's frame in the bottom-left space (its target while animating).
    QRectF frame() const { return m_frame; }

    Q_INVOKABLE void scheduleManualQuery(const QString& query);
    Q_INVOKABLE void submitManualQuery(const QString& query);
    Q_INVOKABLE void speak(const QString& text);
    // Saved or closed: cancels a pending manual lookup and hides the panel.
    Q_INVOKABLE void hide();
    // The pronunciation page of the term, or "" when there is none.
    Q_INVOKABLE static QString youGlishURL(const QString& english);

signals:
    void roundedCornersChanged();

private:
    void scheduleResize();
    void resizeToContent();
    void resizePanel(const QString& english, const QString& russian, const TranslationState& state);
    double availablePanelHeight() const;
    void setPanelHeight(double height);
    void positionPanel(const QRectF& near);
    void applyFrame(bool animated);
    void bringToFront(bool takeFocus);
    bool eventFilter(QObject* watched, QEvent* event) override;
    static QRectF pointerAnchor();

    LexorinViewModel& m_model;
    LexorinSettings m_settings;
    QuickCaptureInteractionState m_interaction;
    SpeechPlaybackController* m_speech = nullptr;
    QPointer<QQuickWindow> m_panel;
    std::optional<QRectF> m_lastAnchor;
    std::optional<QString> m_lastSubmittedManualQuery;
    QTimer m_manualQueryTimer;
    QString m_pendingManualQuery;
    ResizeAnchor m_resizeAnchor = ResizeAnchor::top;
    QRectF m_frame;
    QVariantAnimation m_resizeAnimation;
    bool m_resizeScheduled = false;
    bool m_roundedCorners = true;
};
