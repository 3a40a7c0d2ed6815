#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent; run as root.
set -euo pipefail

packages=(
  build-essential clang-16 libclang-rt-16-dev lld-16 llvm-16 cmake ninja-build ccache pkg-config git procps util-linux
  libasio-dev node-llhttp libsqlite3-dev nlohmann-json3-dev libfmt-dev
  libssl-dev libsecret-1-dev libcurl4-openssl-dev
  libsecret-1-0 libcurl4
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libhowardhinnant-date-dev libicu-dev tzdata
  gnome-keyring dbus dbus-x11 locales
  libsimdjson-dev libavahi-client-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libqrencode-dev libvterm-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-webengine-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtwebengine
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-controls qml6-module-qtquick-templates
  libqt6webenginecore6-bin fonts-dejavu-core libgl-dev libgl1-mesa-dri xvfb
  qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-qmlmodels
  qml6-module-qt-labs-folderlistmodel
  qt6-xdgdesktopportal-platformtheme qt6-gtk-platformtheme
  qt6-pdf-dev libpam0g-dev qt6-image-formats-plugins
  fonts-inter fonts-noto-color-emoji fonts-material-design-icons-iconfont
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# A decimal-comma locale, so the tests can prove number text ignores the process locale.
ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "install-deps: generating de_DE.UTF-8"
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
}

if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then SUDO=sudo; else SUDO=; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  ensure_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "install-deps: missing packages (${missing[*]}) and not root" >&2; exit 1
  fi
else
  SUDO=
fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_locale
