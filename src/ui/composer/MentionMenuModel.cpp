/*
 * Turns mention candidates into the rows of a menu and exposes them by role name. A caller passes
 * the whole candidate list to show, which marks the section starts and the highlighted row and
 * hands the rows to the keyed list model. The height and the empty text are worked out on request
 * from what the last show stored.
 */
#include "ui/composer/MentionMenuModel.h"

#include "ui/model/QtValues.h"

#include <set>

namespace didid {

namespace {

QString mentionRowTitle(const MentionCandidate& c) {
    if (c.isPerson()) return QString::fromStdString(c.token());
    if (auto f = std::get_if<MentionCandidate::File>(&c.value)) {
        // Only the last path part is the title: "src/ui/Main.qml" gives "Main.qml", and
        // mentionRowDetail gives the "src/ui" before it. A path without a slash is all title and
        // has an empty detail.
        auto slash = f->relative.rfind('/');
        return QString::fromStdString(slash == std::string::npos ? f->relative : f->relative.substr(slash + 1));
    }
    return QString::fromStdString(c.token());
}

QString mentionRowDetail(const MentionCandidate& c) {
    if (auto p = std::get_if<MentionCandidate::Person>(&c.value)) return QString::fromStdString(p->employee.title);
    if (auto f = std::get_if<MentionCandidate::File>(&c.value)) {
        auto slash = f->relative.rfind('/');
        return slash == std::string::npos ? QString() : QString::fromStdString(f->relative.substr(0, slash));
    }
    return {};
}

QString mentionRowKind(const MentionCandidate& c) {
    if (c.isPerson()) return QStringLiteral("person");
    return std::holds_alternative<MentionCandidate::File>(c.value) ? QStringLiteral("file") : QStringLiteral("doc");
}

} // namespace

MentionMenuModel::MentionMenuModel(QObject* parent)
    : QObject(parent),
      rows_(new KeyedListModel<MentionRow>(
          [](const MentionRow& r) { return QString::fromStdString(r.candidate.id()); },
          {
              {"kind", [](const MentionRow& r) { return QVariant(mentionRowKind(r.candidate)); }},
              {"section", [](const MentionRow& r) { return QVariant(QString::fromUtf8(r.candidate.section())); }},
              {"showsHeader", [](const MentionRow& r) { return QVariant(r.firstInSection); }},
              {"title", [](const MentionRow& r) { return QVariant(mentionRowTitle(r.candidate)); }},
              {"detail", [](const MentionRow& r) { return QVariant(mentionRowDetail(r.candidate)); }},
              {"employeeId",
               [](const MentionRow& r) {
                   // Files and docs get an empty string, so the role has the same type in every
                   // row.
                   auto p = std::get_if<MentionCandidate::Person>(&r.candidate.value);
                   return QVariant(p ? QString::fromStdString(p->employee.id) : QString());
               }},
              // The person's own avatar: without it the view would draw one made from the name.
              {"avatar",
               [](const MentionRow& r) {
                   auto p = std::get_if<MentionCandidate::Person>(&r.candidate.value);
                   return QVariant(p ? avatarMap(p->employee.avatar) : QVariantMap());
               }},
              {"highlighted", [](const MentionRow& r) { return QVariant(r.highlighted); }},
          },
          this)) {}

void MentionMenuModel::show(const std::vector<MentionCandidate>& items, int selected, bool hasFolder) {
    // The cast comes before the subtraction because size() is unsigned: an empty list gives -1,
    // raised to 0, which keeps the clamp's range valid. With 3 items, a selection of 7 becomes 2.
    int last = std::max(0, static_cast<int>(items.size()) - 1);
    int clamped = std::clamp(selected, 0, last);
    std::vector<MentionRow> rows;
    // A header goes on a row whose section differs from the row before, so candidates of one
    // section must arrive next to each other or its header repeats.
    for (size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i], i == 0 || items[i - 1].section() != items[i].section(),
                        static_cast<int>(i) == clamped});
    // Compared before setItems replaces the old rows and moves the new ones away. The signal waits
    // until every field is set, so its handlers read the new state.
    bool same = rows == rows_->items() && clamped == selected_ && hasFolder == hasFolder_;
    rows_->setItems(std::move(rows));
    selected_ = clamped;
    hasFolder_ = hasFolder;
    if (!same) Q_EMIT changed();
}

// Counts each distinct section once: 3 rows in 2 sections take 3 row heights and 2 header heights.
// This matches the headers marked by show only while sections are contiguous.
int MentionMenuModel::contentHeight() const {
    std::set<std::string_view> sections;
    for (const auto& r : rows_->items()) sections.insert(r.candidate.section());
    return kRowHeight * static_cast<int>(rows_->items().size()) + kHeaderHeight * static_cast<int>(sections.size());
}

QString MentionMenuModel::emptyText() const {
    return hasFolder_ ? QStringLiteral("No one or nothing matches.")
                      : QStringLiteral("No one matches. Give the project a folder to mention its files.");
}

} // namespace didid
