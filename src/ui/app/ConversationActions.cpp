#include "ui/app/ConversationActions.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeTypes.h"
#include "core/files/AttachmentStore.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/app/OfficeContext.h"
#include "ui/bridge/MainThread.h"
#include "ui/composer/AttachmentImport.h"

#include <algorithm>

namespace didid {

void ConversationActions::report(std::exception_ptr failure) { model_.notices().report(failure); }

void ConversationActions::call(std::function<void()> work, std::function<void()> then, std::function<void()> always) {
    runInBackground<bool>(
        model_.anchor(), model_.runtime(),
        [work = std::move(work)] {
            work();
            return true;
        },
        [this, then = std::move(then), always = std::move(always)](std::optional<bool>, std::exception_ptr failure) {
            if (failure)
                report(failure);
            else if (then)
                then();
            if (always) always();
        });
}

bool ConversationActions::attach(const QList<QUrl>& urls, const std::string& taskId, std::function<void()> always) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    if (files.empty() || !model_.office()) return false;
    std::optional<std::string> company = model_.selectedCompanyId();
    if (const WorkTask* t = model_.snap().task(taskId)) company = t->companyId;
    call([service = model_.office()->service(), files = std::move(files), taskId,
          company] { service->attachFiles(Caller::human(), taskId, files, company); },
         {}, std::move(always));
    return true;
}

void ConversationActions::newChat(const std::string& employeeId, std::function<void()> done) {
    auto service = model_.office()->service();
    auto project = model_.selectedProjectId();
    runInBackground<std::string>(
        model_.anchor(), model_.runtime(),
        [service, employeeId, project] { return service->createChatSession(employeeId, project, std::nullopt).id; },
        [this, employeeId, done](std::optional<std::string> id, std::exception_ptr failure) {
            if (failure)
                report(failure);
            else
                model_.setChatTab(employeeId, *id);
            if (done) done();
        });
}

void ConversationActions::fire(const std::string& employeeId, std::function<void()> done, std::function<void()> fired) {
    auto service = model_.office()->service();
    call([service, employeeId] { service->fire(employeeId, Caller::human()); },
         [this, employeeId, fired = std::move(fired)] {
             if (fired) fired();
             auto& navigation = model_.navigation();
             if (navigation.route() == Route::employee(employeeId))
                 navigation.navigate(Route::page(Route::Kind::floor));
             // A fired employee's browser closes and its cookies and site data go.
             if (const auto& browser = model_.browser()) browser->forget(employeeId);
         },
         std::move(done));
}

void ConversationActions::approveHire(const std::string& itemId, std::function<void()> done,
                                      std::function<void()> then) {
    auto service = model_.office()->service();
    auto hired = std::make_shared<Employee>();
    call([service, itemId, hired] { *hired = service->approveHire(itemId, std::nullopt); },
         [this, hired, then = std::move(then)] {
             if (then) then();
             // The manager may have been fired meanwhile: the directory reads the name off
             // this thread then.
             model_.directory().name(hired->reportsToId, [this, hired](std::string manager) {
                 model_.notices().toast(Toast::make(hired->name + " joined the team",
                                                    hired->title + " \u00b7 reports to " + manager,
                                                    "person.badge.plus", "didid://employee/" + hired->id),
                                        5);
             });
         },
         std::move(done));
}

void ConversationActions::chat(const std::string& employeeId, const std::string& text,
                               const std::optional<std::string>& session, std::function<void(bool stored)> stored) {
    sendChat(employeeId, text, session, false, std::move(stored));
}

void ConversationActions::sendChat(const std::string& employeeId, const std::string& text,
                                   const std::optional<std::string>& session, bool interruptFirst,
                                   std::function<void(bool sent)> sent) {
    auto trimmed = trimmedAsciiWhitespace(text);
    if (trimmed.empty()) {
        if (sent) sent(false);
        return;
    }
    auto store = [this, employeeId, trimmed, session, sent = std::move(sent)] {
        auto service = model_.office()->service();
        auto project = model_.selectedProjectId();
        auto ok = std::make_shared<bool>(false);
        call([service, employeeId, trimmed, session,
              project] { service->humanChat(employeeId, trimmed, session, project); },
             [ok] { *ok = true; },
             [ok, sent] {
                 if (sent) sent(*ok);
             });
    };
    const auto& engine = model_.engine();
    if (!interruptFirst || !engine) return store();
    // The message goes after the interrupt has landed; a failed interrupt is told and the
    // message still goes (it then waits for the running turn).
    runEngine(model_.anchor(), model_.runtime(), engine->interrupt(employeeId, session),
              [this, store](std::exception_ptr failure) {
                  if (failure) report(failure);
                  store();
              });
}

void ConversationActions::respond(const InboxItem& item, const InboxDecision& decision, std::function<void()> done) {
    auto service = model_.office()->service();
    call([service, id = item.id, decision] { service->respond(id, decision, Caller::human()); }, {}, std::move(done));
}

void ConversationActions::resume(const std::string& employeeId, std::function<void(bool)> done) {
    OfficeContext* office = model_.office();
    if (!office) {
        if (done) done(false);
        return;
    }
    runEngine(model_.anchor(), model_.runtime(), office->resume(employeeId),
              [this, done = std::move(done)](std::exception_ptr failure) {
                  if (failure) report(failure);
                  if (done) done(!failure);
              });
}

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
    runInBackground<std::vector<std::string>>(
        model_.anchor(), model_.runtime(),
        [files = std::move(files), target] { return AttachmentImport::copyAll(files, target); },
        [this, done = std::move(done)](std::optional<std::vector<std::string>> stored, std::exception_ptr failure) {
            if (failure) report(failure);
            done(failure ? std::nullopt : std::move(stored));
        });
}

} // namespace didid
