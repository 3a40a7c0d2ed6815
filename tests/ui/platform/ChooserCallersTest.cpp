// The scan that finds the callers of a chooser in QML, on planted files.

#include "ui/platform/ChooserCallers.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Feeds small QML texts to the scan and compares the keys it reports, with no window and no source
// tree. Each text goes in as the one file "page/Planted.qml", and the whole key list is compared,
// so a missing key fails a case just as an extra one does.
QStringList scannedKeys(const QString& qml) {
    // The planted texts must name this type for a method call to count: root.pickFolder() on a
    // plain Item has the same method name and yields no key.
    const std::vector<std::pair<QString, QString>> methods = {{"PickerModel", "pickFolder"}};
    QStringList keys;
    for (const auto& c : chooserCallers({{"page/Planted.qml", qml}}, methods))
        keys << c.key();
    // Expected lists must be in this order, not the order of the QML: "Add Files…" comes before
    // "Open …". Duplicates stay, so a caller reported twice fails.
    keys.sort();
    return keys;
}

TEST(ChooserCallers, TheScanFindsEveryCallAndOnlyCalls) {
    struct Case {
        const char* name;
        const char* qml;
        QStringList expected;
    };
    const Case cases[] = {
        {"a button calling the model's chooser", R"(Item {
    PickerModel { id: picker }
    PlainButton { objectName: "pickButton"; text: "Choose…"; onClicked: picker.pickFolder() }
})", {"page/Planted.qml pickButton"}},
        {"a call in a comment is none", R"(Item {
    PickerModel { id: picker }
    // PlainButton { objectName: "gone"; onClicked: picker.pickFolder() }
    PlainButton { objectName: "other"; onClicked: picker.reset() }
})", {}},
        {"the same name on another object is none", R"(Item {
    id: root
    function pickFolder() {}
    PlainButton { objectName: "own"; onClicked: root.pickFolder() }
})", {}},
        {"a property of the model's type", R"(Item {
    id: step
    required property PickerModel flow
    Rectangle {
        objectName: "dropZone"
        TapHandler { onTapped: step.flow.pickFolder() }
    }
})", {"page/Planted.qml dropZone"}},
        {"a function of the file that calls, called by a button", R"(Column {
    id: root
    PickerModel { id: picker }
    function choose(folders) {
        if (folders) picker.pickFolder()
        else dialog.open()
    }
    PlainButton { objectName: "attachFiles"; onClicked: root.choose(false) }
    PlainButton { objectName: "attachFolder"; onClicked: choose(true) }
    ChooserDialog { id: dialog; title: "Choose // files" }
})", {"page/Planted.qml attachFiles", "page/Planted.qml attachFolder"}},
        {"a menu entry, named by its label in its named menu", R"(Item {
    PickerModel { id: picker }
    PlainMenu {
        objectName: "listMenu"
        PlainMenuItem { text: "Open \u2026"; onTriggered: picker.pickFolder() }
        PlainMenuItem { text: "Add Files\u2026"; onTriggered: { const a = "http://x"; picker.pickFolder() } }
    }
})", {"page/Planted.qml listMenu \u203a \"Add Files\u2026\"", "page/Planted.qml listMenu \u203a \"Open \u2026\""}},
        {"a view model's signal that opens a dialog", R"(Item {
    TaskModel { onFilesRequested: (id) => files.open() }
    ChooserDialog { id: files }
})", {"page/Planted.qml TaskModel.onFilesRequested"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mismatch is recorded without ending the loop, so the later cases still run.
        EXPECT_EQ(scannedKeys(QString::fromUtf8(c.qml)), c.expected);
    }
}

} // namespace
} // namespace didid::test
