/*
 * Turns one inbox item and the company snapshot into the plain values a pane draws, and decides
 * which of a report's deliverables may open. `make` runs the helpers in a set order: the sender
 * comes first, because its first name is used in the kind line, the title, the placeholder and the
 * quote labels. Deliverables leave `make` as raw text and are judged in two steps: `parse` reads
 * the text alone, then `resolve` asks the disk about a path and may block. No state is kept
 * between calls.
 */
#include "ui/inbox/InboxDetailContent.h"

#include "core/templates/ModelCatalogue.h"
#include "core/text/Preview.h"
#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"
#include "link/LinkText.h"
#include "link/LinkUrl.h"
#include "ui/app/CreationFlows.h"
#include "ui/decisions/InboxActions.h"
#include "ui/decisions/InboxText.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/views/FileChipMarkdown.h"
#include "ui/views/ViewValues.h"

#include <QDir>
#include <QFileInfo>

namespace didid {

namespace {

constexpr const char* kDetailDot = " \u00b7 ";

// "HIGH" reads "High", "very high" reads "Very High".
std::string detailCapitalised(const std::string& text) {
    QString in = QString::fromStdString(text).toLower();
    // `start` stays set through a run of blanks, so leading or doubled spaces don't cost the next
    // word its capital. Only blanks begin a word: "VERY-HIGH" becomes "Very-high".
    bool start = true;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i].isSpace()) {
            start = true;
        } else if (start) {
            in[i] = in[i].toUpper();
            start = false;
        }
    }
    return in.toStdString();
}

// Gives nothing when the item yields no hire state. The facts keep a fixed order, and an id the
// snapshot or the catalogue doesn't know leaves its fact out instead of adding a blank one.
std::optional<InboxHireSummary> detailHire(const InboxItem& item, const CompanySnapshot& snap) {
    auto state = hireStateFrom(item);
    if (!state) return std::nullopt;
    InboxHireSummary h;
    h.name = state->name;
    h.title = state->title;
    h.hue = state->avatar.hue;
    if (const Employee* boss = snap.employee(state->reportsToId)) h.facts.push_back("Reports to " + boss->name);
    if (const Department* d = snap.department(state->departmentId)) h.facts.push_back(d->name);
    if (const ModelChoice* m = ModelChoice::find(state->model)) h.facts.push_back(m->name);
    if (state->isManager) h.facts.push_back("Leads a team");
    h.pitch = state->pitch;
    // Blank entries are dropped; the others are kept as written, untrimmed.
    for (const auto& r : state->responsibilities)
        if (!trimmed(r).empty()) h.responsibilities.push_back(r);
    return h;
}

} // namespace

// The snapshot's name wins. `formerName` counts only once the sender is missing from it, and
// "Former employee" stands in when that is unknown too.
InboxSender inboxSender(const InboxItem& item, const CompanySnapshot& snap, const std::optional<std::string>& formerName) {
    if (!item.fromEmployeeId) return {"Didid", std::nullopt};
    if (const Employee* e = snap.employee(item.fromEmployeeId)) return {e->name, e->title};
    return {formerName.value_or("Former employee"), std::nullopt};
}

std::string inboxKindLine(const InboxItem& item, const std::string& firstName, const std::string& locale) {
    std::string line(label(item.kind));
    // Once the item is resolved nobody waits for it, so this part goes while the risk and the cost
    // stay.
    if (item.blocking && item.status == InboxStatus::open) line += kDetailDot + firstName + " is blocked until you decide";
    if (item.payload.risk && !item.payload.risk->empty())
        line += kDetailDot + detailCapitalised(*item.payload.risk) + " risk";
    // The inner parentheses are needed: without them two character pointers would be added, which
    // doesn't compile.
    if (item.payload.estCostUSD) line += kDetailDot + ("about " + money(*item.payload.estCostUSD, 2, locale).toStdString());
    return line;
}

std::string inboxStatusWord(InboxStatus status) {
    switch (status) {
    case InboxStatus::open: return {};
    case InboxStatus::approved: return "Approved";
    case InboxStatus::denied: return "Denied";
    case InboxStatus::answered: return "Answered";
    case InboxStatus::dismissed: return "Dismissed";
    case InboxStatus::expired: return "Expired";
    }
    // The switch has no default, so a compiler can warn about a status added later; this covers a
    // value outside the enumerators.
    return {};
}

InboxDetailContent InboxDetailContent::make(const InboxItem& item, const CompanySnapshot& snap,
                                            const std::optional<std::string>& formerName, const std::string& locale) {
    InboxDetailContent c;
    const InboxPayload& p = item.payload;
    c.sender = inboxSender(item, snap, formerName);
    c.firstName = inboxFirstName(c.sender.name);
    c.kindLine = inboxKindLine(item, c.firstName, locale);
    c.open = item.status == InboxStatus::open;
    // Worked out for each item, because `inboxBody` is given this title even when the pane shows
    // the tool line instead.
    const std::string shownTitle = headline(item.title, 140);
    const bool plan = InboxActions::isPlanApproval(item);
    // A plan approval is a permission too but keeps its headline and gets no code block. For
    // another tool, a sender Mara and a tool Bash give "Mara wants to use Bash", with the lead
    // also kept apart.
    if (item.kind == InboxKind::permission && p.toolName && !plan) {
        c.toolName = *p.toolName;
        c.titleLead = c.firstName + " wants to use ";
        c.title = c.titleLead + *p.toolName;
    } else {
        c.title = shownTitle;
    }
    c.body = inboxBody(item.bodyMD, shownTitle);
    c.placeholder = InboxActions::placeholder(item, c.firstName);
    switch (item.kind) {
    case InboxKind::permission:
        c.showsBody = !c.body.empty();
        if (!plan) c.codeBlock = inboxInputPreview(p.toolInputJSON);
        break;
    case InboxKind::question:
    case InboxKind::escalation:
        // Options win over a lone recommendation, which is then only used to mark the matching
        // row; an empty list counts as none.
        if (p.options && !p.options->empty()) {
            // `index` is the position in the payload, by which `InboxDetailModel::pickOption`
            // finds the text again. Of three options, the one with index 2 is marked last.
            for (size_t i = 0; i < p.options->size(); ++i)
                c.options.push_back({static_cast<int>(i), (*p.options)[i],
                                     inboxOptionMatches((*p.options)[i], p.recommendation), i + 1 == p.options->size()});
            c.optionsLabel = c.open ? "Pick an answer" : "Options";
        } else if (p.recommendation && !p.recommendation->empty()) {
            c.quoteLabel = c.firstName + " recommends";
            c.quoteText = *p.recommendation;
        }
        break;
    case InboxKind::hireRequest:
        c.hire = detailHire(item, snap);
        if (c.hire) {
            // The summary and the justification take the body's place; if no hire could be read,
            // the body stays visible. `p.hire` is read without a check of its own, so a summary
            // must imply that the payload has one.
            c.showsBody = false;
            if (!p.hire->justification.empty()) {
                c.quoteLabel = "Why " + c.firstName + " is proposing them";
                c.quoteText = p.hire->justification;
            }
        }
        break;
    case InboxKind::report:
    case InboxKind::message:
        if (p.deliverables) c.deliverables = *p.deliverables;
        break;
    default: break;
    }
    c.statusWord = inboxStatusWord(item.status);
    if (!c.open) {
        c.respondedAt = item.respondedAt;
        c.response = item.responseMD.value_or("");
    }
    if (const WorkTask* t = snap.task(item.taskId)) c.task = InboxTaskLink{t->id, t->key, "Open " + t->key + ": " + t->title};
    return c;
}

// ---- Deliverables

InboxDeliverable InboxDeliverable::parse(const QString& raw) {
    InboxDeliverable d;
    QString t = raw;
    // Blanks and back-quotes come off both ends in any mix, while those inside the text stay.
    auto edge = [](QChar c) { return c.isSpace() || c == u'`' || c == QChar(0x85); };
    while (!t.isEmpty() && edge(t.front())) t.remove(0, 1);
    while (!t.isEmpty() && edge(t.back())) t.chop(1);
    d.text = t;
    if (t.isEmpty()) return d;

    if (auto url = LinkUrl::parse(t.toStdString())) {
        std::string scheme = url->scheme ? lowercased(*url->scheme) : std::string();
        if ((scheme == "http" || scheme == "https") && url->hostName()) {
            d.kind = Kind::web;
            d.target = t;
            d.label = QString::fromStdString(PrettyLinks::label(*url));
            d.host = QString::fromStdString(*url->hostName());
            return d;
        }
    }

    QString path = t;
    // With the home folder /home/ana, "~/a.md" becomes "/home/ana/a.md". "~bob/a.md" isn't
    // expanded and stays text, as does a relative path, which has no folder to start from here.
    if (path == u"~" || path.startsWith(u"~/")) path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/') || path.contains(QChar(0))) return d;
    d.kind = Kind::path;
    d.target = path;
    return d;
}

InboxDeliverable InboxDeliverable::resolve(InboxDeliverable parsed, const QStringList& roots) {
    if (parsed.kind != Kind::path) return parsed;
    InboxDeliverable d = std::move(parsed);
    const QString path = d.target;
    // Starts from a refusal, so each early return below leaves a row with its text but nothing to
    // open.
    d.kind = Kind::text;
    d.target.clear();
    QFileInfo info(path);
    if (!info.exists()) return d;
    // Symbolic links are followed: what opens is what the link names.
    QFileInfo real(info.canonicalFilePath());
    // The canonical path is empty if the file vanished meanwhile. Checking it against the roots
    // judges a link by where it leads, not by where it lies.
    if (real.filePath().isEmpty() || !LinkPolicy(roots).allows(real.filePath())) return d;
    // Folders come first because they usually carry the execute bit, which refuses a plain file in
    // the next test.
    if (real.isDir()) {
        d.kind = Kind::file;
    } else if (real.isFile() && !real.isExecutable() && real.suffix().compare(u"desktop", Qt::CaseInsensitive) != 0) {
        d.kind = Kind::file;
    } else {
        return d;
    }
    d.target = real.filePath();
    return d;
}

} // namespace didid
