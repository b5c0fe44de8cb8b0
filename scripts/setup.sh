#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
# This list is the one place where the project's system dependencies are named.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libqt6printsupport6 libgl-dev qt6-translations-l10n
  python3 python3-dbfread python3-xlrd
  shapelib
  poppler-utils zbar-tools
  xvfb imagemagick xdotool openbox
  libsodium-dev
  clang libclang-rt-14-dev llvm
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando paquetes: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program runs in Spanish (es_CO) whatever the machine's language; the locale must exist.
if ! locale -a 2>/dev/null | grep -qi '^es_CO\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO localedef -i es_CO -f UTF-8 es_CO.UTF-8 || echo "Aviso: no se pudo crear el idioma es_CO.UTF-8"
fi
