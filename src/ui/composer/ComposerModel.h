#pragma once

// The chat composer's state and its road from the draft to the owner's send: the slash
// hand-over, the mention menu and its notes, the attachment tray and its note, and the
// prefill. It holds the draft for its owner: handing a message over empties the draft, and
// a message that was not stored comes back (when the draft is still empty) with its tray.
// The draft starts as the chat kept it and every change of it is kept.
// Nothing is sent while the tray's copy fails. Interface thread only; the mention
// composition (it looks at the disk), the copy and a pasted image (decoded, then made a PNG)
// run on the pool.

#include "core/model/Employee.h"
#include "ui/composer/MentionMenuModel.h"
#include "ui/shared/MentionSearch.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace didid {

class AppModel;
class MainAnchor;
class ProjectFileIndex;
class Runtime;

// What the composer reaches outside itself. Every function is called on the interface
// thread; an empty one means "none" (no slash commands, no docs, no project files).
struct ComposerPorts {
    using Listing = std::shared_ptr<const std::vector<std::string>>;
    using Stored = std::optional<std::vector<std::string>>;

    // The owner's send of the final text, after an interrupt of the running turn when
    // asked; `sent` tells whether the message was stored (a failure is told by the owner).
    std::function<void(std::string text, bool interrupt, std::function<void(bool sent)> sent)> send;
    // Copies the tray into the employee's attachments folder; nothing when it failed (told).
    std::function<void(std::vector<std::filesystem::path>, std::function<void(Stored)>)> importAttachments;
    // Slash hand-over: the suggestions for a draft and running one; whether a name is one
    // of the application's own commands and running it with its argument.
    std::function<std::vector<std::string>(const std::string& draft)> suggestions;
    std::function<void(const std::string& suggestion)> runSuggestion;
    std::function<bool(const std::string& name)> isNative;
    std::function<void(const std::string& name, std::optional<std::string> argument)> runNative;
    // Mention sources: the workspace's employees (snapshot order), the current project's
    // folder and its listing, the docs library's root and its files (relative paths).
    std::function<std::vector<Employee>()> people;
    std::function<std::optional<std::string>()> projectFolder;
    std::function<void(const std::string& folder, std::function<void(Listing)>)> listProjectFiles;
    std::function<std::optional<std::string>()> docsRoot;
    std::function<std::vector<std::string>()> docs;
    // Takes the one-shot prefill (and clears it where it was kept).
    std::function<std::optional<std::string>()> takePrefill;
    // Where a pasted image is written.
    std::filesystem::path pasteFolder;
    // The draft this chat kept from before (another page, a restart), and keeping the draft
    // as it changes: an empty one is forgotten.
    std::function<std::string()> keptDraft;
    std::function<void(const std::string& draft)> keepDraft;
};

class ComposerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat makes its composer.")
    Q_PROPERTY(QString draft READ qDraft WRITE qSetDraft NOTIFY draftChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    // False while its page is kept made but hidden: it takes no prefill meant for the chat
    // the CEO sees. Shown again, it takes the draft as the chat keeps it now.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QStringList attachments READ qAttachments NOTIFY attachmentsChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY contentChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool mentionOpen READ mentionOpen NOTIFY mentionsChanged)
    Q_PROPERTY(bool hasFolder READ hasFolder NOTIFY mentionsChanged)
    Q_PROPERTY(QObject* mentionMenu READ mentionMenu CONSTANT)

public:
    ComposerModel(Employee employee, std::optional<std::string> session, ComposerPorts ports, Runtime& runtime,
                  QObject* parent = nullptr);
    ~ComposerModel() override;

    // A composer over the application's model: sends through AppModel::sendChat, copies
    // through importChatAttachments, mentions the snapshot's people and the current
    // project's files (through `index`), and takes the model's prefill now and on change.
    // `extend` fills in the ports the model has no say in (the slash hand-over).
    static ComposerModel* forApp(AppModel& model, ProjectFileIndex& index, Employee employee,
                                 std::optional<std::string> session, QObject* parent = nullptr,
                                 const std::function<void(ComposerPorts&)>& extend = {});

    // The draft as the chat keeps it now: a composer shown again takes what another of the
    // same chat (the split's page) kept meanwhile.
    void readKeptDraft();
    bool shown() const { return shown_; }
    void setShown(bool shown);
    const std::string& draft() const { return draft_; }
    void setDraft(std::string text);
    bool focused() const { return focused_; }
    void setFocused(bool on);
    int selected() const { return selected_; }
    const std::vector<std::filesystem::path>& attachments() const { return attachments_; }
    const std::map<std::string, std::string>& pickedFiles() const { return pickedFiles_; }
    bool hasContent() const;
    bool sending() const { return sending_; }

    // The text after "@" of the draft's last word while a mention is being typed.
    std::optional<std::string> mentionQuery() const;
    bool mentionOpen() const { return mentionQuery().has_value(); }
    const std::vector<MentionCandidate>& mentions() const { return mentions_; }
    bool hasFolder() const;
    MentionMenuModel* mentionMenu() const { return menu_; }

    // Return (interrupt false), Alt+Return (true), the send button (false).
    Q_INVOKABLE void submit(bool interrupt);
    // Puts the candidate in place of "@" + query, remembering a file's absolute path.
    void insert(const MentionCandidate& candidate);
    Q_INVOKABLE void insertMention(int row);
    // Escape on an open mention menu: it stays closed while the word goes on.
    Q_INVOKABLE void dismissMention();
    // Up (-1) and Down (+1) over the open menu's rows (`rows`: the slash menu's count when
    // it is open, else the mentions').
    Q_INVOKABLE void moveSelection(int delta, int rows);
    // The tray: new paths in order, skipping those already there.
    void add(const std::vector<std::filesystem::path>& files);
    Q_INVOKABLE void addUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void removeAttachment(const QString& path);
    // Ctrl+V: files or an image of `data` go to the tray (true); false leaves the paste to
    // the text field (text, or nothing usable).
    bool paste(const QMimeData* data);
    Q_INVOKABLE bool pasteFromClipboard();
    // Takes a pending prefill: the draft becomes it and the field gets focus.
    Q_INVOKABLE void takePrefill();
    // Asks for the current project's files again (the mention menu opening does).
    void loadProjectFiles();

    // The file map and the composition of an outgoing text: picked files still named,
    // "@" words naming something in the project folder, docs named (a doc wins over a
    // project path, both over a picked file); then MentionNote::compose. Looks at the disk.
    static std::string composeMentions(const std::string& text, const std::map<std::string, std::string>& picked,
                                       const std::optional<std::string>& folder,
                                       const std::optional<std::string>& docsRoot,
                                       const std::vector<std::string>& docs, const std::vector<Employee>& people);

Q_SIGNALS:
    void draftChanged();
    void focusedChanged();
    void shownChanged();
    void selectedChanged();
    void attachmentsChanged();
    void contentChanged();
    void sendingChanged();
    void mentionsChanged();

private:
    void setSelected(int value);
    void setSending(bool on);
    // The message under way is done with; a press made meanwhile goes now when it was
    // handed over.
    void finishSending(bool handedOver);
    void refreshMentions();
    void deliver(std::string text, std::string submitted, std::vector<std::filesystem::path> tray,
                 std::vector<std::string> stored, bool interrupt, bool hadMention);
    std::vector<std::string> suggestions() const;

    QString qDraft() const { return QString::fromStdString(draft_); }
    void qSetDraft(const QString& text) { setDraft(text.toStdString()); }
    QStringList qAttachments() const;

    Employee employee_;
    std::optional<std::string> session_;
    ComposerPorts ports_;
    Runtime& runtime_;
    std::shared_ptr<MainAnchor> anchor_;
    MentionMenuModel* menu_;

    std::string draft_;
    bool focused_ = false;
    bool shown_ = true;
    int selected_ = 0;
    std::vector<std::filesystem::path> attachments_;
    std::optional<std::string> dismissedMention_;
    std::map<std::string, std::string> pickedFiles_;
    ComposerPorts::Listing projectFiles_;
    std::vector<MentionCandidate> mentions_;
    std::optional<std::string> lastQuery_;
    bool sending_ = false;
    // A send pressed while one was under way (with or without interrupt).
    std::optional<bool> queuedSubmit_;
};

} // namespace didid
