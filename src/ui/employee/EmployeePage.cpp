#include "ui/employee/EmployeePage.h"

#include "ui/app/AppModel.h"
#include "ui/model/QtValues.h"

#include <QFile>

#include <array>

namespace didid {

namespace {

struct EmployeeTabName {
    std::string_view name;
    const char* symbol;
};
constexpr std::array<EmployeeTabName, 5> kEmployeeTabNames = {{
    {"Chat", "bubble.left.and.text.bubble.right"},
    {"Terminal", "terminal"},
    {"Tasks", "checklist"},
    {"Memory", "brain"},
    {"Profile", "person.text.rectangle"},
}};

} // namespace

EmployeePageModel::EmployeePageModel(QObject* parent) : EmployeePageModel(AppModel::instance(), parent) {}

EmployeePageModel::EmployeePageModel(AppModel* model, QObject* parent)
    : PageModel(model ? model->office() : nullptr, parent), model_(model) {
    if (!model_) return;
    connect(model_, &AppModel::snapChanged, this, [this] {
        readEmployee();
        readConversation();
    });
    connect(model_, &AppModel::chatTabChanged, this, &EmployeePageModel::readConversation);
    connect(model_, &AppModel::selectedProjectIdChanged, this, &EmployeePageModel::readConversation);
    auto* nav = &model_->navigation();
    connect(nav, &Navigation::employeeTabRequestChanged, this, &EmployeePageModel::takeTabRequest);
    connect(nav, &Navigation::routeChanged, this, &EmployeePageModel::takeTabRequest);
    connect(nav, &Navigation::splitEmployeeIdChanged, this, &EmployeePageModel::takeTabRequest);
}

std::optional<QString> EmployeePageModel::tabNamed(std::string_view name) {
    for (const auto& tab : kEmployeeTabNames)
        if (tab.name == name) return qText(tab.name);
    return std::nullopt;
}

QString EmployeePageModel::symbolOf(const QString& tab) {
    for (const auto& t : kEmployeeTabNames)
        if (qText(t.name) == tab) return QString::fromLatin1(t.symbol);
    return {};
}

QUrl EmployeePageModel::viewSource(const QString& path) {
    if (!QFile::exists(QStringLiteral(":/Didid/") + path)) return {};
    return QUrl(QStringLiteral("qrc:/Didid/") + path);
}

QString EmployeePageModel::transcriptKeyOf(const std::string& employeeId, const std::optional<std::string>& session,
                                           const std::optional<std::string>& projectId) {
    return qText(employeeId + "-" + session.value_or("office") + "-" + projectId.value_or(""));
}

void EmployeePageModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    Q_EMIT employeeIdChanged();
    readEmployee();
    readConversation();
}

void EmployeePageModel::showTab(const QString& name) {
    auto tab = tabNamed(name.toStdString());
    if (!tab || *tab == tab_) return;
    tab_ = *tab;
    Q_EMIT tabChanged();
}

void EmployeePageModel::readEmployee() {
    const Employee* e = model_ && !employeeId_.empty() ? model_->snap().employee(employeeId_) : nullptr;
    bool found = e != nullptr;
    QString name = e ? qText(e->name) : QString();
    QString title = e ? qText(e->title) : QString();
    QString status = e ? qText(toString(e->status)) : QString();
    QVariantMap avatar = e ? avatarMap(e->avatar) : QVariantMap();
    if (found != found_ || name != name_ || title != title_ || status != status_ || avatar != avatar_) {
        found_ = found;
        name_ = std::move(name);
        title_ = std::move(title);
        status_ = std::move(status);
        avatar_ = std::move(avatar);
        Q_EMIT employeeChanged();
    }
    // A request set before the page (or its employee) came is taken now.
    takeTabRequest();
}

void EmployeePageModel::readConversation() {
    std::optional<std::string> session;
    std::optional<std::string> project;
    if (model_) {
        auto it = model_->chatTab().find(employeeId_);
        if (it != model_->chatTab().end()) session = it->second;
        if (const Project* p = model_->currentProject()) project = p->id;
    }
    QString sessionId = qText(session.value_or(""));
    QString key = transcriptKeyOf(employeeId_, session, project);
    if (sessionId == sessionId_ && key == transcriptKey_) return;
    sessionId_ = std::move(sessionId);
    transcriptKey_ = std::move(key);
    Q_EMIT conversationChanged();
}

bool EmployeePageModel::onScreen() const {
    if (!model_) return false;
    const auto& nav = model_->navigation();
    if (nav.route().kind != Route::Kind::employee) return false;
    return nav.route().id == employeeId_ || nav.splitEmployeeId() == employeeId_;
}

void EmployeePageModel::takeTabRequest() {
    // A page the window let go of (its deletion still pending) must not take the
    // request meant for the one that replaced it.
    if (!found_ || !onScreen()) return;
    auto& nav = model_->navigation();
    if (!nav.employeeTabRequest()) return;
    auto tab = tabNamed(*nav.employeeTabRequest());
    if (!tab) return;
    nav.requestEmployeeTab(std::nullopt);
    if (*tab == tab_) return;
    tab_ = *tab;
    Q_EMIT tabChanged();
}

} // namespace didid
