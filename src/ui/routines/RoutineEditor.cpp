/*
 * Holds the one routine draft being edited and exposes it to the Qt interface as text, numbers and
 * option lists. Opening puts a draft in place, the setters alter it through one shared helper that
 * signals real changes, and saving turns it into a record for the office service. The draft is
 * optional: with none open the getters return defaults and the setters do nothing. The preview is
 * worked out from the current draft on each request, so it follows every edit without a state of
 * its own.
 */
#include "ui/routines/RoutineEditor.h"

#include "agent/office/OfficeService.h"
#include "core/util/TimeZone.h"
#include "ui/app/AppModel.h"
#include "ui/model/Text.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <date/tz.h>

namespace didid {

namespace {

// Both the choices offered and the kinds setKind() accepts, in display order.
constexpr RoutineKind editorKinds[] = {RoutineKind::standup, RoutineKind::recurringTask, RoutineKind::report,
                                       RoutineKind::checkIn};

} // namespace

RoutineEditorModel::RoutineEditorModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    // The employee list is read from the snapshot on demand, so a change of people only needs the
    // signal.
    if (model_) model_->onSnap(snap_part::people, this, [this] { Q_EMIT employeesChanged(); });
}

void RoutineEditorModel::open(RoutineDraft draft) {
    // The copy must come before the move on the next line, which leaves `draft` unspecified. Both
    // members are set before the signals, so listeners already read the new draft.
    opened_ = draft;
    draft_ = std::move(draft);
    Q_EMIT openChanged();
    Q_EMIT draftChanged();
}

void RoutineEditorModel::close() {
    // Closing twice sends no second pair of signals.
    if (!draft_) return;
    draft_.reset();
    Q_EMIT openChanged();
    Q_EMIT draftChanged();
}

void RoutineEditorModel::save() {
    // `saving_` stays true until the result arrives, so a second click cannot store a new routine
    // twice, each time under a new id.
    if (!draft_ || saving_ || !model_) return;
    const auto& company = model_->selectedCompanyId();
    if (!company || !draft_->isValid()) return;
    // The office's clock is preferred, as in preview(), so the saved record and the shown next run
    // use the same time source.
    Timestamp now = office() ? office()->runtime().clock().now() : systemClock().now();
    Routine record = draft_->record(*company, now, std::string(currentZone()->name()));
    // Copied now because the user may close this draft or open another before the result arrives.
    std::string draftId = draft_->id;
    saving_ = true;
    Q_EMIT savingChanged();
    actOnService([record](OfficeService& s) { s.saveRoutine(record); }, {},
                 [this, draftId](bool stored) {
                     // Cleared on failure too, which leaves the sheet open with its text so the
                     // user can try again.
                     saving_ = false;
                     Q_EMIT savingChanged();
                     // The sheet closes only on the draft it saved.
                     if (stored && draft_ && draft_->id == draftId) close();
                 });
}

// Compares the draft before and after the edit and stays silent when nothing changed. This keeps a
// control that writes back the value it was just given from setting off another round of updates.
template <class F> void RoutineEditorModel::change(F&& f) {
    if (!draft_) return;
    RoutineDraft before = *draft_;
    f(*draft_);
    if (*draft_ != before) Q_EMIT draftChanged();
}

QString RoutineEditorModel::draftId() const { return draft_ ? QString::fromStdString(draft_->id) : QString(); }
QString RoutineEditorModel::title() const {
    // `existing` is set only for a draft of a stored routine, so it tells editing from creating.
    return draft_ && draft_->existing ? QStringLiteral("Edit routine") : QStringLiteral("New routine");
}
QString RoutineEditorModel::primaryLabel() const {
    return draft_ && draft_->existing ? QStringLiteral("Save") : QStringLiteral("Create routine");
}

QString RoutineEditorModel::name() const { return draft_ ? QString::fromStdString(draft_->name) : QString(); }
void RoutineEditorModel::setName(const QString& v) {
    change([&](RoutineDraft& d) { d.name = v.toStdString(); });
}

QString RoutineEditorModel::employeeId() const {
    return draft_ && draft_->employeeId ? QString::fromStdString(*draft_->employeeId) : QString();
}
void RoutineEditorModel::setEmployeeId(const QString& v) {
    change([&](RoutineDraft& d) { d.employeeId = v.toStdString(); });
}

// Built anew on each call, in the snapshot's order; `id` is the value setEmployeeId() expects.
QVariantList RoutineEditorModel::employees() const {
    QVariantList out;
    if (!model_) return out;
    for (const auto& e : model_->snap().employees)
        out.push_back(QVariantMap{{"id", QString::fromStdString(e.id)},
                                  {"label", QString::fromStdString(e.name + " \u2014 " + e.title)}});
    return out;
}

QString RoutineEditorModel::kind() const { return draft_ ? qText(toString(draft_->kind)) : QString(); }
// Text that matches none of the editor's kinds leaves the draft as it was.
void RoutineEditorModel::setKind(const QString& v) {
    for (auto k : editorKinds)
        if (qText(toString(k)) == v) change([&](RoutineDraft& d) { d.kind = k; });
}
QVariantList RoutineEditorModel::kinds() {
    QVariantList out;
    for (auto k : editorKinds) out.push_back(QVariantMap{{"key", qText(toString(k))}, {"label", qText(label(k))}});
    return out;
}

QString RoutineEditorModel::preset() const { return draft_ ? qText(label(draft_->preset)) : QString(); }
void RoutineEditorModel::setPreset(const QString& v) {
    // Only the preset changes; the other presets' values stay. If the custom text is "0 9 * * 1-5"
    // and the hour is set to 10, switching to custom still shows 9, because the time setters do
    // not touch that text.
    if (auto p = schedulePresetNamed(v.toStdString())) change([&](RoutineDraft& d) { d.preset = *p; });
}
QStringList RoutineEditorModel::presets() {
    QStringList out;
    for (auto p : allSchedulePresets) out.push_back(qText(label(p)));
    return out;
}

int RoutineEditorModel::hourlyMinute() const { return draft_ ? static_cast<int>(draft_->hourlyMinute) : 0; }
void RoutineEditorModel::setHourlyMinute(int v) {
    change([&](RoutineDraft& d) { d.hourlyMinute = v; });
}
// With no draft open this gives 9, the same hour a fresh draft starts with; minute() and weekday()
// follow the same pattern.
int RoutineEditorModel::hour() const { return draft_ ? draft_->hour : 9; }
void RoutineEditorModel::setHour(int v) {
    // A value out of range is ignored, not clamped: 24 leaves the hour as it was.
    if (v >= 0 && v <= 23) change([&](RoutineDraft& d) { d.hour = v; });
}
int RoutineEditorModel::minute() const { return draft_ ? draft_->minute : 0; }
void RoutineEditorModel::setMinute(int v) {
    if (v >= 0 && v <= 59) change([&](RoutineDraft& d) { d.minute = v; });
}
int RoutineEditorModel::weekday() const { return draft_ ? draft_->weekday : 1; }
void RoutineEditorModel::setWeekday(int v) {
    if (v >= 0 && v <= 6) change([&](RoutineDraft& d) { d.weekday = v; });
}

QVariantList RoutineEditorModel::minuteOptions() {
    QVariantList out;
    // Padding to two digits makes 0 read ":00". A stored routine may have another minute, such as
    // 7; it stays in the draft though it is not in this list.
    for (int m : {0, 15, 30, 45})
        out.push_back(QVariantMap{{"value", m}, {"label", QStringLiteral(":%1").arg(m, 2, 10, QLatin1Char('0'))}});
    return out;
}
QVariantList RoutineEditorModel::weekdayOptions() {
    QVariantList out;
    // The default locale, so the day names follow the application's language settings.
    QLocale locale;
    // Qt counts Monday 1 … Sunday 7; cron counts Sunday 0.
    for (int d = 0; d < 7; ++d)
        out.push_back(QVariantMap{{"value", d}, {"label", locale.dayName(d == 0 ? 7 : d, QLocale::LongFormat)}});
    return out;
}

QString RoutineEditorModel::customCron() const {
    return draft_ ? QString::fromStdString(draft_->customCron) : QString();
}
// The text is not run through apply(), so typing "0 9 * * *" keeps the custom preset instead of
// jumping to daily under the user's hands.
void RoutineEditorModel::setCustomCron(const QString& v) {
    change([&](RoutineDraft& d) { d.customCron = v.toStdString(); });
}
QString RoutineEditorModel::prompt() const { return draft_ ? QString::fromStdString(draft_->prompt) : QString(); }
void RoutineEditorModel::setPrompt(const QString& v) {
    change([&](RoutineDraft& d) { d.prompt = v.toStdString(); });
}
bool RoutineEditorModel::createsTask() const { return draft_ && draft_->createsTask; }
void RoutineEditorModel::setCreatesTask(bool v) {
    change([&](RoutineDraft& d) { d.createsTask = v; });
}
QString RoutineEditorModel::taskTitle() const {
    return draft_ ? QString::fromStdString(draft_->taskTitle) : QString();
}
void RoutineEditorModel::setTaskTitle(const QString& v) {
    change([&](RoutineDraft& d) { d.taskTitle = v.toStdString(); });
}
QString RoutineEditorModel::catchUp() const { return draft_ ? qText(toString(draft_->catchUp)) : QString(); }
void RoutineEditorModel::setCatchUp(const QString& v) {
    // Only these two exact words are accepted; other text changes nothing.
    if (v == QLatin1String("once")) change([](RoutineDraft& d) { d.catchUp = CatchUpPolicy::once; });
    if (v == QLatin1String("skip")) change([](RoutineDraft& d) { d.catchUp = CatchUpPolicy::skip; });
}

SchedulePreview RoutineEditorModel::preview() const {
    if (!draft_) return {};
    // Read on each call, so the next run is counted from the moment of asking, not from when the
    // sheet opened.
    Timestamp now = office() ? office()->runtime().clock().now() : systemClock().now();
    // The machine's zone, whatever the routine's stored one.
    return previewSchedule(draft_->cron(), now, std::string(currentZone()->name()));
}
bool RoutineEditorModel::previewValid() const { return preview().valid; }
// Taken straight from the draft, so the text shows even while it does not parse.
QString RoutineEditorModel::previewCron() const { return draft_ ? QString::fromStdString(draft_->cron()) : QString(); }
QString RoutineEditorModel::previewDescription() const { return QString::fromStdString(preview().description); }
QString RoutineEditorModel::previewNext() const {
    auto p = preview();
    // Empty when no draft is open, the text does not parse or there is no next run.
    if (!p.next) return {};
    // Qt takes milliseconds since the epoch, so finer parts of the timestamp are dropped.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.next->time_since_epoch()).count();
    QDateTime at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    QLocale locale;
    // Short weekday, then the time in the locale's short form: "next Mon 9:00 AM" in US English.
    return QStringLiteral("next ") + locale.toString(at, QStringLiteral("ddd ")) +
           locale.toString(at.time(), QLocale::ShortFormat);
}

} // namespace didid
