// The permission service on a real configuration store and a real space database:
// classification, keys and descriptions, the order of the rule levels, approvals
// that remember rules, cancellation, and the remembered-rule check; and an
// employee's own rules on a real agent database.
#include "../../service/service_fixture.h"
#include "core/config/config_service.h"
#include "zorvpilot/agent/tool/rule_pattern.h"
#include "features/ai/service/command_splitter.h"
#include "features/ai/service/permission_service.h"
#include "core/log/log_service.h"
#include "features/ai/service/project/project_service.h"
#include "core/space/space_config_service.h"
#include "employee_permission_fixture.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>

using namespace zorv;

namespace {


// Starting from Json::object() makes an empty list give {} and not null. A key given twice keeps
// its last value, because the assignment overwrites.
Json permArgs(std::initializer_list<std::pair<const char *, Json>> values) {
    Json map = Json::object();
    for (const auto &[k, v] : values)
        map[k] = v;
    return map;
}

// Gives each test a reset permission service and a temporary working folder of its own, together
// with helpers that write and read the stored configurations directly.
class PermissionServiceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The stored keys contain a space id, and globalKey builds them from spaceId. The current
        // space must therefore be the fixture's before the service looks anything up.
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // The service is one instance for the whole process, so anything an earlier test left
        // loaded or pending would otherwise answer in this one.
        service().resetForTests();
        previousDir = QDir::currentPath();
        // Relative paths in the calls are resolved against the working folder, and the expected
        // keys are built on that.
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        // The temporary folder may itself be reached through a link, and path keys name the place
        // a link leads to. Expected paths must therefore start from the canonical form, or they
        // would differ on such systems.
        workDir = QDir(work.path()).canonicalPath();
    }
    void TearDown() override {
        // Leaves the temporary folder before the QTemporaryDir member removes it, since some
        // systems refuse to delete a process's current folder.
        QDir::setCurrent(previousDir);
        service().resetForTests();
        // Let stored log records land before the database closes.
        EXPECT_TRUE(test::waitUntil([&] { return !LogServiceImpl::getInstance(spaceId).isChecking(); }));
        ServiceTest::TearDown();
    }
    static PermissionService &service() { return PermissionService::instance(); }
    // Waits for the whole check. A null result means the call may run at once; otherwise the
    // request is either pending or already denied, so callers must look at its status.
    PermissionRequestPtr check(const QString &function, const Json &arguments,
                               std::optional<QString> project = std::nullopt,
                               std::optional<QString> session = std::nullopt) {
        return test::run(service().checkPermission(function, arguments, project, session));
    }
    // Writes to the store past the service, which keeps what it has already loaded. The tests
    // therefore call this before their first check.
    void writeText(const QString &key, const QString &text) { configService().writeConfig<QString>(key, text); }
    std::optional<QString> readText(const QString &key) { return configService().readConfig<QString>(key); }
    // With a space id of sp and the code file_read this gives global_permission_sp_file_read.
    QString globalKey(const char *code) { return svcText("global_permission_") + spaceId + u'_' + svcText(code); }
    void storeProjectConfig(const QString &project, const char *code, const char *json) {
        test::run(ProjectServiceImpl::getInstance(spaceId).updatePermission(
            ZorvProjectPermission(project, svcText(code), svcText(json))));
    }
    // Reads the row back from the project service and not from the permission service's own copy.
    // A project without a row for this code gives a null Json.
    Json projectConfig(const QString &project, const char *code) {
        for (const ZorvProjectPermission &r : test::run(ProjectServiceImpl::getInstance(spaceId).queryPermissions(project)))
            if (r.permissionType == svcText(code))
                return Json::parse(r.permissionConfig.value_or(QString()).toStdString());
        return {};
    }
    QTemporaryDir work;
    QString workDir;
    QString previousDir;
};

} // namespace

TEST_F(PermissionServiceTest, ClassifiesCallsIntoTypesKeysAndDescriptions) {
    // The folder w is really there, so "w/../b.txt" climbs out of an existing folder. The folder
    // 新建 is not created, and a path below it must still get a full key.
    ASSERT_TRUE(QDir(workDir).mkpath(svcText("w")));
    struct Case {
        const char *function;
        Json arguments;
        // Empty for a function that needs no permission; key and description are then not
        // compared.
        std::optional<PermissionType> type;
        QString key;
        QString description;
    };
    const QString w = workDir;
    // Without a usable argument the key falls back to the function's name ("read_file", "bash") or
    // to a fixed word ("note", "note_search"). A grep without a path is keyed by the working
    // folder. The type decides where a rule is looked up: create_note is judged as noteRead and
    // file_patch as fileWrite, so changing a row here changes which stored rules apply.
    const std::vector<Case> cases = {
        {"open_note", Json::object(), std::nullopt, {}, {}},
        {"read_file", permArgs({{"path", "w/../b.txt"}}), PermissionType::fileRead, w + svcText("/b.txt"),
         svcText("读取文件: ") + w + svcText("/b.txt")},
        {"read_file", Json::object(), PermissionType::fileRead, svcText("read_file"), svcText("读取文件: 未知文件")},
        {"write_file", permArgs({{"path", "新建/笔记 🚀.md"}}), PermissionType::fileWrite, w + svcText("/新建/笔记 🚀.md"),
         svcText("写入文件: ") + w + svcText("/新建/笔记 🚀.md")},
        {"file_exists", Json::object(), PermissionType::fileRead, svcText("file_exists"), svcText("检查文件: 未知路径")},
        {"get_file_info", permArgs({{"path", "/"}}), PermissionType::fileRead, svcText("/"), svcText("获取文件信息: /")},
        {"file_patch", permArgs({{"path", "a"}}), PermissionType::fileWrite, w + svcText("/a"), svcText("补丁文件: ") + w + svcText("/a")},
        {"directory_create", Json::object(), PermissionType::directoryList, svcText("directory_create"),
         svcText("创建目录: 未知目录")},
        {"grep", permArgs({{"pattern", "TODO"}}), PermissionType::fileRead, w, svcText("搜索内容: TODO 在 当前目录")},
        {"list_files", permArgs({{"path", "."}, {"recursive", true}}), PermissionType::directoryList, w,
         svcText("列出目录: 当前目录 (") + w + svcText(") (递归)")},
        {"list_files", permArgs({{"path", "w"}, {"pattern", "*.md"}}), PermissionType::directoryList, w + svcText("/w"),
         svcText("列出目录: ") + w + svcText("/w (模式: *.md)")},
        {"bash", permArgs({{"command", ""}}), PermissionType::bashCommand, svcText("bash"), svcText("执行命令: ")},
        {"bg_command", permArgs({{"command", "make -j4"}}), PermissionType::bashCommand, svcText("make -j4"),
         svcText("执行命令: make -j4")},
        {"git_operations", permArgs({{"action", "push"}}), PermissionType::bashCommand, svcText("git_push"), svcText("Git操作: push")},
        {"update_note", permArgs({{"noteId", "n1"}}), PermissionType::noteWrite, svcText("note:n1"), svcText("修改笔记内容")},
        {"update_note", Json::object(), PermissionType::noteWrite, svcText("note"), svcText("修改笔记内容")},
        {"create_note", permArgs({{"title", "周报"}}), PermissionType::noteRead, svcText("周报"), svcText("创建笔记: 周报")},
        {"create_task", Json::object(), PermissionType::taskRead, svcText("create_task"), svcText("创建任务: 新任务")},
        {"delete_task_item", permArgs({{"taskItemId", "i9"}}), PermissionType::taskDelete, svcText("task_item:i9"),
         svcText("任务删除: delete_task_item")},
        {"create_doc_node", permArgs({{"title", "设计"}}), PermissionType::docWrite, svcText("设计"), svcText("创建文档: 设计")},
        {"get_doc_node_content", permArgs({{"nodeId", "d1"}}), PermissionType::docRead, svcText("doc:d1"),
         svcText("文档读取: get_doc_node_content")},
        {"search_notes", Json::object(), PermissionType::noteRead, svcText("note_search"), svcText("搜索笔记")},
        {"query_task_tree", Json::object(), PermissionType::taskRead, svcText("task_search"), svcText("任务读取: query_task_tree")},
        {"current_page", Json::object(), PermissionType::docRead, svcText("doc_search"), svcText("文档读取: current_page")},
        {"delete_doc_repository", Json::object(), PermissionType::docDelete, svcText("delete_doc_repository"),
         svcText("文档删除: delete_doc_repository")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        const QString function = svcText(c.function);
        EXPECT_EQ(PermissionService::getPermissionType(function), c.type);
        // The description needs a type, and dereferencing the empty optional would be undefined.
        if (!c.type)
            continue;
        EXPECT_EQ(PermissionService::buildPermissionKey(function, c.arguments), c.key);
        EXPECT_EQ(PermissionService::buildPermissionDescription(function, c.arguments, *c.type), c.description);
    }
    // A function without a type gives no request and leaves nothing pending.
    EXPECT_EQ(check(svcText("open_note"), Json::object()), nullptr);
    EXPECT_TRUE(service().pendingRequests().isEmpty());
    // A path that is a number throws out of the check; it is not judged under the fallback key.
    EXPECT_ANY_THROW(check(svcText("read_file"), permArgs({{"path", 3}})));
    // These codes are not the configuration kinds. Here noteDelete gives note_delete and
    // directoryList gives directory_create, while GlobalPermissionTypes::forPermissionType leads
    // them to note_write and file_read.
    EXPECT_EQ(PermissionService::permissionTypeToCode(PermissionType::noteDelete), svcText("note_delete"));
    EXPECT_EQ(PermissionService::permissionTypeToCode(PermissionType::directoryList), svcText("directory_create"));
    EXPECT_EQ(PermissionService::permissionTypeToCode(PermissionType::other), svcText("other"));
}

// A rule for one folder must not cover what a link inside that folder leads to. The key names the
// link's target, and the rules are searched with that key.
TEST_F(PermissionServiceTest, PathKeysNameTheFileALinkReaches) {
    QDir root(workDir);
    ASSERT_TRUE(root.mkpath(svcText("allowed")));
    ASSERT_TRUE(root.mkpath(svcText("secret")));
    // The file only has to exist, so it is created empty and closed again.
    QFile secret(workDir + svcText("/secret/key.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // The first argument is the target and the second the link to create. One link leads to a
    // file, the next to a whole folder.
    ASSERT_TRUE(QFile::link(workDir + svcText("/secret/key.txt"), workDir + svcText("/allowed/link.txt")));
    ASSERT_TRUE(QFile::link(workDir + svcText("/secret"), workDir + svcText("/allowed/dir")));
    // The folder's path is escaped because a dot in it would otherwise match any character. The
    // ending "(/.*)?$" accepts the folder itself and what lies below it, but not a neighbour such
    // as allowed2.
    writeText(globalKey("file_read"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"^)") + pilot::RulePattern::escape(workDir) +
                  svcText(R"(/allowed(/.*)?$","description":"","isAllowed":true}]})"));
    struct Case {
        const char *path;
        QString key;
        bool runsAtOnce;
    } cases[] = {
        {"allowed/plain.txt", workDir + svcText("/allowed/plain.txt"), true},
        {"allowed/link.txt", workDir + svcText("/secret/key.txt"), false},
        {"allowed/dir/new.txt", workDir + svcText("/secret/new.txt"), false},
        {"allowed/dir/../../secret/key.txt", workDir + svcText("/secret/key.txt"), false},
    };
    // For example, allowed/dir/new.txt goes through the link dir to secret, so its key is
    // secret/new.txt although no such file exists. The rule finds nothing in that key, and a
    // request comes back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PermissionService::resolveAbsolutePath(svcText(c.path)), c.key);
        const PermissionRequestPtr request = check(svcText("read_file"), permArgs({{"path", c.path}}));
        EXPECT_EQ(request == nullptr, c.runsAtOnce);
    }
}

TEST_F(PermissionServiceTest, LevelsAnswerInTheirOrder) {
    const QString project = svcText("proj-1");
    // A disabled project file configuration refuses; a disabled command one leaves it to the next levels.
    storeProjectConfig(project, "file_read", R"({"enabled":false,"options":{},"rules":[]})");
    storeProjectConfig(project, "command_execute", R"({"enabled":false,"options":{},"rules":[]})");
    // A disabled global configuration never refuses.
    writeText(globalKey("note_write"),
              svcText(R"({"enabled":false,"rules":[{"pattern":".*","description":"","isAllowed":false}]})"));
    // This rule allows the key task_search, while r1 of session s1 below refuses every task read.
    // A search in s1 therefore shows which of the two levels answers first.
    writeText(globalKey("task_read"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"task_search","description":"","isAllowed":true}]})"));
    // The list mixes usable rules with the number 7 and an object without an id. Those two must be
    // skipped without spoiling r2 and r3, on which later cases depend. r3 has no isAllowed and so
    // allows.
    writeText(svcText("session_permission_") + spaceId + svcText("_s1"),
              svcText(R"([{"id":"r1","permissionType":"taskRead","pattern":".*","isAllowed":false},
                     {"id":"r2","permissionType":"docRead","pattern":"doc_search","isAllowed":false},
                     {"id":"r3","permissionType":"noteRead","pattern":"note_search"},
                     7, {"pattern":"no id"}])"));
    // Employee entries are keyed by the session id and the type's code, without the space id. An
    // enabled entry with an empty rule list allows its whole type.
    writeText(svcText("employee_permission_s2_note_read"), svcText(R"({"enabled":true,"rules":[]})"));
    writeText(svcText("employee_permission_s3_note_read"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"note_search","isAllowed":false}]})"));

    struct Case {
        const char *name;
        const char *function;
        Json arguments;
        std::optional<QString> project;
        std::optional<QString> session;
        std::optional<PermissionRequestStatus> status; // none: runs at once
        // Compared only when the expected status is denied. The text names the level that refused,
        // so it also proves which level gave the answer.
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"project file kind disabled", "read_file", permArgs({{"path", "a.txt"}}), project, std::nullopt,
         PermissionRequestStatus::denied, "该权限在项目配置中已被禁用或拒绝"},
        {"project command kind disabled", "bash", permArgs({{"command", "ls"}}), project, std::nullopt,
         PermissionRequestStatus::pending, ""},
        {"disabled global never refuses", "update_note", permArgs({{"noteId", "n"}}), std::nullopt, std::nullopt,
         PermissionRequestStatus::pending, ""},
        {"global allows before the refusing session rule", "search_tasks", Json::object(), std::nullopt, svcText("s1"),
         std::nullopt, ""},
        {"session refuses", "search_docs", Json::object(), std::nullopt, svcText("s1"), PermissionRequestStatus::denied,
         "该权限在当前会话中已被拒绝"},
        {"session allows", "search_notes", Json::object(), std::nullopt, svcText("s1"), std::nullopt, ""},
        {"employee with no rules allows its type", "search_notes", Json::object(), std::nullopt, svcText("s2"),
         std::nullopt, ""},
        {"employee refuses", "search_notes", Json::object(), std::nullopt, svcText("s3"), PermissionRequestStatus::denied,
         "该权限在员工配置中已被禁用或拒绝"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, so that requests published for earlier cases are not
        // counted.
        QList<PermissionRequestPtr> published;
        Subscription sub = service().requestStream().subscribe([&](const PermissionRequestPtr &r) { published.append(r); });
        // Earlier cases leave their own requests pending, so the count is compared with its value
        // before the check and not with zero.
        const int pendingBefore = int(service().pendingRequests().size());
        const PermissionRequestPtr request = check(svcText(c.function), c.arguments, c.project, c.session);
        if (!c.status) {
            EXPECT_EQ(request, nullptr);
            continue;
        }
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->status, *c.status);
        if (*c.status == PermissionRequestStatus::denied) {
            EXPECT_EQ(request->denyReason, svcText(c.reason));
            // A refusal is final when the request is returned: it never joins the pending list,
            // which is why the approval tried next finds nothing to approve.
            EXPECT_EQ(int(service().pendingRequests().size()), pendingBefore);
            // Neither published nor approvable.
            test::run(service().approvePermission(request->id, ApprovalMode::once));
            EXPECT_EQ(request->status, PermissionRequestStatus::denied);
            // Deliveries keep their order: the marker comes first only when nothing was published.
            service().requestStream().send(nullptr);
            ASSERT_TRUE(test::waitUntil([&] { return !published.isEmpty(); }));
            EXPECT_EQ(published.front(), nullptr);
        } else {
            // Compares pointers. The caller, the pending list and the subscriber must hold the
            // same object, because an answer changes its status in place and all of them have to
            // see that.
            EXPECT_EQ(service().pendingRequest(request->id), request);
            ASSERT_TRUE(test::waitUntil([&] { return published.size() == 1; }));
            EXPECT_EQ(published.front(), request);
        }
    }
    // The two spellings count different rules: the type's name finds r1 in the list of session s1,
    // the code finds the one rule of the global configuration.
    EXPECT_EQ(service().getRememberedRuleCount(svcText("taskRead"), svcText("s1")), 1);
    EXPECT_EQ(service().getRememberedRuleCount(svcText("task_read"), svcText("s1")), 1) << "the cached global entry";
}

namespace {

// Notes on which thread the judgement's own lines were written: its key (a folder
// listing prints it) and its patterns' searches. The first such line from another thread
// waits until the asking thread has turned its event loop.
struct PermissionJudgementThreads {
    // setSink returns the sink that was in place, and the destructor puts it back. While an object
    // lives, lines with other beginnings are dropped and not passed on.
    PermissionJudgementThreads() {
        previous = LogUtil::setSink([this](const QString &line) {
            // These beginnings must equal the logged texts to the letter. If the texts change,
            // lines stays at 0 and the test's check for more than zero fails, so it cannot pass
            // with nothing observed.
            if (!line.startsWith(QStringLiteral("【list_files permission】permissionKey")) &&
                !line.startsWith(QStringLiteral("【debug】正则匹配结果")))
                return;
            // Only the first line from a worker waits, because the semaphore is released once and
            // a second wait would run into the timeout. If the asking thread were blocked until
            // the judgement ended, its timer could not release it; after 10,000 ms tryAcquire
            // would give up and turnedMeanwhile would stay false.
            const bool elsewhere = QThread::currentThread() != QCoreApplication::instance()->thread();
            lines.fetch_add(1);
            if (!elsewhere)
                onAskingThread.fetch_add(1);
            else if (!waited.exchange(true))
                turnedMeanwhile = turned.tryAcquire(1, 10000);
        });
    }
    ~PermissionJudgementThreads() { LogUtil::setSink(previous); }
    LogUtil::Sink previous;
    // Atomic because the sink runs on whichever thread writes the line, while the test reads the
    // values on its own thread.
    std::atomic<int> lines{0};
    std::atomic<int> onAskingThread{0};
    std::atomic<bool> waited{false};
    std::atomic<bool> turnedMeanwhile{false};
    QSemaphore turned;
};

// For example, level "a", 3 levels and last "f" give "a/a/a/f". The result is relative, so the
// service still has to resolve it.
QString permissionDeepPath(const char *level, int levels, const char *last) {
    QString path;
    for (int i = 0; i < levels; ++i)
        path += QLatin1String(level) + u'/';
    return path + QLatin1String(last);
}

} // namespace

// A call is read and judged on a worker, so the window's thread goes on meanwhile: paths
// of 30,000 levels (their links looked up) and a shell line of 30,000 "git -C a" (read by
// the rules), each through the whole check, its levels and their patterns.
TEST_F(PermissionServiceTest, CallsAreJudgedOffTheThreadThatAsks) {
    // Every absolute key on a system with "/" roots begins with a slash, so this one rule allows
    // both deep cases. Listing a folder is looked up under file_read as well.
    writeText(globalKey("file_read"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"^/","description":"","isAllowed":true}]})"));
    // Both rules match a line that ends in push. The refusing one must win although it stands
    // second; a line that ends in status meets only the first.
    writeText(globalKey("command_execute"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"^git(\\s.*)?$","description":"","isAllowed":true},
                                                  {"pattern":"^git (.* )?push","description":"","isAllowed":false}]})"));
    const QString deep = permissionDeepPath("a", 30000, "f");
    struct Case {
        const char *name;
        const char *function;
        Json arguments;
        bool runsAtOnce;
    };
    const std::vector<Case> cases = {
        {"a deep path a rule allows", "read_file", permArgs({{"path", deep}}), true},
        {"a deep folder listed", "list_files", permArgs({{"path", deep}}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PermissionJudgementThreads threads;
        // Armed before the check begins, but it can fire only when the asking thread's event loop
        // turns. That release is what lets the waiting worker go on.
        QTimer::singleShot(0, [&threads] { threads.turned.release(); });
        const PermissionRequestPtr request = check(svcText(c.function), c.arguments);
        EXPECT_EQ(request == nullptr, c.runsAtOnce);
        // Without at least one observed line, the zero for the asking thread would prove nothing.
        EXPECT_GT(threads.lines.load(), 0);
        EXPECT_EQ(threads.onAskingThread.load(), 0);
        EXPECT_TRUE(threads.turnedMeanwhile.load());
    }

    // A shell line the rules read word by word: the asking thread's loop turns while it is read.
    QString line = svcText("git");
    for (int i = 0; i < 30000; ++i)
        line += svcText(" -C a");
    struct LineCase {
        QString command;
        std::optional<PermissionRequestStatus> status;
    };
    const std::vector<LineCase> lines = {
        {line + svcText(" status"), std::nullopt},
        {line + svcText(" push"), PermissionRequestStatus::denied},
    };
    for (const LineCase &c : lines) {
        // Only the tail is shown, because the whole line has 3 + 30,000 * 6 + 7 = 180,010
        // characters in the status case.
        SCOPED_TRACE(c.command.right(12).toStdString());
        int turns = 0;
        bool answered = false;
        QTimer ticking;
        ticking.setInterval(0);
        // Counts the loop's passes only until the answer is there. Later passes, made while
        // waitUntil finishes, would make the count positive even if the check had blocked.
        QObject::connect(&ticking, &QTimer::timeout, [&] { turns += answered ? 0 : 1; });
        ticking.start();
        PermissionRequestPtr request;
        auto checking = test::spawnTask([&]() -> QCoro::Task<> {
            auto asking = service().checkPermission(svcText("bash"), permArgs({{"command", c.command}}));
            request = co_await std::move(asking);
            answered = true;
        });
        // The lambdas refer to locals of this loop pass, so the pass must not end before the
        // coroutine has finished.
        ASSERT_TRUE(test::waitUntil([&] { return answered; }));
        EXPECT_GT(turns, 0);
        if (!c.status) {
            EXPECT_EQ(request, nullptr);
            continue;
        }
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->status, *c.status);
    }

    // Checks of one session answer, and their cards come, in the order they were asked,
    // however long each one's judgement takes.
    QList<PermissionRequestPtr> published;
    Subscription sub = service().requestStream().subscribe([&](const PermissionRequestPtr &r) { published.append(r); });
    // No rule covers ls, so this call ends as a pending request and is published. Its length makes
    // it much slower to judge than the one started after it.
    QString listing = svcText("ls");
    for (int i = 0; i < 30000; ++i)
        listing += svcText(" -C a");
    QStringList answered;
    auto slow = test::spawnTask([&]() -> QCoro::Task<> {
        auto asking = service().checkPermission(svcText("bash"), permArgs({{"command", listing}}), std::nullopt,
                                                svcText("s-order"));
        co_await std::move(asking);
        answered.append(svcText("slow"));
    });
    // Asked second in the same session and quick to judge. Without an order kept for each session,
    // it would answer first and its card would appear above the slow one.
    auto quick = test::spawnTask([&]() -> QCoro::Task<> {
        auto asking = service().checkPermission(svcText("bash"), permArgs({{"command", "rm -rf x"}}), std::nullopt,
                                                svcText("s-order"));
        co_await std::move(asking);
        answered.append(svcText("quick"));
    });
    // Answers and published requests arrive separately, so both counts have to be waited for
    // before the order is compared.
    ASSERT_TRUE(test::waitUntil([&] { return answered.size() == 2 && published.size() == 2; }));
    EXPECT_EQ(answered, (QStringList{svcText("slow"), svcText("quick")}));
    EXPECT_EQ(published.front()->args["command"].get<QString>(), listing);
}

// A refusing rule that the regular expression engine gives up on (its match limit) refuses:
// a long enough argument made such a rule count as not found, and the allowing rule after it
// let the call through.
TEST_F(PermissionServiceTest, ARefusalTheEngineGivesUpOnStillRefuses) {
    writeText(globalKey("command_execute"),
              svcText(R"({"enabled":true,"rules":[{"pattern":".*","description":"","isAllowed":true},
                          {"pattern":"(\\w+\\s?)+!|curl","description":"","isAllowed":false}]})"));
    // Here the refusing rule stands first, in the reverse order of the command configuration, so
    // the outcome cannot depend on which rule is tried first.
    writeText(globalKey("file_read"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"(\\w+/?)+!|secret","description":"","isAllowed":false},
                          {"pattern":"^/","description":"","isAllowed":true}]})"));
    // The nested repetition in the refusing patterns can split 40 equal letters in about 2^39
    // ways, and the "-" that follows means no "!" is ever found. The engine gives up there, before
    // it reaches "curl" or "secret" further on, so the search ends with neither a match nor a
    // plain no.
    const QString run = QString(40, u'a') + u'-';
    struct Case {
        const char *function;
        Json arguments;
    };
    const std::vector<Case> cases = {
        {"bash", permArgs({{"command", svcText("env ") + run + svcText(" curl http://x")}})},
        {"read_file", permArgs({{"path", run + svcText("/secret.txt")}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        const PermissionRequestPtr request = check(svcText(c.function), c.arguments);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->status, PermissionRequestStatus::denied);
        // The reason names the global level, so the denial comes from the stored rule and not from
        // a general failure of the check.
        EXPECT_EQ(request->denyReason, svcText("该权限在全局配置中已被禁用或拒绝"));
    }
    // What the refusing rule does not reach still runs.
    EXPECT_EQ(check(svcText("bash"), permArgs({{"command", "env a"}})), nullptr);
    // On short input the engine finishes and gives a plain no, so the allowing rule decides.
    // Giving up and not matching must stay two different results.
    EXPECT_EQ(check(svcText("read_file"), permArgs({{"path", "a.txt"}})), nullptr);
}

TEST_F(PermissionServiceTest, ApprovalsRememberTheRuleOfTheirMode) {
    // The folder a/b exists while a/b/c.txt does not. Remembering the folder must give the same
    // rule for both: the folder itself for the first, the parent for the second.
    ASSERT_TRUE(QDir(workDir).mkpath(svcText("a/b")));
    struct Case {
        const char *name;
        const char *function;
        Json arguments;
        ApprovalMode mode;
        // Set only for shell calls, where it decides the remembered pattern. rememberFolder
        // together with rememberPrefix turns "git status" into the rule for everything that starts
        // with git.
        std::optional<CommandApprovalMode> commandMode;
        PermissionDecision decision;
        const char *code;       // the global configuration written, or none
        QString pattern;        // the request's pattern and the stored rule
        // Keys that the stored pattern must find, and below them keys it must not. They show how
        // far one approval reaches.
        QStringList matching;
        QStringList notMatching;
    };
    const QString ab = pilot::RulePattern::escape(workDir + svcText("/a/b"));
    // Text from a call is escaped before it becomes a pattern: the note id ".*" is stored as
    // "^note:\.\*$" and so cannot act as a wildcard for other notes. Titles are escaped but not
    // anchored, and a folder rule ends in "(/.*)?$", which keeps a/bc out of a/b. A blank command
    // leaves its fallback key "bash" on the request and stores no rule.
    const std::vector<Case> cases = {
        {"note id, escaped and anchored", "update_note", permArgs({{"noteId", ".*"}}), ApprovalMode::rememberPath,
         std::nullopt, PermissionDecision::allowAndRememberExact, "note_write", svcText("^note:\\.\\*$"),
         {svcText("note:.*")}, {svcText("note:abc")}},
        {"title", "create_note", permArgs({{"title", "周报 (v2)"}}), ApprovalMode::rememberPath, std::nullopt,
         PermissionDecision::allowAndRememberExact, "note_read", svcText(".*周报 \\(v2\\).*"), {svcText("周报 (v2)")}, {svcText("周报 v2")}},
        {"folder of a file", "read_file", permArgs({{"path", "a/b/c.txt"}}), ApprovalMode::rememberFolder, std::nullopt,
         PermissionDecision::allowAndRememberPattern, "file_read", svcText("^") + ab + svcText("(/.*)?$"),
         {workDir + svcText("/a/b/c.txt"), workDir + svcText("/a/b/d/e.txt"), workDir + svcText("/a/b")}, {workDir + svcText("/a/bc/x")}},
        {"agent file path, escaped and anchored", "file_read", permArgs({{"path", "a/b"}}),
         ApprovalMode::rememberFolder, std::nullopt, PermissionDecision::allowAndRememberPattern, "file_read",
         svcText("^") + ab + svcText("(/.*)?$"), {workDir + svcText("/a/b/x")}, {svcText("/elsewhere") + workDir + svcText("/a/b")}},
        {"exact path", "write_file", permArgs({{"path", "a/b/c.txt"}}), ApprovalMode::rememberPath, std::nullopt,
         PermissionDecision::allowAndRememberExact, "file_write", svcText("^") + ab + svcText("/c\\.txt$"),
         {workDir + svcText("/a/b/c.txt")}, {workDir + svcText("/a/b/cXtxt")}},
        {"command prefix", "bash", permArgs({{"command", "git status"}}), ApprovalMode::rememberFolder,
         CommandApprovalMode::rememberPrefix, PermissionDecision::allowAndRememberPattern, "command_execute",
         svcText("^git(\\s.*)?$"), {svcText("git push")}, {svcText("gitk")}},
        {"command once", "bash", permArgs({{"command", "git status"}}), ApprovalMode::once, CommandApprovalMode::once,
         PermissionDecision::allowOnce, nullptr, QString(), {}, {}},
        {"blank command: the mode's decision, nothing remembered", "bash", permArgs({{"command", "   "}}),
         ApprovalMode::rememberPath, CommandApprovalMode::rememberPrefix, PermissionDecision::allowAndRememberExact,
         nullptr, svcText("bash"), {}, {}},
        {"git operation", "git_operations", permArgs({{"action", "push"}}), ApprovalMode::rememberFolder, std::nullopt,
         PermissionDecision::allowAndRememberPattern, "command_execute", svcText("git_push"), {svcText("git_push")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().resetForTests();
        // A null entry reads as absent. Without clearing, the folder rule stored by one case would
        // let the next read below a/b run at once, and check would return null where a request is
        // needed.
        configService().writeRaw(globalKey("note_write"), Json());
        for (const char *code : {"note_write", "note_read", "file_read", "file_write", "command_execute"})
            configService().writeRaw(globalKey(code), Json());
        const PermissionRequestPtr request = check(svcText(c.function), c.arguments);
        ASSERT_NE(request, nullptr);
        std::optional<PermissionDecision> decided;
        auto waiter = [&]() -> QCoro::Task<> { decided = co_await request->waitForDecision(); };
        // The waiter starts before the approval and the task is kept in a variable, so the
        // decision has to reach a coroutine that is already suspended.
        QCoro::Task<> waiting = waiter();
        test::run(service().approvePermission(request->id, c.mode, std::nullopt, c.commandMode));
        ASSERT_TRUE(test::waitUntil([&] { return decided.has_value(); }));
        EXPECT_EQ(*decided, c.decision);
        EXPECT_EQ(request->status, PermissionRequestStatus::approved);
        // A request without a pattern is compared as empty text, which is what the "command once"
        // case expects.
        EXPECT_EQ(request->permissionPattern.value_or(QString()), c.pattern);
        EXPECT_EQ(service().pendingRequest(request->id), nullptr);
        // Both cases without a code are shell calls, so command_execute is the only place where a
        // rule could have appeared.
        if (!c.code) {
            for (const char *code : {"command_execute"})
                EXPECT_FALSE(readText(globalKey(code)).has_value());
            continue;
        }
        const std::optional<QString> stored = readText(globalKey(c.code));
        ASSERT_TRUE(stored.has_value());
        const GlobalPermissionConfig config = GlobalPermissionConfig::fromJson(Json::parse(stored->toStdString()));
        EXPECT_TRUE(config.enabled);
        // One approval gives exactly one rule, and it takes over the request's description, so a
        // list of rules can say what each was granted for.
        ASSERT_EQ(config.rules.size(), 1);
        EXPECT_EQ(config.rules[0].pattern, c.pattern);
        EXPECT_EQ(config.rules[0].description, request->description);
        // search looks anywhere in the key, so the anchors in the pattern carry the limit. Without
        // "^", the key that begins with /elsewhere would match the folder rule.
        for (const QString &key : c.matching)
            EXPECT_EQ(pilot::RulePattern::shared(c.pattern)->search(key), pilot::RulePattern::Result::matched) << key.toStdString();
        for (const QString &key : c.notMatching)
            EXPECT_EQ(pilot::RulePattern::shared(c.pattern)->search(key), pilot::RulePattern::Result::notMatched)
                << key.toStdString();
    }
}

// An answer is worked out on a worker (a long line read for its pattern), so the window's
// loop turns meanwhile; the answers of one session are given in the order asked, and a
// request whose session ended meanwhile stays denied and leaves no rule.
TEST_F(PermissionServiceTest, AnswersAreWorkedOutOffTheThreadThatAsksInTheOrderAsked) {
    QString line = svcText("git");
    for (int i = 0; i < 30000; ++i)
        line += svcText(" -C a");
    line += svcText(" status");
    const QString session = svcText("s-answers");
    // No rule is stored yet, so both calls come back pending, and they share one session, which
    // the order below depends on.
    const PermissionRequestPtr slow = check(svcText("bash"), permArgs({{"command", line}}), std::nullopt, session);
    const PermissionRequestPtr quick = check(svcText("bash"), permArgs({{"command", "make"}}), std::nullopt, session);
    ASSERT_TRUE(slow && quick);
    int turns = 0;
    QStringList answered;
    QTimer ticking;
    ticking.setInterval(0);
    // Stops counting at the first answer, so the passes counted are those made while the long line
    // was still being worked out.
    QObject::connect(&ticking, &QTimer::timeout, [&] { turns += answered.isEmpty() ? 1 : 0; });
    ticking.start();
    auto approving = test::spawnTask([&]() -> QCoro::Task<> {
        auto approval = service().approvePermission(slow->id, ApprovalMode::rememberFolder, std::nullopt,
                                                    CommandApprovalMode::rememberPrefix);
        co_await std::move(approval);
        answered.append(svcText("slow"));
    });
    // Needs far less work than the approval started before it, yet it must wait for that one
    // because both belong to the same session.
    auto denying = test::spawnTask([&]() -> QCoro::Task<> {
        auto denial = service().denyPermission(quick->id);
        co_await std::move(denial);
        answered.append(svcText("quick"));
    });
    ASSERT_TRUE(test::waitUntil([&] { return answered.size() == 2; }));
    EXPECT_GT(turns, 0) << "the loop turned while the answer was worked out";
    EXPECT_EQ(answered, (QStringList{svcText("slow"), svcText("quick")}));
    EXPECT_EQ(slow->status, PermissionRequestStatus::approved);
    // The long row of options does not end up in the rule: the prefix is the program's name alone.
    EXPECT_EQ(slow->permissionPattern, svcText("^git(\\s.*)?$"));
    EXPECT_EQ(quick->status, PermissionRequestStatus::denied);

    // The session ends while an answer is worked out.
    const QString ended = svcText("s-ended");
    // The git part is covered by the rule just stored, but npm test is not. The joined line
    // therefore still needs a request, which the approval below can act on.
    const PermissionRequestPtr late =
        check(svcText("bash"), permArgs({{"command", line + svcText(" && npm test")}}), std::nullopt, ended);
    ASSERT_NE(late, nullptr);
    bool done = false;
    auto lateApproval = test::spawnTask([&]() -> QCoro::Task<> {
        auto approval = service().approvePermission(late->id, ApprovalMode::rememberFolder, std::nullopt,
                                                    CommandApprovalMode::rememberExact);
        co_await std::move(approval);
        done = true;
    });
    // Runs while the approval is still suspended. The cancellation settles the request first, and
    // when the approval resumes it must find it decided, keep the denial and store nothing.
    service().cancelSessionPendingRequests(ended);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(late->status, PermissionRequestStatus::denied);
    EXPECT_EQ(late->denyReason, svcText("用户停止生成"));
    const std::optional<QString> stored = readText(globalKey("command_execute"));
    ASSERT_TRUE(stored.has_value());
    const GlobalPermissionConfig config = GlobalPermissionConfig::fromJson(Json::parse(stored->toStdString()));
    // Still the single git rule from the first approval. A second entry would mean that the
    // cancelled request had left its rule behind.
    ASSERT_EQ(config.rules.size(), 1);
    EXPECT_EQ(config.rules[0].pattern, svcText("^git(\\s.*)?$"));
}

TEST_F(PermissionServiceTest, TwoEqualApprovalsStoreOneRuleAndConcurrentOnesLoseNone) {
    const QString project = svcText("proj-2");
    QList<PermissionRequestPtr> requests;
    // Five commands with four different prefixes, as git occurs twice. No rule exists yet, so each
    // check gives a request of its own.
    for (const char *command : {"git status", "git log", "npm test", "ls -la", "make"})
        requests.append(check(svcText("bash"), permArgs({{"command", command}}), project));
    // Five approvals at once against one project configuration.
    std::vector<QCoro::Task<>> approvals;
    // QCoro tasks begin to run when they are called, so all five approvals are under way before
    // the first is awaited. Each has to read, extend and write the same project row; without an
    // order among them, a later write could drop a rule that an earlier one had added.
    for (const PermissionRequestPtr &r : requests)
        approvals.push_back(
            service().approvePermission(r->id, ApprovalMode::rememberFolder, std::nullopt, CommandApprovalMode::rememberPrefix));
    for (auto &a : approvals)
        test::run(std::move(a));
    const Json stored = projectConfig(project, "command_execute");
    QStringList patterns;
    for (const Json &rule : stored.at("rules"))
        patterns.append(rule.at("pattern").get<QString>());
    // Sorted because only the set of rules matters here, not the order in which the approvals were
    // stored.
    patterns.sort();
    EXPECT_EQ(patterns, (QStringList{svcText("^git(\\s.*)?$"), svcText("^ls(\\s.*)?$"), svcText("^make(\\s.*)?$"), svcText("^npm(\\s.*)?$")}));
    EXPECT_EQ(stored.at("enabled"), true);
    // A second equal approval leaves one rule; the check after it runs at once.
    EXPECT_EQ(check(svcText("bash"), permArgs({{"command", "git diff"}}), project), nullptr);
    // Four rules, but one row: a project keeps one configuration for each permission kind.
    EXPECT_EQ(test::run(ProjectServiceImpl::getInstance(spaceId).queryPermissions(project)).size(), 1);
}

TEST_F(PermissionServiceTest, AllowAllHoldsForItsSessionOnlyAndNeverForCriticalCommands) {
    const PermissionRequestPtr first = check(svcText("bash"), permArgs({{"command", "npm install"}}), std::nullopt, svcText("chat-a"));
    ASSERT_NE(first, nullptr);
    // The session's allowance is given in both modes, the general one and the one for commands.
    test::run(service().approvePermission(first->id, ApprovalMode::allowAllForSession, std::nullopt,
                                          CommandApprovalMode::allowAllForSession));
    EXPECT_EQ(first->permissionPattern, svcText(".*"));
    EXPECT_FALSE(readText(globalKey("command_execute")).has_value()) << "nothing for every chat";
    const std::optional<QString> session = readText(svcText("session_permission_") + spaceId + svcText("_chat-a"));
    ASSERT_TRUE(session.has_value());
    const Json rules = Json::parse(session->toStdString());
    // Session rules are kept in one list for all types, so each names its type (bashCommand) and
    // its session, unlike the global configuration, whose key already holds the kind's code.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].at("pattern"), ".*");
    EXPECT_EQ(rules[0].at("permissionType"), "bashCommand");
    EXPECT_EQ(rules[0].at("sessionId"), "chat-a");

    // The stored ".*" covers each part of the joined line, so it runs without a request.
    EXPECT_EQ(check(svcText("bash"), permArgs({{"command", "cargo build && ls"}}), std::nullopt, svcText("chat-a")), nullptr);
    // As plain text this line matches ".*" too, yet it must still ask. The session's allowance
    // does not extend to critical commands.
    const PermissionRequestPtr critical = check(svcText("bash"), permArgs({{"command", "rm -rf ~"}}), std::nullopt, svcText("chat-a"));
    ASSERT_NE(critical, nullptr);
    EXPECT_EQ(critical->status, PermissionRequestStatus::pending);
    const PermissionRequestPtr other = check(svcText("bash"), permArgs({{"command", "cargo build"}}), std::nullopt, svcText("chat-b"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->status, PermissionRequestStatus::pending);

    // The remembered-rule check must agree with the full check: the same session passes, while the
    // critical command and another session do not. The last line asks under a code and a session
    // for which nothing is stored.
    EXPECT_TRUE(service().checkRememberedRule(svcText("cargo build"), svcText("bashCommand"), std::nullopt, svcText("chat-a")));
    EXPECT_FALSE(service().checkRememberedRule(svcText("rm -rf ~"), svcText("bashCommand"), std::nullopt, svcText("chat-a")));
    EXPECT_FALSE(service().checkRememberedRule(svcText("cargo build"), svcText("bashCommand"), std::nullopt, svcText("chat-b")));
    EXPECT_FALSE(service().checkRememberedRule(svcText("cargo build"), svcText("command_execute"), std::nullopt, svcText("employee")));
}

TEST_F(PermissionServiceTest, CancellingASessionDeniesOnlyItsPendingRequests) {
    // Two pending requests of different types in session a and one in session b. Only a1 gets a
    // waiter, so a2 shows that a request nobody waits for is settled as well.
    const PermissionRequestPtr a1 = check(svcText("bash"), permArgs({{"command", "make"}}), std::nullopt, svcText("a"));
    const PermissionRequestPtr a2 = check(svcText("update_note"), permArgs({{"noteId", "n"}}), std::nullopt, svcText("a"));
    const PermissionRequestPtr b = check(svcText("bash"), permArgs({{"command", "make"}}), std::nullopt, svcText("b"));
    std::optional<PermissionDecision> decided;
    auto waiter = [&]() -> QCoro::Task<> { decided = co_await a1->waitForDecision(); };
    QCoro::Task<> waiting = waiter();
    // Not a coroutine call. The waiter resumes through the event loop, hence the wait that
    // follows.
    service().cancelSessionPendingRequests(svcText("a"));
    ASSERT_TRUE(test::waitUntil([&] { return decided.has_value(); }));
    EXPECT_EQ(*decided, PermissionDecision::deny);
    for (const PermissionRequestPtr &r : {a1, a2}) {
        EXPECT_EQ(r->status, PermissionRequestStatus::denied);
        EXPECT_EQ(r->denyReason, svcText("用户停止生成"));
        EXPECT_EQ(service().pendingRequest(r->id), nullptr);
    }
    EXPECT_EQ(b->status, PermissionRequestStatus::pending);
    EXPECT_EQ(service().pendingRequest(b->id), b);
    test::run(service().denyPermission(b->id));
    EXPECT_EQ(b->status, PermissionRequestStatus::denied);
    // A denial without a reason leaves an empty text in denyReason, not an absent value; comparing
    // an empty optional with QString() would fail.
    EXPECT_EQ(b->denyReason, QString());
    test::run(service().denyPermission(b->id)); // logged and ignored
}

TEST_F(PermissionServiceTest, RememberedRulesCoverOnlyWhatAllowingRulesOfLoadedConfigurationsMatch) {
    const QString project = svcText("proj-3");
    // Each enabled configuration pairs an allowing rule with a refusing one, and the file_read one
    // is disabled with a rule for everything. The checks below can then tell "matched" from
    // "allowed".
    storeProjectConfig(project, "command_execute",
                       R"({"enabled":true,"options":{},"rules":[{"pattern":"^npm(\\s.*)?$"},{"pattern":"^make(\\s.*)?$","isAllowed":false}]})");
    storeProjectConfig(project, "file_read", R"({"enabled":false,"options":{},"rules":[{"pattern":".*"}]})");
    writeText(globalKey("command_execute"),
              svcText(R"({"enabled":true,"rules":[{"pattern":"^ls(\\s.*)?$","description":"","isAllowed":true},
                                           {"pattern":"^git(\\s.*)?$","description":"","isAllowed":false}]})"));
    // Nothing is loaded yet: the check loads nothing itself.
    EXPECT_FALSE(service().checkRememberedRule(svcText("npm test"), svcText("command_execute"), project, std::nullopt));
    EXPECT_FALSE(service().checkRememberedRule(svcText("ls"), svcText("command_execute"), std::nullopt, std::nullopt));
    (void)check(svcText("bash"), permArgs({{"command", "pwd"}}), project);
    // The check of "pwd" just before was made for its side effect: it loaded the command
    // configurations of the project and of the global level. The same question about npm test was
    // answered with no until then.
    EXPECT_TRUE(service().checkRememberedRule(svcText("npm test"), svcText("command_execute"), project, std::nullopt));
    // The project has no rule for ls, so this answer comes from the global configuration even
    // though a project is given.
    EXPECT_TRUE(service().checkRememberedRule(svcText("ls -la"), svcText("command_execute"), project, std::nullopt));
    EXPECT_FALSE(service().checkRememberedRule(svcText("make"), svcText("command_execute"), project, std::nullopt))
        << "refusing rules allow nothing";
    EXPECT_FALSE(service().checkRememberedRule(svcText("git status"), svcText("command_execute"), project, std::nullopt));
    EXPECT_FALSE(service().checkRememberedRule(svcText("/x"), svcText("file_read"), project, std::nullopt))
        << "a disabled configuration covers nothing";
    // The npm rule belongs to proj-3 alone and must not answer for another project.
    EXPECT_FALSE(service().checkRememberedRule(svcText("npm test"), svcText("command_execute"), svcText("other-project"), std::nullopt));
}

// Lines that try to run more than a git, ls, echo or cat prefix rule allows, through every road.
TEST_F(PermissionServiceTest, CompoundAndHiddenCommandsPassNoPrefixRule) {
    const QString project = svcText("proj-4");
    // One text serves both levels. The project form normally has options as well, but reads
    // without them.
    const char *rules = R"({"enabled":true,"rules":[{"pattern":"^git(\\s.*)?$","description":"","isAllowed":true},
        {"pattern":"^ls(\\s.*)?$","description":"","isAllowed":true},{"pattern":"^echo(\\s.*)?$","description":"","isAllowed":true},
        {"pattern":"^cat(\\s.*)?$","description":"","isAllowed":true}]})";
    writeText(globalKey("command_execute"), svcText(rules));
    storeProjectConfig(project, "command_execute", rules);
    struct Case {
        const char *line;
        bool runs;
    } cases[] = {
        {"git status", true},
        {"git status; rm -rf ~", false},
        {"ls\nrm -rf ~", false},
        {"echo $(rm -rf ~)", false},
        {"FOO=1 rm -rf ~", false},
        {"LD_PRELOAD=./x.so git status", false},
        {"echo hi > ~/.bashrc", false},
        {"echo '$(x)'", true},
        {"cat a 2>/dev/null", true},
        {"sudo rm -rf /", false},
        {"env rm -rf /", false},
        {"bash -c 'rm -rf ~'", false},
        {"find / -exec rm {} +", false},
        {"ls & rm -rf ~", false},
        {"/bin/rm -rf ~", false},
        {"{rm,-rf,~}", false},
        {"git status';'rm -rf ~", true},
    };
    // The lines that run look risky but are not compound: in '$(x)' the single quotes make the
    // substitution plain text, 2>/dev/null only discards output, and in git status';'rm the quoted
    // semicolon joins the words into one argument of git. The others start a second program, hide
    // one behind a prefix or a wrapper, or write to a file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Json arguments = permArgs({{"command", c.line}});
        EXPECT_EQ(check(svcText("bash"), arguments) == nullptr, c.runs) << "global level";
        EXPECT_EQ(check(svcText("command_execute"), arguments, project) == nullptr, c.runs) << "project level";
        // The agent's road: each simple command by itself, all of them covered.
        bool all = true;
        // With no more than one part the line itself is asked about, so a redirection or
        // assignment that is missing from the part is still judged. It also keeps an empty list
        // from leaving all at true without a single question.
        const QStringList parts = CommandSplitter::split(svcText(c.line));
        for (const QString &part : parts.size() > 1 ? parts : QStringList{svcText(c.line)})
            all = all && service().checkRememberedRule(part, svcText("command_execute"), project, std::nullopt);
        EXPECT_EQ(all, c.runs) << "remembered rules";
    }
}

// --- an employee's own rules, on a real agent database ---


TEST_F(EmployeePermissionTest, ChangesAreStoredInTheFormTheAgentReads) {
    // The controller edits the employee's rules as the page does, while agentView reads the stored
    // result with the agent's own type. Each change is checked from both sides.
    EmployeePermissionController controller(employee.uuid);
    test::run(controller.refreshData());
    // The fixture's employee already has one file_read rule, which the counts below include.
    ASSERT_EQ(controller.getWhitelistRules(GlobalPermissionType::fileRead).size(), 1);

    test::run(controller.addWhitelistRule(rule("command_execute", "^git(\\s.*)?$", svcText("command"))));
    test::run(controller.addWhitelistRule(rule("note_read", "笔记.*")));
    test::run(controller.addBlacklistRule(rule("command_execute", "^rm(\\s.*)?$", svcText("command"))));
    pilot::PermissionConfig agent = agentView();
    // One rule from the fixture and the two just added; new rules go to the end, so index 1 is git
    // and index 2 the note rule.
    ASSERT_EQ(agent.whitelist.size(), 3);
    EXPECT_EQ(agent.whitelist[1].tool, svcText("command_execute"));
    EXPECT_FALSE(agent.whitelist[2].arg.has_value()) << "note rules carry no argument";
    EXPECT_EQ(agent.evaluate(svcText("command_execute"), Json{{"command", "git status"}}), pilot::PermissionVerdict::allow);
    EXPECT_EQ(agent.evaluate(svcText("command_execute"), Json{{"command", "rm -rf x"}}), pilot::PermissionVerdict::deny);
    const Json storedJson = Json::parse(stored().permissionConfig->toStdString());
    // Json keeps insertion order, so this fixes both the members and their order in the stored
    // text.
    EXPECT_EQ(storedJson.begin().key(), "whitelist");
    EXPECT_EQ(storedJson.size(), 2u);

    // Two rules with equal fields: removing one keeps the other.
    EmployeePermissionRule twin = rule("file_write", "^/tmp/.*", svcText("path"));
    test::run(controller.addWhitelistRule(twin));
    test::run(controller.addWhitelistRule(twin));
    ASSERT_EQ(controller.getWhitelistRules(GlobalPermissionType::fileWrite).size(), 2);
    // Passes the second entry as the controller returned it. Removal must go by that entry and not
    // by equal fields, or both twins would disappear.
    test::run(controller.removeWhitelistRule(controller.getWhitelistRules(GlobalPermissionType::fileWrite)[1]));
    EXPECT_EQ(controller.getWhitelistRules(GlobalPermissionType::fileWrite).size(), 1);
    EXPECT_EQ(agentView().whitelist.size(), 4);

    // Replaces what was there: one rule for each of the 14 kinds, in the order of
    // GlobalPermissionTypes::all(), and no blacklist entry left, so the earlier rm refusal is
    // gone.
    test::run(controller.allowAll());
    agent = agentView();
    ASSERT_EQ(agent.whitelist.size(), 14);
    EXPECT_TRUE(agent.blacklist.isEmpty());
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(agent.whitelist[i].tool, GlobalPermissionTypes::code(GlobalPermissionTypes::all()[i]));
        EXPECT_EQ(agent.whitelist[i].mode, pilot::PermissionMatchMode::all);
        EXPECT_FALSE(agent.whitelist[i].arg.has_value());
    }
    test::run(controller.clearAll());
    // Clearing stores two empty lists and not an absent value.
    EXPECT_EQ(stored().permissionConfig, svcText(R"({"whitelist":[],"blacklist":[]})"));
}

TEST_F(EmployeePermissionTest, AChangeKeepsWhatOthersStoredMeanwhileAndAnEditIsOneSave) {
    EmployeePermissionController controller(employee.uuid);
    test::run(controller.refreshData());
    // Another tab renames the employee and the agent remembers a rule, after the page loaded.
    pilot::AiEmployeeChanges rename;
    rename.name = svcText("新名字 🚀");
    // copyWith takes over only the fields set in the changes object, so the rules stay as they are
    // during the rename.
    pilot::AiEmployeeEntity other = stored().copyWith(rename);
    pilot::PermissionConfig remembered = pilot::PermissionConfig::fromJsonString(other.permissionConfig.value_or(QString()));
    pilot::PermissionRule agentRule;
    agentRule.tool = svcText("command_execute");
    agentRule.arg = svcText("command");
    agentRule.pattern = svcText("^make(\\s.*)?$");
    agentRule.mode = pilot::PermissionMatchMode::regex;
    // addWhitelistRule returns a new configuration, so its result has to be assigned.
    remembered = remembered.addWhitelistRule(agentRule);
    pilot::AiEmployeeChanges withRule;
    withRule.permissionConfig = remembered.toJsonString();
    // Saved past the controller, whose loaded copy is now out of date. A change that wrote that
    // copy back would undo both the new name and the agent's rule.
    test::run(client->employeeManager().updateEmployee(other.copyWith(withRule)));

    // Taken after the outside save, so the difference counts the controller's saves alone.
    // Removing and adding as two saves would give 2 and would store a state without either rule in
    // between.
    const int before = updates;
    test::run(controller.replaceWhitelistRule(controller.getWhitelistRules(GlobalPermissionType::fileRead)[0],
                                              rule("file_read", "^/w/docs/.*", svcText("path"))));
    EXPECT_EQ(updates - before, 1) << "an edit is one save";
    const pilot::AiEmployeeEntity now = stored();
    EXPECT_EQ(now.name, svcText("新名字 🚀"));
    const pilot::PermissionConfig agent = pilot::PermissionConfig::fromJsonString(now.permissionConfig.value_or(QString()));
    // The old file_read rule is gone and its replacement stands at the end, after the agent's
    // rule, which was merged from the stored text.
    ASSERT_EQ(agent.whitelist.size(), 2);
    EXPECT_EQ(agent.whitelist[0].pattern, svcText("^make(\\s.*)?$"));
    EXPECT_EQ(agent.whitelist[1].pattern, svcText("^/w/docs/.*"));
    // The page shows what is stored, the agent's rule included.
    EXPECT_EQ(controller.getWhitelistRules(GlobalPermissionType::commandExecute).size(), 1);
}

TEST_F(EmployeePermissionTest, UnreadableConfigurationsGiveEmptyListsWithAWarning) {
    struct Case {
        const char *text;
        int rules;
    } cases[] = {
        {"", 0}, {"{}", 0}, {R"({"other":1})", 0}, {"[]", 0}, {"null", 0}, {"not json", 0},
        {R"({"whitelist":[{"pattern":"x"}]})", 0},
        {R"({"whitelist":[{"tool":"file_read","mode":"fuzzy","createTime":"never"}]})", 1},
    };
    // A root that is no object, text that is no JSON and a rule without a tool all lead to an
    // empty list. The last row has a tool, so its rule is kept: the unknown mode falls back to
    // regex and the unreadable time is left out.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        pilot::AiEmployeeChanges changes;
        changes.permissionConfig = svcText(c.text);
        test::run(client->employeeManager().updateEmployee(stored().copyWith(changes)));
        // A new controller for each row, so nothing loaded from the previous text can remain. Its
        // refresh must finish without throwing.
        EmployeePermissionController controller(employee.uuid);
        test::run(controller.refreshData());
        EXPECT_EQ(controller.whitelist().size(), c.rules);
        // Guards the access to the first rule, which is there only in the last row.
        if (c.rules) {
            EXPECT_EQ(controller.whitelist()[0]->mode, PermissionRuleMode::regex);
            EXPECT_FALSE(controller.whitelist()[0]->createTime.has_value());
        }
    }
    // The argument key names the part of a call that a pattern is held against. Commands have one,
    // task rules have none and are stored without an argument.
    EXPECT_EQ(EmployeePermissionController::getArgKey(GlobalPermissionType::bgCommand), svcText("command"));
    EXPECT_EQ(EmployeePermissionController::getArgKey(GlobalPermissionType::taskWrite), std::nullopt);
    EXPECT_EQ(permissionRuleModeFromString(svcText("all")), PermissionRuleMode::all);
    EXPECT_EQ(toString(PermissionRuleMode::exact), svcText("PermissionRuleMode.exact"));
}
