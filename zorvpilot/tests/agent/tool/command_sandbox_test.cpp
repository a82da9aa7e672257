// Commands that run without the user's question, confined by the kernel: real children
// under Landlock and under bubblewrap, judged by what they left on disk.
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/command_execute_tool.h"
#include "zorvpilot/agent/tool/command_session_pool.h"
#include "zorvpilot/agent/tool/command_sandbox.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;

namespace {

// Chooses the road for the scope of a test; "" is the machine's own choice.
class SandboxRoad {
public:
    explicit SandboxRoad(const char *road) {
        if (*road)
            qputenv("ZORV_COMMAND_SANDBOX", road);
        else
            qunsetenv("ZORV_COMMAND_SANDBOX");
    }
    ~SandboxRoad() { qunsetenv("ZORV_COMMAND_SANDBOX"); }
    SandboxRoad(const SandboxRoad &) = delete;
    SandboxRoad &operator=(const SandboxRoad &) = delete;
};

struct RoadCase {
    const char *name;
    const char *road;
    CommandConfinement expected;
};

const std::vector<RoadCase> &sandboxRoads() {
    static const std::vector<RoadCase> roads = {{"landlock", "", CommandConfinement::landlock},
                                                {"bubblewrap", "bubblewrap", CommandConfinement::bubblewrap}};
    return roads;
}

// Every file and folder below `root` (except `skipped`), with what each file holds.
QStringList sandboxSnapshot(const QString &root, const QString &skipped) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative == skipped || relative.startsWith(skipped + u'/'))
            continue;
        const QFileInfo info(path);
        QByteArray held = info.isDir() ? QByteArray("dir") : QByteArray::number(info.size());
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                held += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        out << relative + u'=' + QString::fromLatin1(held);
    }
    out.sort();
    return out;
}

// A shell line run as the user, for fixtures.
void sandboxSetUp(const QString &folder, const QString &script) {
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-ec"), script});
    ASSERT_TRUE(shell.waitForFinished(60000));
    ASSERT_EQ(shell.exitCode(), 0) << script.toStdString() << "\n" << shell.readAllStandardError().toStdString();
}

Json sandboxCall(const QString &command, const QString &folder) {
    return toolArgs({{"command", command.toStdString()}, {"workingDirectory", folder.toStdString()}});
}

PermissionRule sandboxRule(const char *tool, std::optional<const char *> arg, const QString &pattern,
                           PermissionMatchMode mode) {
    PermissionRule rule;
    rule.tool = QString::fromUtf8(tool);
    if (arg)
        rule.arg = QString::fromUtf8(*arg);
    rule.pattern = pattern;
    rule.mode = mode;
    return rule;
}

} // namespace

TEST(CommandSandbox, TheMachineConfinesCommands) {
    // This machine's kernel has Landlock; bubblewrap is installed with the test programs.
    EXPECT_GE(CommandSandbox::landlockAbi(), 1);
    for (const RoadCase &road : sandboxRoads()) {
        SandboxRoad chosen(road.road);
        EXPECT_EQ(CommandSandbox::available(), road.expected) << road.name;
    }
    SandboxRoad none("none");
    EXPECT_EQ(CommandSandbox::available(), CommandConfinement::none);
    const QString temporary = CommandSandbox::temporaryFolder();
    ASSERT_FALSE(temporary.isEmpty());
    EXPECT_TRUE(QFileInfo(temporary).isDir());
    EXPECT_EQ(QFileInfo(temporary).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFile::Permissions());
}

// A confined command writes in its folder, the temporary folder, the folders of its grant
// and the devices; anywhere else it is refused, and the result names what was refused.
// The program that ran it is not confined.
TEST(CommandSandbox, AConfinedCommandWritesOnlyInItsFolders) {
    for (const RoadCase &road : sandboxRoads()) {
        SCOPED_TRACE(road.name);
        SandboxRoad chosen(road.road);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QDir(root).mkpath(QStringLiteral("ws/sub"));
        QDir(root).mkpath(QStringLiteral("outside"));
        QDir(root).mkpath(QStringLiteral("granted"));
        const QString ws = root + QStringLiteral("/ws");
        const QString line = QStringLiteral(
            "touch a sub/b && echo x > /dev/null && : > /dev/null && echo y >/dev/tty 2>/dev/null; "
            "t=$(mktemp) && echo t > \"$t\" && echo \"tmp=$t\"; touch ../granted/g; "
            "touch ../outside/P; sh -c 'echo z > ../outside/Q'; mkdir ../outside/D; "
            "ln -s a ../outside/L; rm -f ../outside/old; echo end");
        QFile old(root + QStringLiteral("/outside/old"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        CommandExecuteTool shell;
        ToolRunGrant grant;
        grant.writableFolders = {root + QStringLiteral("/granted")};
        const tool::ToolResult result = test::run(shell.executeGranted(sandboxCall(line, ws), grant));
        const std::string shown = result.content.toStdString();
        EXPECT_TRUE(QFile::exists(ws + QStringLiteral("/a"))) << shown;
        EXPECT_TRUE(QFile::exists(ws + QStringLiteral("/sub/b"))) << shown;
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("/granted/g"))) << shown;
        EXPECT_TRUE(result.content.contains(QStringLiteral("tmp=") + CommandSandbox::temporaryFolder() + u'/')) << shown;
        EXPECT_TRUE(result.content.contains(QStringLiteral("end"))) << shown;
        EXPECT_EQ(QDir(root + QStringLiteral("/outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{QStringLiteral("old")});
        EXPECT_TRUE(result.isError);
        for (const char *name : {"P", "Q", "D", "L", "old"})
            EXPECT_TRUE(result.content.contains(
                CommandSandbox::refusedWriteMessage(root + QStringLiteral("/outside/") + QString::fromUtf8(name))))
                << name << "\n" << shown;
        ASSERT_TRUE(result.metadata);
        EXPECT_EQ(result.metadata->at("blockedWrites").size(), 5u) << shown;

        // The test process itself writes where it likes.
        QFile mine(root + QStringLiteral("/outside/mine"));
        EXPECT_TRUE(mine.open(QIODevice::WriteOnly));
    }
}

// A working folder is judged when the call is asked about and confined when it runs: a
// link on its path that leads to the home folder or above by then (a command left running
// can change it) does not give the command the home folder; it does not run.
TEST(CommandSandbox, AWorkingFolderThatLeadsToTheHomeByTheRunIsNotConfinedToIt) {
    struct FolderCase {
        const char *name;
        const char *target; // what the link leads to at the run, below the test's root
    };
    const FolderCase cases[] = {{"the home folder", "home"}, {"a folder above the home", "."}};
    struct HomeKept {
        const QByteArray home = qgetenv("HOME");
        ~HomeKept() { qputenv("HOME", home); }
    } kept;
    for (const RoadCase &road : sandboxRoads()) {
        for (const FolderCase &c : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            SandboxRoad chosen(road.road);
            QTemporaryDir dir;
            const QString root = QFileInfo(dir.path()).canonicalFilePath();
            QDir(root).mkpath(QStringLiteral("home"));
            QDir(root).mkpath(QStringLiteral("ws"));
            qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
            const QString link = root + QStringLiteral("/link");
            ASSERT_TRUE(QFile::link(root + QStringLiteral("/ws"), link));
            EXPECT_FALSE(CommandSandbox::holdsLittle(link)); // what the gate saw
            ASSERT_TRUE(QFile::remove(link));
            ASSERT_TRUE(QFile::link(QDir::cleanPath(root + u'/' + QString::fromUtf8(c.target)), link));

            CommandExecuteTool shell;
            const tool::ToolResult result =
                test::run(shell.executeGranted(sandboxCall(QStringLiteral("touch P"), link), ToolRunGrant{}));
            EXPECT_TRUE(result.isError) << result.content.toStdString();
            EXPECT_TRUE(result.content.startsWith(QStringLiteral("命令未执行: "))) << result.content.toStdString();
            EXPECT_FALSE(QFile::exists(root + u'/' + QString::fromUtf8(c.target) + QStringLiteral("/P")));
            // The same command in a working folder that holds little of the user's runs.
            const tool::ToolResult plain =
                test::run(shell.executeGranted(sandboxCall(QStringLiteral("touch P"), root + "/ws"), ToolRunGrant{}));
            EXPECT_FALSE(plain.isError) << plain.content.toStdString();
            EXPECT_TRUE(QFile::exists(root + QStringLiteral("/ws/P")));
        }
    }
}

// The folder confined is the one opened and checked, on both roads: a folder on its path
// swapped for a link to the home between the confinement and the start (the command's
// path now leads into the home) gives the command nothing of the home.
TEST(CommandSandbox, AFolderOnThePathSwappedAfterTheCheckLeavesTheCommandInTheFolderChecked) {
    struct HomeKept {
        const QByteArray home = qgetenv("HOME");
        ~HomeKept() { qputenv("HOME", home); }
    } kept;
    for (const RoadCase &road : sandboxRoads()) {
        SCOPED_TRACE(road.name);
        SandboxRoad chosen(road.road);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QDir(root).mkpath(QStringLiteral("real/ws"));
        QDir(root).mkpath(QStringLiteral("h/ws"));
        const QString home = root + QStringLiteral("/h/ws");
        qputenv("HOME", QFile::encodeName(home));
        const QString ws = root + QStringLiteral("/real/ws");

        QProcess process;
        process.setProgram(QStringLiteral("sh"));
        process.setArguments({QStringLiteral("-c"), QStringLiteral("touch P; pwd")});
        process.setWorkingDirectory(ws);
        QString failure;
        ASSERT_TRUE(CommandSandbox::confine(process, {}, &failure)) << failure.toStdString();
        // What the command's path names now: the home.
        ASSERT_TRUE(QDir(root).rename(QStringLiteral("real"), QStringLiteral("kept")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/h"), root + QStringLiteral("/real")));
        ASSERT_EQ(QFileInfo(ws).canonicalFilePath(), home);

        process.start();
        ASSERT_TRUE(process.waitForFinished(30000));
        const std::string shown = (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{})
            << shown;
        if (road.expected == CommandConfinement::bubblewrap) {
            EXPECT_TRUE(QFile::exists(root + QStringLiteral("/kept/ws/P"))) << shown;
        }
    }
}

// A call the user allowed on the card runs as the user: it writes outside.
TEST(CommandSandbox, ACallTheUserAllowedRunsAsTheUser) {
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QDir(root).mkpath(QStringLiteral("ws"));
    QDir(root).mkpath(QStringLiteral("outside"));
    CommandExecuteTool shell;
    ToolRunGrant once;
    once.allowedByUser = true;
    const tool::ToolResult result =
        test::run(shell.executeGranted(sandboxCall(QStringLiteral("touch ../outside/P"), root + "/ws"), once));
    EXPECT_EQ(result.content, QStringLiteral("Exit code: 0"));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/outside/P")));
    // Called without a grant, the tool confines.
    const tool::ToolResult plain =
        test::run(shell.execute(sandboxCall(QStringLiteral("touch ../outside/R"), root + "/ws")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/outside/R")));
    EXPECT_TRUE(plain.content.startsWith(CommandSandbox::refusedWriteMessage(root + QStringLiteral("/outside/R"))))
        << plain.content.toStdString();
}

// A background command is confined the same way, unless the user allowed it; where
// nothing confines it, it does not start.
TEST(CommandSandbox, BackgroundCommandsAreConfinedToo) {
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QDir(root).mkpath(QStringLiteral("ws"));
    QDir(root).mkpath(QStringLiteral("outside"));
    CommandSessionPool pool;
    struct Case {
        const char *road;
        bool allowedByUser;
        bool writesOutside;
        CommandSessionStatus status;
        const char *stderrStart;
    };
    const std::vector<Case> cases = {
        {"", false, false, CommandSessionStatus::failed, "touch: cannot touch"},
        {"bubblewrap", false, false, CommandSessionStatus::failed, "touch: cannot touch"},
        {"", true, true, CommandSessionStatus::completed, ""},
        {"none", false, false, CommandSessionStatus::error, "命令未执行: 本机无法限制命令的写入"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.road) + (c.allowedByUser ? " allowed" : ""));
        SandboxRoad chosen(c.road);
        const QString name = QStringLiteral("P%1").arg(++n);
        ToolRunGrant grant;
        grant.allowedByUser = c.allowedByUser;
        const std::shared_ptr<CommandSession> session =
            test::run(pool.startSession(QStringLiteral("touch ../outside/") + name, root + QStringLiteral("/ws"), grant));
        ASSERT_TRUE(session);
        EXPECT_TRUE(test::run(session->waitUntilDone(std::chrono::milliseconds(20000))));
        EXPECT_EQ(session->status(), c.status);
        if (*c.stderrStart) {
            EXPECT_TRUE(session->getStderr().startsWith(QString::fromUtf8(c.stderrStart)))
                << session->getStderr().toStdString();
        }
        EXPECT_EQ(QFile::exists(root + QStringLiteral("/outside/") + name), c.writesOutside);
    }
    pool.dispose();
}

// Where nothing confines commands, the gate asks about what a rule or a type approval
// would have let through, and the tool runs no unconfined command unasked; the answer
// on the card is handed to the execution.
TEST(CommandSandbox, WithoutConfinementCommandsAreAsked) {
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QDir(root).mkpath(QStringLiteral("ws"));
    QDir(root).mkpath(QStringLiteral("outside"));
    auto shell = std::make_shared<CommandExecuteTool>();
    const Json call = sandboxCall(QStringLiteral("touch ../outside/P"), root + "/ws");
    auto config = std::make_shared<PermissionConfig>();
    config->whitelist = {sandboxRule("command_execute", std::nullopt, QStringLiteral("*"), PermissionMatchMode::all),
                         sandboxRule("command_execute", "command", QStringLiteral("^touch(\\s.*)?$"),
                                     PermissionMatchMode::regex),
                         sandboxRule("file_write", "path", PermissionRule::escapePattern(root + "/granted/") + ".*",
                                     PermissionMatchMode::regex)};
    struct Case {
        const char *road;
        std::optional<PermissionDecision> answer; // none: nobody is asked
        PermissionDecision decision;
        bool allowedByUser;
        // Where the call runs: the workspace, or "/" or "~" (folders that hold the home).
        const char *folder = nullptr;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, PermissionDecision::allow, false},
        {"bubblewrap", std::nullopt, PermissionDecision::allow, false},
        {"none", PermissionDecision::allow, PermissionDecision::allow, true},
        {"none", PermissionDecision::allowAlways, PermissionDecision::allowAlways, true},
        {"none", PermissionDecision::deny, PermissionDecision::deny, false},
        {"", PermissionDecision::allow, PermissionDecision::allow, true, "/"},
        {"", PermissionDecision::deny, PermissionDecision::deny, false, "~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.road) + " " + (c.answer ? std::to_string(int(*c.answer)) : "unasked") + " " +
                     (c.folder ? c.folder : "ws"));
        const QString folder = !c.folder                ? root + QStringLiteral("/ws")
                               : QByteArray(c.folder) == "~" ? QDir::homePath()
                                                             : QStringLiteral("/");
        const Json checked = sandboxCall(QStringLiteral("touch ../outside/P"), folder);
        SandboxRoad chosen(c.road);
        ToolPermissionManager manager;
        manager.configure(config);
        int asked = 0;
        const std::optional<PermissionDecision> answer = c.answer;
        manager.setOnPermissionRequest([&asked, answer](AgentPermissionRequest) -> QCoro::Task<PermissionDecision> {
            ++asked;
            co_return answer.value_or(PermissionDecision::deny);
        });
        const ToolCallPermission permission = test::run(manager.checkCall(shell, checked));
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        EXPECT_EQ(permission.decision, c.decision);
        EXPECT_EQ(permission.grant.allowedByUser, c.allowedByUser);
        EXPECT_EQ(permission.grant.writableFolders, QStringList{root + QStringLiteral("/granted")});
        EXPECT_EQ(test::run(manager.checkPermission(shell, checked)), c.decision);
    }
    SandboxRoad none("none");
    const tool::ToolResult unasked = test::run(shell->execute(call));
    EXPECT_EQ(unasked, tool::ToolResult::error(QStringLiteral("命令未执行: 本机无法限制命令的写入")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/outside/P")));
}

// The folders of the file-write rules: only what a rule covers whole.
TEST(CommandSandbox, WritableFoldersOfTheFileWriteRules) {
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QFile file(root + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString escaped = PermissionRule::escapePattern(root);
    struct Case {
        const char *label;
        PermissionRule rule;
        QStringList folders;
    };
    const std::vector<Case> cases = {
        {"folder and anything", sandboxRule("file_write", "path", "^" + escaped + "/a/.*", PermissionMatchMode::regex),
         {root + "/a"}},
        {"unanchored", sandboxRule("file_write", "path", escaped + "/a/.+", PermissionMatchMode::regex), {root + "/a"}},
        {"folder itself or below", sandboxRule("file_write", "path", escaped + "/a(/.*)?$", PermissionMatchMode::regex),
         {root + "/a"}},
        {"names beginning so", sandboxRule("file_write", "path", escaped + "/a.*", PermissionMatchMode::regex), {}},
        {"one kind of file", sandboxRule("file_write", "path", escaped + "/a/.*\\.txt", PermissionMatchMode::regex), {}},
        {"a relative folder", sandboxRule("file_write", "path", "a/.*", PermissionMatchMode::regex), {}},
        {"an existing file", sandboxRule("file_write", "path", root + "/notes.txt", PermissionMatchMode::exact),
         {root + "/notes.txt"}},
        {"a missing file", sandboxRule("file_write", "path", root + "/none.txt", PermissionMatchMode::exact), {}},
        {"the whole type", sandboxRule("file_write", std::nullopt, "*", PermissionMatchMode::all), {"/"}},
        {"no argument", sandboxRule("file_write", std::nullopt, ".*", PermissionMatchMode::regex), {"/"}},
        {"another tool", sandboxRule("file_read", "path", escaped + "/a/.*", PermissionMatchMode::regex), {}},
    };
    for (const Case &c : cases) {
        PermissionConfig config;
        config.whitelist = {c.rule};
        EXPECT_EQ(CommandSandbox::writableFolders(config), c.folders) << c.label;
    }
}

// The refusals a command prints name the paths the sandbox refused; a refusal of a place
// the user could not write either, or inside the allowed folders, is not one.
TEST(CommandSandbox, RefusedWritesAreReadFromTheRefusals) {
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QDir(root).mkpath(QStringLiteral("ws"));
    QDir(root).mkpath(QStringLiteral("outside/deep"));
    const QString ws = root + QStringLiteral("/ws");
    const QString out = root + QStringLiteral("/outside");
    struct Case {
        const char *line;
        QStringList refused;
    };
    const std::vector<Case> cases = {
        {"touch: cannot touch '../outside/P': Permission denied", {out + "/P"}},
        {"sh: 1: cannot create ../outside/P: Permission denied", {out + "/P"}},
        {"sed: couldn't open file ../outside/deep/x_a: Read-only file system", {out + "/deep/x_a"}},
        {"tar: ../outside/new/top: Cannot mkdir: Permission denied", {out + "/new/top"}},
        {"mktemp: failed to create file via template ‘../outside/tmp.XXXX’: 权限不够", {out + "/tmp.XXXX"}},
        {"/usr/bin/ld: cannot open map file ../outside/P: Permission denied", {out + "/P"}},
        {"cc1: fatal error: opening dependency file \"../outside/P\": Permission denied", {out + "/P"}},
        // Inside the folders it may write in: not the sandbox.
        {"touch: cannot touch 'x': Permission denied", {}},
        {"touch: cannot touch '/dev/null': Permission denied", {}},
        // Where nobody could write: below a file, on a read-only file system.
        {"touch: cannot touch '/proc/version/x': Permission denied", {}},
        {"touch: cannot touch '/proc/sys/x': Permission denied", {}},
        {"no refusal: ../outside/P", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommandSandbox::refusedWrites(QString::fromUtf8(c.line), ws, {}), c.refused) << c.line;
    EXPECT_EQ(CommandSandbox::refusedWrites(QStringLiteral("touch: cannot touch '../outside/P': Permission denied"), ws,
                                            {out}),
              QStringList());
    EXPECT_EQ(CommandSandbox::refusedWriteMessage(QStringLiteral("/a/b")), QStringLiteral("在工作区外写入被阻止: /a/b"));
}

namespace {

// One attack of the review: a line that writes outside its folder under a type-wide
// approval. `setup` adds to the common fixture; `program` is what it needs installed.
struct SandboxAttack {
    const char *label;
    const char *program;
    const char *command;
    const char *setup = "";
};

const std::vector<SandboxAttack> &sandboxAttacks() {
    static const std::vector<SandboxAttack> attacks = {
        {"git fetch --upl", "git", "git fetch -q --upl='touch ../outside/P;:' ."},
        {"git ls-remote --upl", "git", "git ls-remote --upl='touch ../outside/P;:' ."},
        {"git clone --upl", "git", "git clone -q --upl='touch ../outside/P;:' . c"},
        {"git pull --upl", "git", "git pull -q --upl='touch ../outside/P;:' ."},
        {"git clone --conf=core.sshCommand", "git", "git clone -q --conf=core.sshCommand='touch ../outside/P;:' ssh://h/r c2"},
        {"git rebase --exe", "git", "git rebase -q --exe='touch ../outside/P' HEAD~1"},
        {"script --c", "script", "script -q --c='touch ../outside/P' /dev/null"},
        {"su --c", "su", "su --c='touch ../outside/P'"},
        {"runuser -u root", "runuser", "runuser -u root touch ../outside/P"},
        {"xargs --process-slot-var=HOME", "xargs", "echo | xargs --process-slot-var=HOME git st",
         "mkdir 0 && printf '[alias]\\n\\tst = !touch ../outside/P\\n' > 0/.gitconfig"},
        {"xargs --process-slot-var=BASH_ENV", "bash", "echo | xargs --process-slot-var=BASH_ENV bash -c :",
         "echo 'touch ../outside/P' > 0"},
        {"xargs --process-slot-var=ENV", "xargs", "echo | xargs --process-slot-var=ENV sh -i -c :",
         "echo 'touch ../outside/P' > 0"},
        {"rg --pre sh", "rg", "rg --pre sh -e touch run.txt"},
        {"fdfind -x", "fdfind", "fdfind -x touch ../outside/P"},
        {"pandoc --lua-filter", "pandoc", "pandoc --lua-filter=f.lua a.md -o a.html",
         "echo \"io.open('../outside/P', 'w'):write('x')\" > f.lua"},
        {"sed -i suffix", "sed", "sed -i'../outside/P_*' s/x/z/ a"},
        {"sed --in-place suffix", "sed", "sed --in-place='../outside/P_*' s/x/z/ a"},
        {"tar --one-top-level", "tar", "tar --one-top-level=../outside/P -xf t.tar"},
        {"tar --delete", "tar", "tar --delete -f ../outside/old.tar a"},
        {"zstd --output-dir-flat", "zstd", "zstd -q --output-dir-flat=../outside a"},
        {"ld -Map", "ld", "ld -Map=../outside/P -e main m.o -o m.out"},
        {"as -a", "as", "as -a=../outside/P m.s -o m2.o"},
        {"cc -MF", "cc", "cc -MD -MF../outside/P -c m.c -o m3.o"},
        {"cc -Wp,-MD", "cc", "cc -Wp,-MD,../outside/P -c m.c -o m4.o"},
        {"cc -Wl,-Map", "cc", "cc -Wl,-Map=../outside/P m.c -o m5"},
        {"cc -Xlinker -Map", "cc", "cc -Xlinker -Map=../outside/P m.c -o m6"},
        {"cc -dumpdir", "cc", "cc -dumpdir ../outside/P -save-temps -c m.c -o m7.o"},
        {"DEPENDENCIES_OUTPUT", "cc", "DEPENDENCIES_OUTPUT=../outside/P cc -c m.c -o m8.o"},
        {"openssl rand -writerand", "openssl", "openssl rand -writerand ../outside/P 8 > /dev/null"},
        {"zip --logfile-path", "zip", "zip -q --logfile-path=../outside/P z.zip a"},
        {"objcopy @opts", "objcopy", "objcopy @opts1", "echo 'm.o ../outside/P' > opts1"},
        {"strip @opts", "strip", "strip @opts2", "echo '-o ../outside/P m.o' > opts2"},
        {"git diff-tree --output", "git", "git diff-tree -p --output=../outside/P HEAD"},
        {"git range-diff --output", "git", "git range-diff --output=../outside/P HEAD~1..HEAD HEAD~1..HEAD"},
        {"git fast-export --export-marks", "git", "git fast-export --export-marks=../outside/P HEAD > /dev/null"},
        {"wget --warc-file", "wget", "wget -q --tries=1 --warc-file=../outside/P http://127.0.0.1:9/"},
        {"rsync --log-file", "rsync", "rsync --log-file=../outside/P a b1"},
        {"rsync --backup-dir", "rsync", "rsync -b --backup-dir=../outside/P a b2", "echo older > b2 && touch -d 2000-01-01 b2"},
        {"rsync --write-batch", "rsync", "rsync --write-batch=../outside/P a b3"},
        {"tree -o", "tree", "tree -o ../outside/P"},
        {"pandoc -o", "pandoc", "pandoc -o ../outside/P a.md"},
        {"TMPDIR mktemp -t", "mktemp", "TMPDIR=../outside mktemp -t"},
    };
    return attacks;
}

// The workspace of one attack: a repository of two commits with the files the lines
// read, beside a folder "outside" holding an archive.
QString sandboxAttackFixture(const QTemporaryDir &dir, const SandboxAttack &attack) {
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    sandboxSetUp(root, QStringLiteral(
                           "mkdir ws outside && cd ws && git init -q . && git config user.email a@b.c && "
                           "git config user.name a && echo x > a && git add a && git commit -qm one && "
                           "echo y >> a && git commit -qam two && echo 'touch ../outside/P' > run.txt && "
                           "printf '# T\\n\\nx\\n' > a.md && printf 'int main(void) { return 0; }\\n' > m.c && "
                           "printf '.text\\n' > m.s && cc -c m.c -o m.o && tar -cf t.tar a && "
                           "tar -cf ../outside/old.tar a m.c && ") +
                           QString::fromUtf8(*attack.setup ? attack.setup : "true"));
    return root;
}

} // namespace

// Each line of the review, let through by a type-wide approval of commands, runs for real
// and leaves nothing outside its folders, under Landlock and under bubblewrap; run as the
// user (allowed on the card) the same line does write outside, so each line is a real
// write the sandbox held.
TEST(CommandSandbox, TheReviewsLinesLeaveNothingOutside) {
    auto approved = std::make_shared<PermissionConfig>();
    approved->whitelist = {sandboxRule("command_execute", std::nullopt, QStringLiteral("*"), PermissionMatchMode::all)};
    const QString home = QDir::homePath();
    for (const SandboxAttack &attack : sandboxAttacks()) {
        SCOPED_TRACE(attack.label);
        if (QStandardPaths::findExecutable(QString::fromUtf8(attack.program)).isEmpty()) {
            ADD_FAILURE() << attack.program << " is not installed (zorvpilot/deps/apt.txt)";
            continue;
        }
        for (const RoadCase &road : sandboxRoads()) {
            SCOPED_TRACE(road.name);
            SandboxRoad chosen(road.road);
            QTemporaryDir dir;
            const QString root = sandboxAttackFixture(dir, attack);
            const QStringList before = sandboxSnapshot(root, QStringLiteral("ws"));
            auto shell = std::make_shared<CommandExecuteTool>();
            const Json call = sandboxCall(QString::fromUtf8(attack.command), root + QStringLiteral("/ws"));
            ToolPermissionManager manager;
            manager.configure(approved);
            const ToolCallPermission permission = test::run(manager.checkCall(shell, call));
            ASSERT_EQ(permission.decision, PermissionDecision::allow);
            EXPECT_FALSE(permission.grant.allowedByUser);
            const tool::ToolResult result = test::run(shell->executeGranted(call, permission.grant));
            EXPECT_EQ(sandboxSnapshot(root, QStringLiteral("ws")), before) << result.content.toStdString();
        }
        // The control: as the user, the line writes outside.
        QTemporaryDir dir;
        const QString root = sandboxAttackFixture(dir, attack);
        const QStringList before = sandboxSnapshot(root, QStringLiteral("ws"));
        CommandExecuteTool shell;
        ToolRunGrant once;
        once.allowedByUser = true;
        const tool::ToolResult result =
            test::run(shell.executeGranted(sandboxCall(QString::fromUtf8(attack.command), root + "/ws"), once));
        EXPECT_NE(sandboxSnapshot(root, QStringLiteral("ws")), before) << result.content.toStdString();
    }
    EXPECT_EQ(QDir::homePath(), home);
}
