#!/usr/bin/env bash
# Runs ctest in a private session that never touches the user's own files, settings
# or keyring (see desktop-session.sh): the offscreen Qt platform for most tests, the
# session's X display (Xvfb with openbox) for the capture tests, and a PostgreSQL server
# for the backend's tests. Started under dbus-run-session by scripts/test; stops what it
# started by process id.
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

# A PostgreSQL server in a folder of its own, for the backend's tests (each test
# creates and drops its own databases). PostgreSQL refuses to run as root, so under
# root it runs as nobody. Reached through its socket folder only.
postgres_pid=""
postgres_dir=""
stop_test_session() {
    if [[ -n "$postgres_pid" ]]; then
        kill -INT "$postgres_pid" 2>/dev/null || true # a fast shutdown
        wait "$postgres_pid" 2>/dev/null || true
    fi
    [[ -n "$postgres_dir" ]] && rm -rf "$postgres_dir"
    lexorin_stop_desktop_session
}
trap stop_test_session EXIT
postgres_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
if [[ -n "$postgres_bin" && -x "$postgres_bin/postgres" ]]; then
    postgres_dir="$(mktemp -d /tmp/lexorin-test-postgresql.XXXXXX)"
    as_postgres=()
    if [[ "$(id -u)" -eq 0 ]]; then
        chown nobody:nogroup "$postgres_dir"
        as_postgres=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    if "${as_postgres[@]}" "$postgres_bin/initdb" -D "$postgres_dir/data" -U lexorin --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$lexorin_session_dir/postgresql-initdb.log" 2>&1; then
        "${as_postgres[@]}" "$postgres_bin/postgres" -D "$postgres_dir/data" -k "$postgres_dir" \
            -c listen_addresses='' >"$lexorin_session_dir/postgresql.log" 2>&1 &
        postgres_pid="$!"
        for _ in $(seq 1 100); do
            "$postgres_bin/pg_isready" -q -h "$postgres_dir" && break
            sleep 0.1
        done
        export LEXORIN_TEST_POSTGRESQL_URL="postgresql:///postgres?host=$postgres_dir&user=lexorin"
    else
        export LEXORIN_TEST_POSTGRESQL_URL="unavailable: initdb failed: $(tail -n3 "$lexorin_session_dir/postgresql-initdb.log")"
    fi
else
    export LEXORIN_TEST_POSTGRESQL_URL="unavailable: no PostgreSQL server (Debian package postgresql)"
fi

cd "$build_dir"
ctest --output-on-failure --timeout 600 "$@"
