/*
 * Grabs one key combination on the X root window through XCB and passes its presses to a callback.
 * xKeyFor turns a Qt key sequence into a keysym and an X modifier mask, and grab finds the keycode
 * and grabs it under each lock combination. Only a fully successful grab leaves m_keycode nonzero,
 * and isRegistered, the event filter and the destructor's ungrab all depend on that. The native
 * event filter matches presses by keycode and meaningful modifiers, then queues the action.
 */
#include "GlobalHotKey.h"

#include "GlobalShortcuts.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <memory>

namespace {

// X modifier bits (xproto.h's ModMask values).
constexpr std::uint16_t shiftMask = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t capsLockMask = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t controlMask = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t altMask = XCB_MOD_MASK_1;
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
constexpr std::uint16_t superMask = XCB_MOD_MASK_4;
// Only these four bits take part in matching a press; the CapsLock and NumLock bits are masked
// away, so either lock state still triggers the key.
constexpr std::uint16_t meaningfulModifiers = shiftMask | controlMask | altMask | superMask;
// Lock keys that must not stop the key from working.
constexpr std::array<std::uint16_t, 4> lockCombinations{0, capsLockMask, numLockMask,
                                                        capsLockMask | numLockMask};

// Null when there is no Qt application or Qt runs on a platform other than xcb; callers treat that
// as no display.
xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::optional<std::uint32_t> keysymFor(int qtKey)
{
    // Latin-1 keys share their code with the keysym; X names letters by their lower case.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Qt codes letters by their upper-case ASCII value: Qt::Key_K is 0x4b, giving 0x4b - 0x41
        // + 'a' = 'k'.
        return std::uint32_t(qtKey - Qt::Key_A + 'a');
    }
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        return std::uint32_t(qtKey);
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Function keys are consecutive in both Qt and X, so F3 gives 0xffbe + 2 = 0xffc0.
        return std::uint32_t(0xffbe + (qtKey - Qt::Key_F1));
    }
    switch (qtKey) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Print:
        return 0xff61;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<GlobalHotKey::XKey> GlobalHotKey::xKeyFor(const QKeySequence& sequence)
{
    // Rejects the empty sequence and multi-chord sequences such as Ctrl+K, Ctrl+S, since one grab
    // can hold only one chord.
    if (sequence.count() != 1) {
        return std::nullopt;
    }
    const QKeyCombination combination = sequence[0];
    const std::optional<std::uint32_t> keysym = keysymFor(combination.key());
    if (!keysym) {
        return std::nullopt;
    }
    // Keypad, group and any other Qt modifiers are dropped; only the four mapped below reach the
    // grab.
    const Qt::KeyboardModifiers qtModifiers = combination.keyboardModifiers();
    std::uint16_t modifiers = 0;
    if (qtModifiers & Qt::ShiftModifier) {
        modifiers |= shiftMask;
    }
    if (qtModifiers & Qt::ControlModifier) {
        modifiers |= controlMask;
    }
    if (qtModifiers & Qt::AltModifier) {
        modifiers |= altMask;
    }
    if (qtModifiers & Qt::MetaModifier) {
        modifiers |= superMask;
    }
    return XKey{*keysym, modifiers};
}

GlobalHotKey::GlobalHotKey(const QKeySequence& sequence, std::uint32_t identifierID,
                           std::function<void()> action, QObject* parent)
    : QObject(parent), m_identifierID(identifierID), m_action(std::move(action))
{
    const std::optional<XKey> key = xKeyFor(sequence);
    if (!key) {
        m_status = unsupportedKeyStatus;
    } else {
        grab(*key);
    }
    // A conversion failure and a grab failure both end here, with one log line and no event
    // filter, which leaves the object inert.
    if (m_status != 0) {
        logHotKeyFailure(m_identifierID, m_status);
        return;
    }
    // Installed only after a full grab, so the filter never sees presses for a key this object
    // does not hold.
    qGuiApp->installNativeEventFilter(this);
}

GlobalHotKey::~GlobalHotKey()
{
    // An unregistered key installed no filter and holds no grabs, so there is nothing to undo.
    if (!isRegistered()) {
        return;
    }
    qGuiApp->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = x11Connection()) {
        const xcb_window_t root = rootWindow(connection);
        for (const std::uint16_t locks : lockCombinations) {
            xcb_ungrab_key(connection, m_keycode, root, std::uint16_t(m_modifiers | locks));
        }
        xcb_flush(connection);
    }
}

void GlobalHotKey::grab(const XKey& key)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        m_status = noDisplayStatus;
        return;
    }
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    // xcb_key_symbols_get_keycode returns a malloc'd list ended by XCB_NO_SYMBOL, freed here with
    // free; only its first keycode is grabbed.
    const std::unique_ptr<xcb_keycode_t, decltype(&free)> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), key.keysym), &free);
    // A null list, or one whose first entry is the terminator, means the current keyboard map has
    // no key for this keysym.
    if (!keycodes || keycodes.get()[0] == XCB_NO_SYMBOL) {
        m_status = unsupportedKeyStatus;
        return;
    }
    const xcb_keycode_t keycode = keycodes.get()[0];
    const xcb_window_t root = rootWindow(connection);
    std::array<xcb_void_cookie_t, lockCombinations.size()> cookies{};
    for (std::size_t index = 0; index < lockCombinations.size(); ++index) {
        // All four grabs are sent before any is checked, so the wait for the server happens once
        // instead of between grabs.
        cookies[index] =
            xcb_grab_key_checked(connection, 1, root, std::uint16_t(key.modifiers | lockCombinations[index]),
                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            // The first error decides the status and later ones are only freed; for example,
            // BadAccess (10) from another client's grab becomes the status.
            if (m_status == 0) {
                m_status = error->error_code;
            }
            free(error);
        }
    }
    if (m_status != 0) {
        // Release the combinations that did succeed: a half-grabbed key would swallow
        // presses without ever acting on them.
        for (const std::uint16_t locks : lockCombinations) {
            xcb_ungrab_key(connection, keycode, root, std::uint16_t(key.modifiers | locks));
        }
        xcb_flush(connection);
        return;
    }
    // Set only on full success; a zero keycode is what marks the key as not registered.
    m_keycode = keycode;
    m_modifiers = key.modifiers;
}

bool GlobalHotKey::hasDisplay()
{
    return x11Connection() != nullptr;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event another client sent with SendEvent; masking it lets such presses
    // match too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // A grab of Ctrl+Alt+Space pressed with CapsLock on arrives with state Ctrl|Alt|Lock; masking
    // leaves Ctrl|Alt, which equals m_modifiers.
    if (press->detail != m_keycode || (press->state & meaningfulModifiers) != m_modifiers) {
        return false;
    }
    // Act on a later turn of the event loop, never inside X event dispatch. The event
    // goes on to Qt, which has no window for the root and drops it, but first takes its
    // time stamp as the last user action: bringing a window forward then counts as
    // asked for by the user, which window managers' focus-stealing rules look at.
    QMetaObject::invokeMethod(
        this, [this] { m_action(); }, Qt::QueuedConnection);
    return false;
}
