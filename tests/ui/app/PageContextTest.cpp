// Which application a view model QML makes belongs to: the one installed on the engine that
// made it, bound before QML sets any property; nothing process-wide.

#include "ui/UiTestSupport.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/board/BoardModel.h"
#include "ui/modelpicker/ModelPickerModels.h"
#include "ui/routines/RoutineEditor.h"
#include "ui/routines/RoutinesPage.h"
#include "ui/wizard/company/CompanyWizardModel.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace didid::test {
namespace {

// What `engine` makes of `qml` (a type of Didid with what QML sets as it makes it).
std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& qml) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n" + qml, QUrl(QStringLiteral("qrc:/test/PageContextMade.qml")));
    std::unique_ptr<QObject> made(component.create());
    EXPECT_TRUE(made) << component.errorString().toStdString();
    return made;
}

// A board made by `engine`, with a filter QML sets as it makes it.
std::unique_ptr<QObject> makeBoard(QQmlEngine& engine) { return make(engine, "BoardModel { search: \"needle\" }"); }

TEST(PageContextTest, APageQmlMakesBelongsToItsEnginesApplicationAndKeepsWhatQmlSet) {
    qtApp();
    ModelHarness first, second;
    QQmlEngine one, two, none;
    page_context::install(one, &first.model());
    page_context::install(two, &second.model());
    ASSERT_EQ(page_context::of(&one), &first.model());

    struct Case {
        const char* what;
        QQmlEngine& engine;
        OfficeContext* office;
    };
    for (const Case& c : {Case{"the first engine", one, first.model().office()},
                          Case{"the second engine", two, second.model().office()},
                          Case{"an engine with no application", none, nullptr}}) {
        std::unique_ptr<QObject> made;
        if (c.office) made = makeBoard(c.engine);
        else EXPECT_NONFATAL_FAILURE(made = makeBoard(c.engine), "BoardModel was made by QML with no application model");
        auto* board = qobject_cast<BoardModel*>(made.get());
        ASSERT_TRUE(board) << c.what;
        EXPECT_EQ(board->office(), c.office) << c.what;
        EXPECT_EQ(page_context::of(board), page_context::of(&c.engine)) << c.what;
        // Bound before QML set the filter: binding did not undo it.
        EXPECT_EQ(board->search(), QStringLiteral("needle")) << c.what;
    }

    // An engine gives its application back up.
    page_context::install(one, nullptr);
    EXPECT_EQ(page_context::of(&one), nullptr);
    std::unique_ptr<QObject> unbound;
    EXPECT_NONFATAL_FAILURE(unbound = makeBoard(one), "BoardModel");
    ASSERT_TRUE(qobject_cast<BoardModel*>(unbound.get()));
    EXPECT_EQ(qobject_cast<BoardModel*>(unbound.get())->office(), nullptr);
}

// A view model on a plain object (no office of its own) binds the same way: what QML sets as
// it makes it already goes to its engine's application, and to no other.
TEST(PageContextTest, AViewModelOnAPlainObjectWritesWhatQmlSetToItsEnginesApplication) {
    qtApp();
    ModelHarness first, second;
    first->companyFlow().beginNew();
    second->companyFlow().beginNew();
    const std::string secondName = second->companyFlow().draft()->name;
    QQmlEngine one, none;
    page_context::install(one, &first.model());

    auto made = make(one, "CompanyWizardModel { name: \"Moonshot\" }");
    auto* wizard = qobject_cast<CompanyWizardModel*>(made.get());
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->open());
    EXPECT_EQ(first->companyFlow().draft()->name, "Moonshot");
    EXPECT_EQ(second->companyFlow().draft()->name, secondName);

    // Unbound, it has no draft to write to.
    std::unique_ptr<QObject> unbound;
    EXPECT_NONFATAL_FAILURE(unbound = make(none, "CompanyWizardModel { name: \"Ghost\" }"), "CompanyWizardModel");
    ASSERT_TRUE(qobject_cast<CompanyWizardModel*>(unbound.get()));
    EXPECT_FALSE(qobject_cast<CompanyWizardModel*>(unbound.get())->open());
    EXPECT_EQ(first->companyFlow().draft()->name, "Moonshot");
}

// A view model QML makes in an engine with no application shows a blank page for good: the
// test that forgot to install one fails, naming the class, whatever the view model binds by
// (a page, a plain object, one over another base).
TEST(PageContextTest, AViewModelMadeWithNoApplicationFailsItsTestNamingItsClass) {
    qtApp();
    ModelHarness h;
    QQmlEngine none, installed;
    page_context::install(installed, &h.model());
    for (const char* type :
         {"BoardModel", "CompanyWizardModel", "RoutinesPageModel", "TaskChangesModel", "TaskDetailsModel",
          "ModelMenuModel", "ModelPanelModel", "ModelSettings", "PanelLayout", "VaultPageModel", "AgentsSettingsModel",
          "TourFlow", "MobilePaneModel", "FolderPick"}) {
        const QByteArray qml = QByteArray(type) + " {}";
        std::unique_ptr<QObject> made;
        EXPECT_NONFATAL_FAILURE(made = make(none, qml), std::string(type) + " was made by QML with no application model");
        ASSERT_TRUE(made) << type;
        if (auto* page = qobject_cast<PageModel*>(made.get())) EXPECT_EQ(page->office(), nullptr) << type;
        // With its engine's model, nothing is said, and a page reaches that model's office.
        auto bound = make(installed, qml);
        ASSERT_TRUE(bound) << type;
        EXPECT_EQ(page_context::of(bound.get()), &h.model()) << type;
        if (auto* page = qobject_cast<PageModel*>(bound.get())) EXPECT_EQ(page->office(), h->office()) << type;
    }
}

// A page reaches its office through its model at each use: once the model went (and its
// office with it), the page finds none, where a pointer kept from the binding would dangle;
// the same for a page QML made, one C++ made, and the parts a page made for itself.
TEST(PageContextTest, APageFindsNoOfficeOnceItsModelWent) {
    qtApp();
    auto h = std::make_unique<ModelHarness>();
    QQmlEngine engine;
    page_context::install(engine, &h->model());
    std::vector<std::unique_ptr<QObject>> made;
    made.push_back(make(engine, "BoardModel {}"));
    made.push_back(make(engine, "TaskDetailsModel {}"));
    made.push_back(make(engine, "ModelMenuModel {}"));
    made.push_back(std::make_unique<RoutinesPageModel>(&h->model(), h->model().office()));
    std::vector<PageModel*> pages;
    for (const auto& m : made) {
        if (auto* page = qobject_cast<PageModel*>(m.get())) pages.push_back(page);
        if (auto* routines = qobject_cast<RoutinesPageModel*>(m.get())) pages.push_back(routines->editor());
        if (auto* menu = qobject_cast<ModelMenuModel*>(m.get())) pages.push_back(menu->settings());
    }
    ASSERT_EQ(pages.size(), 5u);
    for (PageModel* page : pages) EXPECT_EQ(page->office(), h->model().office()) << page->metaObject()->className();

    h.reset();
    for (PageModel* page : pages) EXPECT_EQ(page->office(), nullptr) << page->metaObject()->className();
}

} // namespace
} // namespace didid::test
