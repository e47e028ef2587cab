#pragma once

#include <QString>

// The X keysym name ("space", "k", "F9", "slash") of a Qt key a shortcut may end with, as
// the desktop portal's triggers and the XDG shortcut texts write keys; empty for a key
// without one here.
QString keysymName(int key);
