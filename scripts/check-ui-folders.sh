#!/usr/bin/env bash
# Fails when a folder of src/ui includes one it must not: a core folder (ui/model,
# ui/services, ui/app) a page's folder, a page's folder another page's other than through a
# shared folder, or two folders each other (see scripts/check-ui-folders.py). The checker
# first proves itself on planted includes.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 scripts/check-ui-folders.py --self-test
python3 scripts/check-ui-folders.py
