#pragma once

// What the inbox's detail pane shows of one item, worked out without a window: the sender,
// the kind line, the title, the content by kind, the read-only summary of a proposed hire,
// the deliverables of a report and the resolution of an answered item. Pure.

#include "core/model/Inbox.h"
#include "ui/decisions/DecisionOptions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace didid {

struct CompanySnapshot;

// Who sent an item: "Didid" for the office itself; `title` only for an employee of the
// snapshot.
struct InboxSender {
    std::string name;
    std::optional<std::string> title;
    bool operator==(const InboxSender&) const = default;
};

// The proposed hire as the pane sums it up; the hire wizard edits it.
struct InboxHireSummary {
    std::string name;
    std::string title;
    double hue = 0.6;
    // "Reports to Mara", the department, the model, "Leads a team": as far as known.
    std::vector<std::string> facts;
    std::string pitch;
    std::vector<std::string> responsibilities;
    bool operator==(const InboxHireSummary&) const = default;
};

struct InboxTaskLink {
    std::string id;
    std::string key;
    std::string help; // "Open KX-2: Fix the login race"
    bool operator==(const InboxTaskLink&) const = default;
};

struct InboxDetailContent {
    InboxSender sender;
    std::string firstName;
    std::string kindLine;
    // Set for a permission to use a named tool (other than the plan tool): the title reads
    // `titleLead` and then the tool name in a fixed-width face.
    std::optional<std::string> toolName;
    std::string titleLead;
    std::string title;
    bool showsBody = true;
    std::string body;
    std::optional<std::string> codeBlock;
    std::vector<DecisionOptionRow> options;
    std::string optionsLabel;
    std::optional<std::string> quoteLabel, quoteText;
    std::optional<InboxHireSummary> hire;
    std::vector<std::string> deliverables;
    std::optional<std::string> placeholder;
    bool open = true;
    std::string statusWord;
    std::optional<Timestamp> respondedAt;
    std::string response;
    std::optional<InboxTaskLink> task;
    bool operator==(const InboxDetailContent&) const = default;

    // `formerName` is the stored name of a sender missing from the snapshot, if known;
    // `locale` names the money format.
    static InboxDetailContent make(const InboxItem& item, const CompanySnapshot& snap,
                                   const std::optional<std::string>& formerName, const std::string& locale);
};

InboxSender inboxSender(const InboxItem& item, const CompanySnapshot& snap, const std::optional<std::string>& formerName);
// The item's kind, who is blocked, the risk and the estimated cost, joined by " · ".
std::string inboxKindLine(const InboxItem& item, const std::string& firstName, const std::string& locale);
// "Approved", "Denied", "Answered", "Dismissed", "Expired"; empty for an open item.
std::string inboxStatusWord(InboxStatus status);

// One deliverable of a report: the text without surrounding blanks and back-quotes, and
// what "Open" may open. Agents write these, so only web addresses open, and of paths only
// folders and plain files inside `roots` (never a program or a desktop entry, which the
// system would run).
struct InboxDeliverable {
    // `path`: an absolute path whose file is not looked at yet (neither openable nor refused).
    enum class Kind { text, web, file, path };
    Kind kind = Kind::text;
    QString text;   // cleaned, what "Copy" copies
    QString target; // the web address or the absolute path
    QString label;  // a web link's short label
    QString host;
    bool operator==(const InboxDeliverable&) const = default;

    // What the text alone says, without the disk: a path stays `path`.
    static InboxDeliverable parse(const QString& raw);
    // A parsed `path` decided by its file (blocking: off the interface's thread).
    static InboxDeliverable resolve(InboxDeliverable parsed, const QStringList& roots);
    static InboxDeliverable make(const QString& raw, const QStringList& roots) { return resolve(parse(raw), roots); }
};

} // namespace didid
