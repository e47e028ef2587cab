# The Debian package of Lexorin, built by CPack (./scripts/package). Included from the
# top-level CMakeLists.txt after the install rules: the package holds what
# `cmake --install` installs, under /usr.
#
# Depends: the shared libraries the programs link (found by dpkg-shlibdeps), and what
# Qt loads at run time that no linker sees: the platform plugins, the QML modules the
# screens import, SVG and speech plugins, Qt's Russian translations, the speech
# recogniser's English model, the translator's dictionaries and the backend's SQLite driver.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lexorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lexorin developers")
set(CPACK_PACKAGE_CONTACT "The Lexorin developers <developers@lexorin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocabulary trainer for Russian-speaking learners of English")
set(CPACK_PACKAGE_DESCRIPTION
    "Words captured in any application (a double Ctrl+C, or a key for quick translation) are\n"
    "translated into Russian and kept as cards in a local deck, reviewed on a spaced-repetition\n"
    "schedule and practised by voice. Includes lexorin-cli, the command-line tool for the deck.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lexorin.org")
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    qt6-qpa-plugins
    qt6-wayland
    libqt6svg6
    qt6-translations-l10n
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qtquick-layouts
    qml6-module-qtquick-window
    qml6-module-qtqml
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtcharts
    qml6-module-qttexttospeech
    "qt6-speech-speechd-plugin | qt6-speech-flite-plugin"
    adwaita-icon-theme
    "default-dbus-session-bus | dbus-session-bus"
    # the offline English speech recogniser's model (the voice games, lexorin-cli hear)
    pocketsphinx-en-us
    # lexorin-translator's dictionaries, and lexorin-backend's database driver
    "mueller7-dict | dict-freedict-eng-rus"
    libqt6sql6-sqlite
)
# The secret store for the DeepL key and the backend token, speech output, and the
# accessibility bus that places the capture panel next to a selection.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | kwalletmanager | keepassxc"
    "speech-dispatcher, speech-dispatcher-espeak-ng"
    at-spi2-core
    dict-freedict-eng-rus
    libqt6sql6-psql
)
include(CPack)
