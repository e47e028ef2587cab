# A private desktop session that never touches the user's own files, settings or
# keyring: a temporary home, the secret service unlocked with a throw-away password, a
# PulseAudio server with a null sink and a sine source, and an X display (Xvfb with
# openbox). Sourced by scripts run under dbus-run-session (test-session.sh,
# measure-app-session.sh); what it starts is stopped by process id when the script exits.

# lexorin_start_desktop_session: sets HOME and the XDG folders to a temporary folder
# ($lexorin_session_dir), starts the services and exports LEXORIN_TEST_DISPLAY (empty when
# Xvfb does not start).
lexorin_start_desktop_session() {
    lexorin_session_dir="$(mktemp -d /tmp/lexorin-session.XXXXXX)"
    lexorin_session_pids=()
    trap lexorin_stop_desktop_session EXIT

    export HOME="$lexorin_session_dir/home"
    export XDG_CONFIG_HOME="$lexorin_session_dir/config"
    export XDG_DATA_HOME="$lexorin_session_dir/data"
    export XDG_CACHE_HOME="$lexorin_session_dir/cache"
    export XDG_RUNTIME_DIR="$lexorin_session_dir/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset LEXORIN_DATA_DIRECTORY

    # The secret service, unlocked with a throw-away password (an empty one makes the
    # keyring prompt). In the foreground it stays our child, so it can be stopped by id.
    printf 'lexorin-test\n' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$lexorin_session_dir/keyring.log" 2>&1 &
    lexorin_session_pids+=("$!")
    for _ in $(seq 1 50); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
        sleep 0.1
    done

    # Audio: a null sink to speak into and a sine source to listen to.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$lexorin_session_dir/pulse.log" \
        -L module-native-protocol-unix -L "module-null-sink sink_name=nullsink" \
        -L module-sine-source -L module-always-sink &
    lexorin_session_pids+=("$!")
    for _ in $(seq 1 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done

    # A real X display with a window manager. Xvfb picks a free display number.
    export LEXORIN_TEST_DISPLAY=""
    exec 5>"$lexorin_session_dir/display"
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -auth /dev/null >"$lexorin_session_dir/xvfb.log" 2>&1 &
    lexorin_session_pids+=("$!")
    exec 5>&-
    for _ in $(seq 1 50); do
        [[ -s "$lexorin_session_dir/display" ]] && break
        sleep 0.1
    done
    if [[ -s "$lexorin_session_dir/display" ]]; then
        LEXORIN_TEST_DISPLAY=":$(head -n1 "$lexorin_session_dir/display")"
        DISPLAY="$LEXORIN_TEST_DISPLAY" openbox --sm-disable >"$lexorin_session_dir/openbox.log" 2>&1 &
        lexorin_session_pids+=("$!")
        for _ in $(seq 1 50); do
            DISPLAY="$LEXORIN_TEST_DISPLAY" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
        done
    fi
}

lexorin_stop_desktop_session() {
    local pid
    for pid in "${lexorin_session_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${lexorin_session_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$lexorin_session_dir"
}
