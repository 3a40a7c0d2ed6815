/*
 * Feeds the pane that pairs phones with this computer and lists them. MobileText holds the wording
 * as functions of their arguments, while MobilePaneModel holds a copy of the companion's view and
 * the time it was read. refresh() is the one place that takes a new view: it reads the clock,
 * locks the port, rebuilds the phone rows, link and addresses, and then signals. The getters
 * answer from that copy, so what they return agrees until the next refresh. While the pairing card
 * shows, a timer calls advance() each second to move the countdown and replace a code that has run
 * out.
 */
#include "ui/mobile/MobilePane.h"

#include "link/LinkPairing.h"
#include "ui/app/AppModel.h"
#include "ui/views/ViewValues.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace didid {

namespace MobileText {

QString status(const CompanionView& v) {
    // The order of the tests is the order of importance: an error hides everything else, and a
    // missing network name is reported before the phones are counted. "Starting…" covers both not
    // running and running without a port yet.
    if (v.lastError) return QString::fromStdString(*v.lastError);
    if (v.running && v.port) {
        if (!v.advertisedName)
            return QStringLiteral("Not visible on your network yet. Check that the Avahi daemon runs on this computer.");
        const auto port = QString::number(*v.port);
        if (!v.connected.empty()) {
            const auto n = v.connected.size();
            return QString::number(n) + QStringLiteral(" phone") + (n == 1 ? QString() : QStringLiteral("s")) +
                   QStringLiteral(" connected · port ") + port;
        }
        return QStringLiteral("Waiting for your phone · port ") + port;
    }
    return QStringLiteral("Starting…");
}

namespace {

QString mediumDate(Time when, const std::string& locale) {
    // One formatter per locale on each thread: making one costs far more than a row.
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> made;
    // operator[] adds an empty slot for a new locale. If ICU can't make a formatter the slot stays
    // null, the date comes out empty, and the next call tries again.
    auto& fmt = made[locale];
    if (!fmt) fmt.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale(locale.c_str())));
    if (!fmt) return {};
    icu::UnicodeString out;
    // ICU's UDate is milliseconds since the epoch, so this cast relies on Time counting
    // milliseconds.
    fmt->format(static_cast<UDate>(when.time_since_epoch().count()), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

} // namespace

QString caption(const CompanionView::Phone& phone, bool online, Time now, const std::string& locale) {
    QString seen;
    // A live connection wins over the stored time, which may be from an earlier visit.
    if (online) seen = QStringLiteral("Connected now");
    else if (phone.lastSeenAt)
        seen = QStringLiteral("Last seen ") + relativeTime(*phone.lastSeenAt, now, locale);
    else seen = QStringLiteral("Not seen yet");
    return seen + QStringLiteral(" · paired ") + mediumDate(phone.pairedAt, locale) + QStringLiteral(" · key ") +
           QString::fromStdString(phone.fingerprint);
}

// Part seconds are cut off and a time already past shows as zero: 125.9 seconds left gives "2:05",
// and under one second gives "0:00" although the window is still open.
QString remaining(Time expiresAt, Time now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(expiresAt - now).count();
    if (seconds < 0) seconds = 0;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QString code(const std::string& digits) { return QString::fromStdString(LinkPairingCode::display(digits)); }

QString addresses(const std::vector<std::string>& all) {
    if (all.empty()) return QStringLiteral("None");
    QStringList shown;
    // Only the first three are shown, in the order given; further ones are left out without a
    // sign.
    for (size_t i = 0; i < all.size() && i < 3; ++i) shown << QString::fromStdString(all[i]);
    return shown.join(QStringLiteral(", "));
}

// Puts the newest pairing first. The stable sort keeps phones paired at the same moment in their
// given order, so rows don't swap places between refreshes.
std::vector<CompanionView::Phone> ordered(std::vector<CompanionView::Phone> phones) {
    std::stable_sort(phones.begin(), phones.end(),
                     [](const CompanionView::Phone& a, const CompanionView::Phone& b) { return a.pairedAt > b.pairedAt; });
    return phones;
}

} // namespace MobileText

// Begins with an empty port, so the first refresh() finds no companion; start() supplies the real
// one from the model.
MobilePaneModel::MobilePaneModel(QObject* parent)
    : MobilePaneModel(std::weak_ptr<CompanionPort>(),
                      [] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); },
                      userLocale(), parent) {}

void MobilePaneModel::start() {
    // Without a model the pane stays as its constructor left it: no companion.
    if (!model_) return;
    // The port must be set before refresh(), which reads through it. From here on companionChanged
    // brings later changes in.
    port_ = model_->companion();
    connect(model_, &AppModel::companionChanged, this, &MobilePaneModel::refresh);
    refresh();
}

// Takes port, clock and locale from the caller, so the time-dependent texts can be run against a
// chosen time. The timer is only set up here; setPairingShown() starts it.
MobilePaneModel::MobilePaneModel(std::weak_ptr<CompanionPort> port, Clock clock, std::string locale, QObject* parent)
    : AppBound(nullptr, parent), port_(port), clock_(std::move(clock)), locale_(std::move(locale)),
      phones_(new KeyedListModel<MobilePhoneRow>(
          [](const MobilePhoneRow& r) { return r.id; },
          {{"phoneId", [](const MobilePhoneRow& r) { return QVariant(r.id); }},
           {"name", [](const MobilePhoneRow& r) { return QVariant(r.name); }},
           {"caption", [](const MobilePhoneRow& r) { return QVariant(r.caption); }}},
          this)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &MobilePaneModel::advance);
    refresh();
}

MobilePaneModel::~MobilePaneModel() = default;

void MobilePaneModel::readClock() { now_ = clock_(); }

// The clock comes first because the captions and hasWindow() compare against now_, and view_ must
// be replaced before hasWindow() is asked. The port is held weakly: once the companion is gone the
// lock fails, and the view, rows and link empty out.
void MobilePaneModel::refresh() {
    readClock();
    auto port = port_.lock();
    view_ = port ? port->view() : std::nullopt;
    std::vector<MobilePhoneRow> rows;
    if (view_)
        for (const auto& p : MobileText::ordered(view_->phones))
            rows.push_back({QString::fromStdString(p.id), QString::fromStdString(p.name),
                            MobileText::caption(p, view_->connected.count(p.id) > 0, now_, locale_)});
    phones_->setItems(std::move(rows));
    if (port) {
        // The link is asked for only while a code is valid, so link_ is empty whenever code() was
        // at the time of this refresh.
        auto link = hasWindow() ? port->pairingLink() : std::nullopt;
        link_ = link ? QString::fromStdString(*link) : QString();
        addresses_ = MobileText::addresses(port->localAddresses());
    } else {
        link_.clear();
        addresses_ = MobileText::addresses({});
    }
    Q_EMIT changed();
    Q_EMIT tick();
}

void MobilePaneModel::advance() {
    readClock();
    // Tests the view from the last refresh against the new time; refreshing first would lose the
    // moment of expiry. With a code ending at 10.0 s, the tick at 9.6 finds it live and the one at
    // 10.6 sees hadWindow_ true and live false, which opens a new window.
    const bool live = hasWindow();
    // The window ran out while the card shows: a fresh one takes its place at once.
    if (hadWindow_ && !live && pairingShown_)
        if (auto port = port_.lock()) port->openPairingWindow(false);
    refresh();
    // Kept after the refresh so that a replacement counts as live on the next tick. If none was
    // opened this becomes false, and later ticks don't ask again.
    hadWindow_ = hasWindow();
}

void MobilePaneModel::setPairingShown(bool shown) {
    // Setting the same value again must not open a window or restart the timer.
    if (shown == pairingShown_) return;
    pairingShown_ = shown;
    if (shown) {
        if (auto port = port_.lock()) port->openPairingWindow(false);
        refresh();
        // Without this, advance() would judge its first tick by whatever an earlier showing left
        // behind.
        hadWindow_ = hasWindow();
        timer_.start();
    } else {
        timer_.stop();
    }
    Q_EMIT pairingShownChanged();
}

QString MobilePaneModel::switchCaption() const {
    return QStringLiteral("Didid listens on your local network and shows up on your iPhone as “") + serverName() +
           QStringLiteral("”.");
}

QString MobilePaneModel::statusText() const { return view_ ? MobileText::status(*view_) : QString(); }

QString MobilePaneModel::serverName() const { return view_ ? QString::fromStdString(view_->serverName) : QString(); }

QString MobilePaneModel::instructions() const {
    // Styled text: the computer's name is escaped, the rest is ours.
    return QStringLiteral("Open Didid on your iPhone, tap <b>Connect to your computer</b> and scan this code. Or choose <b>") +
           serverName().toHtmlEscaped() + QStringLiteral("</b> from the list and enter:");
}

// Guards the getters that read the code and the expiry, so they never dereference an empty
// optional. It compares with the stored now_, not the live clock, and a window ending exactly at
// now_ is closed.
bool MobilePaneModel::hasWindow() const { return view_ && view_->code && view_->expiresAt && *view_->expiresAt > now_; }

QString MobilePaneModel::code() const { return hasWindow() ? MobileText::code(*view_->code) : QString(); }

QString MobilePaneModel::countdown() const {
    return hasWindow() ? MobileText::remaining(*view_->expiresAt, now_) : QString();
}

QString MobilePaneModel::fingerprint() const { return view_ ? QString::fromStdString(view_->fingerprint) : QString(); }

void MobilePaneModel::setEnabled(bool on) {
    auto port = port_.lock();
    if (!port) return;
    // Refreshing straight after the call shows the result without waiting for companionChanged;
    // newCode() and revoke() do the same. With no companion all three do nothing.
    port->setEnabled(on);
    refresh();
}

void MobilePaneModel::newCode() {
    auto port = port_.lock();
    if (!port) return;
    // Passes true where setPairingShown() and advance() pass false: this is the explicit request
    // for another code.
    port->openPairingWindow(true);
    refresh();
}

void MobilePaneModel::revoke(const QString& phoneId) {
    auto port = port_.lock();
    if (!port) return;
    port->revoke(phoneId.toStdString());
    refresh();
}

} // namespace didid
