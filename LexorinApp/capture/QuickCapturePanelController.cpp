/*
 * Drives the capture panel's QML window: it is created once, then shown for a selection (without
 * focus) or for manual entry (with focus), and hidden between uses. Typed queries are debounced by
 * a single-shot timer before the view model is asked to translate them. Resize requests from the
 * view model and the interaction state are coalesced into one queued resizeToContent, which asks
 * the panel geometry for a height. setPanelHeight then changes m_frame, kept in bottom-left space,
 * and animates the window toward it. positionPanel sets the frame's origin and the resize anchor
 * that later resizes keep fixed.
 */
#include "QuickCapturePanelController.h"

#include "LexorinViewModel.h"
#include "ScreenSpace.h"
#include "SpeechPlaybackController.h"
#include "X11WindowHints.h"
#include "translation/QuickCaptureText.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

namespace Geometry = QuickCapturePanelGeometry;

namespace {

QRectF frameOf(const QScreen* screen)
{
    return ScreenSpace::fromQt(screen->geometry());
}

// The available geometry leaves out the areas the platform reserves; it bounds both placement and
// height.
QRectF visibleFrameOf(const QScreen* screen)
{
    return ScreenSpace::fromQt(screen->availableGeometry());
}

// QRectF::intersects is false for an empty rectangle; a point anchor (the pointer)
// belongs to the screen that contains it.
bool touches(const QRectF& screenFrame, const QRectF& rect)
{
    return rect.isEmpty() ? screenFrame.contains(rect.topLeft()) : screenFrame.intersects(rect);
}

// Screens are tried in QGuiApplication::screens() order; null when nothing touches the rectangle,
// and every caller then falls back to another screen.
const QScreen* firstScreenTouching(const QRectF& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (touches(frameOf(screen), rect)) {
            return screen;
        }
    }
    return nullptr;
}

} // namespace

QuickCapturePanelController::QuickCapturePanelController(LexorinViewModel& model, QQmlEngine& engine,
                                                         const QUrl& panelSource, LexorinSettings settings,
                                                         const QString& speechEngine, QObject* parent)
    : QObject(parent), m_model(model), m_settings(std::move(settings)),
      m_speech(new SpeechPlaybackController(m_settings, speechEngine, this))
{
    // Each scheduleManualQuery restarts the timer: typing "cat" with keystrokes 100 ms apart gives
    // one lookup, 300 ms after the "t".
    m_manualQueryTimer.setSingleShot(true);
    m_manualQueryTimer.setInterval(manualQueryDelayMs);
    connect(&m_manualQueryTimer, &QTimer::timeout, this, [this] { submitManualQuery(m_pendingManualQuery); });
    m_resizeAnimation.setDuration(resizeAnimationMs);
    m_resizeAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_resizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // m_panel is a QPointer, so an animation step after the window is gone does nothing.
        if (m_panel) {
            m_panel->setGeometry(value.toRect());
        }
    });

    // The controller is handed to the QML as an initial property; if the result is not a
    // QQuickWindow it is deleted and m_panel stays null, which every panel method checks.
    QQmlComponent component(&engine, panelSource);
    QObject* created =
        component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(this)}});
    m_panel = qobject_cast<QQuickWindow*>(created);
    if (!m_panel) {
        qWarning().noquote() << "The capture panel could not be created:" << component.errorString();
        delete created;
        return;
    }
    // Without focus by default, so a selection capture leaves the keyboard to the learner's
    // application; bringToFront and eventFilter lift this when typing is wanted.
    m_panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                      Qt::WindowDoesNotAcceptFocus);
    m_panel->setColor(Qt::transparent);
    m_panel->installEventFilter(this);
    X11WindowHints::showOnAllDesktops(*m_panel);
    // A placeholder frame at the origin with the minimum height; show or showManual sizes and
    // places it before it is seen.
    m_frame = QRectF(0, 0, Geometry::panelWidth, Geometry::minimumHeight);
    applyFrame(false);

    // The panel follows the capture state; changes made in one turn resize once, later.
    for (const auto signal :
         {&LexorinViewModel::englishUpdated, &LexorinViewModel::russianChanged,
          &LexorinViewModel::translationStateChanged, &LexorinViewModel::captureExamplesChanged,
          &LexorinViewModel::captureExampleGenerationStateChanged}) {
        connect(&m_model, signal, this, &QuickCapturePanelController::scheduleResize);
    }
    connect(&m_interaction, &QuickCaptureInteractionState::isManualEntryChanged, this,
            &QuickCapturePanelController::scheduleResize);
    connect(&m_interaction, &QuickCaptureInteractionState::hasSubmittedManualQueryChanged, this,
            &QuickCapturePanelController::scheduleResize);
}

QuickCapturePanelController::~QuickCapturePanelController()
{
    if (m_panel) {
        // The filter is removed before the window is deleted, so none of its teardown events reach
        // eventFilter.
        m_panel->removeEventFilter(this);
        delete m_panel;
    }
}

bool QuickCapturePanelController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void QuickCapturePanelController::show(const QString& copiedText, const std::optional<QRectF>& near)
{
    m_manualQueryTimer.stop();
    // Forgetting the last manual query means a later manual entry looks up even the same text
    // again.
    m_lastSubmittedManualQuery.reset();
    m_interaction.beginSelectionCapture();
    m_lastAnchor = near ? *near : pointerAnchor();
    m_model.captureSelection(copiedText);
    // Sized for the copied text in the loading state before any answer, so the panel opens near
    // its final height; the model's later signals resize it again.
    resizePanel(copiedText, QString(), TranslationState::of(TranslationState::Kind::loading));
    // Placed after resizing because placeNear works from m_frame's current size.
    positionPanel(*m_lastAnchor);
    bringToFront(false);
}

void QuickCapturePanelController::showManual(const std::optional<QString>& prefilledQuery)
{
    m_manualQueryTimer.stop();
    m_lastSubmittedManualQuery.reset();
    m_interaction.beginManualEntry(prefilledQuery);
    m_lastAnchor = pointerAnchor();
    // beginManualEntry has just cleared the submitted flag, so the geometry gives the header-only
    // height.
    resizePanel(QString(), QString(), TranslationState());
    positionPanel(*m_lastAnchor);
    bringToFront(true);
    // A prefilled query goes through the same delay as typed text.
    if (prefilledQuery) {
        scheduleManualQuery(*prefilledQuery);
    }
}

void QuickCapturePanelController::toggleManual()
{
    if (isVisible() && m_interaction.isManualEntry()) {
        hide();
        return;
    }
    showManual();
}

void QuickCapturePanelController::hide()
{
    m_manualQueryTimer.stop();
    if (m_panel) {
        m_panel->hide();
    }
}

void QuickCapturePanelController::scheduleManualQuery(const QString& query)
{
    m_manualQueryTimer.stop();
    // Clearing the flag shrinks the panel back to its header while the learner is still typing.
    m_interaction.setHasSubmittedManualQuery(false);
    resizePanel(QString(), QString(), TranslationState());
    // A query that normalizes to nothing starts no lookup and forgets the last one, so retyping
    // that earlier word later looks it up again.
    if (!QuickCaptureText::normalized(query)) {
        m_lastSubmittedManualQuery.reset();
        return;
    }
    m_pendingManualQuery = query;
    m_manualQueryTimer.start();
}

void QuickCapturePanelController::submitManualQuery(const QString& query)
{
    m_manualQueryTimer.stop();
    const std::optional<QString> normalized = QuickCaptureText::normalized(query);
    if (!normalized) {
        m_interaction.setHasSubmittedManualQuery(false);
        m_lastSubmittedManualQuery.reset();
        resizePanel(QString(), QString(), TranslationState());
        return;
    }
    // The same normalized query already on show is not looked up a second time.
    if (m_lastSubmittedManualQuery == normalized && m_interaction.hasSubmittedManualQuery()) {
        return;
    }
    m_lastSubmittedManualQuery = normalized;
    m_interaction.setHasSubmittedManualQuery(true);
    m_model.captureSelection(*normalized);
    resizePanel(*normalized, QString(), TranslationState::of(TranslationState::Kind::loading));
}

void QuickCapturePanelController::speak(const QString& text)
{
    // The player trims the text and ignores a blank one.
    m_speech->speak(text, m_settings.englishVoiceLocale());
}

QString QuickCapturePanelController::youGlishURL(const QString& english)
{
    const std::optional<QUrl> url = QuickCaptureText::youGlishURL(english);
    // Fully encoded so the QML gets a percent-encoded link; an empty string when the term gives no
    // page.
    return url ? url->toString(QUrl::FullyEncoded) : QString();
}

void QuickCapturePanelController::scheduleResize()
{
    // The flag stays set until resizeToContent runs, so five model signals in one event-loop turn
    // give a single resize.
    if (m_resizeScheduled) {
        return;
    }
    m_resizeScheduled = true;
    QMetaObject::invokeMethod(this, &QuickCapturePanelController::resizeToContent, Qt::QueuedConnection);
}

void QuickCapturePanelController::resizeToContent()
{
    m_resizeScheduled = false;
    // Reads the model's current state, not the signal arguments, so the one resize sees every
    // change made in that turn.
    resizePanel(m_model.english(), m_model.russian(), m_model.translationState());
}

void QuickCapturePanelController::resizePanel(const QString& english, const QString& russian,
                                              const TranslationState& state)
{
    const Geometry::Content content{
        .english = english,
        .russian = russian,
        .state = state,
        .examplesHeight =
            Geometry::examplesHeight(m_model.captureExampleGenerationState(), m_model.captureExamples()),
        .manualEntryWaiting = m_interaction.isWaitingForManualQuery(),
    };
    setPanelHeight(Geometry::panelHeight(content, availablePanelHeight()));
}

double QuickCapturePanelController::availablePanelHeight() const
{
    // The panel's own screen first, then the one its frame touches, then the primary; with none
    // the geometry gets nullopt and picks its own limit.
    const QScreen* screen = m_panel ? m_panel->screen() : nullptr;
    if (!screen) {
        screen = firstScreenTouching(m_frame);
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return Geometry::availablePanelHeight(screen ? std::optional(visibleFrameOf(screen).height())
                                                 : std::nullopt);
}

void QuickCapturePanelController::setPanelHeight(double height)
{
    // The learner may have dragged the panel: resize from where it is now.
    if (isVisible() && m_resizeAnimation.state() != QAbstractAnimation::Running) {
        // While the animation runs the window is mid-way and m_frame already holds the target, so
        // it is not read back.
        m_frame = ScreenSpace::fromQt(QRectF(m_panel->geometry()));
    }
    // Sub-pixel changes are dropped: a frame of 240.3 asked for 240.6 differs by 0.3 and stays as
    // it is.
    if (std::abs(m_frame.height() - height) <= 0.5) {
        return;
    }
    const QScreen* screen = m_panel ? m_panel->screen() : nullptr;
    if (!screen) {
        screen = firstScreenTouching(m_frame);
    }
    // The edge named by the anchor that positionPanel chose stays put, and the frame is kept
    // within the screen's visible area when a screen is known.
    m_frame = Geometry::resizedFrame(m_frame, height, m_resizeAnchor,
                                     screen ? std::optional(visibleFrameOf(screen)) : std::nullopt);
    // A hidden panel jumps straight to the new frame; only a visible one animates.
    applyFrame(isVisible());
}

void QuickCapturePanelController::positionPanel(const QRectF& near)
{
    const QScreen* screen = firstScreenTouching(near);
    // The anchor's screen, then the pointer's, then the primary; with no screen at all the frame
    // is left where it was.
    if (!screen) {
        screen = firstScreenTouching(pointerAnchor());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const Geometry::Placement placement =
        Geometry::placeNear(near, m_frame.size(), visibleFrameOf(screen), m_interaction.isManualEntry());
    // Kept for every later resize, so the panel grows away from the edge placed next to the
    // anchor.
    m_resizeAnchor = placement.anchor;
    m_frame.moveTopLeft(placement.origin);
    applyFrame(false);
}

void QuickCapturePanelController::applyFrame(bool animated)
{
    if (!m_panel) {
        return;
    }
    const QRect target = ScreenSpace::toQt(m_frame).toRect();
    // Any running animation is stopped first, so an earlier run cannot overwrite the new target.
    m_resizeAnimation.stop();
    if (!animated) {
        m_panel->setGeometry(target);
        return;
    }
    // Starting from the window's actual geometry lets an interrupted animation carry on from where
    // it stopped.
    m_resizeAnimation.setStartValue(m_panel->geometry());
    m_resizeAnimation.setEndValue(target);
    m_resizeAnimation.start();
}

void QuickCapturePanelController::bringToFront(bool takeFocus)
{
    if (!m_panel) {
        return;
    }
    // Set again at each showing because eventFilter may have cleared it during the last one.
    m_panel->setFlag(Qt::WindowDoesNotAcceptFocus, !takeFocus);
    if (const bool rounded = X11WindowHints::translucencyShows(); rounded != m_roundedCorners) {
        m_roundedCorners = rounded;
        emit roundedCornersChanged();
    }
    m_panel->show();
    m_panel->raise();
    if (takeFocus) {
        m_panel->requestActivate();
    }
}

bool QuickCapturePanelController::eventFilter(QObject* watched, QEvent* event)
{
    // Shown after a double copy the panel leaves the keyboard to the learner's
    // application; a click into it means the learner wants to type there (correct the
    // translation, press Escape), so from then on it takes the keyboard.
    if (watched == m_panel && event->type() == QEvent::MouseButtonPress &&
        m_panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        m_panel->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        m_panel->requestActivate();
    }
    return QObject::eventFilter(watched, event);
}

QRectF QuickCapturePanelController::pointerAnchor()
{
    // A zero-size rectangle at the pointer; touches treats such an empty rectangle as a point.
    return ScreenSpace::fromQt(QRectF(QCursor::pos(), QSizeF(0, 0)));
}
