import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The page of one employee: who it is above the open tab. The chat tab holds the strip of
// conversations, the transcript and the composer; the transcript and the composer are
// hosted by file, each made afresh for every employee, conversation and project.
Item {
    id: page
    objectName: "page"
    property string employeeId
    property bool compact: false
    readonly property string pageType: "EmployeeView"
    readonly property string heading: pageModel.name
    readonly property alias model: pageModel

    EmployeePageModel {
        id: pageModel
        employeeId: page.employeeId
    }

    EmptyState {
        objectName: "employeeNotFound"
        anchors.fill: parent
        visible: !pageModel.found
        symbol: "person.slash"
        title: "Not here anymore"
        message: "This employee was let go or belongs to another workspace."
    }

    ColumnLayout {
        anchors.fill: parent
        visible: pageModel.found
        spacing: 0

        EmployeeHeader {
            Layout.fillWidth: true
            pageModel: pageModel
        }
        PageHairline { Layout.fillWidth: true }

        Loader {
            objectName: "employeeTabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: pageModel.found
            sourceComponent: pageModel.tab === "Chat" ? chatTab : laterTab
        }
    }

    Component {
        id: chatTab
        ColumnLayout {
            id: chatColumn
            spacing: 0
            ConversationTabs {
                Layout.fillWidth: true
                employeeId: pageModel.employeeId
                // The split's second page leaves the new-chat key to the routed one.
                shortcutEnabled: !page.compact
            }
            Loader {
                id: transcript
                objectName: "transcriptHost"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            // The composer of the conversation shown: made again (in C++) when it changes.
            ChatComposerHost {
                id: composerHost
                employeeId: pageModel.employeeId
                session: pageModel.sessionId
            }
            Loader {
                id: composer
                objectName: "composerHost"
                Layout.fillWidth: true
                active: composerHost.chat !== null
                sourceComponent: Component {
                    ComposerCard {
                        chat: composerHost.chat
                        sessionKnown: transcript.item ? transcript.item.model.hasSessionRecord : false
                        usedTokens: transcript.item ? transcript.item.model.usedTokens : 0
                        sessionWindow: transcript.item ? transcript.item.model.sessionWindow : 0
                    }
                }
            }
            // The transcript is made anew when the conversation it belongs to changes;
            // `session` is the side chat's id, empty for the office conversation.
            function host(loader, path) {
                loader.source = ""
                const url = pageModel.viewSource(path)
                if (url.toString() === "") return
                loader.setSource(url, {employeeId: pageModel.employeeId, session: pageModel.sessionId})
            }
            function hostBoth() {
                host(transcript, "chat/TranscriptView.qml")
            }
            Component.onCompleted: hostBoth()
            Connections {
                target: pageModel
                function onConversationChanged() { chatColumn.hostBoth() }
            }
        }
    }

    Component {
        id: laterTab
        EmptyState {
            objectName: "employeeLaterTab"
            symbol: pageModel.tabSymbol
            title: pageModel.tab
            message: pageModel.tab + " comes in a later version."
        }
    }
}
