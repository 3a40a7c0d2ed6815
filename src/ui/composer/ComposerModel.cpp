/*
 * Holds one chat's draft, tray of files and open mention, and turns a press of send into a
 * delivered message. Edits go through setDraft, which keeps the draft, resets the selection and
 * rebuilds the mention rows; whatever the application supplies comes through ports_, whose
 * functions may be unset. A send runs submit, a pool job that resolves mentions, the import of the
 * tray if it holds files, then deliver, and ends in finishSending. sending_ stays set along that
 * whole path, so each way out must reach finishSending, or later presses would only be queued.
 */
#include "ui/composer/ComposerModel.h"

#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"
#include "core/text/ErrorText.h"
#include "core/text/TextUtil.h"
#include "link/LinkText.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/AttachmentImport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace didid {

namespace fs = std::filesystem;

namespace {

// Plain ASCII whitespace, told byte by byte. Bytes of multi-byte UTF-8 characters are outside
// ASCII, so a word in another script is not split.
bool composerIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> composerWords(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && composerIsSpace(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !composerIsSpace(text[i])) ++i;
        // After trailing whitespace i equals start, so no empty word is added: "a  b " gives "a"
        // and "b".
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

// The folder joined with a relative text as written ("@/etc" stays below the folder).
std::string composerJoined(const std::string& folder, const std::string& relative) {
    // With "/home/a/" and "/etc" the base becomes "/home/a" and the result "/home/a//etc", still
    // below the folder. The size check keeps a lone "/" from being stripped to nothing; the return
    // then avoids doubling that slash.
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base == "/" ? "/" + relative : base + "/" + relative;
}

} // namespace

ComposerModel::ComposerModel(Employee employee, std::optional<std::string> session, ComposerPorts ports,
                             Runtime& runtime, QObject* parent)
    : QObject(parent), employee_(std::move(employee)), session_(std::move(session)), ports_(std::move(ports)),
      runtime_(runtime), anchor_(MainAnchor::make(this)), menu_(new MentionMenuModel(this)) {
    // Assigned directly and not through setDraft: this is the stored text itself, so it need not
    // be kept again or announced.
    if (ports_.keptDraft) draft_ = ports_.keptDraft();
}

// The completions of jobs started with anchor_ hold a bare this, so the anchor is cleared before
// any member is destroyed.
ComposerModel::~ComposerModel() { anchor_->clear(); }

// ---- State

void ComposerModel::readKeptDraft() {
    if (ports_.keptDraft) setDraft(ports_.keptDraft());
}

void ComposerModel::setShown(bool shown) {
    if (shown == shown_) return;
    // Set before takePrefill, which does nothing while the composer is hidden. The prefill comes
    // after the kept draft, so it replaces that draft when both exist.
    shown_ = shown;
    Q_EMIT shownChanged();
    if (!shown_) return;
    readKeptDraft();
    takePrefill();
}

void ComposerModel::setDraft(std::string text) {
    if (text == draft_) return;
    // Read before the draft moves, so that contentChanged goes out only when the answer flips, not
    // at every keystroke.
    bool had = hasContent();
    draft_ = std::move(text);
    if (ports_.keepDraft) ports_.keepDraft(draft_);
    // The old index could point at an unrelated row of the new list. This may still show the old
    // rows; refreshMentions below replaces them.
    setSelected(0);
    // A dismissal lasts for the word it was made on. Once that word is finished or gone, the same
    // mention typed again opens the menu.
    if (draft_.empty() || composerIsSpace(draft_.back())) dismissedMention_.reset();
    Q_EMIT draftChanged();
    if (had != hasContent()) Q_EMIT contentChanged();
    refreshMentions();
}

void ComposerModel::setFocused(bool on) {
    if (on == focused_) return;
    focused_ = on;
    Q_EMIT focusedChanged();
}

// The value is not checked against the rows here: moveSelection clamps it, and submit tests the
// range before it indexes.
void ComposerModel::setSelected(int value) {
    if (value == selected_) return;
    selected_ = value;
    Q_EMIT selectedChanged();
    menu_->show(mentions_, selected_, hasFolder());
}

void ComposerModel::setSending(bool on) {
    if (on == sending_) return;
    sending_ = on;
    Q_EMIT sendingChanged();
}

void ComposerModel::finishSending(bool handedOver) {
    // Must come before the queued submit, which would otherwise find sending_ set and queue itself
    // again. The queued press is taken out in either case, so after a failure it is dropped.
    setSending(false);
    auto queued = std::exchange(queuedSubmit_, std::nullopt);
    // After a failure (told, the draft back) the CEO sends again themselves.
    if (handedOver && queued) submit(*queued);
}

bool ComposerModel::hasContent() const { return !trimmed(draft_).empty() || !attachments_.empty(); }

bool ComposerModel::hasFolder() const { return ports_.projectFolder && ports_.projectFolder().has_value(); }

std::vector<std::string> ComposerModel::suggestions() const {
    return ports_.suggestions ? ports_.suggestions(draft_) : std::vector<std::string>{};
}

QStringList ComposerModel::qAttachments() const {
    QStringList out;
    for (const auto& p : attachments_) out << QString::fromStdString(p.string());
    return out;
}

// ---- Mentions

std::optional<std::string> ComposerModel::mentionQuery() const {
    // A mention is open only while it is the last word, with nothing after it: "ask @an" gives
    // "an", "ask @an " gives none. A lone "@" gives an empty query, which still counts as open.
    if (draft_.empty() || composerIsSpace(draft_.back())) return std::nullopt;
    auto words = composerWords(draft_);
    if (words.empty()) return std::nullopt;
    const auto& word = words.back();
    if (!word.starts_with("@")) return std::nullopt;
    // A dismissed "@an" stays closed while it grows to "@ann", but shortening it to "@a" opens it
    // again.
    if (dismissedMention_ && word.starts_with(*dismissedMention_)) return std::nullopt;
    return word.substr(1);
}

void ComposerModel::refreshMentions() {
    auto query = mentionQuery();
    // True only when a mention begins, so the project is listed once per mention and not for each
    // letter. lastQuery_ is updated before the load because a listing that answers at once comes
    // back into this method.
    bool opened = query && !lastQuery_;
    lastQuery_ = query;
    if (opened) loadProjectFiles();
    std::vector<MentionCandidate> next;
    if (query) {
        // The employee whose chat this is cannot be mentioned in it.
        std::vector<Employee> others;
        if (ports_.people)
            for (auto& e : ports_.people())
                if (e.id != employee_.id) others.push_back(std::move(e));
        for (auto& e : MentionSearch::people(others, *query, 5))
            next.push_back({MentionCandidate::Person{std::move(e)}});
        if (auto root = ports_.docsRoot ? ports_.docsRoot() : std::nullopt; root && ports_.docs)
            for (auto& name : MentionSearch::files(ports_.docs(), *query, 3))
                next.push_back({MentionCandidate::Doc{name, composerJoined(*root, name)}});
        if (auto folder = ports_.projectFolder ? ports_.projectFolder() : std::nullopt; folder && projectFiles_)
            for (auto& rel : MentionSearch::files(*projectFiles_, *query, 8))
                next.push_back({MentionCandidate::File{rel, composerJoined(*folder, rel)}});
    }
    // The order people, documents, project files is the order selected_ counts in.
    mentions_ = std::move(next);
    menu_->show(mentions_, selected_, hasFolder());
    Q_EMIT mentionsChanged();
}

void ComposerModel::loadProjectFiles() {
    auto folder = ports_.projectFolder ? ports_.projectFolder() : std::nullopt;
    if (!folder || !ports_.listProjectFiles) {
        projectFiles_.reset();
        return;
    }
    // The listing may answer after the composer is gone; the guarded pointer then turns the answer
    // into nothing.
    QPointer<ComposerModel> self(this);
    ports_.listProjectFiles(*folder, [self](ComposerPorts::Listing files) {
        if (!self) return;
        // A later result simply replaces an earlier one.
        self->projectFiles_ = std::move(files);
        // With no mention open the list is just stored and serves the next one.
        if (self->mentionQuery()) self->refreshMentions();
    });
}

void ComposerModel::insert(const MentionCandidate& candidate) {
    auto query = mentionQuery();
    if (!query) return;
    // The open mention ends the draft, so cutting the query and its "@" removes exactly that word.
    // For "ask @an" that keeps 7 - 2 - 1 = 4 bytes, "ask ". The space added at the end closes the
    // mention.
    std::string next = draft_.substr(0, draft_.size() - query->size() - 1) + "@" + candidate.token() + " ";
    // Remembers the path behind the token for composeMentions. The candidate may be an element of
    // mentions_, which setDraft rebuilds, so everything needed from it is read before that call.
    if (!candidate.isPerson()) pickedFiles_[candidate.token()] = candidate.absolutePath();
    setDraft(std::move(next));
    setSelected(0);
}

void ComposerModel::insertMention(int row) {
    if (row >= 0 && row < static_cast<int>(mentions_.size())) insert(mentions_[static_cast<size_t>(row)]);
}

void ComposerModel::dismissMention() {
    if (!mentionQuery()) return;
    auto words = composerWords(draft_);
    if (words.empty())
        dismissedMention_.reset();
    else
        dismissedMention_ = words.back();
    refreshMentions();
}

void ComposerModel::moveSelection(int delta, int rows) {
    if (rows <= 0) return;
    // Stops at both ends instead of wrapping: with 3 rows, moving down from row 2 stays at 2.
    setSelected(std::clamp(selected_ + delta, 0, rows - 1));
}

// ---- Tray

void ComposerModel::add(const std::vector<fs::path>& files) {
    // New files are compared with the tray as it was at the call, and one attachmentsChanged
    // covers the whole batch.
    auto before = attachments_;
    bool had = hasContent();
    bool added = false;
    for (const auto& f : files)
        if (std::find(before.begin(), before.end(), f) == before.end()) {
            attachments_.push_back(f);
            added = true;
        }
    if (!added) return;
    Q_EMIT attachmentsChanged();
    if (had != hasContent()) Q_EMIT contentChanged();
}

void ComposerModel::addUrls(const QList<QUrl>& urls) { add(AttachmentImport::localFiles(urls)); }

void ComposerModel::removeAttachment(const QString& path) {
    bool had = hasContent();
    auto target = fs::path(path.toStdString());
    auto n = std::erase(attachments_, target);
    if (!n) return;
    Q_EMIT attachmentsChanged();
    if (had != hasContent()) Q_EMIT contentChanged();
}

bool ComposerModel::paste(const QMimeData* data) {
    auto content = AttachmentImport::pasteContent(data);
    // Files win over an image when the clipboard offers both.
    if (!content.files.empty()) {
        add(content.files);
        return true;
    }
    if (!content.image) return false;
    // The encoded bytes are taken here and decoded on the pool with the PNG's making: asking
    // the clipboard for an image would decode it on this thread. An image handed over
    // within the application comes decoded already.
    QByteArray encoded;
    QStringList formats = data->formats();
    // PNG is tried first and the other formats keep their order; the loop stops at the first image
    // format that yields bytes.
    std::stable_partition(formats.begin(), formats.end(), [](const QString& f) { return f == u"image/png"; });
    for (const auto& format : formats)
        if (format.startsWith(u"image/") && !(encoded = data->data(format)).isEmpty()) break;
    QImage image;
    if (encoded.isEmpty()) image = qvariant_cast<QImage>(data->imageData());
    if (encoded.isEmpty() && image.isNull()) return false;
    auto folder = ports_.pasteFolder.empty() ? fs::temp_directory_path() : ports_.pasteFolder;
    startJob<std::optional<fs::path>>(
        anchor_, runtime_, JobKind::write,
        [encoded, image, folder, at = QDateTime::currentDateTime()] {
            return AttachmentImport::savePastedImage(image.isNull() ? QImage::fromData(encoded) : image, folder, at);
        },
        [this](std::optional<std::optional<fs::path>> saved, std::exception_ptr) {
            // The outer optional is empty when the job failed, the inner one when no file was
            // saved; either way the tray stays as it is.
            if (saved && *saved) add({**saved});
        });
    // Tells that the paste was taken, not that it succeeded: the file reaches the tray later, once
    // the job has saved it.
    return true;
}

bool ComposerModel::pasteFromClipboard() {
    auto* clipboard = QGuiApplication::clipboard();
    return clipboard && paste(clipboard->mimeData());
}

void ComposerModel::takePrefill() {
    // The port is not asked while the composer is hidden, so a prefill waits until setShown comes
    // back here.
    if (!ports_.takePrefill || !shown_) return;
    auto text = ports_.takePrefill();
    if (!text) return;
    setDraft(std::move(*text));
    setFocused(true);
}

// ---- Sending

std::string ComposerModel::composeMentions(const std::string& text, const std::map<std::string, std::string>& picked,
                                           const std::optional<std::string>& folder,
                                           const std::optional<std::string>& docsRoot,
                                           const std::vector<std::string>& docs, const std::vector<Employee>& people) {
    // Runs on the pool and works from its arguments alone, without touching the model.
    if (text.find('@') == std::string::npos) return text;
    std::map<std::string, std::string> files;
    // A pick whose "@" token was since deleted from the text is left out. Searching the whole text
    // also finds names with spaces, which the word split below would break apart.
    for (const auto& [key, path] : picked)
        if (text.find("@" + key) != std::string::npos) files[key] = path;
    if (folder) {
        checkMayBlock("mention path check");
        for (const auto& word : composerWords(text)) {
            if (!word.starts_with("@")) continue;
            // Punctuation around a typed path is not part of it: "@src/main.cpp," is looked up as
            // "src/main.cpp".
            auto rest = std::string(trimmedBytes(std::string_view(word).substr(1), ",.;:!?)"));
            if (rest.empty()) continue;
            auto joined = composerJoined(*folder, rest);
            std::error_code ec;
            // With the error code given, a path that cannot be examined counts as absent instead
            // of throwing and losing the composition.
            if (fs::exists(fs::path(joined), ec)) files[rest] = joined;
        }
    }
    if (docsRoot)
        for (const auto& doc : docs)
            if (text.find("@" + doc) != std::string::npos) files[doc] = composerJoined(*docsRoot, doc);
    return MentionNote::compose(text, people, files);
}

void ComposerModel::submit(bool interrupt) {
    // An open menu takes the press first, slash suggestions before mentions, and nothing is sent.
    // Both picks come before the sending check, so they work while a message is on its way.
    auto offered = suggestions();
    if (!offered.empty() && selected_ >= 0 && selected_ < static_cast<int>(offered.size())) {
        if (ports_.runSuggestion) ports_.runSuggestion(offered[static_cast<size_t>(selected_)]);
        return;
    }
    if (mentionQuery() && selected_ >= 0 && selected_ < static_cast<int>(mentions_.size())) {
        insert(mentions_[static_cast<size_t>(selected_)]);
        return;
    }
    // One message at a time: the draft and the tray stay put until it is handed over. A
    // press meanwhile goes once it is, with what the draft and the tray then hold (nothing,
    // when it was the same message).
    if (sending_) {
        // Several presses become one, and an interrupt among them is not lost: false, then true,
        // then false leaves true.
        queuedSubmit_ = queuedSubmit_.value_or(false) || interrupt;
        return;
    }
    auto text = trimmed(draft_);
    if (text.starts_with("/")) {
        // "/plan on tests" gives the name "plan" and the argument "on tests"; "/plan" alone has no
        // space, so the whole rest is the name and there is no argument.
        std::string_view rest = std::string_view(text).substr(1);
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        auto space = rest.find(' ');
        std::string name(rest.substr(0, space));
        std::optional<std::string> argument;
        if (space != std::string_view::npos) {
            auto second = trimmedKeepingLineBreaks(rest.substr(space + 1));
            if (!second.empty()) argument = second;
        }
        // A name that is not native falls through and is sent as ordinary text, slash included.
        if (!name.empty() && ports_.isNative && ports_.isNative(name)) {
            // Cleared before the command runs, so a draft the command itself sets is not wiped.
            // The tray is left alone.
            setDraft("");
            if (ports_.runNative) ports_.runNative(name, argument);
            return;
        }
    }
    if (text.empty() && attachments_.empty()) return;

    setSending(true);
    // Kept untrimmed, since deliver compares it with the draft to tell whether anything was typed
    // meanwhile.
    auto submitted = draft_;
    auto tray = attachments_;
    bool hadMention = text.find('@') != std::string::npos;
    // The ports are asked here, on the calling thread; the job gets copies and never calls them.
    auto folder = ports_.projectFolder ? ports_.projectFolder() : std::nullopt;
    auto docsRoot = ports_.docsRoot ? ports_.docsRoot() : std::nullopt;
    auto docs = docsRoot && ports_.docs ? ports_.docs() : std::vector<std::string>{};
    auto people = ports_.people ? ports_.people() : std::vector<Employee>{};
    startJob<std::string>(
        anchor_, runtime_, JobKind::write,
        [text, picked = pickedFiles_, folder, docsRoot, docs = std::move(docs), people = std::move(people)] {
            return composeMentions(text, picked, folder, docsRoot, docs, people);
        },
        [this, submitted, tray, interrupt, hadMention](std::optional<std::string> composed, std::exception_ptr) {
            // The composition cannot fail but by running out of memory: then the text goes as typed.
            auto body = composed ? std::move(*composed) : trimmed(submitted);
            // Without files there is nothing to import, and nothing to discard should the send
            // fail.
            if (tray.empty()) return deliver(std::move(body), submitted, {}, {}, interrupt, hadMention);
            if (!ports_.importAttachments) return finishSending(false);
            ports_.importAttachments(tray, [this, body, submitted, tray, interrupt,
                                            hadMention](ComposerPorts::Stored stored) mutable {
                // A copy that failed (or gave no paths) sends nothing: the tray and the draft
                // stay, and the failure was told.
                if (!stored || stored->empty()) return finishSending(false);
                auto paths = *stored;
                deliver(LinkAttachmentNote::compose(body, paths), submitted, tray, std::move(paths), interrupt,
                        hadMention);
            });
        });
}

void ComposerModel::deliver(std::string text, std::string submitted, std::vector<fs::path> tray,
                            std::vector<std::string> stored, bool interrupt, bool hadMention) {
    if (trimmed(text).empty() || !ports_.send) return finishSending(false);
    // Handed over: the draft (unless the CEO wrote anew meanwhile) and the sent tray go.
    if (draft_ == submitted) setDraft("");
    // Read after the draft was cleared, because setDraft announces its own change; this covers the
    // tray alone.
    bool had = hasContent();
    auto before = attachments_.size();
    // Removed one by one, so files added while the message was being prepared stay for the next.
    for (const auto& f : tray) std::erase(attachments_, f);
    if (attachments_.size() != before) {
        Q_EMIT attachmentsChanged();
        if (had != hasContent()) Q_EMIT contentChanged();
    }
    QPointer<ComposerModel> self(this);
    // The runtime is captured apart from self, so the copies of an unsent message are discarded
    // even when the composer is already gone. For that reason the check of self comes only after
    // the clean-up.
    ports_.send(std::move(text), interrupt,
                [self, submitted, tray, stored, hadMention, &runtime = runtime_](bool sent) {
                    if (!sent && !stored.empty()) {
                        // The copies of a message that was not stored go with it.
                        (void)startJob<std::monostate>(
                            runtime, JobKind::write,
                            [stored] {
                                AttachmentImport::discard(stored);
                                return std::monostate{};
                            },
                            [&runtime](std::optional<std::monostate>, std::exception_ptr failure) {
                                if (failure)
                                    runtime.report("composer.attachments",
                                                   describeException(failure, "Unknown error"));
                            });
                    }
                    if (!self) return;
                    if (sent) {
                        // Picks are forgotten only once a message with an "@" was sent; after a
                        // failure they remain, so the restored draft still resolves to the same
                        // files.
                        if (hadMention) self->pickedFiles_.clear();
                        return self->finishSending(true);
                    }
                    // Not stored: the CEO's own words and files come back to be sent again.
                    if (self->draft_.empty()) self->setDraft(submitted);
                    if (self->attachments_.empty()) self->add(tray);
                    self->finishSending(false);
                });
}

} // namespace didid
