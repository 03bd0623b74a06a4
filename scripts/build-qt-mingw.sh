#!/usr/bin/env bash
# Cross-builds the part of Qt that the Windows tests need (QtCore, its
# Windows entry point and QtTest) with Debian's MinGW-w64 compiler, from
# Debian's own qtbase source package of the Qt version installed here, and
# installs it in a cache folder outside the checkout. The folder's name
# holds Qt's version and a hash of the configure line and of the way it is
# installed, so a later run with the same ones finds it built and returns at
# once; a changed one builds a new folder beside it. Runs at the same time
# take turns: the second finds what the first built.
#
#   scripts/build-qt-mingw.sh        prints the installed prefix on stdout
#
# VQ_CACHE (default ~/.cache/velquora) is the cache folder; JOBS the
# parallel jobs (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${VQ_CACHE:-$HOME/.cache/velquora}
jobs=${JOBS:-$(nproc)}
package=qtbase-opensource-src
cross=x86_64-w64-mingw32-

version=$(dpkg-query -W -f='${Version}' qtbase5-dev 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "找不到 qtbase5-dev：先运行 scripts/install-deps.sh" >&2
    exit 1
fi

configure=(
    -xplatform win32-g++ -device-option "CROSS_COMPILE=$cross"
    -opensource -confirm-license -release -shared
    -no-gui -no-widgets -no-opengl -no-dbus -no-icu -no-ssl
    -qt-zlib -qt-pcre -no-feature-sql
    -nomake examples -nomake tests -silent
)
# Raised when what is installed changes, so that no older, partial install
# is taken for this one.
layout=2
key=$(printf '%s\n' "$version" "layout $layout" "${configure[@]}" | sha256sum | cut -c1-12)
prefix="$cache/qt-mingw-${version//[^0-9A-Za-z.+-]/_}-$key"

mkdir -p "$cache"
exec 9>"$cache/.qt-mingw.lock"
flock 9

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# The posix thread model of the cross compiler: the program and its tests use
# std::thread and std::mutex, which the win32 model lacks. Qt's mkspec calls
# the compiler by its plain name, so a folder of links puts that name first.
tools="$cache/mingw-posix-bin"
mkdir -p "$tools"
for t in gcc g++; do
    ln -sf "/usr/bin/${cross}${t}-posix" "$tools/${cross}${t}"
done
export PATH="$tools:$PATH"

work=$(mktemp -d "$cache/qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
(
    cd "$work"
    apt-get source -qq "$package=$version" >/dev/null 2>&1 || {
        echo "apt-get source $package=$version 失败：需要 deb-src 源（scripts/install-deps.sh 会添加）" >&2
        exit 1
    }
)
src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qtbase*' -print -quit)

echo "交叉编译 Windows 版 Qt $version（QtCore、QtTest）到 $prefix" >&2
rm -rf "$prefix"
mkdir -p "$work/build"
(
    cd "$work/build"
    "$src/configure" -prefix "$prefix" "${configure[@]}" >"$work/configure.log" 2>&1 || {
        tail -40 "$work/configure.log" >&2
        exit 1
    }
    make -s -j "$jobs" sub-src-qmake_all >/dev/null
    cd src
    make -s -j "$jobs" sub-corelib sub-winmain sub-testlib >"$work/make.log" 2>&1 || {
        tail -60 "$work/make.log" >&2
        exit 1
    }
    # Libraries, headers and CMake packages of the three.
    for module in corelib winmain testlib; do
        make -s "sub-$module-install_subtargets" >>"$work/install.log" 2>&1 || {
            tail -40 "$work/install.log" >&2
            exit 1
        }
    done
)
# The host tools, where CMake's Qt5Core package looks for them: moc and
# qmake as the cross build made them, and rcc, which QtCore does not need
# built, from Debian's qtbase5-dev-tools of the same version. Then the
# mkspecs: the target's, whose folder holds qplatformdefs.h that QtCore's
# headers include, and the configured ones.
mkdir -p "$prefix/bin" "$prefix/mkspecs"
for tool in moc qmake; do
    cp -a "$work/build/bin/$tool" "$prefix/bin/"
done
cp -a /usr/lib/qt5/bin/rcc "$prefix/bin/"
cp -a "$src/mkspecs/." "$prefix/mkspecs/"
cp -a "$work/build/mkspecs/." "$prefix/mkspecs/"
for f in "$prefix/bin/Qt5Core.dll" "$prefix/bin/Qt5Test.dll" "$prefix/bin/moc" "$prefix/bin/rcc" "$prefix/lib/libqtmain.a" \
    "$prefix/lib/cmake/Qt5Core/Qt5CoreConfig.cmake" "$prefix/lib/cmake/Qt5Test/Qt5TestConfig.cmake" \
    "$prefix/mkspecs/win32-g++/qplatformdefs.h"; do
    if [ ! -e "$f" ]; then
        echo "Qt 的安装不完整：缺少 $f" >&2
        exit 1
    fi
done
touch "$prefix/.complete"
echo "$prefix"
