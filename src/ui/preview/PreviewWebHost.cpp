/*
 * Fills the item with a web view built from inline QML, under a profile of its own. The setters
 * and componentComplete() lead to update(), which compares the wanted address and version with
 * those last loaded, then does nothing, reloads the view in place, or replaces view and profile
 * together. The profile maker is shared by the whole process and has to be set before a host first
 * loads; otherwise that host turns unavailable.
 */
#include "ui/preview/PreviewWebHost.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace didid {

namespace {

PreviewWebHost::ProfileMaker& profileMaker() {
    static PreviewWebHost::ProfileMaker maker;
    return maker;
}

constexpr const char* previewViewQml = R"QML(
import QtQuick
import QtWebEngine
WebEngineView {
    // A page that sets no background of its own is drawn on white, as a browser draws it:
    // its default black text is then read on white, never on the dark panel beneath.
    backgroundColor: "white"
    // A preview shows the page as written: its scripts, which could loop or grow without
    // end, do not run.
    settings.javascriptEnabled: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localStorageEnabled: false
    // A preview answers no dialog and follows no link away from the page.
    onJavaScriptDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onFileDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onAuthenticationDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onNewWindowRequested: function(request) { }
}
)QML";

} // namespace

void PreviewWebHost::setProfileMaker(ProfileMaker maker) { profileMaker() = std::move(maker); }

PreviewWebHost::PreviewWebHost(QQuickItem* parent) : QQuickItem(parent) { setClip(true); }

PreviewWebHost::~PreviewWebHost() {
    // The view uses its profile: it goes first.
    delete view_.data();
    delete profile_.data();
}

void PreviewWebHost::setUrl(const QUrl& url) {
    if (url == url_) return;
    url_ = url;
    Q_EMIT inputChanged();
    // During creation the value is only stored; componentComplete() then loads once with both
    // inputs in place.
    if (isComponentComplete()) update();
}

void PreviewWebHost::setVersion(int version) {
    if (version == version_) return;
    version_ = version;
    Q_EMIT inputChanged();
    if (isComponentComplete()) update();
}

void PreviewWebHost::componentComplete() {
    QQuickItem::componentComplete();
    update();
}

// Hides QQuickItem::update(): calling it here loads the page and schedules no repaint.
void PreviewWebHost::update() {
    if (url_.isEmpty() || version_ < 0) return;
    if (url_ == loadedUrl_ && version_ == loadedVersion_) return;
    // When an earlier attempt left no view, a raised version takes the full path below and tries
    // to build one again.
    bool sameFile = url_ == loadedUrl_ && view_;
    loadedUrl_ = url_;
    loadedVersion_ = version_;
    if (sameFile) {
        QMetaObject::invokeMethod(view_, "reloadAndBypassCache");
        return;
    }
    // Another page: a new profile whose rule names it.
    delete view_.data();
    // Both pointers are QPointers and turn null here, so the early returns below leave nothing
    // dangling.
    delete profile_.data();
    auto& maker = profileMaker();
    QObject* profile = maker ? maker(url_) : nullptr;
    auto* engine = qmlEngine(this);
    if (!profile || !engine) {
        delete profile;
        if (available_) {
            available_ = false;
            Q_EMIT availableChanged();
        }
        return;
    }
    profile_ = profile;
    QQmlComponent component(engine);
    component.setData(previewViewQml, QUrl(QStringLiteral("qrc:/didid/preview/PreviewWebView.qml")));
    auto* object = component.createWithInitialProperties({{QStringLiteral("profile"), QVariant::fromValue(profile)}});
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        // The new profile stays in `profile_` and is deleted at the next full load or with the
        // host.
        delete object;
        available_ = false;
        Q_EMIT availableChanged();
        return;
    }
    view_ = view;
    view->setParentItem(this);
    view->setParent(this);
    view->setSize(size());
    // With the view as context these connections end when it is deleted, so they do not pile up
    // from page to page.
    connect(this, &QQuickItem::widthChanged, view, [this] { if (view_) view_->setWidth(width()); });
    connect(this, &QQuickItem::heightChanged, view, [this] { if (view_) view_->setHeight(height()); });
    // Set last, as the address starts the load: profile and size are already in place.
    view->setProperty("url", url_);
    if (!available_) {
        available_ = true;
        Q_EMIT availableChanged();
    }
}

} // namespace didid
