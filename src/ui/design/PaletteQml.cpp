/*
 * Exposes palettes to QML and keeps the current one up to date. One process-wide object holds the
 * dark flag and the theme override; the palette made for an engine points to it through shared_,
 * forwards its setters there and relays its signals. Changes from the model, the desktop portal or
 * a setter end in recompute, which builds a new palette and emits changed if it differs.
 * PaletteValue converts the plain colours to Qt types on reading.
 */
#include "ui/design/PaletteQml.h"

#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/design/DesignImages.h"
#include "ui/design/ThemeVariant.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJSEngine>
#include <QQmlEngine>

namespace didid {

QVariantList PaletteValue::tints() const {
    QVariantList out;
    for (const auto& t : p_.tints) out.append(toQColor(t));
    return out;
}

QVariantList PaletteValue::dotPositions() const {
    QVariantList out;
    for (const auto& d : p_.dotPositions) out.append(QPointF(d.x, d.y));
    return out;
}

QColor PaletteValue::composite() const { return toQColor(p_.composite); }
QColor PaletteValue::onGlass() const { return toQColor(p_.onGlass); }
QColor PaletteValue::onGlassSecondary() const { return toQColor(p_.onGlassSecondary); }
QColor PaletteValue::accent() const { return toQColor(p_.accent); }
QColor PaletteValue::cardFill() const { return toQColor(p_.cardFill); }
QColor PaletteValue::cardStroke() const { return toQColor(p_.cardStroke); }
QColor PaletteValue::hover() const { return toQColor(p_.hover); }
QColor PaletteValue::selection() const { return toQColor(p_.selection); }
QColor PaletteValue::hairline() const { return toQColor(p_.hairline); }
QColor PaletteValue::selectedLabel() const { return toQColor(p_.selectedLabel()); }
// These are the same two base colours Palette::make mixes the tints over. Change them in both
// places, or the backdrop no longer matches the composite that text contrast is judged by.
QColor PaletteValue::baseGlass() const {
    return p_.isDark ? toQColor(RGB{0.10, 0.10, 0.12}) : toQColor(RGB{0.93, 0.93, 0.94});
}

// Text and window colours follow isDark rather than darkBackground, so strong tints behind the
// card do not flip them.
QColor PaletteValue::primary() const { return p_.isDark ? toQColor(Rgba::white(0.9)) : toQColor(Rgba::black(0.85)); }
QColor PaletteValue::secondary() const { return p_.isDark ? toQColor(Rgba::white(0.55)) : toQColor(Rgba::black(0.5)); }
QColor PaletteValue::windowBackground() const {
    return p_.isDark ? toQColor(Rgba::grey(0.196)) : toQColor(Rgba::grey(0.925));
}

QVariantList PaletteValue::meshColors() const {
    QVariantList out;
    for (const auto& c : p_.meshColors()) out.append(toQColor(c));
    return out;
}

// The id is built from the nine mesh colours, so the address follows the palette's look and not
// the theme object it came from.
QString PaletteValue::meshSource() const {
    if (p_.tints.empty()) return {};
    return QStringLiteral("image://design/mesh/") + DesignImages::meshId(p_.meshColors());
}

// ---- Singleton

PaletteSingleton& PaletteSingleton::instance() {
    // Allocated once and not deleted, so engine palettes holding a pointer to it can use it for as
    // long as they live.
    static PaletteSingleton* one = new PaletteSingleton;
    return *one;
}

PaletteSingleton* PaletteSingleton::create(QQmlEngine* engine, QJSEngine*) {
    DesignImages::install(engine);
    // A child of the engine: it goes with the engine, never before a binding reading it.
    auto* p = new PaletteSingleton(instance(), page_context::of(engine), engine);
    // The engine deletes it as its QObject parent; without this the JavaScript garbage collector
    // could claim it too.
    QJSEngine::setObjectOwnership(p, QJSEngine::CppOwnership);
    return p;
}

// Looks the type up by its QML name, not its C++ class name. On first use the engine calls create,
// so C++ and QML share one object.
PaletteSingleton* PaletteSingleton::of(QQmlEngine& engine) {
    return engine.singletonInstance<PaletteSingleton*>(qmlTypeId("Didid", 1, 0, "ThemePalette"));
}

PaletteSingleton::PaletteSingleton() : PaletteSingleton(QDBusConnection::sessionBus()) {}

// The appearance is read first so that a forced value is already in the first palette. A portal
// answer comes later, through applyScheme.
PaletteSingleton::PaletteSingleton(QDBusConnection bus) {
    readSystemAppearance(bus);
    recompute();
}

PaletteSingleton::PaletteSingleton(PaletteSingleton& shared, AppModel* model, QObject* parent)
    : QObject(parent), shared_(&shared), model_(model) {
    // The shared object has stored its new value before it signals, so recompute reads the new
    // state here. Listeners to systemDarkChanged still see the old palette until changed follows.
    connect(shared_, &PaletteSingleton::systemDarkChanged, this, [this] {
        Q_EMIT systemDarkChanged();
        recompute();
    });
    connect(shared_, &PaletteSingleton::themeOverrideChanged, this, [this] {
        Q_EMIT themeOverrideChanged();
        recompute();
    });
    if (model_) {
        // Several of these may fire for one user action. That is harmless to bindings, since
        // recompute stays silent when the palette comes out equal.
        for (auto signal : {&AppModel::themePreviewChanged, &AppModel::companyDraftChanged,
                            &AppModel::projectDraftChanged, &AppModel::showingWorkspacesChanged,
                            &AppModel::selectedProjectIdChanged, &AppModel::companiesChanged,
                            &AppModel::selectedCompanyIdChanged})
            connect(model_, signal, this, &PaletteSingleton::recompute);
        // The look is the workspace's or the current project's.
        model_->onSnap(snap_part::company | snap_part::projects, this, [this] { recompute(); });
        // The model may go before the engine: the default theme then.
        connect(model_, &QObject::destroyed, this, &PaletteSingleton::recompute);
    }
    recompute();
}

bool PaletteSingleton::systemDark() const { return shared().systemDark_; }

QVariant PaletteSingleton::themeOverride() const { return shared().override_; }

void PaletteSingleton::setSystemDark(bool dark) {
    if (shared_) return shared_->setSystemDark(dark);
    // Set before the equality test, so that choosing the value already in force still pins it.
    // From then on applyScheme ignores the portal.
    appearanceFixed_ = true;
    if (dark == systemDark_) return;
    systemDark_ = dark;
    Q_EMIT systemDarkChanged();
    recompute();
}

void PaletteSingleton::setThemeOverride(const QVariant& theme) {
    if (shared_) return shared_->setThemeOverride(theme);
    // Null and invalid both become an invalid QVariant, because themeInForce takes any valid one
    // as an override. A null from QML therefore clears the override.
    QVariant v = theme.isNull() || !theme.isValid() ? QVariant() : theme;
    if (v == override_) return;
    override_ = v;
    Q_EMIT themeOverrideChanged();
    recompute();
}

QVariantMap PaletteSingleton::theme() const { return themeToVariant(themeInForce()); }

// The override wins, then the engine's model, then the default. model_ is a QPointer, which Qt
// clears before destroyed is emitted, so the recompute on that signal reaches the default.
SpaceTheme PaletteSingleton::themeInForce() const {
    if (const QVariant& o = shared().override_; o.isValid()) return themeFromVariant(o);
    if (model_) return model_->effectiveTheme();
    return SpaceTheme::defaultTheme();
}

// Stores the palette before emitting, so bindings woken by changed read the new one. The equality
// test spares them when nothing visible changed.
void PaletteSingleton::recompute() {
    PaletteValue next(Palette::make(themeInForce(), shared().systemDark_));
    if (next == current_) return;
    current_ = std::move(next);
    Q_EMIT changed();
}

// DIDID_APPEARANCE wins when it is exactly "dark" or "light", and the portal is then not asked at
// all. Without it or a bus, systemDark_ keeps its initial false, which means light.
void PaletteSingleton::readSystemAppearance(QDBusConnection bus) {
    QByteArray forced = qgetenv("DIDID_APPEARANCE");
    if (forced == "dark" || forced == "light") {
        systemDark_ = forced == "dark";
        appearanceFixed_ = true;
        return;
    }
    // The desktop portal's colour scheme: 1 prefers dark, 2 prefers light, 0 no preference.
    if (!bus.isConnected()) return;
    static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static const QString iface = QStringLiteral("org.freedesktop.portal.Settings");
    auto call = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Asked asynchronously with a limit of two seconds, so startup does not wait for the portal.
    // On an error the present value stays, and the watcher is freed either way.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (!reply.isError()) applyScheme(reply.value().variant());
        watcher->deleteLater();
    });
    // A slot taking the three arguments is refused by QtDBus's connect: the message it is.
    bus.connect(service, path, iface, QStringLiteral("SettingChanged"), this, SLOT(onPortalSetting(QDBusMessage)));
}

// The signal reports other settings too, so the namespace and key are checked before the value is
// used.
void PaletteSingleton::onPortalSetting(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() == 3 && args[0].toString() == QStringLiteral("org.freedesktop.appearance") &&
        args[1].toString() == QStringLiteral("color-scheme"))
        applyScheme(args[2]);
}

void PaletteSingleton::applyScheme(const QVariant& value) {
    if (appearanceFixed_) return;
    // The value can arrive wrapped in more than one D-Bus variant, so it is unwrapped until
    // something else is left. A doubly wrapped 1 ends as 1 and means dark; 0, 2 or a value that is
    // no number means light.
    QVariant inner = value;
    while (inner.userType() == qMetaTypeId<QDBusVariant>()) inner = inner.value<QDBusVariant>().variant();
    bool dark = inner.toUInt() == 1;
    if (dark == systemDark_) return;
    systemDark_ = dark;
    Q_EMIT systemDarkChanged();
    recompute();
}

// Depends on the arguments alone: neither the override nor the model's theme plays a part, which
// suits previews.
PaletteValue PaletteSingleton::make(const QVariant& theme, bool systemDark) const {
    return PaletteValue(Palette::make(themeFromVariant(theme), systemDark));
}

QColor PaletteSingleton::swatch(double x, double y) const { return toQColor(swatchOf(ThemeColor{x, y})); }
QColor PaletteSingleton::hsv(double h, double s, double v) const { return toQColor(RGB::hsv(h, s, v)); }
// Alpha is dropped, so a translucent colour is measured as if it were opaque.
double PaletteSingleton::luminance(const QColor& c) const { return RGB{c.redF(), c.greenF(), c.blueF()}.luminance(); }
QVariantMap PaletteSingleton::defaultTheme() const { return themeToVariant(SpaceTheme::defaultTheme()); }
QVariantList PaletteSingleton::presets() const { return colorsToVariant(SpaceTheme::presets()); }

} // namespace didid
