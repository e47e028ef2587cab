#pragma once

#include "GlobalHotKey.h"
#include "GlobalShortcuts.h"

#include <memory>
#include <vector>

// The keys as X11 key grabs on the root window, one `GlobalHotKey` each. A key that
// cannot be grabbed (taken by another client, no X form) is named in the message, and
// the others work.
class X11GlobalShortcuts : public GlobalShortcuts {
    Q_OBJECT

public:
    Backend backend() const override { return Backend::x11; }
    bool isAvailable() const override;
    void bind(std::vector<GlobalShortcut> shortcuts) override;

    // The grab for a key, or null when none was asked for with that identifier.
    GlobalHotKey* key(std::uint32_t identifierID) const;

private:
    struct Bound {
        QString keyText;
        std::unique_ptr<GlobalHotKey> key;
    };
    std::vector<Bound> m_keys;
};
