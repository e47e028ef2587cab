#pragma once

#include "GlobalShortcuts.h"

// No system-wide keys: the session offers Lexorin no way to bind them (Wayland without
// the portal's global shortcuts). It binds nothing, logs each key as not registered,
// and the settings window tells the learner to bind the commands in the desktop's own
// settings.
class NoGlobalShortcuts : public GlobalShortcuts {
    Q_OBJECT

public:
    static const QString explanation;

    Backend backend() const override { return Backend::none; }
    bool isAvailable() const override { return false; }
    void bind(std::vector<GlobalShortcut> shortcuts) override;
    bool needsDesktopBinding() const override { return true; }
};
