#!/usr/bin/env bash
# Fails when a folder of src/ui uses one it must not, by a C++ include, a QML type or a .qml
# path: a core folder (ui/model, ui/services, ui/app) a page's folder, a page's C++ another
# page's other than through a shared folder, any folder but the screenshot driver the shell,
# or folders each other, two of them or around a circle (see scripts/check-ui-folders.py).
# The checker first proves itself on planted includes, QML uses and paths.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 scripts/check-ui-folders.py --self-test
python3 scripts/check-ui-folders.py
