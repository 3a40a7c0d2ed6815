#!/usr/bin/env bash
# Fails when a C++ QML singleton could be made without its engine: a QML_SINGLETON class with
# a public default constructor (Qt 6.4 then makes it with that and never calls its create(),
# where it gets its engine's model) or without a create() (see scripts/check-singletons.py).
# The checker first proves itself on planted classes.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 scripts/check-singletons.py --self-test
python3 scripts/check-singletons.py
