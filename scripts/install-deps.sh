#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only those that are missing, and the source entries that the Windows
# tests' Qt is built from (scripts/build-qt-mingw.sh runs apt-get source).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
updated=false

# deb-src entries for the mirrors of the deb entries, as deb822 stanzas,
# unless some source entry exists already.
sources=/etc/apt/sources.list.d/debian.sources
if [ -f "$sources" ] \
    && ! grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources \
    && ! grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    echo "添加 deb-src 源（交叉编译 Windows 版 Qt 需要 qtbase 的源码包）"
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ {
             sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src")
             sub(/^\n/, "")
             print
         }' "$sources" | $SUDO tee /etc/apt/sources.list.d/velquora-deb-src.sources >/dev/null
    $SUDO apt-get update -qq
    updated=true
fi

packages=(
    build-essential cmake ninja-build pkg-config
    g++-mingw-w64-x86-64-posix wine64 dpkg-dev
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev-tools qttranslations5-l10n
    qt5-image-formats-plugins
    libturbojpeg0-dev libjpeg62-turbo-dev liblcms2-dev
    fonts-droid-fallback
    xvfb xauth poppler-utils openssl ca-certificates
    x11-apps x11-utils imagemagick openbox
    libfuse3-dev fuse3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "安装缺少的软件包: ${missing[*]}"
if ! $updated; then
    $SUDO apt-get update -qq
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
