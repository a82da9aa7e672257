// The project selector with a local agent and an agent on another device of a LAN hub on
// 127.0.0.1: the project restored from the agent or made from the employee record (and sent to
// the other device), a restore reported again after the agent proxy was reloaded, the path of a
// chosen project checked on the agent's device, the work-path dialog with its delayed checks on
// a clock moved by hand, and the 4 s waits.
#include "composer_devices_fixture.h"

#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/project_selector/project_selector_view.h"
#include "features/ai/ui/project_selector/work_path_dialog.h"
#include "features/ai/ui/shared/composer_selector_chip.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/entity/project_data.h"

#include <QLineEdit>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {

class ProjectSelectorTest : public ComposerDevicesTest {
protected:
    void TearDown() override {
        ProjectSelectorController::directoryPicker = nullptr;
        delete view;
        delete controller;
        ComposerDevicesTest::TearDown();
    }
    ProjectSelectorController &open(const std::optional<QString> &employeeId, bool manualClock = false) {
        controller = new ProjectSelectorController({.employeeId = employeeId});
        if (manualClock)
            controller->clock = clock;
        controller->onProjectChanged = [this](std::optional<pilot::ProjectEntity> p) -> QCoro::Task<> {
            reported.append(p ? p->uuid : QStringLiteral("<none>"));
            co_return;
        };
        view = new ProjectSelectorView(controller, window);
        window->layout()->addWidget(view);
        view->show();
        return *controller;
    }
    bool loaded() const { return view && view->isMounted() && !controller->isLoading(); }
    QStringList listed() const {
        QStringList out;
        for (const pilot::ProjectEntity &p : controller->projects)
            out << p.title;
        return out;
    }
    QString agentProject() {
        const std::optional<QString> uuid = run(controller->agentProxy->getCurrentProjectUuidAsync());
        return uuid.value_or(QString());
    }

    std::shared_ptr<ComposerManualClock> clock = std::make_shared<ComposerManualClock>();
    ProjectSelectorController *controller = nullptr;
    ProjectSelectorView *view = nullptr;
    QStringList reported;
    bool waited = false;
    QCoro::Task<> ensure(ProjectSelectorController &c) {
        co_await c.ensureLoaded();
        waited = true;
    }
};

} // namespace

TEST_F(ProjectSelectorTest, TheEmployeesProjectIsMadeAndSentAndRestoresAreReportedAfterAReload) {
    const pilot::ProjectEntity mine = project("本机项目", QStringLiteral("/srv/mine"));
    const pilot::AiEmployeeEntity e = employeeOn(*here, devicesText("本机助手"), [](pilot::AiEmployeeEntity &x) {
        x.projectUuid = QStringLiteral("employee-project");
        x.projectName = QString::fromUtf8("员工的项目 🚀");
        x.projectContext = QString::fromUtf8("上下文");
        x.workPath = QStringLiteral("/srv/employee");
    });
    ProjectSelectorController &c = open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return loaded() && !reported.isEmpty(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(c.agentProxy);
    EXPECT_TRUE(c.agentProxy->isLocal());
    // The agent has no project: the employee record's project, made here, listed after the
    // store's, chosen and reported once.
    EXPECT_EQ(listed(), (QStringList{devicesText("本机项目"), devicesText("员工的项目 🚀")}));
    EXPECT_EQ(c.selectedProjectUuid, QStringLiteral("employee-project"));
    EXPECT_EQ(reported, QStringList{QStringLiteral("employee-project")});
    const std::optional<pilot::ProjectEntity> made = run(here->projectManager().getProject(QStringLiteral("employee-project")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->description, devicesText("上下文"));
    EXPECT_EQ(made->workPath, QStringLiteral("/srv/employee"));
    EXPECT_EQ(made->spaceId, spaceId);
    // Sent to the other device, as connected devices are.
    ASSERT_TRUE(waitUntil([&] { return run(other->projectManager().getProject(QStringLiteral("employee-project"))).has_value(); }));
    // The employee's path wins for its project; the store's for the others.
    EXPECT_EQ(c.projectWorkPaths.value(QStringLiteral("employee-project")), QStringLiteral("/srv/employee"));
    EXPECT_EQ(c.projectWorkPaths.value(mine.uuid), QStringLiteral("/srv/mine"));
    auto *chip = view->chip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->settings().text, devicesText("员工的项目 🚀"));

    // The agent switches to the store's project: a reload of the proxy restores it and reports it,
    // and a second reload reports it again although nothing changed.
    pilot::ProjectData data = ProjectSelectorController::projectData(mine);
    run(c.agentProxy->setProject(data));
    run(c.refreshAgentProxy());
    ASSERT_TRUE(waitUntil([&] { return reported.last() == mine.uuid && !c.isLoading(); }));
    EXPECT_EQ(c.selectedProjectUuid, mine.uuid);
    const qsizetype before = reported.size();
    run(c.refreshAgentProxy());
    ASSERT_TRUE(waitUntil([&] { return reported.size() == before + 1; })) << reported.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(reported.last(), mine.uuid);
    test::pump();
    const qsizetype after = reported.size();
    // A plain reload of the same project reports nothing.
    run(c.refresh());
    test::pump();
    EXPECT_EQ(reported.size(), after);
}

TEST_F(ProjectSelectorTest, WithoutAnAgentProjectTheSelectionIsClearedAndReported) {
    const pilot::ProjectEntity mine = project("本机项目");
    const pilot::AiEmployeeEntity e = employeeOn(*here, devicesText("无项目助手"));
    ProjectSelectorController &c = open(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return loaded() && c.agentProxy; }, std::chrono::seconds(10)));
    EXPECT_FALSE(c.selectedProjectUuid);
    run(c.onProjectSelected(mine));
    EXPECT_EQ(agentProject(), mine.uuid);
    run(c.agentProxy->setProject(std::nullopt));
    c.agentProjectUuid.reset();
    reported.clear();
    run(c.refresh());
    EXPECT_FALSE(c.selectedProjectUuid);
    ASSERT_TRUE(waitUntil([&] { return reported == QStringList{QStringLiteral("<none>")}; }));
    EXPECT_EQ(view->chip()->settings().text, devicesText("选择项目"));
}

TEST_F(ProjectSelectorTest, AChosenProjectsPathIsCheckedOnTheAgentsDevice) {
    QTemporaryDir onAgent;
    const pilot::ProjectEntity present = project("有路径", onAgent.path());
    const pilot::ProjectEntity missing = project("缺路径", QStringLiteral("/nonexistent/项目/目录"));
    const pilot::AiEmployeeEntity e = employeeOn(*here, devicesText("路径助手"));
    ProjectSelectorController &c = open(e.uuid, true);
    ASSERT_TRUE(waitUntil([&] { return loaded() && c.agentProxy; }, std::chrono::seconds(10)));

    // The path exists on the agent's device: the agent gets the project, no dialog opens.
    run(c.onProjectSelected(present));
    EXPECT_EQ(agentProject(), present.uuid);
    // The check's ring shows while the agent is asked and is gone once it answered.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("ProjectSelectorPathCheck")))
            if (w->isVisible())
                return false;
        return true;
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.workPathDialog());

    // It does not: the dialog opens with the path filled in.
    run(c.onProjectSelected(missing));
    ASSERT_TRUE(waitUntil([&] { return c.workPathDialog() != nullptr; }, std::chrono::seconds(10)));
    WorkPathDialog *dialog = c.workPathDialog();
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("/nonexistent/项目/目录"));
    EXPECT_EQ(dialog->browseButton()->settings().label, devicesText("浏览..."));
    EXPECT_EQ(dialog->pathState(), WorkPathDialog::PathState::none);

    // Typing checks 500 ms after the last change, on the agent's device.
    dialog->field()->edit()->setText(onAgent.path());
    clock->advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(dialog->isChecking());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return dialog->pathState() == WorkPathDialog::PathState::exists && !dialog->isChecking(); }));
    EXPECT_FALSE(dialog->field()->errorText());
    dialog->field()->edit()->setText(onAgent.path() + QStringLiteral("/不在"));
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitUntil([&] { return dialog->pathState() == WorkPathDialog::PathState::missing; }));
    EXPECT_EQ(dialog->field()->errorText(), devicesText("路径不存在"));
    // An answer for a text the field no longer holds is dropped.
    dialog->field()->edit()->setText(onAgent.path());
    clock->advance(std::chrono::milliseconds(500));
    dialog->field()->edit()->setText(QString());
    EXPECT_EQ(dialog->pathState(), WorkPathDialog::PathState::none);
    EXPECT_FALSE(dialog->isChecking());
    test::pump(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return run(c.checkPathExists(onAgent.path())); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->pathState(), WorkPathDialog::PathState::none);

    // "确认" with an empty field stores an empty path here and hands it to the agent.
    dialog->field()->edit()->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !c.workPathDialog(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = run(here->projectManager().getProject(missing.uuid));
        return stored && stored->workPath.value_or(QStringLiteral("x")).isEmpty();
    }));
}

TEST_F(ProjectSelectorTest, AnAgentOnAnotherDeviceTakesTheChoiceAndIsBrowsedThere) {
    const pilot::ProjectEntity chosen = project("远端项目");
    const pilot::AiEmployeeEntity e = employeeOn(*other, devicesText("远端助手"));
    ProjectSelectorController &c = open(e.uuid, true);
    ASSERT_TRUE(waitUntil([&] { return loaded() && c.agentProxy; }, std::chrono::seconds(10)));
    ASSERT_FALSE(c.agentProxy->isLocal());
    EXPECT_FALSE(c.agentIsHere());
    // The choice reaches the agent on the other device and is reported; without a known work
    // path the dialog asks for one.
    LogCapture log;
    reported.clear();
    run(c.onProjectSelected(chosen));
    EXPECT_FALSE(log.contains(devicesText("ProjectSelector: 设置 Agent 项目失败")));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.first(), chosen.uuid);
    std::shared_ptr<pilot::CachedAgentProxy> agent = c.agentProxy;
    EXPECT_EQ(run(agent->getCurrentProjectUuidAsync()), std::optional<QString>(chosen.uuid));

    // The dialog browses the agent's device under the employee's name (a Linux peer: no Windows paths).
    ASSERT_TRUE(waitUntil([&] { return c.workPathDialog() != nullptr; }));
    WorkPathDialog *dialog = c.workPathDialog();
    EXPECT_EQ(dialog->browseButton()->settings().label, devicesText("浏览远程文件..."));
    EXPECT_EQ(dialog->frame()->settings().title, devicesText("配置工作路径 - 远端项目"));
    QStringList asked;
    ProjectSelectorController::directoryPicker = [&](QWidget *, QString title, std::shared_ptr<pilot::CachedAgentProxy> proxy,
                                                     std::optional<QString> name, bool windows) -> QCoro::Task<std::optional<QString>> {
        asked << title << name.value_or(QString()) << (windows ? QStringLiteral("windows") : QStringLiteral("posix"))
              << (proxy == c.agentProxy ? QStringLiteral("agent") : QStringLiteral("other"));
        co_return QStringLiteral("/picked/目录");
    };
    run(dialog->browse());
    EXPECT_EQ(asked, (QStringList{devicesText("选择远程工作路径 (远端助手)"), devicesText("远端助手"), QStringLiteral("posix"),
                                  QStringLiteral("agent")}));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("/picked/目录"));
    EXPECT_FALSE(c.checkRemoteWindows(otherId));
    EXPECT_FALSE(c.checkRemoteWindows(std::nullopt));
    // Enter closes with the trimmed text.
    dialog->field()->edit()->setText(QStringLiteral("  /srv/远端  "));
    QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !c.workPathDialog(); }));
    EXPECT_EQ(c.projectWorkPaths.value(chosen.uuid), devicesText("/srv/远端"));
}

TEST_F(ProjectSelectorTest, WithoutAnEmployeeThisDevicesProjectsAreListedAndEveryPathIsMissing) {
    project("甲");
    project("乙", QStringLiteral("/srv/b"));
    ProjectSelectorController &c = open(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_EQ(listed().size(), 2);
    EXPECT_TRUE(c.projectWorkPaths.isEmpty()) << "no work paths without employee";
    EXPECT_FALSE(run(c.checkPathExists(QStringLiteral("/"))));
    // A choice opens the dialog after the next frame, since no path is known.
    run(c.onProjectSelected(c.projects.first()));
    ASSERT_TRUE(waitUntil([&] { return c.workPathDialog() != nullptr; }));
    EXPECT_EQ(c.workPathDialog()->browseButton()->settings().label, devicesText("浏览..."));
    c.workPathDialog()->field()->edit()->setText(QStringLiteral("/"));
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitUntil([&] { return c.workPathDialog()->pathState() == WorkPathDialog::PathState::missing; }));
    QTest::mouseClick(c.workPathDialog()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !c.workPathDialog(); }));
    EXPECT_TRUE(c.projectWorkPaths.isEmpty()) << "cancel changes nothing";
}

TEST_F(ProjectSelectorTest, LoadsThatRunOutOfFourSecondsEndTheWaitButGoOn) {
    // An employee of a device that is not there: its agent never answers.
    const pilot::AiEmployeeEntity e = employeeOn(*other, devicesText("失联助手"), [](pilot::AiEmployeeEntity &x) {
        x.currentDeviceId = QStringLiteral("device-gone");
    });
    project("本机项目");
    LogCapture log;
    ProjectSelectorController &c = open(e.uuid, true);
    ASSERT_TRUE(waitUntil([&] { return view->isMounted(); }));
    waited = false;
    fireAndForget(ensure(c));
    ASSERT_TRUE(c.isLoading());
    // The clock moves 4 s: the wait ends with its line and the loading state goes.
    for (int i = 0; i < 3 && !waited; ++i) {
        clock->advance(std::chrono::milliseconds(4000));
        waitUntil([&] { return waited; }, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(waited);
    EXPECT_TRUE(log.contains(devicesText("ProjectSelector: 项目加载等待超时，结束加载态")) ||
                log.contains(devicesText("ProjectSelector: 获取当前项目 UUID 超时/失败")))
        << log.text().toStdString();
    // The load goes on and lists this device's projects in the end.
    for (int i = 0; i < 6 && listed().isEmpty(); ++i) {
        clock->advance(std::chrono::milliseconds(4000));
        waitUntil([&] { return !listed().isEmpty(); }, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(listed(), QStringList{devicesText("本机项目")});
    EXPECT_FALSE(c.isLoading());
}

// The work-path dialog open while another writer changes or deletes its project: the path
// goes over the project as stored, so their change stays and a deleted project stays deleted.
TEST_F(ProjectSelectorTest, TheWorkPathIsWrittenOverTheProjectAsStoredAndNeverRevivesADeletedOne) {
    QTemporaryDir onAgent;
    const pilot::AiEmployeeEntity e = employeeOn(*here, devicesText("路径助手"));
    ProjectSelectorController &c = open(e.uuid, true);
    ASSERT_TRUE(waitUntil([&] { return loaded() && c.agentProxy; }, std::chrono::seconds(10)));
    for (const bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted meanwhile" : "renamed meanwhile");
        const pilot::ProjectEntity missing = project(deleteIt ? "会被删的" : "会被改名的", QStringLiteral("/nonexistent/项目/目录"));
        run(c.onProjectSelected(missing));
        ASSERT_TRUE(waitUntil([&] { return c.workPathDialog() != nullptr; }, std::chrono::seconds(10)));
        WorkPathDialog *dialog = c.workPathDialog();
        if (deleteIt) {
            run(here->projectManager().deleteProject(missing.uuid));
        } else {
            pilot::ProjectEntity renamed = *run(here->projectManager().getProject(missing.uuid));
            renamed.title = QStringLiteral("别处改的名字");
            renamed.description = QStringLiteral("别处写的描述");
            run(here->projectManager().updateProject(renamed));
        }
        dialog->field()->edit()->setText(onAgent.path());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !c.workPathDialog(); }));
        if (deleteIt) {
            EXPECT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("项目已被删除，修改没有写入")); }))
                << toasts().join(u'|').toStdString();
            EXPECT_FALSE(run(here->projectManager().getProject(missing.uuid))) << "the path brought the deleted project back";
        } else {
            ASSERT_TRUE(waitUntil([&] {
                const auto row = run(here->projectManager().getProject(missing.uuid));
                return row && row->workPath == onAgent.path();
            }));
            const std::optional<pilot::ProjectEntity> stored = run(here->projectManager().getProject(missing.uuid));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->workPath, onAgent.path());
            EXPECT_EQ(stored->title, QStringLiteral("别处改的名字")) << "the path wrote an older copy back";
            EXPECT_EQ(stored->description, QStringLiteral("别处写的描述"));
        }
    }
}
