#!/usr/bin/env bash
# Runs a Windows program of the Windows test build under Wine, in the
# build's own prefix, with Qt's DLLs and the cross compiler's on its path.
#
#   wine-run.sh PROGRAM.exe [ARGS...]   runs it
#   wine-run.sh --prepare FOLDER        makes the prefix when it is missing,
#                                       and maps the drive E: to FOLDER,
#                                       emptied
#
# VQ_WINEPREFIX names the prefix and VQ_QT_BIN Qt's bin folder (CTest sets
# both). WINE and WINESERVER name Wine's loader and server; by default
# Debian's wine64 package's, else those on the PATH.
set -euo pipefail

: "${VQ_WINEPREFIX:?VQ_WINEPREFIX is not set}"
export WINEPREFIX=$VQ_WINEPREFIX
# No debug channels, and no offer to install Mono or Gecko, which would wait
# for an answer no one gives.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A display would let Wine open windows (a crash dialog) that wait.
unset DISPLAY WAYLAND_DISPLAY

first() {
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null; then
            echo "$candidate"
            return
        fi
    done
}
wine=${WINE:-$(first /usr/lib/wine/wine64 wine64 wine)}
wineserver=${WINESERVER:-$(first /usr/lib/wine/wineserver64 wineserver)}
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
    echo "找不到 Wine（scripts/install-deps.sh 安装 wine64）" >&2
    exit 1
fi

if [ "${1:-}" = --prepare ]; then
    folder=${2:?wine-run.sh --prepare FOLDER}
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        "$wine" wineboot --init >/dev/null 2>&1 || true
        WINESERVER=$wineserver "$wineserver" -w || true
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "无法创建 Wine 前缀 $WINEPREFIX" >&2
        exit 1
    fi
    # Without a console window (output to a pipe) Qt Test and Qt's log
    # write to the debugger's channel, which no one reads here. Wine passes
    # no variable named QT_* from Linux, so they are set in the prefix.
    for variable in QT_ASSUME_STDERR_HAS_CONSOLE QT_FORCE_STDERR_LOGGING; do
        "$wine" reg add 'HKCU\Environment' /v "$variable" /d 1 /f >/dev/null 2>&1
    done
    rm -rf "$folder"
    mkdir -p "$folder"
    ln -sfn "$folder" "$WINEPREFIX/dosdevices/e:"
    exit 0
fi

: "${VQ_QT_BIN:?VQ_QT_BIN is not set}"
# Wine reads the Linux root as Z:. Qt's DLLs need the compiler's runtime
# (libstdc++, libgcc, winpthread), which Debian keeps in two folders.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="Z:${VQ_QT_BIN};Z:${runtime};Z:/usr/x86_64-w64-mingw32/lib"
export WINESERVER=$wineserver
exec "$wine" "$@"
