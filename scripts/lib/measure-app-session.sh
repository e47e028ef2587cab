#!/usr/bin/env bash
# Runs the release application in its self-run measurement mode (LEXORIN_E2E_MEASURE)
# once per deck size, in a private desktop session (see desktop-session.sh), on a deck
# written by measurement_deck. For each size N it leaves in RESULTS_DIR: N.json, what the
# application saw, N.samples, what this script saw from /proc while it idled, and N.log,
# the application's output.
# Started under dbus-run-session by scripts/measure-app; stops what it started by id.
#   measure-app-session.sh BUILD_DIR RESULTS_DIR N...
set -uo pipefail
build_dir="$1"
results_dir="$2"
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/desktop-session.sh"

application="$build_dir/LexorinApp/lexorin"
deck_tool="$build_dir/benchmarks/measurement_deck"
deck_timeout="${LEXORIN_MEASURE_DECK_TIMEOUT:-300}"
idle_seconds=10

lexorin_start_desktop_session
if [[ -z "$LEXORIN_TEST_DISPLAY" ]]; then
    echo "Xvfb did not start: nothing to measure on" >&2
    exit 1
fi
export DISPLAY="$LEXORIN_TEST_DISPLAY"
export QT_QPA_PLATFORM=xcb
# Nothing reaches the network: no local translator, no backend (and the session's
# keyring holds no DeepL key).
mkdir -p "$XDG_CONFIG_HOME/Lexorin"
printf '[General]\nlocalTranslationBaseURL=\nbackendBaseURL=\n' >"$XDG_CONFIG_HOME/Lexorin/Lexorin.conf"

application_pid=""
stop_application() {
    if [[ -n "$application_pid" ]]; then
        kill "$application_pid" 2>/dev/null || true
        wait "$application_pid" 2>/dev/null || true
        application_pid=""
    fi
}
trap 'stop_application; lexorin_stop_desktop_session' EXIT

# The step the application is at ("starting", "idle", ..., "done" or "failed"); nothing
# before it has written its result file.
phase_of() {
    if [[ -f "$1" ]]; then
        sed -n 's/^ *"phase": "\([a-z]*\)".*/\1/p' "$1"
    fi
}

# Processor time (user + system) in clock ticks, and the resident set in kB, of a process.
cpu_ticks_of() {
    sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'
}
# Time on a processor in nanoseconds, per thread ("thread nanoseconds" lines): finer than
# the clock ticks of /proc/PID/stat, whose 10 ms make 0.1% steps over ten seconds.
cpu_nanoseconds_of() {
    local task
    for task in /proc/"$1"/task/*; do
        [[ -r "$task/schedstat" ]] && echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat")"
    done 2>/dev/null
}
rss_kb_of() {
    awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status" 2>/dev/null
}

# measure N RESULT SAMPLES [VAR=VALUE...]: one run of the application on a fresh deck of N cards.
measure() {
    local cards="$1" result="$2" samples="$3"
    shift 3
    local deck_dir="$lexorin_session_dir/decks/$cards"
    rm -rf "$deck_dir"
    local keys
    if ! keys="$("$deck_tool" "$cards" "$deck_dir")"; then
        echo "note=the deck could not be written" >"$samples"
        return
    fi
    rm -f "$result"
    # The start time is taken in the child, right before it becomes the application.
    env LEXORIN_DATA_DIRECTORY="$deck_dir" LEXORIN_E2E_MEASURE="$result" LEXORIN_E2E_MEASURE_KEYS="$keys" "$@" \
        bash -c 'LEXORIN_E2E_MEASURE_START=$EPOCHREALTIME exec "$0"' "$application" \
        >"${result%.json}.log" 2>&1 &
    application_pid=$!
    local launched_at=$((${EPOCHREALTIME/[.,]/} / 1000))
    local started=$SECONDS note="" rss="" ticks="" nanoseconds="" elapsed="" stopped_at=""
    # The idle pause: memory now, processor time over the next ten seconds.
    local phase
    while true; do
        phase="$(phase_of "$result")"
        [[ "$phase" == "idle" ]] && break
        if [[ -n "$phase" && "$phase" != "starting" ]]; then
            note="the idle pause passed unseen"
            break
        fi
        if ! kill -0 "$application_pid" 2>/dev/null; then
            note="the application ended before it idled"
            break
        fi
        if ((SECONDS - started > deck_timeout)); then
            note="timed out after ${deck_timeout} s before it idled"
            stopped_at=$((${EPOCHREALTIME/[.,]/} / 1000))
            break
        fi
        sleep 0.05
    done
    if [[ -z "$note" ]]; then
        rss="$(rss_kb_of "$application_pid")"
        local first_ticks first_time first_threads
        first_ticks="$(cpu_ticks_of "$application_pid")"
        first_threads="$(cpu_nanoseconds_of "$application_pid")"
        first_time="$EPOCHREALTIME"
        sleep "$idle_seconds"
        local last_ticks last_time last_threads
        last_ticks="$(cpu_ticks_of "$application_pid")"
        last_threads="$(cpu_nanoseconds_of "$application_pid")"
        last_time="$EPOCHREALTIME"
        ticks=$((last_ticks - first_ticks))
        # Per thread: a thread started meanwhile counts whole; one that ended is not seen.
        nanoseconds="$(awk 'NR == FNR { before[$1] = $2; next } { sum += $2 - ($1 in before ? before[$1] : 0) }
            END { printf "%d", sum }' <(echo "$first_threads") <(echo "$last_threads"))"
        elapsed="$(awk -v a="${first_time/,/.}" -v b="${last_time/,/.}" 'BEGIN { printf "%.3f", b - a }')"
        if [[ "$(phase_of "$result")" != "idle" ]]; then
            note="the idle pause ended before the processor time was sampled"
        fi
    fi
    # The rest of the pass: saving, grading, the dictionary.
    while [[ -z "$stopped_at" ]] && kill -0 "$application_pid" 2>/dev/null; do
        if ((SECONDS - started > deck_timeout)); then
            note="${note:+$note; }timed out after ${deck_timeout} s"
            stopped_at=$((${EPOCHREALTIME/[.,]/} / 1000))
            break
        fi
        sleep 0.2
    done
    stop_application
    {
        echo "rssKb=$rss"
        echo "cpuTicks=$ticks"
        echo "cpuNanoseconds=$nanoseconds"
        echo "clockTicksPerSecond=$(getconf CLK_TCK)"
        echo "idleSeconds=$elapsed"
        echo "launchedAtEpochMs=$launched_at"
        echo "stoppedAtEpochMs=$stopped_at"
        echo "note=$note"
    } >"$samples"
}

# One start before the measured ones, so that every measured start finds the disk and
# Qt's caches warm alike.
measure 0 "$lexorin_session_dir/warm-up.json" "$lexorin_session_dir/warm-up.samples" \
    LEXORIN_E2E_MEASURE_SETTLE_MS=0 LEXORIN_E2E_MEASURE_IDLE_MS=0 LEXORIN_E2E_MEASURE_REPEATS=1

for cards in "$@"; do
    echo "measuring a deck of $cards cards" >&2
    measure "$cards" "$results_dir/$cards.json" "$results_dir/$cards.samples" \
        LEXORIN_E2E_MEASURE_IDLE_MS=$(((idle_seconds + 3) * 1000))
done
