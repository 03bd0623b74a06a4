#!/usr/bin/env bash
# Installs what is missing, builds the program, starts the demo order service
# on loopback in the background and opens the program's login window. Runs
# until the program closes; then stops the demo service and the Xvfb that it
# started itself, and nothing else.
#
#   ./run.sh [--port N] [--display :N]   the demo's port (default 18443, or
#                                        the next free one), the Xvfb display
#                                        used when there is no display
#                                        (default :99, or the next free one)
#   ./run.sh --stop                      ends what an earlier run.sh started
#                                        and left behind (it was killed)
#   --build DIR                          the build folder (default build)
set -euo pipefail
origin=$PWD
cd "$(dirname "$0")"

# A process's start time (field 22 of /proc/PID/stat, in clock ticks since
# boot); empty when there is no such process. The name in field 2 may hold
# blanks and parentheses, so the fields are counted after its last ")".
start_time_of() {
    local stat rest
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    rest=${stat##*) }
    # shellcheck disable=SC2086
    set -- $rest
    echo "${20:-}"
}

# The executable a process runs; empty when it cannot be read (no such
# process, or another user's).
exe_of() {
    readlink "/proc/$1/exe" 2>/dev/null || true
}

# Records a process this script started, once it runs exe (the fork shows
# the shell's executable until its exec): "pid start-time executable".
record_started() {
    local pid=$1 exe
    exe=$(readlink -f "$2")
    for _ in $(seq 100); do
        [ "$(exe_of "$pid")" = "$exe" ] && break
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    echo "$pid $(start_time_of "$pid") $exe" >>"$pidfile"
}

# Ends the processes listed in the pid file that are still the ones it
# names: a pid is reused, and a process of another user may have it now or
# carry the same name. Both the start time and the executable must match (a
# rebuilt executable shows as deleted). Lines of another form match nothing.
stop_listed() {
    [ -f "$pidfile" ] || return 0
    local pid start exe now
    while read -r pid start exe; do
        case "$pid$start" in
        '' | *[!0-9]*) continue ;;
        esac
        [ -n "$exe" ] || continue
        now=$(exe_of "$pid")
        if [ "$(start_time_of "$pid")" = "$start" ] && { [ "$now" = "$exe" ] || [ "$now" = "$exe (deleted)" ]; }; then
            kill "$pid" 2>/dev/null || true
        fi
    done <"$pidfile"
    rm -f "$pidfile" "$authfile"
}

port=""
display=""
build=$PWD/build
stop=""
while [ $# -gt 0 ]; do
    case "$1" in
    --port) port="${2:?--port 需要端口号}"; shift 2 ;;
    --display) display="${2:?--display 需要显示编号，如 :99}"; shift 2 ;;
    --build)
        build="${2:?--build 需要构建目录}"
        [ "${build#/}" != "$build" ] || build=$origin/$build
        shift 2
        ;;
    --stop) stop=1; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "未知参数: $1（--port N, --display :N, --build DIR, --stop）" >&2; exit 2 ;;
    esac
done

# What this script started, one "pid start-time executable" per line, so
# that a later --stop ends those processes and never another user's.
pidfile=$build/run.pids
# The cookie of the Xvfb it starts: only the user who ran it may connect.
authfile=$build/run.xauth

if [ -n "$stop" ]; then
    stop_listed
    echo "已结束 run.sh 启动的演示服务和 Xvfb"
    exit 0
fi

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
display_in_use() {
    local n="${1#:}"
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]
}

# A port given by the user must be free: another demo there would be used
# with its own data, unseen.
if [ -n "$port" ]; then
    if port_in_use "$port"; then
        echo "端口 $port 已被占用，请换一个（--port N）" >&2
        exit 1
    fi
else
    port=18443
    while port_in_use "$port"; do
        port=$((port + 1))
    done
fi

./scripts/install-deps.sh

mkdir -p "$build"
# A run killed earlier may have left its service and display behind.
stop_listed

# The service address is a build setting: the program is built for the port
# the demo starts on (only the files that read it are rebuilt on a change).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVQ_SERVICE_URL="https://127.0.0.1:$port" >/dev/null
cmake --build "$build" -j "$(nproc)" --target velquora_tools velquora_demo_service

started=()
stop_started() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$pidfile" "$authfile"
}
trap stop_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

demo=$build/tests/fakeservice/velquora_demo_service
"$demo" --port "$port" >"$build/demo-service.log" 2>&1 &
started+=("$!")
record_started "$!" "$demo"
for _ in $(seq 100); do
    grep -q '样片' "$build/demo-service.log" 2>/dev/null && break
    if ! kill -0 "${started[0]}" 2>/dev/null; then
        cat "$build/demo-service.log" >&2
        exit 1
    fi
    sleep 0.1
done
echo "演示服务: https://127.0.0.1:$port"
grep -E '账号|密码|样片' "$build/demo-service.log" 2>/dev/null || echo "演示账号: demo  演示密码: demo123"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if [ -n "$display" ]; then
        if display_in_use "$display"; then
            echo "显示 $display 已被占用，请换一个（--display :N）" >&2
            exit 1
        fi
    else
        n=99
        while display_in_use ":$n"; do
            n=$((n + 1))
        done
        display=":$n"
    fi
    echo "没有图形显示，在 Xvfb $display 上启动（截图: XAUTHORITY=$authfile xwd -root -display $display）"
    # As xvfb-run does: a random cookie in a file only this user reads, so
    # no other local user sees the screen or types into the windows.
    rm -f "$authfile"
    (umask 077 && : >"$authfile")
    xauth -q -f "$authfile" add "$display" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
    Xvfb "$display" -screen 0 1600x1000x24 -auth "$authfile" -nolisten tcp >/dev/null 2>&1 &
    started+=("$!")
    record_started "$!" "$(command -v Xvfb)"
    export DISPLAY="$display"
    export XAUTHORITY="$authfile"
    for _ in $(seq 50); do
        [ -S "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
fi

"$build/app/velquora_tools"
