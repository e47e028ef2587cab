#!/usr/bin/env bash
# A stand-in for the Codex command-line tool in tests. It takes the same command line
# (exec ... --output-schema FILE --output-last-message FILE -), reads the prompt from
# standard input and behaves as CODEX_STANDIN_SCENARIO says:
#   answer             write CODEX_STANDIN_ANSWER to the last-message file, exit 0
#   no-output          write nothing, exit 0
#   huge-answer        write an answer of 1 MiB and one byte, exit 0
#   fail               five lines on standard error, exit 2
#   model-unavailable  with -m: the real tool's error for a model the account cannot
#                      use, naming that model; without -m: as "answer"
#   model-unavailable-always  that error with or without -m (naming the fast model
#                      when none is given)
#   rate-limit         a rate-limit error, exit 1
#   long-fail          one 400-character line on standard error, exit 4
#   sleep              sleep far past any time-out
#   ignore-term        ignore the terminate signal and keep running
#   child-sleeps       start a child that sleeps (as a wrapper starts the real tool)
#                      and wait for it; the child's process id goes to run-N/child-pid
#   child-left-behind  start such a child, then answer as "answer" and leave it running
# Each run records what it got under CODEX_STANDIN_RECORD/run-N: its arguments
# (NUL-separated), its standard input, its working folder, the schema file's text
# and the variable CODEX_STANDIN_MARKER.
set -u

record="${CODEX_STANDIN_RECORD:-}"
schema="" answer=""
previous=""
for argument in "$@"; do
    case "$previous" in
        --output-schema) schema="$argument" ;;
        --output-last-message) answer="$argument" ;;
    esac
    previous="$argument"
done

prompt="$(cat; printf x)"
prompt="${prompt%x}"

if [ -n "$record" ]; then
    run=1
    while [ -e "$record/run-$run" ]; do run=$((run + 1)); done
    mkdir -p "$record/run-$run"
    printf '%s\0' "$@" > "$record/run-$run/arguments"
    printf '%s' "$prompt" > "$record/run-$run/stdin"
    pwd > "$record/run-$run/cwd"
    cat "$schema" > "$record/run-$run/schema" 2>/dev/null
    printf '%s' "${CODEX_STANDIN_MARKER:-}" > "$record/run-$run/marker"
fi

model_error() {
    echo "Error: The '$1' model is not supported when using Codex with a ChatGPT account." >&2
    exit 1
}

start_child() {
    sleep 30 &
    if [ -n "$record" ]; then
        echo "$!" > "$record/run-$run/child-pid"
    fi
}

write_answer() {
    printf '%s' "${CODEX_STANDIN_ANSWER:-}" > "$answer"
    exit 0
}

case "${CODEX_STANDIN_SCENARIO:-answer}" in
    answer) write_answer ;;
    no-output) exit 0 ;;
    huge-answer)
        head -c 1048577 /dev/zero | tr '\0' ' ' > "$answer"
        exit 0 ;;
    fail)
        for line in "first line" "" "second line" "third line" "fourth line" "fifth line"; do
            echo "$line" >&2
        done
        exit 2 ;;
    model-unavailable|model-unavailable-always)
        previous=""
        for argument in "$@"; do
            if [ "$previous" = "-m" ]; then
                model_error "$argument"
            fi
            previous="$argument"
        done
        if [ "$CODEX_STANDIN_SCENARIO" = model-unavailable-always ]; then
            model_error gpt-5.6-luna
        fi
        write_answer ;;
    rate-limit)
        echo "Error: rate limit reached, try again later" >&2
        exit 1 ;;
    long-fail)
        printf 'x%.0s' $(seq 1 400) >&2
        echo >&2
        exit 4 ;;
    sleep) exec sleep 60 ;;
    ignore-term)
        trap '' TERM
        while :; do sleep 0.1; done ;;
    child-sleeps)
        start_child
        wait ;;
    child-left-behind)
        start_child
        write_answer ;;
esac
exit 3
