// The project picker dialog over a project selector of this device (a LAN hub on 127.0.0.1 with
// a second device): the empty state, which card is current, creating a project (blank name
// refused, blank fields stored as none), deleting one after the confirmation (the deletion
// reaching the other device), and the values the dialog closes with.
#include "composer_devices_fixture.h"

#include "features/ai/ui/project_selector/project_picker_dialog.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/device/data_sync_manager.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {

class ProjectPickerTest : public ComposerDevicesTest {
protected:
    void TearDown() override {
        ProjectPickerDialog::confirmer = nullptr;
        delete selector;
        ComposerDevicesTest::TearDown();
    }
    ProjectSelectorController &loadedSelector() {
        selector = new ProjectSelectorController();
        selector->deviceClient = here;
        run(selector->loadProjects());
        return *selector;
    }
    // Opens the picker in the window; `result` gets the value it closes with.
    ProjectPickerDialog *openPicker() {
        closedWith = QVariant();
        closed = false;
        fireAndForget(runPicker());
        // A dialog closed before is hidden at once and goes later: the open one is the visible one.
        ProjectPickerDialog *dialog = nullptr;
        waitUntil([&] {
            for (ProjectPickerDialog *d : window->findChildren<ProjectPickerDialog *>())
                if (d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    }
    QCoro::Task<> runPicker() {
        closedWith = co_await ProjectPickerDialog::show(window, selector);
        closed = true;
    }
    static QStringList titles(ProjectPickerDialog *d) {
        QStringList out;
        for (ProjectPickerTile *t : d->tiles())
            out << t->settings().title + (t->settings().current ? QStringLiteral("*") : QString());
        return out;
    }
    ProjectSelectorController *selector = nullptr;
    QVariant closedWith;
    bool closed = false;
};

} // namespace

TEST_F(ProjectPickerTest, EmptyStateThenCreatingTheFirstProject) {
    loadedSelector();
    ProjectPickerDialog *d = openPicker();
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->emptyState());
    EXPECT_TRUE(d->tiles().isEmpty()) << "no 无项目 card without projects";
    QTest::mouseClick(d->findChild<DesktopButton *>(QStringLiteral("ProjectPickerEmptyCreate")), Qt::LeftButton);
    ASSERT_TRUE(d->isCreateMode());

    // A blank name is refused and the form stays.
    d->nameField()->edit()->setText(QStringLiteral("   "));
    d->descriptionField()->edit()->setText(QStringLiteral("描述"));
    run(d->saveNewProject());
    EXPECT_TRUE(toasts().contains(devicesText("请输入项目名称")));
    EXPECT_TRUE(d->isCreateMode());
    EXPECT_EQ(d->descriptionField()->text(), devicesText("描述"));

    // Leaving the mode keeps the text; entering it again empties the fields.
    d->cancelCreate();
    EXPECT_FALSE(d->isCreateMode());
    EXPECT_EQ(d->descriptionField()->text(), devicesText("描述"));
    QTest::mouseClick(d->newButton(), Qt::LeftButton);
    EXPECT_TRUE(d->isCreateMode());
    EXPECT_TRUE(d->descriptionField()->text().isEmpty());

    // Blank description and path are stored as none; the name trimmed.
    d->nameField()->edit()->setText(QString::fromUtf8("  第一个项目 ✨ "));
    d->descriptionField()->edit()->setText(QStringLiteral("  "));
    d->workPathField()->edit()->setText(QStringLiteral(" "));
    QTest::mouseClick(d->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d->isCreateMode(); }));
    EXPECT_TRUE(toasts().contains(devicesText("项目创建成功")));
    const QList<pilot::ProjectEntity> stored = run(here->projectManager().getAllProjects());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title, QString::fromUtf8("第一个项目 ✨"));
    EXPECT_FALSE(stored[0].description);
    EXPECT_FALSE(stored[0].workPath);
    EXPECT_EQ(stored[0].spaceId, spaceId);
    // Listed with "无项目" first, which is current; the new project is not chosen.
    EXPECT_EQ(titles(d), (QStringList{devicesText("无项目*"), QString::fromUtf8("第一个项目 ✨")}));
    EXPECT_EQ(d->tiles()[1]->settings().subtitle, devicesText("未设置工作路径"));
    EXPECT_FALSE(d->emptyState());
    // Stored on this device only.
    EXPECT_FALSE(run(other->projectManager().getProject(stored[0].uuid)).has_value());
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(closedWith.userType(), qMetaTypeId<ProjectPickerCancel>());
}

TEST_F(ProjectPickerTest, TheCurrentCardAndWhatEachCardClosesWith) {
    const pilot::ProjectEntity a = project("甲", QStringLiteral("/srv/甲"), QStringLiteral("甲的描述"));
    const pilot::ProjectEntity b = project("乙", std::nullopt, QStringLiteral("  乙的描述  "));
    const pilot::ProjectEntity c = project("丙", std::nullopt, QStringLiteral("   "));
    ProjectSelectorController &s = loadedSelector();
    s.projectWorkPaths.insert(a.uuid, QStringLiteral("/srv/甲"));
    struct CurrentCase {
        std::optional<QString> selected;
        QString current;
    };
    for (const CurrentCase &k : {CurrentCase{std::nullopt, devicesText("无项目")}, CurrentCase{QString(), devicesText("无项目")},
                                 CurrentCase{b.uuid, devicesText("乙")}}) {
        s.selectedProjectUuid = k.selected;
        ProjectPickerDialog *d = openPicker();
        QStringList current;
        for (ProjectPickerTile *t : d->tiles())
            if (t->settings().current)
                current << t->settings().title;
        EXPECT_EQ(current, QStringList{k.current});
        d->close(QVariant());
        ASSERT_TRUE(waitUntil([&] { return closed; }));
    }
    ProjectPickerDialog *d = openPicker();
    QMap<QString, ProjectPickerTile *> byTitle;
    for (ProjectPickerTile *t : d->tiles())
        byTitle.insert(t->settings().title, t);
    // The selector's path wins over a description and shows in monospace; a blank description
    // falls back to "未设置工作路径".
    EXPECT_EQ(byTitle[devicesText("甲")]->settings().subtitle, QStringLiteral("/srv/甲"));
    EXPECT_TRUE(byTitle[devicesText("甲")]->settings().monospaceSubtitle);
    EXPECT_EQ(byTitle[devicesText("乙")]->settings().subtitle, devicesText("乙的描述"));
    EXPECT_FALSE(byTitle[devicesText("乙")]->settings().monospaceSubtitle);
    EXPECT_EQ(byTitle[devicesText("丙")]->settings().subtitle, devicesText("未设置工作路径"));
    // Clicking the current card closes with it again.
    QTest::mouseClick(byTitle[devicesText("乙")], Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_EQ(closedWith.userType(), qMetaTypeId<ProjectPickerChoice>());
    EXPECT_EQ(closedWith.value<ProjectPickerChoice>().project.uuid, b.uuid);
    d = openPicker();
    QTest::mouseClick(d->tiles().first(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(closedWith.userType(), qMetaTypeId<ProjectPickerSelectNone>());
}

TEST_F(ProjectPickerTest, ADeletionAfterTheConfirmationReachesTheOtherDevice) {
    // The pulls each device starts on connecting would also bring the projects made below.
    ASSERT_TRUE(waitUntil([&] {
        return !pilot::DataSyncManager::getInstance(here->deviceId()).isPulling() &&
               !pilot::DataSyncManager::getInstance(otherId).isPulling();
    }));
    const pilot::ProjectEntity keep = project("保留");
    const pilot::ProjectEntity gone = project("删掉的项目");
    run(here->broadcastProjectToAllDevices(gone.uuid));
    ASSERT_TRUE(waitUntil([&] { return run(other->projectManager().getProject(gone.uuid)).has_value(); }));
    loadedSelector();
    QStringList asked;
    std::optional<bool> answer = false;
    ProjectPickerDialog::confirmer = [&](QWidget *, QString title, QString message) -> QCoro::Task<std::optional<bool>> {
        asked << title << message;
        co_return answer;
    };
    ProjectPickerDialog *d = openPicker();
    // Declined, then dismissed: nothing changes and nothing is said.
    for (std::optional<bool> no : {std::optional<bool>(false), std::optional<bool>()}) {
        answer = no;
        run(d->deleteProject(gone));
        EXPECT_TRUE(run(here->projectManager().getProject(gone.uuid)).has_value());
    }
    EXPECT_EQ(asked.mid(0, 2), (QStringList{devicesText("确认删除"), devicesText("确定要删除项目\"删掉的项目\"吗？")}));
    EXPECT_TRUE(toasts().isEmpty());
    answer = true;
    run(d->deleteProject(gone));
    EXPECT_FALSE(run(here->projectManager().getProject(gone.uuid)).has_value());
    EXPECT_TRUE(toasts().contains(devicesText("项目已删除")));
    EXPECT_EQ(titles(d), (QStringList{devicesText("无项目*"), devicesText("保留")}));
    // The other device holds it as deleted.
    pilot::ProjectStore otherStore(pilot::DatabaseManager::getInstance(otherId));
    ASSERT_TRUE(waitUntil([&] {
        const auto row = run(otherStore.findProjectIncludingDeleted(gone.uuid));
        return row && row->deleted == 1;
    }));
    EXPECT_TRUE(run(other->projectManager().getProject(keep.uuid)) == std::nullopt) << "only the deletion was sent";
}

// The cards by keys alone: Tab reaches each card (then its delete button), and Space or Enter on
// a card closes the picker with it, as a click does.
TEST_F(ProjectPickerTest, TheCardsAreReachedAndChosenByKeysAlone) {
    project("甲", QStringLiteral("/srv/甲"));
    const pilot::ProjectEntity b = project("乙");
    loadedSelector();
    QApplication::setActiveWindow(window);
    struct KeyCase {
        Qt::Key key;
        const char *title;
    };
    for (const KeyCase &k : {KeyCase{Qt::Key_Space, "乙"}, KeyCase{Qt::Key_Return, "无项目"}}) {
        SCOPED_TRACE(k.title);
        ProjectPickerDialog *d = openPicker();
        ASSERT_TRUE(d);
        ProjectPickerTile *tile = nullptr;
        for (ProjectPickerTile *t : d->tiles())
            if (t->settings().title == devicesText(k.title))
                tile = t;
        ASSERT_TRUE(tile);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && d->window()->isAncestorOf(QApplication::focusWidget()); }));
        for (int i = 0; i < 20 && QApplication::focusWidget() != tile; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), tile);
        QTest::keyClick(tile, k.key);
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        if (k.key == Qt::Key_Space) {
            ASSERT_EQ(closedWith.userType(), qMetaTypeId<ProjectPickerChoice>());
            EXPECT_EQ(closedWith.value<ProjectPickerChoice>().project.uuid, b.uuid);
        } else {
            EXPECT_EQ(closedWith.userType(), qMetaTypeId<ProjectPickerSelectNone>());
        }
    }
}
