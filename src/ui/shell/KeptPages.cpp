/*
 * Keeps a short list of recently shown ids and maps them onto numbered rows, so a row outlives
 * changes to the others. Every setter that changes a value runs apply(), which reorders the ids
 * with recentAfter(), places them with slotsAfter() and hands the result to the row model. The two
 * free functions hold the rules and touch no object state; the class adds the row numbers and the
 * signals.
 */
#include "ui/shell/KeptPages.h"

#include "ui/model/Text.h"

#include <algorithm>

namespace didid {

namespace kept_pages {

std::vector<std::string> recentAfter(std::vector<std::string> recent, const std::string& shown, size_t keep) {
    if (!shown.empty()) {
        std::erase(recent, shown);
        recent.insert(recent.begin(), shown);
    }
    // A `keep` of 0 counts as 1, so the id just put in front survives the cut.
    if (recent.size() > std::max<size_t>(keep, 1)) recent.resize(std::max<size_t>(keep, 1));
    return recent;
}

std::vector<std::string> slotsAfter(const std::vector<std::string>& slots, const std::vector<std::string>& members,
                                    size_t capacity) {
    auto in = [](const std::vector<std::string>& v, const std::string& id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    std::vector<std::string> out = slots;
    std::vector<size_t> free;
    for (size_t i = 0; i < out.size(); ++i)
        if (!in(members, out[i])) free.push_back(i);
    size_t taken = 0;
    // The longest waiting first: from the least recent.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        // Looked up in `out`, which grows as the loop runs, so a member listed twice is placed
        // once.
        if (it->empty() || in(out, *it)) continue;
        if (taken < free.size()) out[free[taken++]] = *it;
        else out.push_back(*it);
    }
    size_t made = size_t(std::count_if(out.begin(), out.end(), [](const std::string& id) { return !id.empty(); }));
    // With slots a, b, c, members d, a and capacity 2: d takes b's slot, three are filled, so c is
    // cleared and a, d remain. Slots of members are never cleared, even above capacity.
    for (size_t k = free.size(); k > taken && made > capacity; --k) {
        std::string& spare = out[free[k - 1]];
        if (spare.empty()) continue;
        spare.clear();
        --made;
    }
    return out;
}

} // namespace kept_pages

KeptPages::KeptPages(QObject* parent)
    : QObject(parent),
      rows_(new KeyedListModel<Slot>([](const Slot& s) { return QString::number(s.slot); },
                                     {{"employeeId", [](const Slot& s) { return QVariant(qText(s.employeeId)); }}},
                                     this)) {}

void KeptPages::setShown(const QString& id) {
    if (id == shown_) return;
    shown_ = id;
    // The rows are updated before the signal, so its handlers find them matching the new value.
    apply();
    Q_EMIT shownChanged();
}

void KeptPages::setKeep(int keep) {
    const size_t next = size_t(std::max(keep, 1));
    if (next == keep_) return;
    keep_ = next;
    apply();
    Q_EMIT keepChanged();
}

void KeptPages::setPrepared(const QString& id) {
    if (id == prepared_) return;
    prepared_ = id;
    apply();
    Q_EMIT preparedChanged();
}

void KeptPages::apply() {
    recent_ = kept_pages::recentAfter(std::move(recent_), shown_.toStdString(), keep_);
    std::vector<std::string> members = recent_;
    const std::string prepared = prepared_.toStdString();
    if (!prepared.empty() && std::find(members.begin(), members.end(), prepared) == members.end())
        members.push_back(prepared);
    std::vector<std::string> slots;
    for (const auto& s : rows_->items()) slots.push_back(s.employeeId);
    // The recent ids number at most keep_ and the prepared one adds at most one, so the members
    // fit this capacity.
    slots = kept_pages::slotsAfter(slots, members, keep_ + 1);
    // A slot freed and not taken again goes.
    std::vector<Slot> next;
    const auto& rows = rows_->items();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].empty()) continue;
        // slotsAfter() keeps positions and only appends, so index i still means the same row; an
        // index past the old rows gets a fresh number, never one used before.
        next.push_back({i < rows.size() ? rows[i].slot : nextSlot_++, slots[i]});
    }
    rows_->setItems(std::move(next));
}

} // namespace didid
