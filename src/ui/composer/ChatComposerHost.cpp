#include "ui/composer/ChatComposerHost.h"

#include "ui/app/AppModel.h"

namespace didid {

ChatComposerHost::ChatComposerHost(QObject* parent) : AppBound(nullptr, parent) {}

ChatComposerHost::ChatComposerHost(AppModel* model, QObject* parent) : AppBound(model, parent) { start(); }

void ChatComposerHost::start() {
    // The employee may arrive with a later snapshot (a page opened by address at start).
    if (model_) model_->onSnap(snap_part::people, this, [this] { remake(); });
}

void ChatComposerHost::setEmployeeId(const QString& id) {
    if (id == employeeId_) return;
    employeeId_ = id;
    Q_EMIT conversationChanged();
    remake();
}

void ChatComposerHost::setSession(const QString& session) {
    if (session == session_) return;
    session_ = session;
    Q_EMIT conversationChanged();
    remake();
}

void ChatComposerHost::remake() {
    const Employee* employee = nullptr;
    if (model_) {
        std::string id = employeeId_.toStdString();
        for (const auto& e : model_->snap().employees)
            if (e.id == id) employee = &e;
    }
    std::string key = employee ? employee->id + "\n" + session_.toStdString() : std::string();
    if (key == madeFor_ && (chat_ || key.empty())) return;
    madeFor_ = key;
    // The old composer goes once its replacement is in place (the card then binds to the new
    // one), and at once: left alive until later it would still take a prefill meant for the
    // new one.
    ChatComposer* old = chat_;
    chat_ = nullptr;
    if (employee) {
        std::optional<std::string> session;
        if (!session_.isEmpty()) session = session_.toStdString();
        chat_ = new ChatComposer(*model_, *employee, std::move(session), this);
    }
    Q_EMIT chatChanged();
    delete old;
}

} // namespace didid
