// The scene run's summary: written to summary.json, read back, and said in one line.

#include "ui/screenshot/SnapshotDriver.h"

#ifndef Q_MOC_RUN
#include "ui/model/Text.h"
#endif

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace didid::SnapshotDriver {

// Turns a RunSummary into JSON and back, and condenses it to one line of text. Enum values travel
// as the words contentName and statusName give, except layers, which travel as integers, so words
// and integers alike are part of the file's format. holds judges a shot by its strings alone, so
// it works the same on a live shot and on one read back. writeSummary and readSummary must agree
// on every key: an absent or mistyped one reads as a default, not an error, so a key renamed on
// one side is lost silently.
std::string_view contentName(Content what) {
    switch (what) {
    case Content::person: return "person";
    case Content::tab: return "tab";
    case Content::rows: return "rows";
    case Content::look: return "look";
    case Content::sheet: return "sheet";
    case Content::list: return "list";
    }
    // With no default case above, a compiler that warns about switches can point out an enumerator
    // added without a word. Only a value outside the enumerators gets here.
    return "person";
}

// Tells whether what was seen satisfies what was expected. The rule depends on the kind: sheets
// and lists accept several states, rows compare as numbers, and the rest must match exactly.
bool holds(const ContentShot& shot) {
    // A sheet that holds text where only that was asked for; a list with rows in view, and
    // at the place asked for (a list showing all its rows is at both).
    if (shot.what == contentName(Content::sheet) && shot.expected == "open")
        return shot.seen == "open" || shot.seen == "filled";
    // Expecting "rows" rejects "none" and an empty `seen`, the latter being what a list that was
    // not drawn leaves. Expecting "end" accepts "end" and "whole" but not "between".
    if (shot.what == contentName(Content::list)) {
        if (shot.expected == "rows")
            return shot.seen == "start" || shot.seen == "end" || shot.seen == "whole" ||
                   shot.seen == "between";
        return shot.seen == shot.expected || shot.seen == "whole";
    }
    // A sheet expected to be "filled" also ends up here, so one that is merely "open" does not
    // pass.
    if (shot.what != contentName(Content::rows)) return shot.seen == shot.expected;
    // At least as many rows as asked for: "12" satisfies "3", which comparing the strings would
    // get wrong. The starting values never decide, since both texts must parse first.
    int seen = 0, wanted = 1;
    // The whole text must be a number: "3 rows" stops at the space and fails, as do an empty text
    // and one too large for an int.
    auto number = [](const std::string& text, int& out) {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && ptr == text.data() + text.size();
    };
    return number(shot.seen, seen) && number(shot.expected, wanted) && seen >= wanted;
}

std::string_view statusName(SceneStatus status) {
    switch (status) {
    case SceneStatus::written: return "written";
    case SceneStatus::missing: return "missing";
    case SceneStatus::failed: return "failed";
    }
    return "failed";
}

namespace {

QJsonArray stringsJson(const std::vector<std::string>& items) {
    QJsonArray out;
    for (const auto& i : items) out.append(qText(i));
    return out;
}

// A value that is absent or no array gives an empty list, so the writer may leave a key out. An
// element that is no string becomes an empty one and keeps its place.
std::vector<std::string> stringsFrom(const QJsonValue& v) {
    std::vector<std::string> out;
    for (const auto& i : v.toArray()) out.push_back(i.toString().toStdString());
    return out;
}

// The order x, y, w, h is the format: boxFrom reads by position.
QJsonArray boxJson(const Box& b) { return QJsonArray{b.x, b.y, b.w, b.h}; }

// Positions past the end read as 0, so an absent box comes back as all zeros.
Box boxFrom(const QJsonValue& v) {
    auto a = v.toArray();
    return {a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble()};
}

} // namespace

// False when the file cannot be opened or committed; a summary already there then stays as it was.
bool writeSummary(const std::filesystem::path& file, const RunSummary& summary) {
    QJsonArray scenes;
    for (const auto& r : summary.scenes) {
        auto status = statusName(r.status);
        QJsonObject o{{"name", QString::fromStdString(r.name)},
                      {"status", QString::fromLatin1(status.data(), qsizetype(status.size()))}};
        if (!r.missingViews.empty()) o["missingViews"] = stringsJson(r.missingViews);
        if (!r.reason.empty()) o["reason"] = qText(r.reason);
        // A missing scene was never set up or looked at, so it has no measurements to write;
        // reading it back gives zeros and empty lists for them.
        if (r.status != SceneStatus::missing) {
            o["page"] = qText(r.page);
            o["shownPage"] = qText(r.shownPage);
            o["window"] = QJsonArray{r.width, r.height};
            QJsonArray subjects, layers;
            for (const auto& sub : r.subjects)
                subjects.append(QJsonObject{{"name", qText(sub.name)},
                                            {"rect", boxJson(sub.rect)},
                                            {"shown", boxJson(sub.shown)},
                                            {"room", boxJson(sub.room)},
                                            {"layer", int(sub.layer)}});
            for (const auto& l : r.layers)
                layers.append(QJsonObject{{"name", qText(l.name)}, {"layer", int(l.layer)}, {"rect", boxJson(l.rect)}});
            o["subjects"] = subjects;
            o["missingSubjects"] = stringsJson(r.missingSubjects);
            QJsonArray content;
            for (const auto& c : r.content) {
                QJsonObject shot{{"what", qText(c.what)},
                                 {"item", qText(c.item)},
                                 {"expected", qText(c.expected)},
                                 {"seen", qText(c.seen)}};
                if (c.what == contentName(Content::sheet)) {
                    shot["fields"] = stringsJson(c.fields);
                    shot["texts"] = stringsJson(c.texts);
                }
                if (c.what == contentName(Content::list)) {
                    shot["rowCount"] = c.rowCount;
                    shot["rowsInView"] = c.rowsInView;
                    shot["firstInView"] = c.firstInView;
                    shot["lastInView"] = c.lastInView;
                }
                content.append(shot);
            }
            o["content"] = content;
            o["layers"] = layers;
            o["problems"] = stringsJson(r.problems);
            o["seconds"] = r.seconds;
            o["frames"] = r.frames;
            o["still"] = r.still;
        }
        scenes.append(o);
    }
    QJsonArray fixed;
    for (const auto& f : summary.fixedWaits)
        fixed.append(QJsonObject{
            {"what", qText(f.what)}, {"seconds", f.seconds}, {"why", qText(f.why)}, {"realSeconds", f.realSeconds}});
    QJsonObject root{{"scenes", scenes},
                     {"themeEditor", summary.themeEditor},
                     {"waitSeconds", summary.waitSeconds},
                     {"fixedWaits", fixed},
                     {"awaitSeconds", summary.awaitSeconds},
                     {"settleSeconds", summary.settleSeconds},
                     {"workSeconds", summary.workSeconds},
                     {"waitRealSeconds", summary.waitRealSeconds},
                     {"restSeconds", summary.restSeconds},
                     {"wallSeconds", summary.wallSeconds}};
    // The key's presence is what marks a refusal, so even an empty reason survives the round trip.
    if (summary.refused) root["refused"] = QString::fromStdString(*summary.refused);
    // The text goes to a temporary file that replaces the target only in commit(). A failed write
    // makes commit() fail too, so its result covers both.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QJsonDocument(root).toJson());
    return out.commit();
}

std::optional<RunSummary> readSummary(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    auto doc = QJsonDocument::fromJson(in.readAll());
    // Text that does not parse gives a null document, which is no object either, so both cases end
    // here.
    if (!doc.isObject()) return std::nullopt;
    auto root = doc.object();
    RunSummary out;
    if (root.contains("refused")) out.refused = root["refused"].toString().toStdString();
    for (const auto& v : root["scenes"].toArray()) {
        auto o = v.toObject();
        SceneReport r;
        r.name = o["name"].toString().toStdString();
        auto status = o["status"].toString().toStdString();
        // A word that is unknown or absent stays failed, so a damaged entry is never counted as
        // written.
        r.status = SceneStatus::failed;
        for (auto known : {SceneStatus::written, SceneStatus::missing})
            if (status == statusName(known)) r.status = known;
        r.missingViews = stringsFrom(o["missingViews"]);
        r.reason = o["reason"].toString().toStdString();
        r.page = o["page"].toString().toStdString();
        r.shownPage = o["shownPage"].toString().toStdString();
        r.width = o["window"].toArray().at(0).toDouble();
        r.height = o["window"].toArray().at(1).toDouble();
        for (const auto& v : o["subjects"].toArray()) {
            auto sub = v.toObject();
            // The layer's integer is cast without a range check. Reordering the Layer enumerators
            // would change what existing files mean.
            r.subjects.push_back({sub["name"].toString().toStdString(), boxFrom(sub["rect"]), boxFrom(sub["shown"]),
                                  boxFrom(sub["room"]), Layer(sub["layer"].toInt())});
        }
        r.missingSubjects = stringsFrom(o["missingSubjects"]);
        for (const auto& v : o["content"].toArray()) {
            auto c = v.toObject();
            // The values fill the struct by position, so their order must follow its members.
            // Counts the writer left out, for anything but a list, become -1, where 0 would read
            // as a list with no rows.
            r.content.push_back({c["what"].toString().toStdString(), c["item"].toString().toStdString(),
                                 c["expected"].toString().toStdString(), c["seen"].toString().toStdString(),
                                 stringsFrom(c["fields"]), stringsFrom(c["texts"]), c["rowCount"].toInt(-1),
                                 c["rowsInView"].toInt(-1), c["firstInView"].toInt(-1),
                                 c["lastInView"].toInt(-1)});
        }
        for (const auto& v : o["layers"].toArray()) {
            auto l = v.toObject();
            r.layers.push_back({l["name"].toString().toStdString(), Layer(l["layer"].toInt()), boxFrom(l["rect"])});
        }
        r.problems = stringsFrom(o["problems"]);
        r.seconds = o["seconds"].toDouble();
        r.frames = o["frames"].toInt();
        r.still = o["still"].toBool();
        out.scenes.push_back(std::move(r));
    }
    for (const auto& v : root["fixedWaits"].toArray()) {
        auto f = v.toObject();
        // Filled by position as well: the reason stands between the two times.
        out.fixedWaits.push_back(
            {f["what"].toString().toStdString(), f["seconds"].toDouble(), f["why"].toString().toStdString(),
             f["realSeconds"].toDouble()});
    }
    out.awaitSeconds = root["awaitSeconds"].toDouble();
    out.themeEditor = root["themeEditor"].toBool();
    out.waitSeconds = root["waitSeconds"].toDouble();
    out.settleSeconds = root["settleSeconds"].toDouble();
    out.workSeconds = root["workSeconds"].toDouble();
    out.waitRealSeconds = root["waitRealSeconds"].toDouble();
    out.restSeconds = root["restSeconds"].toDouble();
    out.wallSeconds = root["wallSeconds"].toDouble();
    return out;
}

// A refused run returns before anything is counted, so its line holds the reason alone, with no
// times.
std::string summaryLine(const RunSummary& summary) {
    if (summary.refused) return "didid: scene run refused: " + *summary.refused;
    int written = 0, failed = 0;
    std::vector<std::string> missing, views;
    for (const auto& r : summary.scenes) {
        if (r.status == SceneStatus::written) ++written;
        if (r.status == SceneStatus::failed) ++failed;
        if (r.status != SceneStatus::missing) continue;
        missing.push_back(r.name);
        // Several missing scenes may need the same view; it is named once, in the order first met.
        for (const auto& v : r.missingViews)
            if (std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
    }
    auto join = [](const std::vector<std::string>& items) {
        std::string out;
        for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
        return out;
    };
    char times[300];
    // The settling time is in parentheses because the run adds it to the fixed waits as well: it
    // is a part of them, not a further sum. The arguments follow the wording, not the struct's
    // order, and snprintf cuts the text at the buffer's end rather than overrunning it.
    std::snprintf(times, sizeof times,
                  "; %.1f s of fixed waits (%.1f s settling) taking %.1f s, %.1f s awaiting work, %.1f s of work, "
                  "%.1f s between steps, %.1f s in all",
                  summary.waitSeconds, summary.settleSeconds, summary.waitRealSeconds, summary.awaitSeconds,
                  summary.workSeconds, summary.restSeconds, summary.wallSeconds);
    // Written scenes are counted even at zero, failed and missing ones only when there are some:
    // five written and one missing give "5 written, 1 missing (name; not built: view)", and the
    // times follow with their own leading semicolon.
    std::string line = "didid: scene run: " + std::to_string(written) + " written";
    if (failed) line += ", " + std::to_string(failed) + " failed";
    if (!missing.empty())
        line += ", " + std::to_string(missing.size()) + " missing (" + join(missing) + "; not built: " + join(views) + ")";
    return line + times;
}

} // namespace didid::SnapshotDriver
