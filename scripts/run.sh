#!/usr/bin/env bash
# Installs what the build needs, builds the application and starts it. Arguments go to
# didid (for example a didid:// link, --no-window or --quit).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
cmake --preset dev >/dev/null
cmake --build --preset dev --target didid -j "$(nproc)"

# Without a display the window renders offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec build/dev/app/didid "$@"
