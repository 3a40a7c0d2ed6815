#pragma once

// The check of one scene as the screenshot driver saw it (its entry in summary.json): the
// page it shows, each subject on screen, in the window, shown in the room its lists leave
// it and under no toast or other layer, what its set-up chose shown (the person, the tab,
// the rows, the look, the sheet it opens and what it holds, where its list stands), a
// picture of a window that held still, and what the window's inspection found. Shared by
// the scene run's check and the window test that runs the driver on planted wrong set-ups.

#include <QJsonArray>
#include <QJsonObject>
#include <QRectF>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace didid::test::scene_check {

inline QRectF rectOf(const QJsonValue& v) {
    auto a = v.toArray();
    return QRectF(a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble());
}

inline double area(const QRectF& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

// For each scene whose page shows in many states, the item its set-up is about, as the
// driver names it: the picture proves its content only with that item among the subjects
// the driver found in view (the driver's own "!name", an item the set-up takes away,
// fails the scene as a missing subject when it is still drawn).
inline const std::map<std::string, std::vector<std::string>>& contentItems() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"04b-inbox-hire", {"inboxHireCard"}},
        {"04e-inbox-wide-again", {"inboxHireCard"}},
        {"08b-project-sheet", {"folderDropZone"}},
        {"08b2-project-folder", {"folderPath~kestrel-app"}},
        {"08b3-project-look", {"projectThemeStudio"}},
        {"08b4-project-review", {"reviewPath~kestrel-app"}},
        {"09c-employee-chat", {"ceoBubble~what would you charge"}},
        {"09h-chat-permission", {"+decisionCard~Wants to use Bash"}},
        {"09i-chat-question", {"decisionCard~free team tier"}},
        {"11b-placement", {"hirePeople", "stepTitle"}},
        {"11d-designing", {"hireDesigning"}},
        {"12c2-project", {"firstProjectFolder"}},
        {"12d2-team", {"teamPresetName"}},
        {"12e-review", {"reviewChief"}},
        {"14a-apps-settings-nokey", {"appsKeyField"}},
        {"14d-apps-settings", {"appsActive"}},
        {"18d-mention-sent", {"+ceoBubble~Pair with", "+agentText~report back here", "+turnFooter"}},
    };
    return table;
}

// What each scene's set-up chose that the driver must compare with the window: a scene
// whose report leaves one out proves nothing of it.
inline const std::map<std::string, std::set<std::string>>& contentKinds() {
    static const std::map<std::string, std::set<std::string>> table = {
        {"00-picker", {"rows"}},
        {"01-floor", {"look", "rows"}},
        {"02-org", {"look", "rows"}},
        {"03-board", {"look", "tab", "rows", "list"}},
        {"04-inbox", {"look", "tab", "rows", "list"}},
        {"04b-inbox-hire", {"look", "tab", "person"}},
        {"04c0-panel-open", {"look"}},
        {"04c-inbox-panel", {"look", "tab", "rows"}},
        {"04d-inbox-panel-open", {"look", "person"}},
        {"04e-inbox-wide-again", {"look", "tab", "person"}},
        {"05-memory", {"look", "person", "rows", "list"}},
        {"06-routines", {"look", "person", "tab", "rows"}},
        {"07-docs", {"look", "tab", "rows", "list"}},
        {"08-settings", {"look", "rows"}},
        {"08b-project-sheet", {"sheet"}},
        {"09-employee", {"look", "person", "tab", "list"}},
        {"09c-employee-chat", {"look", "person", "tab", "list"}},
        {"09d-profile", {"look", "person", "tab"}},
        {"09e-memory", {"look", "person", "tab", "rows", "list"}},
        {"09f-subagents", {"look", "person", "tab", "list"}},
        {"09g0-narrow-window", {"look", "person", "tab", "list"}},
        {"09g-side-panel", {"look", "person", "tab", "list"}},
        {"09b-engineer", {"look", "person", "tab", "list"}},
        {"09h-chat-permission", {"look", "person", "tab", "list"}},
        {"09i-chat-question", {"look", "person", "tab", "list"}},
        {"09j-actions-menu", {"look", "person", "sheet"}},
        {"09k-tasks", {"look", "person", "tab", "rows"}},
        {"10-command", {"look", "sheet"}},
        {"11f-roles", {"rows"}},
        {"12-company", {"look"}},
        {"12b-mission", {"look"}},
        {"12c-look", {"look"}},
        {"12c2-project", {"look"}},
        {"12d-chief", {"look"}},
        {"12d2-team", {"look"}},
        {"12e-review", {"look"}},
        {"13-light", {"look", "rows"}},
        {"14a-apps-settings-nokey", {"look"}},
        {"14b-apps", {"look", "tab", "rows"}},
        {"14c-apps-access", {"look", "sheet"}},
        {"14d-apps-settings", {"look"}},
        {"14e-apps-profile", {"look", "person", "tab"}},
        {"14f-apps-hire", {"person", "rows"}},
        {"15e-vault-hire", {"person"}},
        {"17a-git-changes", {"look", "tab", "rows", "list"}},
        {"17b-git-worktree", {"look", "tab"}},
        {"17c-git-worktree-history", {"look", "tab", "rows", "list"}},
        {"17d-git-worktree-review", {"look", "tab", "rows"}},
        {"18a-slash-menu", {"look", "person", "tab", "sheet", "list"}},
        {"18b-slash-filtered", {"look", "person", "tab", "sheet", "list"}},
        {"18c-mention-menu", {"look", "person", "tab", "sheet", "rows", "list"}},
        {"18d-mention-sent", {"look", "person", "tab", "list"}},
        {"18e-model-panel", {"look", "person", "tab", "sheet", "rows", "list"}},
        {"15a-vault-empty", {"look"}},
        {"15b-vault", {"look", "rows"}},
        {"15c-vault-add", {"look", "sheet"}},
        {"15d-vault-edit", {"look", "sheet"}},
        {"14g-apps-first-hires", {"look"}},
    };
    return table;
}

inline int count(const std::string& text) {
    int n = -1;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && ptr == text.data() + text.size() ? n : -1;
}

// What is wrong with what the window showed of the set-up's choices; "" when it is right.
inline std::string contentProblem(const QJsonObject& c) {
    auto text = [&](const char* key) { return c[key].toString().toStdString(); };
    const std::string what = text("what"), item = text("item"), expected = text("expected"), seen = text("seen");
    if (what == "rows") {
        if (count(seen) >= std::max(1, count(expected))) return {};
        return "its " + item + " holds " + (count(seen) > 0 ? seen : std::string("no")) + " rows, not at least " +
               expected;
    }
    if (what == "sheet") {
        // Drawn with text (in its fields where its set-up filled them).
        if (seen == "filled" || (seen == "open" && expected == "open")) return {};
        if (seen.empty()) return "does not open " + item;
        if (seen == "open before its set-up") return "shows the " + item + " left open before its set-up";
        if (seen == "empty") return "its sheet " + item + " holds no text";
        return "its sheet " + item + " holds no text in its fields";
    }
    if (what == "list") {
        // At the place its scene asks for; a list showing all its rows is at both ends.
        auto where = [](const std::string& place) -> std::string {
            if (place == "start") return "at its start";
            if (place == "end") return "at its end";
            if (place == "between") return "between its start and its end";
            return "with rows in view";
        };
        if (seen.empty()) return "does not draw its " + item;
        if (seen == "none") return "its " + item + " shows none of its rows";
        if (seen == expected || seen == "whole" || expected == "rows") return {};
        return "its " + item + " stands " + where(seen) + ", not " + where(expected);
    }
    if (seen == expected) return {};
    if (what == "person")
        return "shows " + (seen.empty() ? std::string("no ") + item : seen) + " as its " + item + ", not " + expected;
    if (what == "tab") return "has " + (seen.empty() ? std::string("no") : "its " + seen) + " tab selected, not " + expected;
    if (what == "look")
        return "is drawn in the " + (seen.empty() ? std::string("unknown") : seen) + " look, not the " + expected +
               " one of its workspace";
    return "shows " + seen + " for its " + what + ", not " + expected;
}

// Empty when all is well; else one line per problem, each starting with the scene's name.
inline std::vector<std::string> subjectProblems(const std::string& name, const QJsonObject& seen) {
    std::vector<std::string> out;
    auto say = [&](const std::string& what) { out.push_back(name + ": " + what); };
    auto text = [&](const char* key) { return seen[key].toString().toStdString(); };
    if (seen["status"].toString() != "written")
        say("not written (" + text("status") + (seen.contains("reason") ? ": " + text("reason") : "") + ")");
    if (!text("page").empty() && text("page") != text("shownPage"))
        say("shows " + (text("shownPage").empty() ? std::string("no page") : text("shownPage")) + ", not " + text("page"));
    for (const auto& m : seen["missingSubjects"].toArray()) {
        auto subject = m.toString().toStdString();
        if (subject.rfind("!", 0) == 0) say("shows " + subject.substr(1) + ", which its set-up takes away");
        else if (subject.rfind("+", 0) == 0)
            say("its subject " + subject.substr(1) + " is not on screen as made by its set-up");
        else say("its subject " + subject + " is not on screen");
    }
    // The item its set-up is about, looked for by the driver: a page in any other state
    // does not have it.
    if (auto it = contentItems().find(name); it != contentItems().end()) {
        std::vector<std::string> looked;
        for (const auto& v : seen["subjects"].toArray()) looked.push_back(v.toObject()["name"].toString().toStdString());
        for (const auto& m : seen["missingSubjects"].toArray()) looked.push_back(m.toString().toStdString());
        for (const auto& wanted : it->second)
            if (std::find(looked.begin(), looked.end(), wanted) == looked.end())
                say("does not show " + wanted + ", the item its set-up is about");
    }
    // What its set-up chose, as the driver compared it with the window.
    std::set<std::string> carried;
    for (const auto& v : seen["content"].toArray()) {
        auto c = v.toObject();
        carried.insert(c["what"].toString().toStdString());
        if (auto problem = contentProblem(c); !problem.empty()) say(problem);
    }
    if (auto it = contentKinds().find(name); it != contentKinds().end())
        for (const auto& kind : it->second)
            if (!carried.count(kind)) say("carries no " + kind + " its set-up chose");
    auto size = seen["window"].toArray();
    const QRectF window(0, 0, size.at(0).toDouble(), size.at(1).toDouble());
    for (const auto& v : seen["subjects"].toArray()) {
        auto subject = v.toObject();
        auto who = "its subject " + subject["name"].toString().toStdString();
        QRectF rect = rectOf(subject["rect"]), shown = rectOf(subject["shown"]), room = rectOf(subject["room"]);
        if (area(shown) <= 0 || !window.contains(shown.adjusted(0.5, 0.5, -0.5, -0.5))) {
            say(who + " is outside the window or scrolled out of view");
            continue;
        }
        // Wholly shown, or filling most of the room when larger than it.
        if (area(shown) < 0.6 * std::min(area(rect), area(room))) say(who + " is mostly scrolled out of view");
        int layer = subject["layer"].toInt();
        for (const auto& l : seen["layers"].toArray()) {
            auto over = l.toObject();
            if (over["layer"].toInt() > layer && rectOf(over["rect"]).intersects(shown))
                say(who + " is covered by a " + over["name"].toString().toStdString());
        }
    }
    // Pictured on a frame the same as the one before: no view still fading or loading.
    if (seen["status"].toString() == "written" && !seen["still"].toBool())
        say("was pictured while its window still moved (" + std::to_string(seen["frames"].toInt()) + " frames)");
    for (const auto& p : seen["problems"].toArray()) say(p.toString().toStdString());
    return out;
}

} // namespace didid::test::scene_check
