#!/usr/bin/env bash
# run.sh --stop against a stale pid file: it ends a process only when both
# its start time and its executable are those recorded, never one that
# merely carries the demo's name or has a recorded pid. Run twice: a second
# stop finds nothing to end.
#
#   tst_runstop.sh PATH/TO/run.sh
set -euo pipefail
runsh=$1

work=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do
        { kill -9 "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_time_of() {
    local stat
    stat=$(cat "/proc/$1/stat")
    # shellcheck disable=SC2086
    set -- ${stat##*) }
    echo "${20}"
}

state_of() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo gone; return; }
    # shellcheck disable=SC2086
    set -- ${stat##*) }
    echo "$1"
}

# Waits, bounded, until pid runs exe (a forked child shows the shell until
# its exec).
wait_exec() {
    for _ in $(seq 200); do
        [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.05
    done
    fail "process $1 never ran $2"
}

alive() {
    local state
    state=$(state_of "$1")
    [ "$state" != gone ] && [ "$state" != Z ]
}

build=$work/build
mkdir -p "$build/tests/fakeservice"
# The demo's executable where run.sh starts it from: here a copy of sleep.
demo=$build/tests/fakeservice/velquora_demo_service
cp "$(readlink -f "$(command -v sleep)")" "$demo"
sleep_exe=$(readlink -f "$(command -v sleep)")

# Another program whose command line names the demo (as "less
# velquora_demo_service.cpp" would).
(exec -a "less velquora_demo_service.cpp" sleep 600) &
named=$!
children+=("$named")
wait_exec "$named" "$sleep_exe"
# A process of the demo's executable started after the recorded one had
# ended and left its pid free (a later start time).
"$demo" 600 &
reused=$!
children+=("$reused")
wait_exec "$reused" "$demo"
# A process whose pid and start time are recorded with another executable.
"$demo" 600 &
other_exe=$!
children+=("$other_exe")
wait_exec "$other_exe" "$demo"
# The one run.sh started.
"$demo" 600 &
started=$!
children+=("$started")
wait_exec "$started" "$demo"

{
    echo "$named velquora_demo_service" # the form a run.sh of old wrote
    echo "$reused $(($(start_time_of "$reused") - 1)) $demo"
    echo "$other_exe $(start_time_of "$other_exe") /usr/bin/Xvfb"
    echo "$started $(start_time_of "$started") $demo"
} >"$build/run.pids"
: >"$build/run.xauth"

for round in 1 2; do
    "$runsh" --stop --build "$build" >/dev/null
    for pid in "$named" "$reused" "$other_exe"; do
        alive "$pid" || fail "round $round: process $pid was not run.sh's and was ended"
    done
    [ ! -e "$build/run.pids" ] || fail "round $round: the pid file is left"
    [ ! -e "$build/run.xauth" ] || fail "round $round: the X authority file is left"
done

# The recorded process got its signal: its end is waited for, bounded by a
# watchdog that would end it otherwise with another signal.
(sleep 60; kill -9 "$started") >/dev/null 2>&1 &
watchdog=$!
status=0
wait "$started" || status=$?
kill "$watchdog" 2>/dev/null || true
[ "$status" -eq 143 ] || fail "the process run.sh started was not ended by its stop (status $status)"
echo "PASS"
