import QtQuick
import QtQuick.Controls
import Didid

// What the selection shows: a file's diff, a commit, or the placeholder of the tab.
Item {
    id: root
    property GitPageModel page
    readonly property string kind: page ? page.detailKind : ""

    GitPlaceholder {
        objectName: "detailPlaceholder"
        anchors.fill: parent
        visible: root.kind === "placeholder"
        text: root.page ? root.page.detailText : ""
    }
    FileDiffView {
        objectName: "detailDiff"
        anchors.fill: parent
        visible: root.kind === "diff"
        document: root.page ? root.page.detailDiff : null
    }
    CommitDetail {
        objectName: "commitDetail"
        anchors.fill: parent
        visible: root.kind === "commit"
        page: root.page
    }
}
