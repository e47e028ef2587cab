#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

// One system-wide key on X11: grabbed on the root window (also with CapsLock and
// NumLock on, which X counts as modifiers), matched in a native event filter and
// released when the object goes. A key that cannot be grabbed (another client owns
// it, or the session is not X11) writes one line to the log (the category
// "lexorin.shortcuts"), and the application goes on without it. `X11GlobalShortcuts`
// holds the application's keys.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // The key as X sees it: a keysym and a mask of X modifier bits.
    struct XKey {
        std::uint32_t keysym = 0;
        std::uint16_t modifiers = 0;
        friend bool operator==(const XKey&, const XKey&) = default;
    };
    // The X form of a one-key sequence such as "Ctrl+Alt+Space"; nothing for an empty
    // sequence, several keys in a row, or a key without an X keysym.
    static std::optional<XKey> xKeyFor(const QKeySequence& sequence);

    // Whether Qt talks to an X server that keys can be grabbed on.
    static bool hasDisplay();

    // status() when the session has no X11 display to grab on.
    static constexpr int noDisplayStatus = -1;
    // status() when the key sequence has no X form.
    static constexpr int unsupportedKeyStatus = -2;

    GlobalHotKey(const QKeySequence& sequence, std::uint32_t identifierID, std::function<void()> action,
                 QObject* parent = nullptr);
    ~GlobalHotKey() override;
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    bool isRegistered() const { return m_keycode != 0; }
    // 0 when the key was grabbed; otherwise the X error code (10 is BadAccess: another
    // client holds the key) or one of the statuses above.
    int status() const { return m_status; }
    std::uint32_t identifierID() const { return m_identifierID; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void grab(const XKey& key);

    std::uint32_t m_identifierID;
    std::function<void()> m_action;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    int m_status = 0;
};
