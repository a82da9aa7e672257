// The projects tab's views over a real agent database of the current space: the create
// dialog (a blank name refused with its toast, CJK and emoji names, blank optional fields
// stored as none), the list's cards and empty states, the detail's fields edited in place
// (saved on focus loss and Enter, a blank name kept, a cleared field stored as none and shown
// as its hint), the delete confirmation, and the AI team page's projects slot.
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "features/lan/service/device_manager_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "core/space/space_config_service.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/service/project/project_device_sync.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "features/ai/desktop/employee/project_tab/project_tab_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/split_layout.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/project_manager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;

namespace {

// Puts the project list and the detail view side by side in one shown window, both on the same
// controller, over an agent database in a temporary folder. Tests act through mouse and key
// events, through the controller, or behind its back through the project manager, then compare
// what the widgets show with what is stored. Much of the work ends on a later turn of the event
// loop, so a check that depends on it waits with waitUntil or settle.
class ProjectTabViewTest : public ServiceTest {
protected:
    // The client is initialized before the controller and the views exist, because they load from
    // its database. The function ends after the first load has completed, so a test starts from a
    // loaded list and not from one that is still on its way.
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        // Not connected: every change stays on this device.
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QStringLiteral("127.0.0.1"), 9, QStringLiteral("项目")}));
        // The device layer's defaults first, then this test's recorder in their place.
        ProjectDeviceSync::ensure();
        // The recorder still deletes from the local store, so a test can check both that the hook
        // was reached and that the project is gone. The lambda captures the fixture, which is why
        // TearDown resets the hooks while the fixture still exists.
        ProjectDeviceSync::deleteProjectWithSync = [this](pilot::DeviceClient &c, QString uuid) -> QCoro::Task<> {
            // The uuid is taken by value, so the coroutine's frame owns it across the co_await
            // below.
            deleted << uuid;
            co_await c.projectManager().deleteProject(uuid);
        };
        window.resize(1000, 700);
        // The overlay belongs to the window, and toasts() searches the same window for its labels.
        new ui::ToastOverlay(&window);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        controller = new ProjectTabController({}, &window);
        // The panel and the view are made without a parent; adding them to the row's layout makes
        // them children of the window.
        panel = new ProjectListPanel(controller, &search);
        panel->setFixedWidth(300);
        row->addWidget(panel);
        view = new ProjectTabView(controller);
        row->addWidget(view, 1);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus inside the active window. Without this wait the focus checks in
        // typeInto and in the create dialog could time out.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view->mount();
        EXPECT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; }));
    }
    // Takes things down from the outside in: open dialogs first, with a short pump so that their
    // closing can finish, then the two views, then the controller they were built on, and last the
    // client. Left to the window's destructor, the widgets would outlive the controller.
    void TearDown() override {
        for (auto *dialog : window.findChildren<DesktopDialogFrame *>())
            if (dialog->isVisible())
                closeDesktopDialog(dialog);
        test::pump(std::chrono::milliseconds(30));
        // A test may have deleted the two views itself and set the pointers to null, in which case
        // these deletes do nothing.
        delete view;
        delete panel;
        delete controller;
        test::run(client->disconnect());
        ProjectDeviceSync::reset();
        ServiceTest::TearDown();
    }
    // Used inside most waitUntil conditions too, so that deferred rebuilding gets its turn before
    // the condition is read.
    void settle() { test::pump(std::chrono::milliseconds(30)); }
    // Goes by visibility and not by existence, because a dialog that was closed can remain a child
    // of the window for a while. Null means that no dialog is open.
    DesktopDialogFrame *shownDialog() {
        for (auto *dialog : window.findChildren<DesktopDialogFrame *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Gives null both when no dialog is open and when the open one has no child of that name and
    // type. That makes it fit for polling while a dialog opens; once the poll has succeeded, the
    // tests dereference the result directly.
    template <class T>
    T *inDialog(const char *name) {
        DesktopDialogFrame *dialog = shownDialog();
        return dialog ? dialog->findChild<T *>(QString::fromUtf8(name)) : nullptr;
    }
    DesktopButton *button(QWidget *in, const char *name) { return in->findChild<DesktopButton *>(QString::fromUtf8(name)); }
    // Collects the toast labels under the window with no check of visibility, so a label counts
    // for as long as it exists.
    QStringList toasts() {
        QStringList out;
        for (auto *label : window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << label->text();
        return out;
    }
    // Visibility is taken relative to the given widget: a text inside a hidden part of it is left
    // out, whatever the state of the windows around it.
    QStringList texts(QWidget *in) {
        QStringList out;
        for (auto *t : in->findChildren<DesktopText *>())
            if (t->isVisibleTo(in))
                out << t->text();
        return out;
    }
    // Reads through the project manager and not through the controller, so a check against it
    // shows what was really written. It gives no value once the project is deleted.
    std::optional<pilot::ProjectEntity> stored(const QString &uuid) { return test::run(client->projectManager().getProject(uuid)); }
    // Keeps the order of the cards, so comparing the result checks sorting and filtering at once.
    QStringList cardTitles() {
        QStringList out;
        for (ProjectCard *card : panel->cards())
            out << card->project().title;
        return out;
    }
    // Types into a field that is being edited in place.
    void typeInto(detail::InlineEditableText *field, const QString &text) {
        // A failed ASSERT leaves this helper and not the calling test, since it returns from the
        // function it stands in.
        ASSERT_TRUE(field);
        // A field that is already being edited is not clicked again; its open editor simply gets
        // the new text. One test relies on this to go on typing after another writer's change.
        if (!field->isEditing())
            QTest::mouseClick(field->displayBox(), Qt::LeftButton);
        // Losing the focus is one of the ways a field saves, so the editor must really hold it
        // first. A field has either a line editor or a multi-line box, and the missing one is
        // null.
        const bool ready = test::waitUntil([&] { return field->isEditing() && (field->lineField() ? field->lineField()->hasFocus() : field->boxField()->hasFocus()); });
        ASSERT_TRUE(ready) << field->isEditing() << " focus: " << (QApplication::focusWidget() ? std::string(QApplication::focusWidget()->metaObject()->className()) + "/" + (QApplication::focusWidget()->parentWidget() ? QApplication::focusWidget()->parentWidget()->objectName().toStdString() : std::string()) : std::string("none"));
        // The old text goes by selecting it all and pressing Delete, not by inserting over it.
        // With an empty new text the insertion adds nothing, and the Delete alone leaves the field
        // blank.
        if (field->lineField()) {
            field->lineField()->selectAll();
            QTest::keyClick(field->lineField(), Qt::Key_Delete);
            field->lineField()->insert(text); // as pasted: emoji are two UTF-16 units
        } else {
            field->boxField()->selectAll();
            QTest::keyClick(field->boxField(), Qt::Key_Delete);
            field->boxField()->insertPlainText(text);
        }
    }

    // Declared first and therefore destroyed last, so the folder outlives the window and the other
    // members.
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    QWidget window;
    // Handed to the list panels by address, so it has to outlive them; TearDown deletes the
    // fixture's panel while this member still exists.
    DesktopTextController search;
    ProjectTabController *controller = nullptr;
    ProjectListPanel *panel = nullptr;
    ProjectTabView *view = nullptr;
    // The uuids that reached the delete hook, in the order of the calls. Empty means that no
    // confirmation has gone through.
    QStringList deleted;
};

} // namespace

// The steps build on each other: the project made in the first part is the one that the search and
// the last click have to find again.
TEST_F(ProjectTabViewTest, TheCreateDialogRefusesABlankNameAndCreatesASelectedProject) {
    // Nothing yet: the empty states of the list and the detail.
    ASSERT_TRUE(panel->emptyState());
    EXPECT_TRUE(texts(panel->emptyState()).contains(QStringLiteral("暂无项目")));
    EXPECT_TRUE(texts(panel->emptyState()).contains(QStringLiteral("点击 + 创建第一个项目")));
    EXPECT_TRUE(texts(view).contains(QStringLiteral("选择一个项目查看详情")));

    DesktopButton *create = button(panel, "projectTabCreate");
    ASSERT_TRUE(create);
    EXPECT_EQ(create->toolTip(), QStringLiteral("创建项目"));
    EXPECT_EQ(button(panel, "projectTabRefresh")->toolTip(), QStringLiteral("刷新项目列表"));
    QTest::mouseClick(create, Qt::LeftButton);
    // The dialog appears on a later turn than the click, so its name field is polled for.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return inDialog<DesktopTextField>("projectDialogName") != nullptr; }));
    auto *name = inDialog<DesktopTextField>("projectDialogName");
    // Nothing has clicked the field: the dialog itself must put the focus there.
    ASSERT_TRUE(test::waitUntil([&] { return name->edit()->hasFocus(); }));
    // A name of blanks: the toast, and the dialog stays with its inputs.
    QTest::keyClicks(name->edit(), QStringLiteral("   "));
    // Two lines, so that the later check of the stored description also shows that the line break
    // survives.
    inDialog<QPlainTextEdit>("projectDialogDescription")->setPlainText(QStringLiteral("每周五汇总\n第二行"));
    QTest::mouseClick(inDialog<DesktopButton>("projectDialogCreate"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(toasts().contains(QStringLiteral("请输入项目名称")));
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(inDialog<QPlainTextEdit>("projectDialogDescription")->toPlainText(), QStringLiteral("每周五汇总\n第二行"));
    // The refusal must leave no project behind, not even one that is missing from the cards.
    EXPECT_TRUE(controller->projects().isEmpty());
    // A CJK and emoji name, a blank Git address: created, selected, shown.
    name->setText(QStringLiteral("  周报 📊 项目  "));
    inDialog<DesktopTextField>("projectDialogPath")->setText(QStringLiteral("/home/u/项目/周报"));
    inDialog<DesktopTextField>("projectDialogGit")->setText(QStringLiteral("   "));
    QTest::mouseClick(inDialog<DesktopButton>("projectDialogCreate"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return controller->selectedProject().has_value(); }));
    EXPECT_FALSE(shownDialog());
    const pilot::ProjectEntity project = *controller->selectedProject();
    // The outer blanks are trimmed while those around the emoji stay: two blanks on each side were
    // typed and none of them is left.
    EXPECT_EQ(project.title, QStringLiteral("周报 📊 项目"));
    EXPECT_EQ(stored(project.uuid)->description, QStringLiteral("每周五汇总\n第二行"));
    EXPECT_EQ(stored(project.uuid)->workPath, QStringLiteral("/home/u/项目/周报"));
    // Three blanks count as no address at all, so the store holds no value instead of an empty
    // string.
    EXPECT_EQ(stored(project.uuid)->gitUrl, std::nullopt);
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("周报 📊 项目")});
    EXPECT_TRUE(panel->cards().first()->isSelected());
    const QStringList detail = texts(view);
    EXPECT_TRUE(detail.contains(QStringLiteral("周报 📊 项目")));
    EXPECT_TRUE(detail.contains(QStringLiteral("其他信息")));
    // Looks at the text of hidden widgets too, which texts() would skip, so even a row that was
    // built and then hidden fails the check.
    bool spaceRow = false;
    for (auto *t : view->findChildren<DesktopText *>())
        spaceRow = spaceRow || t->text() == u"空间ID";
    EXPECT_FALSE(spaceRow) << "a new project has no space id";
    // The hint is what the field shows for a value that is none; it is not part of the stored
    // project.
    EXPECT_EQ(view->field(QStringLiteral("Git URL"))->shownText(), QStringLiteral("点击输入（可选）"));

    // A second project goes on top; a search in descriptions finds the first, one that finds
    // nothing shows its own empty state.
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return inDialog<DesktopTextField>("projectDialogName") != nullptr; }));
    inDialog<DesktopTextField>("projectDialogName")->setText(QStringLiteral("Zorvline 发布"));
    QTest::mouseClick(inDialog<DesktopButton>("projectDialogCreate"), Qt::LeftButton);
    // Waits for the count, because a selection already exists from the first creation and would
    // end the wait at once.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return controller->projects().size() == 2; }));
    EXPECT_EQ(cardTitles(), (QStringList{QStringLiteral("Zorvline 发布"), QStringLiteral("周报 📊 项目")}));
    // The keyword stands in the second line of the first project's description and in neither
    // title, so a match can come from the description alone.
    controller->setSearchKeyword(QStringLiteral("第二行"));
    settle();
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("周报 📊 项目")});
    controller->setSearchKeyword(QStringLiteral("没有"));
    settle();
    // The same accessor as at the start, now with other texts: the list has projects, but none
    // passes the search.
    ASSERT_TRUE(panel->emptyState());
    EXPECT_TRUE(texts(panel->emptyState()).contains(QStringLiteral("未找到匹配的项目")));
    EXPECT_TRUE(texts(panel->emptyState()).contains(QStringLiteral("尝试其他搜索关键词")));
    // With the search gone both cards are back, newest on top, which makes the last card the older
    // project.
    controller->clearSearch();
    settle();
    // A tap on a card selects it.
    QTest::mouseClick(panel->cards().last(), Qt::LeftButton);
    settle();
    EXPECT_EQ(controller->selectedUuid(), project.uuid);
}

// Follows one project through the two ways of saving, by focus loss and by Enter, then through a
// cancelled and a confirmed deletion. A second, newer project is there to make changes of order
// visible.
TEST_F(ProjectTabViewTest, FieldsAreEditedInPlaceAndTheDeleteAsksFirst) {
    // newProject gives back an entity without storing it; createProject is the step that writes
    // it.
    const std::optional<pilot::ProjectEntity> made =
        ProjectTabController::newProject(QStringLiteral("旧项目"), QStringLiteral("描述"), QStringLiteral("/srv/old"), QStringLiteral("https://git.example/a.git"));
    test::run(controller->createProject(*made));
    const std::optional<pilot::ProjectEntity> newer = ProjectTabController::newProject(QStringLiteral("新项目"), {}, {}, {});
    // The order checked below is newest first. Times are compared in whole milliseconds, so the
    // clock must have passed the first project's time before the second is stored, or the two
    // could tie.
    ASSERT_TRUE(test::waitUntil([&] { return Moment::now().millisecondsSinceEpoch() > stored(made->uuid)->updateTime.millisecondsSinceEpoch(); }));
    test::run(controller->createProject(*newer));
    // Selects the older project on purpose: it stands second, and a save has to lift it to the
    // top.
    controller->selectProject(made->uuid);
    settle();
    ASSERT_EQ(cardTitles(), (QStringList{QStringLiteral("新项目"), QStringLiteral("旧项目")}));

    // The description edited, the focus moved on: saved, and the project moves to the top.
    ASSERT_TRUE(test::waitUntil([&] { return Moment::now().millisecondsSinceEpoch() > stored(newer->uuid)->updateTime.millisecondsSinceEpoch(); }));
    typeInto(view->field(QStringLiteral("描述")), QStringLiteral("改过的描述 ✨"));
    // This click takes the focus away from the description, and that is what saves it. It also
    // opens the working folder for editing, which typeInto copes with in the next step.
    QTest::mouseClick(view->field(QStringLiteral("工作路径"))->displayBox(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return stored(made->uuid)->description == QStringLiteral("改过的描述 ✨"); }));
    // The cards follow the store with a delay of their own, so they get a separate wait. value(0)
    // gives an empty string while the list has no cards, where an index would be out of range.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return cardTitles().value(0) == QStringLiteral("旧项目"); }));
    // The working folder cleared and Enter: stored as none, shown as the hint.
    typeInto(view->field(QStringLiteral("工作路径")), QString());
    // Fields are looked up by their label at each step and not kept in a pointer, because the view
    // builds its widgets again after changes.
    QTest::keyClick(view->field(QStringLiteral("工作路径"))->lineField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return stored(made->uuid)->workPath == std::nullopt; }));
    // The editor closes on a later turn than the write, and the hint can be checked only after
    // that.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !view->field(QStringLiteral("工作路径"))->isEditing(); }));
    EXPECT_EQ(view->field(QStringLiteral("工作路径"))->shownText(), QStringLiteral("点击输入（可选）"));
    // The name cleared and Enter: the old name stays.
    typeInto(view->field(QStringLiteral("项目名称")), QStringLiteral("   "));
    QTest::keyClick(view->field(QStringLiteral("项目名称"))->lineField(), Qt::Key_Return);
    // The expected result is that nothing changes, so there is no condition to poll for and a
    // plain pause has to do.
    settle();
    EXPECT_EQ(stored(made->uuid)->title, QStringLiteral("旧项目"));
    EXPECT_EQ(view->field(QStringLiteral("项目名称"))->shownText(), QStringLiteral("旧项目"));
    // A new name with Enter.
    typeInto(view->field(QStringLiteral("项目名称")), QStringLiteral("项目 🚀 二期"));
    QTest::keyClick(view->field(QStringLiteral("项目名称"))->lineField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return stored(made->uuid)->title == QStringLiteral("项目 🚀 二期"); }));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return texts(view).contains(QStringLiteral("项目 🚀 二期")); }));

    // Delete: the confirmation names the project; cancelled, nothing goes; confirmed, it goes.
    DesktopButton *remove = view->findChild<DesktopButton *>(QStringLiteral("projectDetailDelete"));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("删除"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return window.findChild<DesktopConfirmDialog *>() != nullptr; }));
    auto *confirm = window.findChild<DesktopConfirmDialog *>();
    // The question carries the name after the rename, not the one the project was created with.
    EXPECT_TRUE(texts(confirm).contains(QStringLiteral("确定要删除项目「项目 🚀 二期」吗？此操作不可撤销。")));
    EXPECT_TRUE(texts(confirm).contains(QStringLiteral("确认删除")));
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !shownDialog(); }));
    // The hook was not reached and the project is still stored: two separate signs that cancelling
    // deletes nothing.
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(stored(made->uuid));
    QTest::mouseClick(remove, Qt::LeftButton);
    DesktopConfirmDialog *again = nullptr;
    // The cancelled dialog may still exist as a hidden child of the window. Taking the first match
    // could return that one, so the loop looks for a visible dialog.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        for (auto *d : window.findChildren<DesktopConfirmDialog *>())
            if (d->isVisible())
                again = d;
        return again != nullptr;
    }));
    QTest::mouseClick(again->confirmButton(), Qt::LeftButton);
    // Both halves must hold: the selection is dropped and the list has shrunk from two projects to
    // one.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !controller->selectedUuid() && controller->projects().size() == 1; }));
    // Comparing with a list of one uuid also rules out a second call of the hook for the same
    // click.
    EXPECT_EQ(deleted, QStringList{made->uuid});
    // The view is built again on a later turn than the controller's change.
    EXPECT_TRUE(test::waitUntil([&] { settle(); return texts(view).contains(QStringLiteral("选择一个项目查看详情")); }));
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("新项目")});
}

TEST_F(ProjectTabViewTest, TheTeamPagesProjectsSlotShowsTheListBesideTheDetail) {
    // Fills the page's slots; the calls below go through them, as the page's own would.
    installProjectTabSlots();
    DesktopAiEmployeeController page;
    QWidget *tab = DesktopAiEmployeeSlots::instance().projectsTab(page);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->findChild<ProjectListPanel *>());
    EXPECT_TRUE(tab->findChild<ProjectTabView *>());
    // The same tab controller serves the page's search.
    DesktopAiEmployeeSlots::instance().searchProjects(page, QStringLiteral("周报"));
    // The controller is a direct child of the page, so the page owns it and it outlives the tab.
    auto *tabController = page.findChild<ProjectTabController *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(tabController);
    EXPECT_EQ(tabController->searchKeyword(), QStringLiteral("周报"));
    // The tab has no parent to delete it. It goes before the page leaves scope, so its views never
    // outlive the controller they use.
    delete tab;
}

// The tab over projects with long CJK names and working folders, light and dark, at full size
// and in a 320 x 320 window; the pictures stay beside the test run for a look.
TEST_F(ProjectTabViewTest, TheTabIsCapturedLightDarkAndSmall) {
    // Odd numbers get a long description and even ones an empty text, so cards with and without a
    // second text are both drawn.
    for (int i = 0; i < 6; ++i) {
        const auto p = ProjectTabController::newProject(
            QStringLiteral("跨设备同步的长期项目名称第 %1 号 🚀").arg(i), i % 2 ? QStringLiteral("会话上下文可绑定 · 说明文字很长很长很长") : QString(),
            QStringLiteral("/home/user/工作区/非常长的项目目录名称/子目录/%1").arg(i), QStringLiteral("https://git.example/team/p%1.git").arg(i));
        test::run(controller->createProject(*p));
    }
    // The pictures use views of their own on the same controller. The null pointers keep TearDown
    // from deleting these two again.
    delete view;
    delete panel;
    view = nullptr;
    panel = nullptr;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        // Set before the frame is built, because the palette below takes its colour from the theme
        // that is current at that moment.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(brightness));
        for (const QSize size : {QSize(1000, 700), QSize(320, 320)}) {
            auto *frame = new QWidget;
            frame->setAttribute(Qt::WA_StyledBackground);
            frame->setAutoFillBackground(true);
            QPalette pal = frame->palette();
            pal.setColor(QPalette::Window, DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
            frame->setPalette(pal);
            auto *row = new QHBoxLayout(frame);
            row->setContentsMargins(0, 0, 0, 0);
            auto *list = new ProjectListPanel(controller, &search, frame);
            // At 320 pixels the list takes 150 and leaves 170 for the detail; at 1000 it takes 300
            // and leaves 700.
            list->setFixedWidth(size.width() < 600 ? 150 : 300);
            row->addWidget(list);
            auto *detailView = new ProjectTabView(controller, frame);
            row->addWidget(detailView, 1);
            frame->resize(size);
            frame->show();
            detailView->mount();
            // The controller is older than these views, so both are waited for: no load still
            // running, and this new list showing all six cards.
            ASSERT_TRUE(test::waitUntil([&] { settle(); return !controller->loading() && list->cards().size() == 6; }));
            controller->selectProject(controller->projects().value(1).uuid);
            settle();
            const QImage image = frame->grab().toImage();
            ASSERT_FALSE(image.isNull());
            // The page's ground follows the brightness.
            const int grey = qGray(image.pixel(image.width() - 4, image.height() - 4));
            // qGray runs from 0 to 255. The sampled pixel lies near the lower right corner, on the
            // detail's side, and the wide gap between 80 and 200 makes a theme that was not
            // applied fail clearly.
            if (brightness == Brightness::dark)
                EXPECT_LT(grey, 80);
            else
                EXPECT_GT(grey, 200);
            // The name is relative, so the file lands in the run's working directory, for example
            // zorvline_project_tab_dark_320x320.png. The four combinations give four different
            // names.
            image.save(QStringLiteral("zorvline_project_tab_%1_%2x%3.png")
                           .arg(brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                           .arg(size.width())
                           .arg(size.height()));
            // Takes the list and the detail with it, so the next round starts with no older views
            // on the controller.
            delete frame;
        }
    }
    // The theme context is shared by the whole process, so light is put back for the tests that
    // follow.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
}

// The open project and its other writers (the phone's page, the agent, another device's pull):
// a name changed elsewhere shows without a reopen while the description is being typed, the
// typing stays, and its save, even one right after the other writer's before the page has
// read it again, keeps their name; a project deleted meanwhile is not brought back by a save.
TEST_F(ProjectTabViewTest, TheOpenProjectFollowsOtherWritersAndASaveKeepsTheirChange) {
    const std::optional<pilot::ProjectEntity> made =
        ProjectTabController::newProject(QStringLiteral("原来的项目"), QStringLiteral("原来的描述"), {}, {});
    test::run(controller->createProject(*made));
    controller->selectProject(made->uuid);
    settle();
    // Plays another writer: takes a fresh copy from the store, changes it and writes it through
    // the project manager, past the controller. The project must still exist, since the copy is
    // dereferenced.
    const auto changeElsewhere = [&](const std::function<void(pilot::ProjectEntity &)> &edit) {
        pilot::ProjectEntity p = *stored(made->uuid);
        edit(p);
        test::run(client->projectManager().updateProject(p));
    };

    // Typed but not saved: the editor stays open while the name changes underneath.
    typeInto(view->field(QStringLiteral("描述")), QStringLiteral("我在写的描述"));
    changeElsewhere([](pilot::ProjectEntity &p) { p.title = QStringLiteral("别处改的名字"); });
    EXPECT_TRUE(test::waitUntil([&] { settle(); return texts(view).contains(QStringLiteral("别处改的名字")); }));
    ASSERT_TRUE(view->field(QStringLiteral("描述")));
    // The new name has already been shown at this point, so the view has taken in the change and
    // still kept the editor open.
    EXPECT_TRUE(view->field(QStringLiteral("描述"))->isEditing()) << "the typing was dropped";

    // Another writer's change just before the save: the save keeps it.
    changeElsewhere([](pilot::ProjectEntity &p) { p.workPath = QStringLiteral("/srv/elsewhere"); });
    // Follows the other writer's update with no wait for the page to show it, and replaces the
    // text in the editor that is still open.
    typeInto(view->field(QStringLiteral("描述")), QStringLiteral("我写完的描述"));
    // The description may be edited in a box or in a line, so the event goes to whichever exists;
    // the cast gives both branches one type. The click that follows also moves the focus away.
    QTest::keyClick(view->field(QStringLiteral("描述"))->boxField() ? static_cast<QWidget *>(view->field(QStringLiteral("描述"))->boxField())
                                                                      : view->field(QStringLiteral("描述"))->lineField(),
                    Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(view->field(QStringLiteral("项目名称"))->displayBox(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return stored(made->uuid)->description == QStringLiteral("我写完的描述"); }));
    // The stored project now mixes two writers: name and working folder from elsewhere,
    // description from the page. A save of the page's whole older copy would have lost the folder.
    EXPECT_EQ(stored(made->uuid)->title, QStringLiteral("别处改的名字"));
    EXPECT_EQ(stored(made->uuid)->workPath, QStringLiteral("/srv/elsewhere")) << "the save wrote an older copy back";

    // Deleted elsewhere, then a save from the page before it read the list again.
    test::run(client->projectManager().deleteProject(made->uuid));
    typeInto(view->field(QStringLiteral("项目名称")), QStringLiteral("删后保存"));
    QTest::keyClick(view->field(QStringLiteral("项目名称"))->lineField(), Qt::Key_Return);
    // The save must end in a toast instead of a write; on failure the toasts that were found are
    // printed.
    EXPECT_TRUE(test::waitUntil([&] { settle(); return toasts().contains(QStringLiteral("项目已被删除，修改没有写入")); }))
        << toasts().join(u'|').toStdString();
    settle();
    // Checked in the store itself, since an empty view alone would not show that the row stayed
    // deleted.
    EXPECT_FALSE(stored(made->uuid).has_value()) << "a save brought the deleted project back";
    EXPECT_TRUE(test::waitUntil([&] { settle(); return texts(view).contains(QStringLiteral("选择一个项目查看详情")); }));
}
