# Used by scripts/run: the sync backend on this machine, started when the application's
# backend address is on this machine and nothing answers there, so a fresh install
# syncs out of the box. When that backend's database (the default one) has no learner
# named after the user yet, one is added and its token stored where the application
# reads it (the secret store): this also covers a backend started with
# `./scripts/run backend` in another terminal.

# lexorin_ensure_backend BUILD_DIR
lexorin_ensure_backend() {
    local build_dir="$1"
    local backend="$build_dir/LexorinBackend/lexorin-backend"
    local cli="$build_dir/LexorinCli/lexorin-cli"
    local url host port
    url="$("$cli" settings 2>/dev/null | sed -n 's/^backendBaseURL=//p')"
    url="${url:-http://127.0.0.1:8788}"
    # Only a backend at the root of a loopback address is ours to start.
    if [[ "$url" =~ ^http://(127\.0\.0\.1|localhost|\[::1\]):([0-9]+)/?$ ]]; then
        host="${BASH_REMATCH[1]}"
        port="${BASH_REMATCH[2]}"
    else
        return 0
    fi
    [[ "$host" == "localhost" ]] && host="127.0.0.1"
    local probe_host="${host#[}"
    probe_host="${probe_host%]}"
    if ! timeout 2 bash -c "exec 3<>/dev/tcp/$probe_host/$port" 2>/dev/null; then
        local log_dir="${XDG_STATE_HOME:-$HOME/.local/state}/lexorin-backend"
        mkdir -p "$log_dir"
        echo "Starting the sync backend on $host:$port (log: $log_dir/backend.log)"
        setsid "$backend" serve --listen "$host:$port" >>"$log_dir/backend.log" 2>&1 </dev/null &
        local _
        for _ in $(seq 1 50); do
            timeout 1 bash -c "exec 3<>/dev/tcp/$probe_host/$port" 2>/dev/null && break
            sleep 0.2
        done
    fi

    local learner
    learner="$(id -un | tr -c 'A-Za-z0-9._@\n-' '_')"
    if ! "$backend" list-users 2>/dev/null | cut -f1 | grep -qxF "$learner"; then
        local token
        if token="$("$backend" add-user "$learner" 2>/dev/null)" &&
            printf '%s\n' "$token" | "$cli" secret set backend >/dev/null; then
            echo "Added the backend learner $learner; its token is in the secret store."
        else
            echo "Could not give the application a backend token: sync stays unavailable." >&2
        fi
    fi
}
