#!/usr/bin/env bash
# Builds the file-safety core and its tests as Windows programs and runs
# them under Wine (tests/windows/): Qt for MinGW is cross-built first when
# the cache has none (scripts/build-qt-mingw.sh, once per machine).
#
#   scripts/windows-tests.sh [BUILD_DIR]     build-win by default
#
# One test by hand, once the tree is built:
#   (cd build-win && ctest -R '^tst_heldfolder$' --output-on-failure)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-win}
jobs=${JOBS:-$(nproc)}

qt=$(./scripts/build-qt-mingw.sh)
# A tree configured with another Qt (another version, another configure
# line) keeps that Qt's packages in its cache: it is configured anew.
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/qt-prefix" 2>/dev/null)" != "$qt" ]; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S tests/windows -B "$build" -G Ninja \
    --toolchain "$PWD/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" >/dev/null
echo "$qt" >"$build/qt-prefix"
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")
