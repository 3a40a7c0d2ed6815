#!/usr/bin/env bash
# Fails when QML could show outside text (agent, file, git, service, phone) as rich text:
# a stock control that draws its text as markup (ToolTip, attached ToolTip.*, Button,
# MenuItem, ComboBox, TextField, TextArea, Label: use the Plain* ones and PlainTip), a stock
# CheckBox/Switch/RadioButton text, Dialog title or submenu title that is not fixed and not
# drawn by our own contentItem, header or parent's PlainMenuItem delegate, or a
# Text whose text is not a fixed string and which does not say `textFormat: Text.PlainText`
# (a Text renders markup and fetches pictures by default), or a Text/TextEdit in a markup
# format with a text that is not fixed, or one that sets textFormat twice (two changes that
# each added it, put together). scripts/plain-text-allow.txt lists the few that show
# markup the interface itself builds. A stock Menu or MenuSeparator is refused too: it takes
# the desktop's colours, on which the theme's text may not show (use PlainMenu and
# PlainMenuSeparator), and so is a stock Popup (use PlainPopup). `--self-test` runs the
# check over planted files.
set -euo pipefail
cd "$(dirname "$0")/.."

# check ROOT ALLOWLIST: prints one line per finding under ROOT.
check() {
  find "$1" -type f -name '*.qml' -print0 | sort -z | xargs -0 -r perl scripts/check-plain-text.pl "$2"
}

self_test() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  mkdir -p "$dir/qml"
  cat >"$dir/qml/Bad.qml" <<'QML'
import QtQuick
import QtQuick.Controls
Item {
    ToolTip { text: model.name }
    Button { text: "OK" }
    MenuItem { text: "Open" }
    ComboBox { model: people }
    TextField { placeholderText: "Name" }
    TextArea {}
    Label { text: "Sure?" }
    Rectangle { ToolTip.text: model.path; ToolTip.visible: true }
    Text { text: model.name }
    Text {
        text: "Hi " +
              model.name
        Text { text: "inner"; textFormat: Text.PlainText }
    }
    Text { text: model.title; textFormat: Text.RichText }
    TextEdit { textFormat: TextEdit.RichText; text: model.body }
    Text { color: "red" }
    Text {
        text: model.ok
              ? "Yes" : model.name
    }
    Text { text: model.name; textFormat: Text.PlainText; textFormat: Text.PlainText }
    Menu {
        Menu { title: "Head of " + model.name }
    }
    Menu {
        delegate: PlainMenuItem {}
        Menu {
            delegate: FancyEntry {}
            Menu { title: model.branch }
        }
    }
    Menu { title: model.name }
    Dialog { title: "Remove " + model.name + "?" }
    CheckBox { text: model.label }
    Switch { text: model.label; indicator: Item {} }
    RadioButton {
        text: model.label
        contentItem: Text { text: parent.text }
    }
    PlainMenu {
        delegate: FancyEntry {}
        PlainMenu { title: model.branch }
        MenuSeparator {}
    }
    Popup { Text { text: "Popover"; color: ThemePalette.primary } }
}
QML
  cat >"$dir/qml/Good.qml" <<'QML'
import QtQuick
import Didid
Item {
    // A Text { text: model.name } in a comment, and a "Button {" in a string, are no finding.
    property string help: "Label { text: x }"
    PlainToolTip { text: model.name }
    PlainButton { text: model.name }
    Rectangle { PlainTip.text: model.path; PlainTip.visible: true }
    Text { text: "Fixed"; color: "red" }
    Text { text: qsTr("Fixed") + " too" }
    Text {
        text: model.name
        Text { text: "inner" }
        textFormat: Text.PlainText
    }
    TextEdit { text: model.body }
    Text { text: built.html; textFormat: Text.StyledText }
    Text { text: "<b>fixed</b>"; textFormat: Text.RichText }
    TextEdit {
        textFormat: TextEdit.RichText
        text: "<span>" + built.name
              + "</span>"
    }
    PlainMenu {
        delegate: PlainMenuItem {}
        PlainMenu { title: "Head of " + model.name }
        PlainMenu {
            title: qsTr("Colour")
            PlainMenu { title: "Hue" }
        }
    }
    PlainMenu {
        PlainMenu { title: model.branch }
        PlainMenuSeparator {}
    }
    Dialog { title: "Delete " + "this?" }
    Dialog {
        title: model.name
        header: DialogTitle { text: model.name }
    }
    CheckBox { text: qsTr("Ask me each time") }
    Switch {
        text: model.label
        contentItem: Text { text: parent.text; textFormat: Text.PlainText }
    }
    RadioButton { checked: model.on }
    PlainPopup { closePolicy: Popup.CloseOnEscape }
    T.Popup { padding: 1 }
}
QML
  printf '# planted\n%s | built.html\n%s | "<span>" + built.name*\n' "$dir/qml/Good.qml" "$dir/qml/Good.qml" >"$dir/allow.txt"
  local out expected
  out=$(check "$dir/qml" "$dir/allow.txt" | sed "s|$dir/qml/||")
  expected="Bad.qml:4: stock ToolTip draws its text as markup: use PlainToolTip
Bad.qml:5: stock Button draws its text as markup: use PlainButton
Bad.qml:6: stock MenuItem draws its text as markup: use PlainMenuItem
Bad.qml:7: stock ComboBox draws its text as markup: use PlainComboBox
Bad.qml:8: stock TextField draws its text as markup: use PlainTextField
Bad.qml:9: stock TextArea draws its text as markup: use PlainTextArea
Bad.qml:10: stock Label draws its text as markup: use PlainLabel
Bad.qml:26: stock Menu takes its colours from the desktop, not the theme: use PlainMenu
Bad.qml:27: stock Menu takes its colours from the desktop, not the theme: use PlainMenu
Bad.qml:29: stock Menu takes its colours from the desktop, not the theme: use PlainMenu
Bad.qml:31: stock Menu takes its colours from the desktop, not the theme: use PlainMenu
Bad.qml:33: stock Menu takes its colours from the desktop, not the theme: use PlainMenu
Bad.qml:36: stock Menu takes its colours from the desktop, not the theme: use PlainMenu
Bad.qml:47: stock MenuSeparator takes its colours from the desktop, not the theme: use PlainMenuSeparator
Bad.qml:49: stock Popup takes its colours from the desktop, not the theme: use PlainPopup
Bad.qml:11: the attached ToolTip shows the style's tooltip: use PlainTip.text
Bad.qml:11: the attached ToolTip shows the style's tooltip: use PlainTip.visible
Bad.qml:12: Text shows model.name without textFormat: Text.PlainText
Bad.qml:13: Text shows \"Hi \" + model.name without textFormat: Text.PlainText
Bad.qml:18: Text in Text.RichText shows model.title: only the allow list may show markup
Bad.qml:19: TextEdit in TextEdit.RichText shows model.body: only the allow list may show markup
Bad.qml:20: Text shows a text set from outside without textFormat: Text.PlainText
Bad.qml:21: Text shows model.ok ? \"Yes\" : model.name without textFormat: Text.PlainText
Bad.qml:25: Text sets textFormat twice
Bad.qml:42: Text shows parent.text without textFormat: Text.PlainText
Bad.qml:27: Menu titled \"Head of \" + model.name: its parent's stock entry draws the title as markup: give the parent delegate: PlainMenuItem {}
Bad.qml:33: Menu titled model.branch: its parent's stock entry draws the title as markup: give the parent delegate: PlainMenuItem {}
Bad.qml:36: Menu titled model.name: its parent's stock entry draws the title as markup: give the parent delegate: PlainMenuItem {}
Bad.qml:37: stock Dialog draws its title \"Remove \" + model.name + \"?\" as markup: give it header: DialogTitle
Bad.qml:38: stock CheckBox draws its text model.label as markup: give it a plain-text contentItem
Bad.qml:39: stock Switch draws its text model.label as markup: give it a plain-text contentItem
Bad.qml:46: Menu titled model.branch: its parent's stock entry draws the title as markup: give the parent delegate: PlainMenuItem {}"
  if [ "$out" != "$expected" ]; then
    echo "check-plain-text self-test failed; found:" >&2
    echo "$out" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    return 1
  fi
  echo "check-plain-text self-test passed"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit
fi

self_test >/dev/null
found=$(check src/ui scripts/plain-text-allow.txt)
if [ -n "$found" ]; then
  echo "$found" >&2
  exit 1
fi
