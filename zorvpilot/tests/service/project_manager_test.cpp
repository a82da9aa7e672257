/*
 * Runs the project manager of one device through create, update, save, delete and search, checking
 * the stored rows together with the change events they cause. The fixture supplies two devices, so
 * one case can show that a row and an event of the second do not reach the first. An EventRecorder
 * has to be subscribed before the writes it is meant to see, because late subscribers get no
 * replay. test::run finishes an asynchronous call before the next assertion looks at its effect.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/service/project_manager.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class ProjectManagerTest : public TwoDeviceStoreTest {
protected:
    ProjectManager &manager() { return ProjectManager::getInstance(idA()); }
};

// The times of 1 ms and 2 ms are unequal and far in the past, which shows who set them:
// createProject returns two equal, current times, while saveProject keeps 1 and 2 as passed.
ProjectEntity managedProject(const QString &uuid, const QString &title) {
    ProjectEntity p;
    p.uuid = uuid;
    p.title = title;
    p.description = QStringLiteral("带 空格");
    p.createTime = Moment::fromMillisecondsSinceEpoch(1);
    p.updateTime = Moment::fromMillisecondsSinceEpoch(2);
    return p;
}

QList<ProjectChangeType> projectChangeTypes(const QList<ProjectChangeEvent> &events) {
    QList<ProjectChangeType> types;
    for (const ProjectChangeEvent &e : events)
        types.append(e.type);
    return types;
}

} // namespace

TEST_F(ProjectManagerTest, OneManagerPerDeviceWithItsOwnStream) {
    EXPECT_EQ(&ProjectManager::getInstance(idA()), &manager());
    EXPECT_NE(&ProjectManager::getInstance(idB()), &manager());
    EventRecorder<ProjectChangeEvent> onA(manager().onProjectChanged());
    test::run(ProjectManager::getInstance(idB()).createProject(managedProject(QStringLiteral("b"), QStringLiteral("B"))));
    EXPECT_TRUE(onA.events().isEmpty());
    EXPECT_FALSE(test::run(manager().getProject(QStringLiteral("b"))));
}

TEST_F(ProjectManagerTest, WritesAnnounceOnceAfterTheyLand) {
    EventRecorder<ProjectChangeEvent> events(manager().onProjectChanged());
    const Moment before = Moment::now();
    const ProjectEntity created = test::run(manager().createProject(managedProject(QStringLiteral("p"), QStringLiteral("P"))));
    EXPECT_EQ(created.createTime, created.updateTime);
    EXPECT_GE(created.createTime.millisecondsSinceEpoch(), before.millisecondsSinceEpoch());
    EXPECT_EQ(test::run(manager().getProject(QStringLiteral("p")))->toMap(), created.toMap()); // milliseconds stored

    // No row "new" exists yet: updateProject inserts it, but still announces updated rather than
    // created.
    test::run(manager().updateProject(managedProject(QStringLiteral("new"), QStringLiteral("N"))));
    EXPECT_TRUE(test::run(manager().getProject(QStringLiteral("new"))));

    test::run(manager().deleteProject(QStringLiteral("p")));
    EXPECT_FALSE(test::run(manager().getProject(QStringLiteral("p"))));
    // A uuid that was deleted earlier can be saved again. The event is then updated, whereas the
    // never used "copied" below gives created.
    ProjectEntity revived = managedProject(QStringLiteral("p"), QStringLiteral("P again"));
    test::run(manager().saveProject(revived));
    EXPECT_EQ(*test::run(manager().getProject(QStringLiteral("p"))), revived); // times as passed
    test::run(manager().saveProject(managedProject(QStringLiteral("copied"), QStringLiteral("C"))));
    test::run(manager().deleteProject(QStringLiteral("nobody")));
    // Six writes give six events in call order; the last one shows that deleting an unknown uuid
    // is still announced.
    EXPECT_EQ(projectChangeTypes(events.events()),
              (QList<ProjectChangeType>{ProjectChangeType::created, ProjectChangeType::updated, ProjectChangeType::deleted,
                                        ProjectChangeType::updated, ProjectChangeType::created,
                                        ProjectChangeType::deleted}));
    EXPECT_EQ(toString(ProjectChangeType::deleted), QStringLiteral("ProjectChangeType.deleted"));
}

TEST_F(ProjectManagerTest, SearchWithAnEmptyKeywordListsEverything) {
    test::run(manager().saveProject(managedProject(QStringLiteral("1"), QStringLiteral("一"))));
    ProjectEntity plain = managedProject(QStringLiteral("2"), QStringLiteral("二"));
    // Without a description this project has no space in any searched text, so the keyword " "
    // finds only the other one, whose description contains a space.
    plain.description.reset();
    test::run(manager().saveProject(plain));
    EXPECT_EQ(test::run(manager().searchProjects(QString())), test::run(manager().getAllProjects()));
    EXPECT_EQ(test::run(manager().searchProjects(QStringLiteral(" "))).size(), 1);
}

TEST_F(ProjectManagerTest, AFailedWriteAnnouncesNothingAndNothingIsReplayed) {
    test::run(manager().createProject(managedProject(QStringLiteral("early"), QStringLiteral("E"))));
    EventRecorder<ProjectChangeEvent> late(manager().onProjectChanged());
    // The trigger makes SQLite abort the insert itself, so the failure comes from the write and
    // not from a check made before it. "early" is already stored and is not affected.
    execA(QStringLiteral("CREATE TRIGGER refuse_projects BEFORE INSERT ON zorv_projects "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_THROW(test::run(manager().createProject(managedProject(QStringLiteral("x"), QStringLiteral("X")))), SqliteError);
    EXPECT_TRUE(late.events().isEmpty());
    // A fresh device id has no opened database, so the delete fails with StateError before
    // anything could be announced.
    ProjectManager &unopened = ProjectManager::getInstance(uniqueDeviceId());
    EventRecorder<ProjectChangeEvent> nothing(unopened.onProjectChanged());
    EXPECT_THROW(test::run(unopened.deleteProject(QStringLiteral("p"))), StateError);
    EXPECT_TRUE(nothing.events().isEmpty());
}
