#!/usr/bin/env bash
# Runs ctest in a private session that never touches the user's own files, settings
# or keyring (see desktop-session.sh): the offscreen Qt platform for most tests, and
# the session's X display (Xvfb with openbox) for the capture tests. Started under
# dbus-run-session by scripts/test; stops what it started by process id.
set -uo pipefail
build_dir="$1"
shift
source "$(dirname "${BASH_SOURCE[0]}")/desktop-session.sh"

lexorin_start_desktop_session
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [[ -z "$LEXORIN_TEST_DISPLAY" ]]; then
    echo "Xvfb did not start; the desktop capture tests will be skipped" >&2
fi

cd "$build_dir"
ctest --output-on-failure --timeout 600 "$@"
