// File chips in the main window look at the disk on the pool, never on the GUI thread (the
// window test's file check is armed): a chip made again after its file went reads dimmed,
// a picture in text shows a folder as one, and a file link in text opens once it was found
// allowed.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/views/FileChipMarkdown.h"
#include "ui/views/MarkdownModel.h"

#include <QFileInfo>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace didid::test {
namespace {

// A QML `var` property may arrive as a QJSValue around the script object, so it is unwrapped
// before it is read as a map. A property the item does not have gives an empty map, whose `known`
// reads false: a wait on it simply goes on.
QVariantMap factsMap(QVariant v) {
    if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
    return v.toMap();
}

// Walks depth first and appends, so a caller that polls must clear `out` itself. A text item is
// told by its having a `textFormat` property, whatever its class. What is taken is the `text` as
// set, markup included, which is how an image's source can be found in it.
void textsBelowChip(QQuickItem* from, QStringList& out) {
    for (auto* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (child->property("textFormat").isValid()) out << child->property("text").toString();
        textsBelowChip(child, out);
    }
}

class FileChipsWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        // A fatal failure inside openDemo returns only from openDemo; the wrapper makes SetUp stop
        // too. The condition asks for a task because front() on an empty list is undefined.
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().tasks.empty(); }));
        dismissToasts();
        task_ = m().snap().tasks.front().id;
    }
    // The stored copy of a new file attached to the task.
    QString attach(const char* name) {
        auto file = h_->dir() / name;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the service is given the file.
        std::ofstream(file) << "# Notes\n";
        auto stored = h_->call([&](OfficeService& s) { return s.attachFiles(Caller::human(), task_, {file}, std::nullopt); });
        EXPECT_EQ(stored.size(), 1u);
        return stored.empty() ? QString() : QString::fromStdString(stored.front());
    }
    // Null when no visible chip has exactly this path. Looked up afresh after each navigation, as
    // the items of a page left behind may be gone.
    QQuickItem* chipFor(const QString& path) {
        for (auto* chip : w().findAll(QStringLiteral("fileChip")))
            if (chip->isVisible() && chip->property("path").toString() == path) return chip;
        return nullptr;
    }
    void openTask() {
        inEvent([&] { m().navigation().navigate(Route::task(task_)); });
        w().settle();
    }
    std::string task_;
};

TEST_F(FileChipsWindowTest, AChipMadeAgainAfterItsFileWentReadsDimmed) {
    const QString path = attach("notes.md");
    openTask();
    QQuickItem* chip = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chip = chipFor(path)) != nullptr; })) << "no chip for the attachment";
    // A chip can be there before its facts are. Once `known` is true, the full opacity below
    // speaks of the file and not of a chip still waiting for an answer.
    ASSERT_TRUE(waitUntil([&] { return factsMap(chip->property("facts")).value("known").toBool(); }))
        << "the chip never heard whether its file is there";
    EXPECT_DOUBLE_EQ(chip->opacity(), 1.0);

    // The file goes before the task is left and opened again, so the look asked for by the new
    // chip already finds nothing.
    std::filesystem::remove(path.toStdString());
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::board)); });
    w().settle();
    openTask();
    // The old `chip` pointer is not used again: each round finds the present item. Only exactly
    // 0.6 ends the wait, so an opacity on its way there does not.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* again = chipFor(path);
        return again && again->opacity() == 0.6;
    })) << "the chip of a file that went still reads as there";
    EXPECT_FALSE(chipFor(path)->property("exists").toBool());
}

TEST_F(FileChipsWindowTest, APictureInTextShowsAFolderAsOneAndAFileLinkOpensTheFile) {
    const QString path = attach("plan.md");
    const QString folder = QFileInfo(path).absolutePath();
    // The two-argument arg() fills both places in one pass, so a percent sign and digit within the
    // path is not taken for the second place.
    const QString text = QStringLiteral("Read `%1` and look in `%2`.").arg(path, folder);
    h_->call([&](OfficeService& s) {
        TaskUpdate update;
        update.description = text.toStdString();
        update.company = m().snap().company->id;
        return s.updateTask(Caller::human(), task_, update);
    });
    openTask();
    QQuickItem* description = nullptr;
    QStringList drawn;
    // Both the item and the texts are taken anew each round, since the description may be rebuilt
    // and textsBelowChip only adds to the list.
    ASSERT_TRUE(waitUntil([&] {
        description = w().find(QStringLiteral("taskDescription"));
        drawn.clear();
        if (description) textsBelowChip(description, drawn);
        return drawn.join(u'\n').contains(QStringLiteral("image://didid-chip/"));
    })) << "the description drew no chip: " << drawn.join(u'\n').toStdString();
    w().settle();
    const QString html = drawn.join(u'\n');
    // Either value of the second argument will do; the third is what is tested. A folder drawn
    // with the file's picture matches neither source for `isFolder` true.
    auto pictured = [&](const QString& p, bool isFolder) {
        return html.contains(MarkdownModel::chipImageSource(p, false, isFolder)) ||
               html.contains(MarkdownModel::chipImageSource(p, true, isFolder));
    };
    EXPECT_TRUE(pictured(path, false)) << "the file's picture is not a file's: " << html.toStdString();
    EXPECT_TRUE(pictured(folder, true)) << "the folder's picture is not a folder's: " << html.toStdString();

    QObject* document = description->property("document").value<QObject*>();
    ASSERT_TRUE(document);
    // With an inspector already open, the wait after the click would be met at once and prove
    // nothing.
    ASSERT_FALSE(m().navigation().inspector().has_value());
    QMetaObject::invokeMethod(document, "activate", Q_ARG(QString, FileLinks::openLink(path)));
    ASSERT_TRUE(waitUntil([&] { return m().navigation().inspector().has_value(); })) << "the file link opened nothing";
    EXPECT_EQ(m().navigation().inspector()->kind, InspectorItem::Kind::file);
    EXPECT_EQ(m().navigation().inspector()->value, path.toStdString());
}

} // namespace
} // namespace didid::test
