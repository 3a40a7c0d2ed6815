/*
 * Turns what a person does in a conversation into office work that runs away from the calling
 * thread and answers through callbacks. Most actions copy their arguments into a closure and hand
 * it to write(), and a value the work produces reaches the completion through a shared pointer.
 * Interrupting and resuming go to the writer's act() instead, and copying chat files is a pool job
 * whose failure goes to report(). Arguments are captured by value, because the references passed
 * in may be gone when the work runs.
 */
#include "ui/app/ConversationActions.h"

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeTypes.h"
#include "core/files/AttachmentStore.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/AttachmentImport.h"
#include "ui/model/PageModel.h"

#include <algorithm>

namespace didid {

// The model is the holder: what was asked completes even when the asking page has gone.
ConversationActions::ConversationActions(AppModel& model)
    : model_(model), writer_(std::make_unique<OfficeWriter>(model.office(), model.anchor())) {}

ConversationActions::~ConversationActions() = default;

void ConversationActions::report(std::exception_ptr failure) { model_.notices().report(failure); }

void ConversationActions::write(std::function<void(OfficeService&)> work, std::function<void(bool)> done) {
    // Here done runs inside this call, so a caller must have its own state ready before it calls
    // write().
    if (!model_.office()) {
        if (done) done(false);
        return;
    }
    // The empty middle argument is the place for a callback that takes the work's result. These
    // actions need only the outcome, or carry their result in a shared pointer.
    writer_->actOnService(std::move(work), {}, std::move(done));
}

bool ConversationActions::attach(const QList<QUrl>& urls, const std::string& taskId, std::function<void()> always) {
    std::vector<std::filesystem::path> files;
    // Other URLs are passed over one by one: a drop of one web link and two local files attaches
    // the two files and still returns true.
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    // On this return always is not called, so the caller has to act on false itself.
    if (files.empty() || !model_.office()) return false;
    std::optional<std::string> company = model_.selectedCompanyId();
    // The task's own company wins. The selected one is only the fallback for a task the snapshot
    // does not hold.
    if (const WorkTask* t = model_.snap().task(taskId)) company = t->companyId;
    write([files = std::move(files), taskId, company](
               OfficeService& s) { s.attachFiles(Caller::human(), taskId, files, company); },
          [always = std::move(always)](bool) {
              if (always) always();
          });
    return true;
}

void ConversationActions::newChat(const std::string& employeeId, std::function<void()> done) {
    auto project = model_.selectedProjectId();
    // Filled by the work and read by the completion, which runs after it. It stays empty when the
    // call fails, so it is read only when ok.
    auto id = std::make_shared<std::string>();
    write([employeeId, project, id](
              OfficeService& s) { *id = s.createChatSession(employeeId, project, std::nullopt).id; },
          [this, employeeId, id, done = std::move(done)](bool ok) {
              if (ok) model_.setChatTab(employeeId, *id);
              if (done) done();
          });
}

void ConversationActions::fire(const std::string& employeeId, std::function<void()> done, std::function<void()> fired) {
    write([employeeId](OfficeService& s) { s.fire(employeeId, Caller::human()); },
          [this, employeeId, done = std::move(done), fired = std::move(fired)](bool ok) {
              if (ok) {
                  if (fired) fired();
                  auto& navigation = model_.navigation();
                  // Only the fired employee's own page is left. If the user has moved to another
                  // page while the call ran, that page stays.
                  if (navigation.route() == Route::employee(employeeId))
                      navigation.navigate(Route::page(Route::Kind::floor));
                  // A fired employee's browser closes and its cookies and site data go.
                  if (const auto& browser = model_.browser()) browser->forget(employeeId);
              }
              if (done) done();
          });
}

void ConversationActions::approveHire(const std::string& itemId, std::function<void()> done,
                                      std::function<void()> then) {
    // Carries the approved employee from the work to the completion. The name callback below
    // captures it again, because the manager's name may arrive after the completion, and after
    // done, has finished.
    auto hired = std::make_shared<Employee>();
    write([itemId, hired](OfficeService& s) { *hired = s.approveHire(itemId, std::nullopt); },
          [this, hired, done = std::move(done), then = std::move(then)](bool ok) {
              if (ok) {
                  if (then) then();
                  // The manager may have been fired meanwhile: the directory reads the name off
                  // this thread then.
                  model_.directory().name(hired->reportsToId, [this, hired](std::string manager) {
                      model_.notices().toast(Toast::make(hired->name + " joined the team",
                                                         hired->title + " \u00b7 reports to " + manager,
                                                         "person.badge.plus", "didid://employee/" + hired->id),
                                             5);
                  });
              }
              if (done) done();
          });
}

void ConversationActions::chat(const std::string& employeeId, const std::string& text,
                               const std::optional<std::string>& session, std::function<void(bool stored)> stored) {
    sendChat(employeeId, text, session, false, std::move(stored));
}

void ConversationActions::sendChat(const std::string& employeeId, const std::string& text,
                                   const std::optional<std::string>& session, bool interruptFirst,
                                   std::function<void(bool sent)> sent) {
    // What is stored is the trimmed text, so " hello " goes out as "hello". A text of spaces alone
    // is answered with false before anything is sent.
    auto trimmed = trimmedAsciiWhitespace(text);
    if (trimmed.empty()) {
        if (sent) sent(false);
        return;
    }
    auto store = [this, employeeId, trimmed, session, sent = std::move(sent)] {
        // Read when the message is stored, not when it was asked for: after an interrupt this is
        // the project selected by then.
        auto project = model_.selectedProjectId();
        write([employeeId, trimmed, session, project](
                  OfficeService& s) { s.humanChat(employeeId, trimmed, session, project); },
              [sent](bool ok) {
                  if (sent) sent(ok);
              });
    };
    OfficeContext* office = model_.office();
    // Without an office there is nothing to interrupt. store() then reaches write(), which tells
    // sent false, so this case needs no answer of its own.
    if (!interruptFirst || !office) return store();
    // The message goes after the interrupt has landed; a failed interrupt is told and the
    // message still goes (it then waits for the running turn).
    writer_->act(office->interrupt(employeeId, session), {}, [store](bool) { store(); });
}

void ConversationActions::respond(const InboxItem& item, const InboxDecision& decision, std::function<void()> done) {
    // Only the item's id is captured, so the item itself may go once this call returns. done runs
    // after a failure too and is not told which it was.
    write([id = item.id, decision](OfficeService& s) { s.respond(id, decision, Caller::human()); },
          [done = std::move(done)](bool) {
              if (done) done();
          });
}

void ConversationActions::resume(const std::string& employeeId, std::function<void(bool)> done) {
    OfficeContext* office = model_.office();
    // write() is not on this path, so the missing office is answered here in the same way: false,
    // at once.
    if (!office) {
        if (done) done(false);
        return;
    }
    writer_->act(office->resume(employeeId), {}, [done = std::move(done)](bool resumed) {
        if (done) done(resumed);
    });
}

// done is called without a test on each path, so unlike the callbacks of the other actions it must
// be set.
void ConversationActions::importChatAttachments(std::vector<std::filesystem::path> files, const Employee& employee,
                                                std::function<void(std::optional<std::vector<std::string>>)> done) {
    const auto& companies = model_.companies();
    auto company = std::find_if(companies.begin(), companies.end(),
                                [&](const Company& c) { return c.id == employee.companyId; });
    if (company == companies.end()) {
        // Without the folder the files cannot go with the message: said, not dropped.
        report(std::make_exception_ptr(OfficeError::notFound("Workspace not found.")));
        return done(std::nullopt);
    }
    auto target = AttachmentStore::chatDir(model_.office()->paths(), company->slug, employee.slug);
    // Copying files blocks: it runs on the pool, never on this thread.
    startJob<std::vector<std::string>>(
        model_.anchor(), model_.runtime(), JobKind::write,
        [files = std::move(files), target] { return AttachmentImport::copyAll(files, target); },
        [this, done = std::move(done)](std::optional<std::vector<std::string>> stored, std::exception_ptr failure) {
            if (failure) report(failure);
            // Callers see either the full list of stored paths or nothing. An empty list is a
            // success with no files, not a failure.
            done(failure ? std::nullopt : std::move(stored));
        });
}

} // namespace didid
