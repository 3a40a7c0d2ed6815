#!/usr/bin/env bash
# Fails when sources that may share a compiled batch clash: a file-local name defined in two
# sources of one folder, or a `using namespace` outside a function (in an anonymous namespace or
# at file scope, for a namespace the batch does not share anyway; see scripts/check-unity.py).
# The checker first proves itself on its planted cases.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 scripts/check-unity.py --self-test
python3 scripts/check-unity.py
