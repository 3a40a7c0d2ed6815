/*
 * Serves design measures, fonts, colours, animation tokens and icon glyphs to QML through three
 * singletons that live as long as the process. An animation token pairs a duration with a curve;
 * for springs, both are computed from the same rounded damping so that they fit each other.
 * Turning animation off sets durations to 0, and the change signal travels from Motion through
 * Tokens so bindings on either are read again. Status and symbol names arrive as strings, and
 * unknown ones get a fallback instead of an error.
 */
#include "ui/design/TokensQml.h"

#include "core/record/Enum.h"
#include "ui/design/DesignImages.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/SymbolMap.h"
#include "ui/design/ThemeVariant.h"

#include <QJSEngine>
#include <QWindow>
#include <QQmlEngine>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace didid {

// ---- Springs

namespace {

// The spring settles when its envelope e^(−ζω₀t) is below 0.2 %.
constexpr double kSettleLog = 6.2;
// These bounds also size the table of curves. The upper one has to stay below 100, because
// springResponse divides by sqrt(1 − ζ²).
constexpr int kMinDamping = 50; // hundredths
constexpr int kMaxDamping = 99;

// Step response of an underdamped spring, with u as the fraction of the settling time. That time
// is kSettleLog / (ζω₀), so ω₀ cancels out and the shape depends on damping alone; the response
// value only stretches the duration. The factor k makes the motion start with zero speed.
double springResponse(double zeta, double u) {
    double envelope = std::exp(-kSettleLog * u);
    double wd = std::sqrt(1 - zeta * zeta) / zeta * kSettleLog; // damped frequency × settling time
    double k = zeta / std::sqrt(1 - zeta * zeta);
    return 1 - envelope * (std::cos(wd * u) + k * std::sin(wd * u));
}

// QEasingCurve takes a plain function pointer that can carry no data, so each damping step is its
// own instantiation with ζ fixed at compile time.
template <int Hundredths> qreal springFn(qreal u) {
    constexpr double zeta = Hundredths / 100.0;
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    // At u = 1 the raw response is only close to 1. Dividing by it makes the curve arrive at
    // exactly 1 without a jump; values in between may still overshoot 1.
    static const double end = springResponse(zeta, 1);
    return springResponse(zeta, u) / end;
}

template <size_t... I> constexpr auto springTable(std::index_sequence<I...>) {
    return std::array<QEasingCurve::EasingFunction, sizeof...(I)>{&springFn<kMinDamping + static_cast<int>(I)>...};
}

// 50 curves: index 0 is damping 0.50 and index 49 is 0.99.
const auto kSprings = springTable(std::make_index_sequence<kMaxDamping - kMinDamping + 1>{});

// Rounds to hundredths before clamping: 0.85 gives index 35, 0.3 gives 0 and 1.0 gives 49.
int dampingIndex(double damping) {
    int h = static_cast<int>(std::lround(damping * 100));
    return std::clamp(h, kMinDamping, kMaxDamping) - kMinDamping;
}

} // namespace

double SpringCurve::settlingSeconds(double response, double damping) {
    // Uses the damping of the table entry, not the one passed in, so the duration matches the
    // curve that is played. Response 0.35 with damping 0.85 settles in about 0.406 s. The floor on
    // the response below avoids dividing by zero.
    double zeta = (dampingIndex(damping) + kMinDamping) / 100.0;
    double omega0 = 2 * M_PI / std::max(response, 0.001);
    return kSettleLog / (zeta * omega0);
}

QEasingCurve SpringCurve::curve(double damping) {
    QEasingCurve c;
    c.setCustomType(kSprings[static_cast<size_t>(dampingIndex(damping))]);
    return c;
}

double SpringCurve::value(double damping, double u) { return kSprings[static_cast<size_t>(dampingIndex(damping))](u); }

// ---- Motion

MotionSingleton& MotionSingleton::instance() {
    static MotionSingleton* one = new MotionSingleton;
    return *one;
}

MotionSingleton* MotionSingleton::create(QQmlEngine* engine, QJSEngine*) {
    DesignImages::install(engine);
    auto& m = instance();
    // The object is shared with C++ callers of instance(), so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(&m, QJSEngine::CppOwnership);
    return &m;
}

// An unset variable leaves animation on; only the exact text "0" turns it off.
MotionSingleton::MotionSingleton() { enabled_ = qgetenv("DIDID_ANIMATIONS") != "0"; }

void MotionSingleton::setEnabled(bool on) {
    // Without this return, setting the same value would make every bound token be read again.
    if (on == enabled_) return;
    enabled_ = on;
    Q_EMIT enabledChanged();
}

bool MotionSingleton::seen(bool visible, int windowVisibility) {
    return visible && windowVisibility != QWindow::Hidden && windowVisibility != QWindow::Minimized;
}

// Negative times count as 0. Since the result depends on enabled_, tokens fetched earlier keep
// their old duration and have to be fetched again after a change.
int MotionSingleton::ms(double seconds) const {
    return enabled_ ? static_cast<int>(std::lround(std::max(seconds, 0.0) * 1000)) : 0;
}

AnimationToken MotionSingleton::springToken(double response, double damping) const {
    return {ms(SpringCurve::settlingSeconds(response, damping)), SpringCurve::curve(damping)};
}

AnimationToken MotionSingleton::easeOut(double seconds) const { return {ms(seconds), QEasingCurve(QEasingCurve::OutCubic)}; }
AnimationToken MotionSingleton::easeInOut(double seconds) const {
    return {ms(seconds), QEasingCurve(QEasingCurve::InOutCubic)};
}
AnimationToken MotionSingleton::linear(double seconds) const { return {ms(seconds), QEasingCurve(QEasingCurve::Linear)}; }

// ---- Tokens

TokensSingleton* TokensSingleton::create(QQmlEngine* engine, QJSEngine*) {
    DesignImages::install(engine);
    static TokensSingleton* one = new TokensSingleton;
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

TokensSingleton::TokensSingleton() {
    // quick and spring are read from Motion, so its signal is passed on; otherwise bindings on
    // Tokens would keep stale durations.
    connect(&MotionSingleton::instance(), &MotionSingleton::enabledChanged, this, &TokensSingleton::motionChanged);
}

double TokensSingleton::sidebarWidth() const { return tokens::sidebarWidth; }
double TokensSingleton::sidebarMin() const { return tokens::sidebarMin; }
double TokensSingleton::sidebarMax() const { return tokens::sidebarMax; }
double TokensSingleton::cardInset() const { return tokens::cardInset; }
double TokensSingleton::cardRadius() const { return tokens::cardRadius; }
double TokensSingleton::rowHeight() const { return tokens::rowHeight; }
double TokensSingleton::rowRadius() const { return tokens::rowRadius; }
QColor TokensSingleton::indigo() const { return toQColor(tokens::indigo); }
QColor TokensSingleton::grey() const { return toQColor(tokens::grey); }

QFont TokensSingleton::font(double size, int weight) const {
    QFont f(fontFamily());
    // Qt needs a whole pixel size above 0, so 11.5 becomes 12 and tiny sizes become 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont TokensSingleton::mono() const {
    QFont f(monoFamily());
    f.setPixelSize(12);
    // Lets Qt pick another monospaced font if the named family is not installed.
    f.setStyleHint(QFont::Monospace);
    return f;
}

QColor TokensSingleton::employeeStatusColor(const QString& status) const {
    auto s = fromString<EmployeeStatus>(status.toStdString());
    return toQColor(s ? tokens::statusColor(*s) : tokens::grey);
}

QColor TokensSingleton::taskStatusColor(const QString& status) const {
    auto s = fromString<TaskStatus>(status.toStdString());
    return toQColor(s ? tokens::statusColor(*s) : tokens::grey);
}

bool TokensSingleton::isActiveStatus(const QString& status) const {
    auto s = fromString<EmployeeStatus>(status.toStdString());
    // An unknown status counts as not active.
    return s && isActive(*s);
}

// ---- Symbols

SymbolsSingleton* SymbolsSingleton::create(QQmlEngine* engine, QJSEngine*) {
    DesignImages::install(engine);
    static SymbolsSingleton* one = new SymbolsSingleton;
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

QString SymbolsSingleton::family() const { return QString::fromUtf8(symbols::fontFamily.data(), symbols::fontFamily.size()); }

QString SymbolsSingleton::glyph(const QString& name) const {
    auto cp = symbols::codepoint(name.toStdString());
    if (!cp && !name.isEmpty()) {
        // Bindings can ask for the same glyph many times, so each unmapped name is reported once
        // per process. An empty name is not reported and yields empty text, not the fallback
        // glyph.
        static std::set<QString> told;
        if (told.insert(name).second) std::fprintf(stderr, "design: no symbol for \"%s\"\n", qPrintable(name));
    }
    if (name.isEmpty()) return {};
    char32_t c = cp.value_or(symbols::fallbackCodepoint);
    return QString::fromUcs4(&c, 1);
}

bool SymbolsSingleton::has(const QString& name) const { return symbols::codepoint(name.toStdString()).has_value(); }

QStringList SymbolsSingleton::names() const {
    QStringList out;
    // The length is passed along because a string_view need not end in a zero byte.
    for (auto n : symbols::names()) out << QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
    return out;
}

} // namespace didid
