#!/usr/bin/env bash
# Runs ctest in a private session that never touches the user's own files, settings
# or keyring: a temporary home, the secret service unlocked with a throw-away
# password, a PulseAudio server with a null sink and a sine source, the offscreen Qt
# platform, an X display (Xvfb with openbox) for the capture tests, and a PostgreSQL
# server for the backend's tests. Started
# under dbus-run-session by scripts/test; stops what it started by process id.
set -uo pipefail
build_dir="$1"
shift

session_dir="$(mktemp -d /tmp/lexorin-test-session.XXXXXX)"
started_pids=()
postgres_pid=""
postgres_dir=""
cleanup() {
    local pid
    if [[ -n "$postgres_pid" ]]; then
        kill -INT "$postgres_pid" 2>/dev/null || true # a fast shutdown
        wait "$postgres_pid" 2>/dev/null || true
    fi
    [[ -n "$postgres_dir" ]] && rm -rf "$postgres_dir"
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$session_dir"
}
trap cleanup EXIT

export HOME="$session_dir/home"
export XDG_CONFIG_HOME="$session_dir/config"
export XDG_DATA_HOME="$session_dir/data"
export XDG_CACHE_HOME="$session_dir/cache"
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset LEXORIN_DATA_DIRECTORY
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The secret service, unlocked with a throw-away password (an empty one makes the
# keyring prompt). In the foreground it stays our child, so it can be stopped by id.
printf 'lexorin-test\n' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$session_dir/keyring.log" 2>&1 &
started_pids+=("$!")
for _ in $(seq 1 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
done

# Audio: a null sink to speak into and a sine source to listen to.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$session_dir/pulse.log" \
    -L module-native-protocol-unix -L "module-null-sink sink_name=nullsink" \
    -L module-sine-source -L module-always-sink &
started_pids+=("$!")
for _ in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done

# A PostgreSQL server in a folder of its own, for the backend's tests (each test
# creates and drops its own databases). PostgreSQL refuses to run as root, so under
# root it runs as nobody. Reached through its socket folder only.
postgres_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
if [[ -n "$postgres_bin" && -x "$postgres_bin/postgres" ]]; then
    postgres_dir="$(mktemp -d /tmp/lexorin-test-postgresql.XXXXXX)"
    as_postgres=()
    if [[ "$(id -u)" -eq 0 ]]; then
        chown nobody:nogroup "$postgres_dir"
        as_postgres=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    if "${as_postgres[@]}" "$postgres_bin/initdb" -D "$postgres_dir/data" -U lexorin --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$session_dir/postgresql-initdb.log" 2>&1; then
        "${as_postgres[@]}" "$postgres_bin/postgres" -D "$postgres_dir/data" -k "$postgres_dir" \
            -c listen_addresses='' >"$session_dir/postgresql.log" 2>&1 &
        postgres_pid="$!"
        for _ in $(seq 1 100); do
            "$postgres_bin/pg_isready" -q -h "$postgres_dir" && break
            sleep 0.1
        done
        export LEXORIN_TEST_POSTGRESQL_URL="postgresql:///postgres?host=$postgres_dir&user=lexorin"
    else
        export LEXORIN_TEST_POSTGRESQL_URL="unavailable: initdb failed: $(tail -n3 "$session_dir/postgresql-initdb.log")"
    fi
else
    export LEXORIN_TEST_POSTGRESQL_URL="unavailable: no PostgreSQL server (Debian package postgresql)"
fi

# A real X display with a window manager, for the tests of capture from other
# applications (other tests stay offscreen). Xvfb picks a free display number.
exec 5>"$session_dir/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -auth /dev/null >"$session_dir/xvfb.log" 2>&1 &
started_pids+=("$!")
exec 5>&-
for _ in $(seq 1 50); do
    [[ -s "$session_dir/display" ]] && break
    sleep 0.1
done
if [[ -s "$session_dir/display" ]]; then
    export LEXORIN_TEST_DISPLAY=":$(head -n1 "$session_dir/display")"
    DISPLAY="$LEXORIN_TEST_DISPLAY" openbox --sm-disable >"$session_dir/openbox.log" 2>&1 &
    started_pids+=("$!")
    for _ in $(seq 1 50); do
        DISPLAY="$LEXORIN_TEST_DISPLAY" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
else
    echo "Xvfb did not start; the desktop capture tests will be skipped" >&2
fi

cd "$build_dir"
ctest --output-on-failure --timeout 600 "$@"
