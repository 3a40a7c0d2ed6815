#!/usr/bin/env bash
# Fails when QML outside the kit (src/ui/kit) makes a stock check box, switch, radio button,
# combo box, spin box, slider, dial or tumbler (or its delegate form, or the template of
# one): the style draws them in its
# own colours, on which they may not read (a black label on the dark sheet, a square
# blue-and-white switch on a dark card). The kit's own are PlainCheckBox, PickerSwitch (or
# SettingsToggle), PlainComboBox and NumberField; a control the kit lacks is added there, drawn from the
# design tokens. Comments and strings are no finding. `--self-test` runs the check over
# planted files.
set -euo pipefail
cd "$(dirname "$0")/.."

# check ROOT KIT: prints one line per finding in the QML files under ROOT but not under KIT.
check() {
  python3 - "$1" "$2" <<'PY'
import os
import re
import sys

root, kit = sys.argv[1], os.path.normpath(sys.argv[2])
OWN = {
    "CheckBox": "PlainCheckBox", "CheckDelegate": "PlainCheckBox",
    "Switch": "PickerSwitch", "SwitchDelegate": "PickerSwitch",
    "RadioButton": "a radio button of the kit (add one to src/ui/kit)",
    "RadioDelegate": "a radio button of the kit (add one to src/ui/kit)",
    "ComboBox": "PlainComboBox",
    "SpinBox": "NumberField",
    "Slider": "a slider of the kit (add one to src/ui/kit)",
    "Dial": "a dial of the kit (add one to src/ui/kit)",
    "Tumbler": "a tumbler of the kit (add one to src/ui/kit)",
}
# A type made as an object: `CheckBox {`, `T.Switch {`, `C.ComboBox on x {` never counts
# as a member (`x.CheckBox`) or a longer name (`PlainCheckBox`).
MAKES = re.compile(r'(?<![\w.])(?:[A-Za-z_]\w*\.)?(' + "|".join(OWN) + r')\s*(?:on\s+[\w.]+\s*)?\{')
# Comments and string literals, blanked with their lines kept.
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|`(?:[^`\\]|\\.)*`', re.S)

def blank(m):
    return re.sub(r'[^\n]', ' ', m.group(0))

files = []
for folder, dirs, names in os.walk(root):
    dirs.sort()
    for name in sorted(names):
        if name.endswith(".qml"):
            files.append(os.path.join(folder, name))
for path in files:
    if os.path.commonpath([os.path.normpath(path), kit]) == kit:
        continue
    with open(path, encoding="utf-8") as f:
        text = TOKENS.sub(blank, f.read())
    for m in MAKES.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        print(f"{path}:{line}: stock {m.group(1)} is drawn by the style, not the design system: use {OWN[m.group(1)]}")
PY
}

self_test() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  mkdir -p "$dir/qml/page" "$dir/qml/kit"
  cat >"$dir/qml/page/Bad.qml" <<'QML'
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
Item {
    CheckBox { text: "Ask me each time" }
    Switch {
        checked: true
    }
    RadioButton { text: "One" }
    ComboBox { model: 3 }
    T.CheckBox {}
    Column { CheckDelegate {} SwitchDelegate {} }
    RadioDelegate {}
    component Toggle: Switch {}
    ComboBox on x {}
    SpinBox { editable: true }
    T.Slider {}
    Dial {}
    Tumbler { model: 24 }
}
QML
  cat >"$dir/qml/page/Good.qml" <<'QML'
import QtQuick
import Didid
Item {
    // A CheckBox { } in a comment, and a "Switch {" in a string, are no finding.
    property string help: "ComboBox { model: 3 }"
    /* RadioButton {
       } */
    PlainCheckBox { text: "Ask me each time" }
    PickerSwitch { checked: true }
    SettingsToggle { on: true }
    PlainComboBox { model: 3 }
    NumberField { to: 23 }
    WavySlider {}
    DottedDial {}
    property var kind: Switch
    Item { property bool isCheckBox: true }
}
QML
  cat >"$dir/qml/kit/Own.qml" <<'QML'
import QtQuick
import QtQuick.Templates as T
T.CheckBox {
    Switch {}
}
QML
  local out expected
  out=$(check "$dir/qml" "$dir/qml/kit" | sed "s|$dir/qml/||")
  expected="page/Bad.qml:5: stock CheckBox is drawn by the style, not the design system: use PlainCheckBox
page/Bad.qml:6: stock Switch is drawn by the style, not the design system: use PickerSwitch
page/Bad.qml:9: stock RadioButton is drawn by the style, not the design system: use a radio button of the kit (add one to src/ui/kit)
page/Bad.qml:10: stock ComboBox is drawn by the style, not the design system: use PlainComboBox
page/Bad.qml:11: stock CheckBox is drawn by the style, not the design system: use PlainCheckBox
page/Bad.qml:12: stock CheckDelegate is drawn by the style, not the design system: use PlainCheckBox
page/Bad.qml:12: stock SwitchDelegate is drawn by the style, not the design system: use PickerSwitch
page/Bad.qml:13: stock RadioDelegate is drawn by the style, not the design system: use a radio button of the kit (add one to src/ui/kit)
page/Bad.qml:14: stock Switch is drawn by the style, not the design system: use PickerSwitch
page/Bad.qml:15: stock ComboBox is drawn by the style, not the design system: use PlainComboBox
page/Bad.qml:16: stock SpinBox is drawn by the style, not the design system: use NumberField
page/Bad.qml:17: stock Slider is drawn by the style, not the design system: use a slider of the kit (add one to src/ui/kit)
page/Bad.qml:18: stock Dial is drawn by the style, not the design system: use a dial of the kit (add one to src/ui/kit)
page/Bad.qml:19: stock Tumbler is drawn by the style, not the design system: use a tumbler of the kit (add one to src/ui/kit)"
  if [ "$out" != "$expected" ]; then
    echo "check-stock-controls self-test failed; found:" >&2
    echo "$out" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    return 1
  fi
  echo "check-stock-controls self-test passed"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit
fi

self_test >/dev/null
found=$(check src/ui src/ui/kit)
if [ -n "$found" ]; then
  echo "$found" >&2
  exit 1
fi
