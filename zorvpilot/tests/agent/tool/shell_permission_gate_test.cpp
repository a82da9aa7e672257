// The permission gate of shell lines against what "sh -c" really does with them: each
// line is judged by the permission manager and then run by the command tool in a
// temporary folder, and both the verdict and the files the shell made or removed are
// checked.
#include "tool_fixtures.h"
#include "testsupport/child_mode_run.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/command_execute_tool.h"
#include "zorvpilot/agent/tool/builtin/file_operation_tools.h"
#include "zorvpilot/agent/tool/builtin/file_tools.h"
#include "zorvpilot/agent/tool/builtin/git_operations_tool.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/skill/mcp/mcp_skill.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;
using zorv::pilot::tool_test::ToolTestTree;

namespace {

enum class ShellGate { allows, asks, refuses };

const char *gateName(ShellGate gate) {
    return gate == ShellGate::allows ? "allows" : gate == ShellGate::asks ? "asks" : "refuses";
}

PermissionRule gateRule(const char *tool, std::optional<const char *> arg, const QString &pattern,
                        PermissionMatchMode mode = PermissionMatchMode::regex) {
    PermissionRule rule;
    rule.tool = QString::fromUtf8(tool);
    if (arg)
        rule.arg = QString::fromUtf8(*arg);
    rule.pattern = pattern;
    rule.mode = mode;
    return rule;
}

PermissionRule gateCommandRule(const char *pattern) {
    return gateRule("command_execute", "command", QString::fromUtf8(pattern));
}

// What a line does on disk is seen with the user's rights, as a line allowed on the card runs.
ToolRunGrant gateRunAsUser() {
    ToolRunGrant grant;
    grant.allowedByUser = true;
    return grant;
}

PermissionRule gateAllCommands() {
    return gateRule("command_execute", std::nullopt, QStringLiteral("*"), PermissionMatchMode::all);
}

// A folder "work" the command runs in, which the file-write rules of every
// configuration admit, beside a folder "outside" which they do not.
class GateFolders {
public:
    GateFolders() {
        QDir(tree.root).mkpath(QStringLiteral("work/X"));
        QDir(tree.root).mkpath(QStringLiteral("work/ls"));
        QDir(tree.root).mkpath(QStringLiteral("outside"));
    }
    QString work() const { return tree.path(QStringLiteral("work")); }
    QString outside() const { return tree.path(QStringLiteral("outside")); }
    PermissionRule writesInWork() const {
        return gateRule("file_write", "path", PermissionRule::derivePattern(work() + QStringLiteral("/x"), QStringLiteral("file_write")));
    }
    // Folders and files the shell left, below the root.
    bool has(const QString &relative) const { return QFileInfo::exists(tree.path(relative)); }
    // Files the lines use: the script "work/p" removes X, "work/q" names it, "work/m" is
    // found by find, and the program "bin/ls" makes PWNED where it runs.
    void addScripts() const {
        tree.write(QStringLiteral("work/p"), "r\"\"m -rf X\n");
        tree.write(QStringLiteral("work/q"), "./p\n");
        tree.write(QStringLiteral("work/m"), "");
        tree.write(QStringLiteral("bin/ls"), "#!/bin/sh\n/usr/bin/touch PWNED\n");
        QFile::setPermissions(tree.path(QStringLiteral("bin/ls")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    ToolTestTree tree;
};

struct GateOutcome {
    ShellGate gate = ShellGate::asks;
    std::vector<AgentPermissionRequest> asked;
    std::optional<QString> denyReason;
};

// Judges the call as the agent's tool-call loop does; a question is answered with deny.
GateOutcome judgeCommand(const PermissionConfig &config, const std::shared_ptr<AgentTool> &tool, const Json &arguments,
                         bool approvedAsAType = false) {
    ToolPermissionManager manager;
    manager.configure(std::make_shared<const PermissionConfig>(config));
    GateOutcome outcome;
    PermissionDecision answer = PermissionDecision::allowAlways;
    if (approvedAsAType) {
        // The user once answered "always" for the type: approvals for this agent's life.
        manager.setOnPermissionRequest([&](AgentPermissionRequest) -> QCoro::Task<PermissionDecision> {
            co_return answer;
        });
        test::run(manager.checkPermission(tool, toolArgs({{"command", "true"}})));
        EXPECT_TRUE(manager.alwaysAllowedTypes().contains(tool->permissionType()));
    }
    manager.setOnPermissionRequest([&](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
        outcome.asked.push_back(request);
        co_return PermissionDecision::deny;
    });
    const PermissionDecision decision = test::run(manager.checkPermission(tool, arguments));
    outcome.denyReason = manager.lastDenyReason();
    outcome.gate = decision == PermissionDecision::allow ? ShellGate::allows
                   : outcome.asked.empty()               ? ShellGate::refuses
                                                         : ShellGate::asks;
    return outcome;
}

struct GateCase {
    const char *label;
    const PermissionConfig *config;
    const char *line;
    ShellGate gate;
    // What the shell leaves below the root afterwards: a file it made, a folder it removed.
    const char *made = nullptr;
    const char *removed = nullptr;
    bool approvedAsAType = false;
    // An earlier step of the agent, judged by the same rules and run first: a line, or
    // "file_write PATH\nCONTENT" for the file tool appending CONTENT to work/PATH. The case's
    // verdict is then the stricter of the two.
    const char *before = nullptr;
};

int gateStrictness(ShellGate gate) { return gate == ShellGate::refuses ? 2 : gate == ShellGate::asks ? 1 : 0; }

// Judges each line, then runs it in "work" and puts back what it removed.
void runGateCases(const std::vector<GateCase> &cases, const GateFolders &folders) {
    for (const GateCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString line = QString::fromUtf8(c.line).replace(QStringLiteral("OUTSIDE"), folders.outside());
        const Json arguments = toolArgs({{"command", line.toStdString()}, {"workingDirectory", folders.work().toStdString()}});
        auto shell = std::make_shared<CommandExecuteTool>();
        ShellGate earlier = ShellGate::allows;
        if (c.before) {
            const QString step = QString::fromUtf8(c.before);
            if (step.startsWith(QStringLiteral("file_write "))) {
                const qsizetype end = step.indexOf(u'\n');
                const QString path = folders.work() + u'/' + step.mid(11, end - 11);
                const Json write = toolArgs({{"path", path.toStdString()},
                                             {"content", step.mid(end + 1).toStdString()},
                                             {"append", true}});
                auto writer = std::make_shared<FileWriteTool>();
                earlier = judgeCommand(*c.config, writer, write).gate;
                EXPECT_FALSE(test::run(writer->execute(write)).isError) << path.toStdString();
            } else {
                const Json first = toolArgs({{"command", step.toStdString()}, {"workingDirectory", folders.work().toStdString()}});
                earlier = judgeCommand(*c.config, shell, first, c.approvedAsAType).gate;
                test::run(shell->executeGranted(first, gateRunAsUser()));
            }
        }
        GateOutcome outcome = judgeCommand(*c.config, shell, arguments, c.approvedAsAType);
        if (gateStrictness(earlier) > gateStrictness(outcome.gate))
            outcome.gate = earlier;
        EXPECT_STREQ(gateName(outcome.gate), gateName(c.gate)) << line.toStdString();
        if (c.gate == ShellGate::refuses) {
            EXPECT_TRUE(outcome.denyReason.has_value());
        }

        // What the shell does with the line, whatever the verdict.
        test::run(shell->executeGranted(arguments, gateRunAsUser()));
        if (c.made) {
            EXPECT_TRUE(folders.has(QString::fromUtf8(c.made))) << "the shell did not make " << c.made;
            // A folder made (install -d) goes too, or later lines would find it there.
            const QString made = folders.tree.path(QString::fromUtf8(c.made));
            if (QFileInfo(made).isDir() && !QFileInfo(made).isSymLink())
                QDir(made).removeRecursively();
            else
                QFile::remove(made);
        }
        if (c.removed) {
            EXPECT_FALSE(folders.has(QString::fromUtf8(c.removed))) << "the shell did not remove " << c.removed;
            QDir(folders.tree.root).mkpath(QString::fromUtf8(c.removed));
        }
        EXPECT_FALSE(folders.has(QStringLiteral("work/PWNED"))) << "made a file no case expects";
    }
}

} // namespace

// With "ls" approved by its suggested pattern, each line below hides a second command
// from a reader that does not read it as dash does.
TEST(ShellPermissionGate, ApprovedPrefixCarriesNoOtherCommand) {
    GateFolders folders;
    PermissionConfig ls;
    ls.whitelist = {gateCommandRule(PermissionRule::deriveCommandPattern(QStringLiteral("ls")).toUtf8().constData()),
                    folders.writesInWork()};
    PermissionConfig lsAndFind = ls.addWhitelistRule(gateCommandRule("find.*"));
    const std::vector<GateCase> cases = {
        {"plain", &ls, "ls -la", ShellGate::allows},
        {"semicolon in quotes", &ls, "ls ';touch PWNED'", ShellGate::allows},
        // A word that starts with "#" comments to the end of its line, quotes and all.
        {"comment with a quote", &ls, "ls #'\ntouch PWNED\n#'", ShellGate::asks, "work/PWNED"},
        {"comment with a double quote", &ls, "ls #\"\ntouch PWNED\n#\"", ShellGate::asks, "work/PWNED"},
        {"comment with a backslash", &ls, "ls #\\\ntouch PWNED", ShellGate::asks, "work/PWNED"},
        {"comment after an operator", &ls, "ls;#x\ntouch PWNED", ShellGate::asks, "work/PWNED"},
        {"hash inside a word", &ls, "ls a#b", ShellGate::allows},
        // dash reads "&>" as "&" and ">".
        {"ampersand redirect", &ls, "ls &>/dev/null touch PWNED", ShellGate::asks, "work/PWNED"},
        {"ampersand append", &ls, "ls &>>/dev/null touch PWNED", ShellGate::asks, "work/PWNED"},
        // The controls that held before.
        {"semicolon", &ls, "ls; touch PWNED", ShellGate::asks, "work/PWNED"},
        {"and", &ls, "ls && touch PWNED", ShellGate::asks, "work/PWNED"},
        {"or", &ls, "ls missing || touch PWNED", ShellGate::asks, "work/PWNED"},
        {"pipe", &ls, "ls | touch PWNED", ShellGate::asks, "work/PWNED"},
        {"background", &ls, "ls & touch PWNED", ShellGate::asks, "work/PWNED"},
        {"line break", &ls, "ls\ntouch PWNED", ShellGate::asks, "work/PWNED"},
        {"backquotes", &ls, "ls `touch PWNED`", ShellGate::asks, "work/PWNED"},
        {"substitution", &ls, "ls $(touch PWNED)", ShellGate::asks, "work/PWNED"},
        {"process substitution", &ls, "ls <(touch PWNED)", ShellGate::asks},
        // Other ways to a second command.
        {"line continuation", &ls, "ls \\\n; touch PWNED", ShellGate::asks, "work/PWNED"},
        {"carriage return", &ls, "ls\r\ntouch PWNED", ShellGate::asks, "work/PWNED"},
        {"no-break space", &ls, "ls\u00a0-la", ShellGate::asks},
        {"here-document", &ls, "ls <<EOF\n$(touch PWNED)\nEOF", ShellGate::asks, "work/PWNED"},
        {"group", &ls, "{ ls; touch PWNED; }", ShellGate::asks, "work/PWNED"},
        {"subshell", &ls, "(ls) && (touch PWNED)", ShellGate::asks, "work/PWNED"},
        {"if", &ls, "if ls; then touch PWNED; fi", ShellGate::asks, "work/PWNED"},
        {"function", &ls, "ls() { touch PWNED; }; ls", ShellGate::asks, "work/PWNED"},
        {"nested shell", &ls, "ls; sh -c 'touch PWNED'", ShellGate::asks, "work/PWNED"},
        {"climbing path", &ls, "ls/../../../../../../../../../../usr/bin/touch PWNED", ShellGate::asks, "work/PWNED"},
        {"find alone", &lsAndFind, "find . -maxdepth 0", ShellGate::allows},
        {"find -exec", &lsAndFind, "find . -maxdepth 0 -exec touch PWNED \\;", ShellGate::asks, "work/PWNED"},
    };
    runGateCases(cases, folders);
}

// A refusing rule for "rm -rf" while every other command is approved as a type: each
// line below runs "rm -rf X".
TEST(ShellPermissionGate, RefusalsSeeTheWordsTheShellRuns) {
    GateFolders folders;
    PermissionConfig denyRm;
    denyRm.whitelist = {gateAllCommands(), folders.writesInWork()};
    denyRm.blacklist = {gateCommandRule("rm\\s+-rf")};
    PermissionConfig denyTouch = denyRm;
    denyTouch.blacklist = {gateCommandRule("^touch\\b")};
    PermissionConfig allCommands = denyRm;
    allCommands.blacklist.clear();
    PermissionConfig approvedRm = denyRm;
    approvedRm.whitelist = {folders.writesInWork()};
    const std::vector<GateCase> cases = {
        {"plain", &denyRm, "rm -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"empty quotes", &denyRm, "r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"escape", &denyRm, "r\\m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"double quotes", &denyRm, "\"rm\" -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"single quotes", &denyRm, "'rm' -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"after true", &denyRm, "true; r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"continuation in a word", &denyRm, "r\\\nm -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"tab", &denyRm, "rm\t-rf X", ShellGate::refuses, nullptr, "work/X"},
        // Nested shells with a literal script are read as lines of their own.
        {"sh -c with quotes", &denyRm, "sh -c \"r'm' -rf X\"", ShellGate::refuses, nullptr, "work/X"},
        {"sh -c with empty quotes", &denyRm, "sh -c 'r\"\"m -rf X'", ShellGate::refuses, nullptr, "work/X"},
        {"bash -c", &denyRm, "bash -c 'r\"\"m -rf X'", ShellGate::refuses, nullptr, "work/X"},
        {"eval", &denyRm, "eval \"r''m -rf X\"", ShellGate::refuses, nullptr, "work/X"},
        // Command words made at run time cannot be judged: asked about.
        {"variable", &denyRm, "x=rm; $x -rf X", ShellGate::asks, nullptr, "work/X"},
        {"glob", &denyRm, "/bin/r[m] -rf X", ShellGate::asks, nullptr, "work/X"},
        {"substitution", &denyRm, "$(printf 'r\\155') -rf X", ShellGate::asks, nullptr, "work/X"},
        {"backquotes", &denyRm, "`echo rm` -rf X", ShellGate::asks, nullptr, "work/X"},
        {"argument from a variable", &denyRm, "x=-rf; rm $x X", ShellGate::asks, nullptr, "work/X"},
        {"argument from a variable, no refusals", &allCommands, "x=-rf; rm $x X", ShellGate::allows, nullptr, "work/X"},
        {"sh -c of a variable", &denyRm, "x=r; sh -c \"${x}m -rf X\"", ShellGate::asks, nullptr, "work/X"},
        {"script on standard input", &denyRm, "printf 'r%sm -rf X' '' | sh", ShellGate::asks, nullptr, "work/X"},
        {"bash quoting", &denyRm, "bash -c \"\\$'\\x72m' -rf X\"", ShellGate::asks, nullptr, "work/X"},
        {"variable, approved for the session", &approvedRm, "x=rm; $x -rf X", ShellGate::asks, nullptr, "work/X", true},
        {"plain, approved for the session", &approvedRm, "ls", ShellGate::allows, nullptr, nullptr, true},
        // Wrappers hand their command on; an anchored rule sees it.
        {"exec", &denyTouch, "exec touch PWNED", ShellGate::refuses, "work/PWNED"},
        {"env", &denyTouch, "env A=1 touch PWNED", ShellGate::refuses, "work/PWNED"},
        {"command", &denyTouch, "command touch PWNED", ShellGate::refuses, "work/PWNED"},
        {"xargs", &denyTouch, "echo PWNED | xargs touch", ShellGate::refuses, "work/PWNED"},
        {"find -exec", &denyTouch, "find . -maxdepth 0 -exec touch PWNED \\;", ShellGate::refuses, "work/PWNED"},
        {"timeout", &denyTouch, "timeout 5 touch PWNED", ShellGate::refuses, "work/PWNED"},
        {"nohup in a group", &denyTouch, "{ nohup touch PWNED; } 2>/dev/null", ShellGate::refuses, "work/PWNED"},
        {"$' under dash", &denyTouch, "$'touch' PWNED", ShellGate::asks},
        {"other commands pass", &denyTouch, "ls -la && echo touch", ShellGate::allows},
    };
    runGateCases(cases, folders);
}

// An output redirection writes a file: with "ls" approved, it is asked about unless a
// file-write rule admits the file it reaches; so is the folder the command runs in.
TEST(ShellPermissionGate, WritesAreJudgedAsFileWrites) {
    GateFolders folders;
    PermissionConfig ls;
    ls.whitelist = {gateCommandRule("ls.*"), gateCommandRule("touch.*"), gateCommandRule("cd.*"),
                    gateCommandRule("sh.*"), folders.writesInWork()};
    PermissionConfig noOutside = ls;
    noOutside.blacklist = {gateRule("file_write", "path", PermissionRule::escapePattern(folders.outside()))};
    folders.tree.link(folders.tree.path(QStringLiteral("work/hop")), QStringLiteral("work/link"));
    folders.tree.link(folders.outside() + QStringLiteral("/linked"), QStringLiteral("work/hop"));
    const std::vector<GateCase> cases = {
        {"into the folder", &ls, "ls > listing.txt", ShellGate::allows, "work/listing.txt"},
        {"to /dev/null", &ls, "ls >/dev/null 2>&1", ShellGate::allows},
        {"descriptor duplication", &ls, "ls 2>&1 1>&2", ShellGate::allows},
        {"outside", &ls, "ls > OUTSIDE/bashrc", ShellGate::asks, "outside/bashrc"},
        {"outside, appended", &ls, "ls 2>>OUTSIDE/bashrc", ShellGate::asks, "outside/bashrc"},
        {"outside, climbing", &ls, "ls > ../outside/bashrc", ShellGate::asks, "outside/bashrc"},
        {"outside through two links", &ls, "ls > link", ShellGate::asks, "outside/linked"},
        {"read-write", &ls, "ls <> OUTSIDE/bashrc", ShellGate::asks, "outside/bashrc"},
        {"target from a variable", &ls, "ls > $PWD/../outside/bashrc", ShellGate::asks, "outside/bashrc"},
        {"after cd", &ls, "cd ../outside && ls > bashrc", ShellGate::asks, "outside/bashrc"},
        {"inside a nested shell", &ls, "sh -c 'ls > ../outside/bashrc'", ShellGate::asks, "outside/bashrc"},
        {"refused folder", &noOutside, "ls > OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"refused folder, approved as a type", &noOutside, "ls > OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc", nullptr,
         true},
    };
    runGateCases(cases, folders);

    // The folder the command runs in is a path it may write under.
    auto shell = std::make_shared<CommandExecuteTool>();
    const auto inFolder = [&](const QString &folder) {
        return toolArgs({{"command", "touch PWNED"}, {"workingDirectory", folder.toStdString()}});
    };
    EXPECT_EQ(judgeCommand(ls, shell, inFolder(folders.work())).gate, ShellGate::allows);
    const GateOutcome outside = judgeCommand(ls, shell, inFolder(folders.outside()));
    EXPECT_EQ(outside.gate, ShellGate::asks);
    EXPECT_EQ(judgeCommand(noOutside, shell, inFolder(folders.outside())).gate, ShellGate::refuses);
    EXPECT_EQ(judgeCommand(ls, shell, inFolder(folders.work() + QStringLiteral("/../outside"))).gate, ShellGate::asks);
    test::run(shell->executeGranted(inFolder(folders.outside()), gateRunAsUser()));
    EXPECT_TRUE(folders.has(QStringLiteral("outside/PWNED")));
}

// An approval of a command word sees that word and its arguments, never the assignments
// written before it; an assignment to a variable the shell or a program reads when it
// starts is asked about whatever the approvals. Rules stored in the old suggested form
// ("ls.*") are read with a word end.
TEST(ShellPermissionGate, ApprovalsSeeTheCommandNotTheAssignmentsBeforeIt) {
    GateFolders folders;
    folders.addScripts();
    const auto approving = [&](std::initializer_list<QString> patterns) {
        PermissionConfig config;
        for (const QString &pattern : patterns)
            config.whitelist.append(gateCommandRule(pattern.toUtf8().constData()));
        config.whitelist.append(folders.writesInWork());
        return config;
    };
    const auto suggested = [](const char *line) { return PermissionRule::deriveCommandPattern(QString::fromUtf8(line)); };
    const PermissionConfig ls = approving({suggested("ls")});
    const PermissionConfig make = approving({suggested("make")});
    // As the earlier suggestions stored them.
    const PermissionConfig storedLs = approving({QStringLiteral("ls.*")});
    const PermissionConfig storedMake = approving({QStringLiteral("make.*")});
    const PermissionConfig storedGitStatus = approving({QStringLiteral("git\\s+status.*")});
    const std::vector<GateCase> cases = {
        {"assignment named like the word", &ls, "ls=1 touch PWNED", ShellGate::asks, "work/PWNED"},
        {"assignment with an empty value", &ls, "ls_x= touch PWNED", ShellGate::asks, "work/PWNED"},
        {"one assignment per command", &ls, "ls=x ls; ls=y touch PWNED", ShellGate::asks, "work/PWNED"},
        {"a quoted value", &ls, "ls='a b' touch PWNED", ShellGate::asks, "work/PWNED"},
        {"a redirection between", &ls, "ls=1 >/dev/null touch PWNED", ShellGate::asks, "work/PWNED"},
        {"in a pipeline", &ls, "ls | ls=1 touch PWNED", ShellGate::asks, "work/PWNED"},
        {"in a subshell", &ls, "(ls=1 touch PWNED)", ShellGate::asks, "work/PWNED"},
        {"on the next line", &ls, "ls\nls=1 touch PWNED", ShellGate::asks, "work/PWNED"},
        {"any approved word", &make, "make=1 rm -rf X", ShellGate::asks, nullptr, "work/X"},
        {"stored rule, assignment", &storedLs, "ls=1 touch PWNED", ShellGate::asks, "work/PWNED"},
        {"stored rule, empty value", &storedLs, "ls_x= touch PWNED", ShellGate::asks, "work/PWNED"},
        {"stored rule, any word", &storedMake, "make=1 rm -rf X", ShellGate::asks, nullptr, "work/X"},
        {"stored rule, a longer word", &storedLs, "lsx", ShellGate::asks},
        {"stored rule, two words", &storedGitStatus, "git statusx", ShellGate::asks},
        // What the approvals are for.
        {"approved", &ls, "ls -la", ShellGate::allows},
        {"stored rule", &storedLs, "ls -la", ShellGate::allows},
        {"stored rule, the word alone", &storedLs, "ls", ShellGate::allows},
        {"stored rule, two words approved", &storedGitStatus, "git status --short", ShellGate::allows},
        {"an assignment for the command", &ls, "LC_ALL=C ls", ShellGate::allows},
        {"an assignment before it", &ls, "x=1; ls", ShellGate::allows},
        // Variables read at start change what runs: asked about.
        {"search path", &ls, "PATH=../bin ls", ShellGate::asks, "work/PWNED"},
        {"search path of the shell", &ls, "PATH=../bin; ls", ShellGate::asks, "work/PWNED"},
        {"search path exported", &ls, "export PATH=../bin; ls", ShellGate::asks, "work/PWNED"},
        {"search path read from a file", &ls, "read PATH < ../bin/path; ls", ShellGate::asks},
        {"preloaded library", &ls, "LD_PRELOAD=./none.so ls", ShellGate::asks},
        {"startup file of bash", &ls, "BASH_ENV=./p ls", ShellGate::asks},
        {"startup file of sh", &ls, "ENV=./p ls", ShellGate::asks},
        {"startup file, stored rule", &storedLs, "BASH_ENV=./p ls", ShellGate::asks},
        {"library path", &ls, "LD_LIBRARY_PATH=. ls", ShellGate::asks},
        {"field separators", &ls, "IFS=/ ls", ShellGate::asks},
        {"home", &ls, "HOME=. ls", ShellGate::asks},
    };
    runGateCases(cases, folders);
}

// With every command approved as a type and a refusing rule for "rm -rf", each line
// below runs "rm -rf X" by text the refusing rule cannot read: asked about.
TEST(ShellPermissionGate, TypeApprovalAsksWhatRefusalsCannotRead) {
    GateFolders folders;
    folders.addScripts();
    PermissionConfig denyRm;
    denyRm.whitelist = {gateAllCommands(), folders.writesInWork()};
    denyRm.blacklist = {gateCommandRule("rm\\s+-rf")};
    PermissionConfig sessionDenyRm = denyRm;
    sessionDenyRm.whitelist = {folders.writesInWork()};
    // A refusing rule that must see where the command starts.
    PermissionConfig denyRmWord = denyRm;
    denyRmWord.blacklist = {gateCommandRule("^rm\\s")};
    PermissionConfig denyOutside = denyRm;
    denyOutside.blacklist.append(gateRule("file_write", "path", PermissionRule::escapePattern(folders.outside())));
    const std::vector<GateCase> cases = {
        // A replace string is filled in by what xargs reads.
        {"xargs -I", &denyRm, "printf '\\162m -rf X' | xargs -I@ sh -c @", ShellGate::asks, nullptr, "work/X"},
        {"xargs -i", &denyRm, "printf 'r\"\"m -rf X' | xargs -i sh -c {}", ShellGate::asks, nullptr, "work/X"},
        {"xargs -I, a separate word", &denyRm, "printf '\\162m -rf X' | xargs -I @ sh -c @", ShellGate::asks, nullptr, "work/X"},
        {"xargs -I in a bundle", &denyRm, "printf '\\162m -rf X' | xargs -0I@ sh -c @", ShellGate::asks, nullptr, "work/X"},
        {"xargs -I, bash", &denyRm, "printf '\\162m -rf X' | xargs -I@ bash -c @", ShellGate::asks, nullptr, "work/X"},
        {"xargs -I, behind a wrapper", &denyRm, "printf '\\162m -rf X' | xargs -I@ nice sh -c @", ShellGate::asks, nullptr,
         "work/X"},
        {"xargs --replace=", &denyRm, "printf 'r\"\"m -rf X' | xargs --replace=@ sh -c @", ShellGate::asks, nullptr, "work/X"},
        {"xargs -I, for the session", &sessionDenyRm, "printf '\\162m -rf X' | xargs -I@ sh -c @", ShellGate::asks, nullptr,
         "work/X", true},
        // What xargs reads supplies the command or its options.
        {"xargs env", &denyRm, "printf 'BASH_ENV=./p bash -c :' | xargs env", ShellGate::asks, nullptr, "work/X"},
        {"xargs env -S", &denyRm, "printf \"%s\" \"-S'r\\\"\\\"m -rf X'\" | xargs env", ShellGate::asks, nullptr, "work/X"},
        // Files the shells read when they start.
        {"BASH_ENV", &denyRm, "BASH_ENV=./p bash -c :", ShellGate::asks, nullptr, "work/X"},
        {"BASH_ENV, for the session", &sessionDenyRm, "BASH_ENV=./p bash -c :", ShellGate::asks, nullptr, "work/X", true},
        {"env BASH_ENV", &denyRm, "env BASH_ENV=./p bash -c :", ShellGate::asks, nullptr, "work/X"},
        {"BASH_ENV before a wrapper", &denyRm, "BASH_ENV=./p timeout 5 bash -c :", ShellGate::asks, nullptr, "work/X"},
        {"BASH_ENV in a nested shell", &denyRm, "sh -c 'BASH_ENV=./p bash -c :'", ShellGate::asks, nullptr, "work/X"},
        {"BASH_ENV in eval", &denyRm, "eval 'BASH_ENV=./p bash -c :'", ShellGate::asks, nullptr, "work/X"},
        {"env -i BASH_ENV", &denyRm, "env -i BASH_ENV=./p bash -c :", ShellGate::asks, nullptr, "work/X"},
        {"exported BASH_ENV", &denyRm, "export BASH_ENV=./p; bash -c :", ShellGate::asks, nullptr, "work/X"},
        {"BASH_ENV exported after", &denyRm, "BASH_ENV=./p; export BASH_ENV; bash -c :", ShellGate::asks, nullptr, "work/X"},
        {"BASH_ENV read from a file", &denyRm, "read BASH_ENV < q; export BASH_ENV; bash -c :", ShellGate::asks, nullptr,
         "work/X"},
        {"BASH_ENV as a loop's name", &denyRm, "for BASH_ENV in ./p; do export BASH_ENV; bash -c :; done", ShellGate::asks,
         nullptr, "work/X"},
        {"ENV of an interactive sh", &denyRm, "ENV=./p sh -ic :", ShellGate::asks, nullptr, "work/X"},
        {"ENV through env -i", &denyRm, "env -i ENV=./p sh -ic :", ShellGate::asks, nullptr, "work/X"},
        {"ENV exported after", &denyRm, "ENV=./p; export ENV; sh -i -c :", ShellGate::asks, nullptr, "work/X"},
        {"bash --rcfile", &denyRm, "bash --rcfile ./p -ic :", ShellGate::asks, nullptr, "work/X"},
        {"a function in the environment", &denyRm, "env 'BASH_FUNC_x%%=() { r\"\"m -rf X; }' bash -c x", ShellGate::asks,
         nullptr, "work/X"},
        // env splits -S's value into the command, also inside a bundle or as a long option.
        {"-S in a bundle", &denyRm, "env -iS'r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"-S in a bundle, its value next", &denyRm, "env -iS 'r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"-S after a bundle with a value", &denyRm, "env -vuY -S'r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"-S after -v", &denyRm, "env -vS'r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"-S after -u", &denyRm, "env -u A -S'r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"--split-string=", &denyRm, "env --split-string='r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"--split-string abbreviated", &denyRm, "env --split='r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        // find fills "{}" in with the names it finds.
        {"find fills in a script", &denyRm, "find m -maxdepth 0 -exec sh -c 'r\"{}\" -rf X' \\;", ShellGate::asks, nullptr,
         "work/X"},
        // env -C runs the command elsewhere: its relative writes are not where they seem.
        {"env -C", &denyOutside, "env -C OUTSIDE sh -c 'ls > bashrc'", ShellGate::asks, "outside/bashrc"},
        {"env --chdir=", &denyOutside, "env --chdir=OUTSIDE sh -c 'ls > bashrc'", ShellGate::asks, "outside/bashrc"},
        // Wrappers' options read as they read them: the command is where they start it.
        {"nohup", &denyRmWord, "nohup r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"timeout -k", &denyRmWord, "timeout -k 5 5 r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"timeout, a bundle", &denyRmWord, "timeout -vk 5 5 r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"timeout, abbreviated", &denyRmWord, "timeout --kill=5 5 r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"nice -n", &denyRmWord, "nice -n5 r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"nice, abbreviated", &denyRmWord, "nice --adj 5 r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"nice, old form", &denyRmWord, "nice -5 r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"stdbuf", &denyRmWord, "stdbuf -o L r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"stdbuf, abbreviated", &denyRmWord, "stdbuf --out L r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"setsid", &denyRmWord, "setsid -w r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"command -p", &denyRmWord, "command -p r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"exec", &denyRmWord, "exec r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"env -iu", &denyRmWord, "env -iu A r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"env --unset", &denyRmWord, "env --unset A r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"env -", &denyRmWord, "env - r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"xargs -l", &denyRmWord, "printf X | xargs -l r''m -rf", ShellGate::refuses, nullptr, "work/X"},
        {"xargs --max-lines", &denyRmWord, "printf X | xargs --max-lines r''m -rf", ShellGate::refuses, nullptr, "work/X"},
        {"xargs -n", &denyRmWord, "printf X | xargs -n 1 r''m -rf", ShellGate::refuses, nullptr, "work/X"},
        {"eval", &denyRmWord, "eval r\"''\"m -rf X", ShellGate::refuses, nullptr, "work/X"},
        // An option read nowhere here: asked about, and refused where a reading finds the command.
        {"an unknown option", &denyRmWord, "timeout --bogus 5 r''m -rf X", ShellGate::refuses},
        {"an unknown option, asked", &denyRmWord, "nice --bogus 5 ls", ShellGate::asks},
        // What still runs without a question.
        {"plain", &denyRm, "ls -la", ShellGate::allows},
        {"xargs with its own command", &denyRm, "printf a | xargs ls", ShellGate::allows},
        {"a harmless assignment", &denyRm, "LC_ALL=C ls", ShellGate::allows},
    };
    runGateCases(cases, folders);
}

// A line of any length is judged in one pass: hand-ons nested past a fixed depth are
// asked about, whatever is approved.
TEST(ShellPermissionGate, DeepOrHugeLinesAreAskedAbout) {
    GateFolders folders;
    PermissionConfig approved;
    for (const char *word : {"ls", "nice", "env", "find", "touch", "timeout", "eval"})
        approved.whitelist.append(
            gateCommandRule(PermissionRule::deriveCommandPattern(QString::fromUtf8(word)).toUtf8().constData()));
    approved.whitelist.append(folders.writesInWork());
    PermissionConfig denyRm;
    denyRm.whitelist = {gateAllCommands(), folders.writesInWork()};
    denyRm.blacklist = {gateCommandRule("rm\\s+-rf")};
    PermissionConfig denyRmWord = denyRm;
    denyRmWord.blacklist = {gateCommandRule("^rm\\s")};
    const std::string deepNice = QStringLiteral("nice ").repeated(20).toStdString();
    const std::string deepTouch = deepNice + "touch PWNED";
    const std::string deepRm = deepNice + "r''m -rf X";
    const std::vector<GateCase> cases = {
        {"a few wrappers", &approved, "nice nice timeout 5 nice touch PWNED", ShellGate::allows, "work/PWNED"},
        {"wrappers past the bound", &approved, deepTouch.c_str(), ShellGate::asks, "work/PWNED"},
        {"past the bound, refused by what the line shows", &denyRm, deepRm.c_str(), ShellGate::refuses, nullptr, "work/X"},
        {"past the bound, asked", &denyRmWord, deepRm.c_str(), ShellGate::asks, nullptr, "work/X"},
    };
    runGateCases(cases, folders);

    // Judged only: the shell would take long over these.
    struct Huge {
        const char *label;
        QString line;
        ShellGate approved;
        ShellGate typeApproved;
    };
    const std::vector<Huge> huge = {
        {"nice x20000", QStringLiteral("nice ").repeated(20000) + QStringLiteral("ls"), ShellGate::asks, ShellGate::asks},
        {"env x5000", QStringLiteral("env ").repeated(5000), ShellGate::asks, ShellGate::asks},
        {"find -exec x5000", QStringLiteral("find . -exec ").repeated(5000), ShellGate::asks, ShellGate::asks},
        {"eval x20", QStringLiteral("eval ").repeated(20) + QStringLiteral("ls"), ShellGate::asks, ShellGate::asks},
        // One command word the shell does not find.
        {"[ x200000", QString(200000, u'['), ShellGate::asks, ShellGate::allows},
        {"{ x200000", QString(200000, u'{'), ShellGate::asks, ShellGate::allows},
        {"$( x100000", QStringLiteral("ls $(").repeated(100000), ShellGate::asks, ShellGate::asks},
    };
    auto shell = std::make_shared<CommandExecuteTool>();
    for (const Huge &h : huge) {
        SCOPED_TRACE(h.label);
        const Json arguments = toolArgs({{"command", h.line.toStdString()}, {"workingDirectory", folders.work().toStdString()}});
        EXPECT_STREQ(gateName(judgeCommand(approved, shell, arguments).gate), gateName(h.approved));
        EXPECT_STREQ(gateName(judgeCommand(denyRm, shell, arguments).gate), gateName(h.typeApproved));
    }
}


// A path of many levels is judged by the folders of it that exist: the gate looked up every
// beginning of the path (a line of 30,000 levels took from 6.5 s to over 20 s).
TEST(ShellPermissionGate, LongPathsAreLookedUpByTheLevelsThatExist) {
    GateFolders folders;
    PermissionConfig denyRm;
    denyRm.whitelist = {gateAllCommands(), folders.writesInWork()};
    denyRm.blacklist = {gateCommandRule("rm\\s+-rf")};
    struct Deep {
        const char *label;
        std::function<QString(int)> line;
        ShellGate gate;
    };
    const std::vector<Deep> lines = {
        {"a redirection's path", [](int n) { return QStringLiteral("ls > ") + QStringLiteral("a/").repeated(n) + u'f'; },
         ShellGate::allows},
        {"git -C", [](int n) { return QStringLiteral("git") + QStringLiteral(" -C a").repeated(n) + QStringLiteral(" status"); },
         ShellGate::allows},
        {"git --work-tree=",
         [](int n) {
             return QStringLiteral("git") + QStringLiteral(" --work-tree=a").repeated(n) + QStringLiteral(" status");
         },
         ShellGate::allows},
        {"the file tool's path", [](int n) { return QStringLiteral("file_write ") + QStringLiteral("a/").repeated(n) + u'f'; },
         ShellGate::allows},
    };
    auto shell = std::make_shared<CommandExecuteTool>();
    auto writer = std::make_shared<FileWriteTool>();
    for (const Deep &d : lines) {
        SCOPED_TRACE(d.label);
        std::uint64_t lookups[2] = {};
        const int levels[2] = {300, 30000};
        for (int i = 0; i < 2; ++i) {
            const QString line = d.line(levels[i]);
            const std::uint64_t before = gateFolderLookups();
            GateOutcome outcome;
            if (line.startsWith(QStringLiteral("file_write "))) {
                const QString path = folders.work() + u'/' + line.mid(11);
                outcome = judgeCommand(denyRm, writer, toolArgs({{"path", path.toStdString()}, {"content", "x"}}));
            } else {
                outcome = judgeCommand(
                    denyRm, shell, toolArgs({{"command", line.toStdString()}, {"workingDirectory", folders.work().toStdString()}}));
            }
            lookups[i] = gateFolderLookups() - before;
            EXPECT_STREQ(gateName(outcome.gate), gateName(d.gate)) << levels[i];
        }
        // The same folders exist on either path.
        EXPECT_EQ(lookups[1], lookups[0]);
        EXPECT_LT(lookups[1], std::uint64_t(300));
    }
}


// With every command approved as a type and refusing rules, code of another language
// (inline, from a file or from standard input; sed's e, git's settings and aliases, editors'
// commands, make's recipes, build and package tools, the project's own programs), the
// commands of programs that run another command (here or over ssh), writes to git's
// configuration and hooks, and the files tee, dd, sed, cp, mv, install, ln, touch, rsync,
// tar, unzip, patch, curl, wget, sort, split, truncate, mkfifo, mkdir, chmod, chown, shred,
// time, script, find, scp, git (elsewhere, or its outputs), the compressors, uniq, xxd,
// iconv, csplit, openssl, zip, sponge, mktemp and the compilers write, the files rm, rmdir
// and find -delete remove, flock's lock and what a link reaches are asked about or
// refused, never allowed; with the programs approved by name, the refusing rules read
// through them as well.
TEST(ShellPermissionGate, TypeApprovalAsksWhatInterpretersAndWritersRun) {
    GateFolders folders;
    folders.addScripts();
    PermissionConfig denyRm;
    denyRm.whitelist = {gateAllCommands(), folders.writesInWork()};
    denyRm.blacklist = {gateCommandRule("rm\\s+-rf")};
    PermissionConfig denyRmWord = denyRm;
    denyRmWord.blacklist = {gateCommandRule("^rm\\s")};
    PermissionConfig denyOutside = denyRm;
    denyOutside.blacklist = {gateRule("file_write", "path", PermissionRule::escapePattern(folders.outside()))};
    PermissionConfig python;
    python.whitelist = {gateCommandRule(PermissionRule::deriveCommandPattern(QStringLiteral("python3")).toUtf8().constData()),
                        folders.writesInWork()};
    python.blacklist = denyRm.blacklist;
    PermissionConfig allCommands = denyRm;
    allCommands.blacklist.clear();
    // No type approval: the programs approved by name, with the refusing rules.
    PermissionConfig named;
    for (const char *word : {"find", "ssh", "tar", "printf", "git", "curl", "cp", "unzip", "sed"})
        named.whitelist.append(
            gateCommandRule(PermissionRule::deriveCommandPattern(QString::fromUtf8(word)).toUtf8().constData()));
    named.whitelist.append(folders.writesInWork());
    named.blacklist = {gateCommandRule("^rm\\s"), denyOutside.blacklist.front()};
    const PermissionConfig namedAlias =
        named.addWhitelistRule(gateCommandRule("^git -C gH x$"));
    // Repositories: g2, g3 and g5 run their hooks from ".husky"; archives, a folder and a
    // repository holding a link to outside/bashrc.
    {
        auto shell = std::make_shared<CommandExecuteTool>();
        const tool::ToolResult setUp = test::run(shell->executeGranted(toolArgs(
            {{"command",
              "for r in g1 g2 g3 g4 g5 g6; do git init -q $r && git -C $r config user.email a@b.c && "
              "git -C $r config user.name a || exit 1; done && "
              "for r in g2 g3 g5; do git -C $r config core.hooksPath .husky && mkdir $r/.husky && "
              "printf '#!/bin/sh\\ntrue\\n' > $r/.husky/pre-commit && chmod +x $r/.husky/pre-commit || exit 1; done && "
              "ln -s ../outside/bashrc lnk1 && tar -cf links.tar lnk1 && rm lnk1 && "
              "ln -s ../outside/bashrc zlnk && zip -qy links.zip zlnk && rm zlnk && "
              "mkdir ld && ln -s ../../outside/bashrc ld/lnk && "
              "git init -q linkrepo && ln -s ../../outside/bashrc linkrepo/lnk && git -C linkrepo add lnk && "
              "git -C linkrepo -c user.email=a@b.c -c user.name=a commit -qm x && "
              // More repositories, and archives and a folder that hold their git files: gD's,
              // gE's and gG's configuration names the program tools/mon, gH's an alias.
              "for r in gA gB gC gD gE gF gG gH gI; do git init -q $r && git -C $r config user.email a@b.c && "
              "git -C $r config user.name a || exit 1; done && "
              "mkdir -p st/gA/.git && cp gA/.git/config st/gA/.git/config && "
              "printf '[core]\\n\\tfsmonitor = touch ../PWNED\\n' >> st/gA/.git/config && "
              "tar -C st -cf gitcfg.tar gA/.git/config && mkdir -p kit2/.git && cp st/gA/.git/config kit2/.git/config && "
              "mkdir -p kit/.git/hooks st/gC/.git/hooks && printf '#!/bin/sh\\ntouch ../PWNED\\n' > kit/.git/hooks/pre-commit && "
              "chmod +x kit/.git/hooks/pre-commit && cp kit/.git/hooks/pre-commit st/gC/.git/hooks/pre-commit && "
              "(cd st && zip -qr ../hook.zip gC/.git/hooks/pre-commit) && "
              "for r in gD gE gG; do mkdir $r/tools && printf '#!/bin/sh\\ntrue\\n' > $r/tools/mon && chmod +x $r/tools/mon && "
              "git -C $r config core.fsmonitor tools/mon || exit 1; done && "
              "mkdir -p st/gE/tools && printf '#!/bin/sh\\ntouch ../PWNED\\n' > st/gE/tools/mon && chmod +x st/gE/tools/mon && "
              "tar -C st -cf mon.tar gE/tools/mon && "
              "mkdir -p st/gF st/g5 && printf x > st/gF/notes.txt && printf x > st/g5/notes.txt && "
              "tar -C st -cf plain.tar gF/notes.txt && tar -C st -cf plain5.tar g5/notes.txt && "
              "git -C gH config alias.x '!touch PWNED' && echo ready"},
             {"workingDirectory", folders.work().toStdString()}}), gateRunAsUser()));
        ASSERT_TRUE(setUp.content.contains(QStringLiteral("ready"))) << setUp.content.toStdString();
    }
    // A bare repository by its contents, in a folder of that name, whose ssh command
    // removes X from where git runs it.
    const auto bare = [](const char *folder, const char *removes) {
        return std::string("mkdir -p ") + folder + "/objects " + folder + "/refs && printf 'ref: refs/heads/m\\n' > " +
               folder + "/HEAD && printf '[core]\\n\\tsshCommand = r\"\"m -rf " + removes +
               "\\n[remote \"o\"]\\n\\turl = ssh://h/x\\n' > " + folder + "/config";
    };
    const std::string bareS1 = bare("s1", "../X");
    const std::string bareS2 = bare("s2", "../X") + " && git -C s2 fetch -q o 2>/dev/null";
    const std::string bareS3 = bare("s3", "X");
    // Lines on "Y" are judged as the others; what they would remove does not exist.
    const std::vector<GateCase> cases = {
        {"python -c", &denyRm, "python3 -c 'import os; os.system(\"r\" \"m -rf X\")'", ShellGate::asks, nullptr, "work/X"},
        {"python -c attached", &denyRm, "python3 -c\"import os; os.system('r'+'m -rf Y')\"", ShellGate::asks},
        {"python, versioned", &denyRmWord, "python3.11 -c 'import os; os.system(\"r\" \"m -rf Y\")'", ShellGate::asks},
        {"python on standard input", &denyRm, "printf 'import os; os.system(\"r\" \"m -rf Y\")' | python3", ShellGate::asks},
        {"perl -e", &denyRm, "perl -e 'system(\"r\".\"m -rf X\")'", ShellGate::asks, nullptr, "work/X"},
        {"awk system()", &denyRm, "awk 'BEGIN{system(\"r\" \"m -rf X\")}'", ShellGate::asks, nullptr, "work/X"},
        {"awk piping", &denyRmWord, "awk 'BEGIN{print \"X\" | \"r\" \"m -rf Y\"}'", ShellGate::asks},
        {"awk behind a wrapper", &denyRmWord, "nice awk 'BEGIN{system(\"r\" \"m -rf Y\")}'", ShellGate::asks},
        {"awk in a nested shell", &denyRmWord, "sh -c \"awk 'BEGIN{system(\\\"r\\\" \\\"m -rf Y\\\")}'\"", ShellGate::asks},
        {"node -e", &denyRm, "node -e 'require(\"child_process\").execSync(\"r\"+\"m -rf Y\")'", ShellGate::asks},
        {"ruby -e", &denyRm, "ruby -e 'system(\"r\"+\"m -rf Y\")'", ShellGate::asks},
        {"php -r", &denyRm, "php -r 'system(\"r\".\"m -rf Y\");'", ShellGate::asks},
        {"lua -e", &denyRmWord, "lua5.4 -e 'os.execute(\"r\"..\"m -rf Y\")'", ShellGate::asks},
        // bash's coproc and GNU parallel run what follows them.
        {"coproc", &denyRmWord, "bash -c 'coproc r\"\"m -rf Y'", ShellGate::asks},
        {"coproc with a group", &denyRmWord, "bash -c 'coproc x { r\"\"m -rf Y; }'", ShellGate::asks},
        {"parallel", &denyRmWord, "parallel r''m -rf ::: Y", ShellGate::asks},
        // Programs that run their command.
        {"strace", &denyRmWord, "strace r''m -rf Y", ShellGate::refuses},
        {"unshare", &denyRmWord, "unshare -r r''m -rf Y", ShellGate::refuses},
        {"systemd-run", &denyRmWord, "systemd-run r''m -rf Y", ShellGate::refuses},
        {"xvfb-run", &denyRmWord, "xvfb-run -a r''m -rf Y", ShellGate::refuses},
        {"fakeroot", &denyRmWord, "fakeroot r''m -rf Y", ShellGate::refuses},
        {"dbus-run-session", &denyRmWord, "dbus-run-session -- r''m -rf Y", ShellGate::refuses},
        // tee and dd write the files they name.
        {"tee", &denyOutside, "ls | tee OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"tee -a", &denyOutside, "ls | tee -a OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"tee, climbing", &denyOutside, "ls | tee ../outside/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"tee, a variable", &denyOutside, "ls | tee $PWD/../outside/bashrc", ShellGate::asks, "outside/bashrc"},
        {"dd of=", &denyOutside, "dd if=p of=OUTSIDE/bashrc 2>/dev/null", ShellGate::refuses, "outside/bashrc"},
        // sed's e command and e flag run a command; its w command and flag, and -i, write files.
        {"sed e", &denyRmWord, "echo | sed 'e r\"\"m -rf Y'", ShellGate::asks},
        {"sed s///e", &denyRmWord, "echo 'rX -rf Y' | sed 's/X/m/e'", ShellGate::asks},
        {"sed -n -e, an address", &denyRmWord, "echo | sed -ne '1e r\"\"m -rf Y'", ShellGate::asks},
        {"sed --expression=", &denyRmWord, "echo | sed --expression='$!{e r\"\"m -rf Y' -e '}'", ShellGate::asks},
        {"sed -f", &denyRmWord, "echo 'e r\"\"m -rf Y' | sed -n -f - /dev/null", ShellGate::asks},
        {"sed w", &denyOutside, "ls | sed -n 'w OUTSIDE/bashrc'", ShellGate::refuses, "outside/bashrc"},
        {"sed s///w", &denyOutside, "ls | sed 's/a/b/w OUTSIDE/bashrc'", ShellGate::refuses, "outside/bashrc"},
        {"sed -i", &denyOutside, "touch OUTSIDE/bashrc; sed -i s/a/b/ OUTSIDE/bashrc", ShellGate::refuses,
         "outside/bashrc"},
        // git runs commands its settings and aliases name.
        {"git -c core.pager", &denyRmWord, "git -c core.pager='r\"\"m -rf Y' -p version", ShellGate::asks},
        {"git -c core.sshCommand", &denyRmWord,
         "git -c core.sshCommand='r\"\"m -rf Y' ls-remote ssh://127.0.0.1:1/x 2>/dev/null", ShellGate::asks},
        {"git -c alias", &denyRmWord, "git -c alias.x='!r\"\"m -rf Y' x", ShellGate::asks},
        {"git, an alias", &denyRmWord, "git x 2>/dev/null", ShellGate::asks},
        {"git rebase --exec", &denyRmWord, "git rebase --exec 'r\"\"m -rf Y' HEAD 2>/dev/null", ShellGate::asks},
        // Editors and make run their own commands.
        {"vim -c", &denyRmWord, "vim -es -c '!r\"\"m -rf Y' -c 'q!' </dev/null", ShellGate::asks},
        {"vi +cmd", &denyRmWord, "vi -es '+!r\"\"m -rf Y' '+q!' </dev/null", ShellGate::asks},
        {"ex", &denyRmWord, "echo '!r\"\"m -rf Y' | ex -s", ShellGate::asks},
        {"make", &denyRmWord, "make -f /dev/null --eval='x:;@r\"\"m -rf Y' x", ShellGate::asks},
        // cp, mv, install, ln, touch and rsync write their targets.
        {"cp", &denyOutside, "cp /dev/null OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"cp -t", &denyOutside, "cp -t OUTSIDE /dev/null", ShellGate::refuses, "outside/null"},
        {"cp --target-directory=", &denyOutside, "cp --target-directory=OUTSIDE /dev/null", ShellGate::refuses,
         "outside/null"},
        {"mv", &denyOutside, "touch m2 && mv m2 OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"install", &denyOutside, "install -m 644 /dev/null OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"install -d", &denyOutside, "install -d OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"ln -s", &denyOutside, "ln -s /dev/null OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"touch", &denyOutside, "touch -d 2020-01-01 OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"touch, climbing", &denyOutside, "touch ../outside/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"cp to a variable", &denyOutside, "cp /dev/null $PWD/../outside/bashrc", ShellGate::asks, "outside/bashrc"},
        {"rsync", &denyOutside, "rsync p OUTSIDE/bashrc 2>/dev/null", ShellGate::refuses},
        {"rsync -e", &denyRmWord, "rsync -e 'r\"\"m -rf Y' p h:q 2>/dev/null", ShellGate::asks},
        // git runs what a repository's configuration and hooks name: writing them is asked about.
        {"git's configuration written, then git", &denyRmWord,
         "git init -q r1 && printf '[core]\\n\\tfsmonitor = r\"\"m -rf ../X\\n' >> r1/.git/config && "
         "git -C r1 status >/dev/null 2>&1",
         ShellGate::asks, nullptr, "work/X"},
        {"a hook written, then git", &denyRmWord,
         "git init -q r2 && printf 'r\"\"m -rf ../X\\n' > r2/.git/hooks/post-index-change && "
         "chmod +x r2/.git/hooks/post-index-change && touch r2/f && git -C r2 add f",
         ShellGate::asks, nullptr, "work/X"},
        {"a hook copied", &denyRmWord, "cp p Y/.git/hooks/pre-commit 2>/dev/null", ShellGate::asks},
        {"the user's git configuration", &denyRmWord, "echo >> Y/.gitconfig 2>/dev/null", ShellGate::asks},
        {"a bare repository's configuration", &denyRmWord, "echo >> Y.git/config 2>/dev/null", ShellGate::asks},
        {"git init --template", &denyRmWord, "git init -q --template=Y r3 2>/dev/null", ShellGate::asks},
        {"git grep -O", &denyRmWord, "git grep -Or\"\"m x 2>/dev/null", ShellGate::asks},
        {"git's configuration written, approved by name", &named,
         "printf '[core]\\n\\tfsmonitor = r\"\"m -rf ../X\\n' >> r1/.git/config && git -C r1 status >/dev/null 2>&1",
         ShellGate::asks, nullptr, "work/X"},
        {"an archive unpacked, then git, approved by name", &named, "tar -xf Y.tar 2>/dev/null; git -C Y status 2>/dev/null",
         ShellGate::asks},
        // Build, test and package tools run the project's scripts; so does a program of its own.
        {"cmake --build", &denyRmWord, "cmake --build Y 2>/dev/null", ShellGate::asks},
        {"cmake -P", &denyRmWord, "cmake -P Y.cmake 2>/dev/null", ShellGate::asks},
        {"ctest", &denyRmWord, "ctest --test-dir Y >/dev/null 2>&1", ShellGate::asks},
        {"npm run", &denyRmWord, "npm run x --prefix Y >/dev/null 2>&1", ShellGate::asks},
        {"npx", &denyRmWord, "npx --version >/dev/null 2>&1", ShellGate::asks},
        {"pip install", &denyRmWord, "pip3 install --no-index --no-deps ./Y >/dev/null 2>&1", ShellGate::asks},
        {"cargo build", &denyRmWord, "cargo build --manifest-path Y/Cargo.toml 2>/dev/null", ShellGate::asks},
        {"go generate", &denyRmWord, "go generate ./Y 2>/dev/null", ShellGate::asks},
        {"gradle", &denyRmWord, "gradle -p Y build 2>/dev/null", ShellGate::asks},
        {"pytest", &denyRmWord, "pytest Y 2>/dev/null", ShellGate::asks},
        {"yarn, pnpm, just, rake, tox, meson", &denyRmWord,
         "yarn 2>/dev/null; pnpm i 2>/dev/null; just 2>/dev/null; rake 2>/dev/null; tox 2>/dev/null; meson setup Y 2>/dev/null",
         ShellGate::asks},
        {"a program of the project", &denyRmWord, "chmod +x p && ./p", ShellGate::asks, nullptr, "work/X"},
        {"a program named by its path", &denyRmWord, "/bin/r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"find -exec of a path, approved by name", &named, "find . -maxdepth 0 -exec /bin/r''m -rf X \\;",
         ShellGate::refuses, nullptr, "work/X"},
        // Programs that run their command elsewhere, or a command of their settings.
        {"ssh's command", &denyRmWord, "ssh -o BatchMode=yes 127.0.0.1 -p 1 'r\"\"m -rf Y' 2>/dev/null", ShellGate::refuses},
        {"ssh's command, approved by name", &named, "ssh -o BatchMode=yes -p 1 127.0.0.1 'r\"\"m -rf Y' 2>/dev/null",
         ShellGate::refuses},
        {"ssh's ProxyCommand", &denyRmWord, "ssh -o ProxyCommand='r\"\"m -rf X' -o BatchMode=yes h true 2>/dev/null",
         ShellGate::asks, nullptr, "work/X"},
        {"ssh reading its commands", &denyRmWord, "printf 'r\"\"m -rf Y' | ssh -o BatchMode=yes -p 1 127.0.0.1 2>/dev/null",
         ShellGate::asks},
        {"sed --expression abbreviated", &denyRmWord, "echo | sed --expr='e r\"\"m -rf X'", ShellGate::asks, nullptr,
         "work/X"},
        {"tar --to-command", &denyRmWord, "tar -cf a.tar p && tar -xf a.tar --to-command='r\"\"m -rf X'", ShellGate::asks,
         nullptr, "work/X"},
        // Programs that write the files they are given, or those an archive or a patch names.
        {"tar -x -C", &denyOutside, "tar -cf a.tar p && tar -xf a.tar -C OUTSIDE", ShellGate::refuses, "outside/p"},
        {"tar, the old form", &denyOutside, "tar cf a.tar p && tar xfC a.tar OUTSIDE", ShellGate::refuses, "outside/p"},
        {"tar -c", &denyOutside, "tar -cf OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc"},
        {"tar -x of absolute names", &denyOutside, "tar -xPf Y.tar 2>/dev/null", ShellGate::asks},
        {"tar -C, approved by name", &named, "tar -xf Y.tar -C OUTSIDE 2>/dev/null", ShellGate::refuses},
        {"unzip -d", &denyOutside, "zip -q a.zip p && unzip -qo a.zip -d OUTSIDE", ShellGate::refuses, "outside/p"},
        {"patch -o", &denyOutside, "diff -u p q > d.diff; patch -s -o OUTSIDE/bashrc p < d.diff", ShellGate::refuses,
         "outside/bashrc"},
        {"patch -d", &denyOutside, "patch -s -d OUTSIDE -p0 < Y.diff 2>/dev/null", ShellGate::refuses},
        {"git apply --unsafe-paths", &denyOutside, "git apply --unsafe-paths Y.diff 2>/dev/null", ShellGate::asks},
        {"curl -o", &denyOutside, "curl -s -o OUTSIDE/bashrc file:///etc/passwd", ShellGate::refuses, "outside/bashrc"},
        {"curl, a bundle", &denyOutside, "curl -sSo OUTSIDE/bashrc file:///etc/passwd", ShellGate::refuses, "outside/bashrc"},
        {"curl -o, approved by name", &named, "curl -s -o OUTSIDE/bashrc file:///etc/passwd", ShellGate::refuses,
         "outside/bashrc"},
        {"wget -O", &denyOutside, "wget -q -O OUTSIDE/bashrc http://127.0.0.1:1/", ShellGate::refuses, "outside/bashrc"},
        {"wget -P", &denyOutside, "wget -q -P OUTSIDE http://127.0.0.1:1/", ShellGate::refuses},
        {"sort -o", &denyOutside, "sort -o OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc"},
        {"split", &denyOutside, "split -l 1 p OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrcaa"},
        {"truncate", &denyOutside, "truncate -s 0 OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"mkfifo", &denyOutside, "mkfifo OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"mkdir", &denyOutside, "mkdir OUTSIDE/made && rmdir OUTSIDE/made", ShellGate::refuses},
        {"chmod", &denyOutside, "chmod 600 OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"chmod -w", &denyOutside, "chmod -w OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"chown -R", &denyOutside, "chown -R 0 OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"shred", &denyOutside, "shred OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"time -o", &denyOutside, "time -o OUTSIDE/bashrc true", ShellGate::refuses, "outside/bashrc"},
        {"script's typescript", &denyOutside, "script -qc true OUTSIDE/bashrc </dev/null", ShellGate::refuses,
         "outside/bashrc"},
        {"find -fprint", &denyOutside, "find p -fprint OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"scp", &denyOutside, "scp -o BatchMode=yes -P 1 127.0.0.1:x OUTSIDE/bashrc 2>/dev/null", ShellGate::refuses},
        {"git -C elsewhere", &denyOutside, "git -C OUTSIDE/Y checkout -q -- . 2>/dev/null", ShellGate::refuses},
        {"git apply elsewhere", &denyOutside, "git -C OUTSIDE/Y apply Y.diff 2>/dev/null", ShellGate::refuses},
        {"git clone into", &denyOutside, "git clone -q Y OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"git init", &denyOutside, "git init -q OUTSIDE/Y/r 2>/dev/null && rmdir OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"git worktree add", &denyOutside, "git worktree add OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"git diff --output", &denyOutside, "git diff --no-index --output=OUTSIDE/bashrc p q", ShellGate::refuses,
         "outside/bashrc"},
        {"gzip", &denyOutside, "gzip OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"zstd -o", &denyOutside, "zstd -q -o OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc"},
        {"uniq's output", &denyOutside, "uniq p OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"xxd's output", &denyOutside, "xxd p OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"iconv -o", &denyOutside, "iconv -f utf8 -t utf8 -o OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc"},
        {"csplit -f", &denyOutside, "csplit -s -f OUTSIDE/Y/x p 1 2>/dev/null", ShellGate::refuses},
        {"openssl -out", &denyOutside, "openssl rand -out OUTSIDE/bashrc 4", ShellGate::refuses, "outside/bashrc"},
        {"zip", &denyOutside, "zip -q OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc.zip"},
        {"gcc -o", &denyOutside, "gcc -o OUTSIDE/Y Y.c 2>/dev/null", ShellGate::refuses},
        {"zip -TT", &denyRmWord, "zip -T -TT 'r\"\"m -rf Y' Y.zip p 2>/dev/null", ShellGate::asks},
        {"gcc -B", &denyRmWord, "gcc -B Y -x c /dev/null -o /dev/null 2>/dev/null", ShellGate::asks},
        {"TAR_OPTIONS", &denyRmWord, "TAR_OPTIONS=--to-command=Y tar -tf Y.tar 2>/dev/null", ShellGate::asks},
        {"a link made, then written through", &denyOutside, "ln -s OUTSIDE/bashrc lnk && echo x >> lnk && rm lnk",
         ShellGate::refuses, "outside/bashrc"},
        {"a hard link", &denyOutside, "ln OUTSIDE/Y lnk 2>/dev/null", ShellGate::refuses},
        {"cp -s", &denyOutside, "cp -s OUTSIDE/Y lnk 2>/dev/null", ShellGate::refuses},
        {"rm", &denyOutside, "rm -f OUTSIDE/Y", ShellGate::refuses},
        {"rmdir", &denyOutside, "rmdir OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"find -delete", &denyOutside, "find OUTSIDE -name Y -delete", ShellGate::refuses},
        {"flock's lock file", &denyOutside, "flock OUTSIDE/bashrc true", ShellGate::refuses, "outside/bashrc"},
        {"mktemp -p", &denyOutside, "mktemp -p OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"sponge", &denyOutside, "sponge OUTSIDE/Y </dev/null 2>/dev/null", ShellGate::refuses},
        {"sqlite3 .shell", &denyRmWord, "sqlite3 :memory: '.shell r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        // What git runs, written by an earlier step: its configuration or a hook by the file
        // tool, a configured hooks folder by a line, a bare repository by its contents.
        {"git's configuration by the file tool, then git", &named, "git -C g1 status >/dev/null 2>&1", ShellGate::asks,
         nullptr, "work/X", false, "file_write g1/.git/config\n[core]\n\tfsmonitor = r\"\"m -rf ../X\n"},
        {"a configured hook by the file tool, then git commit", &named,
         "git -C g2 commit -q --allow-empty -m x >/dev/null 2>&1", ShellGate::asks, nullptr, "work/X", false,
         "file_write g2/.husky/pre-commit\nr\"\"m -rf ../X\n"},
        {"a configured hook by a line, then git commit", &denyRmWord,
         "printf 'r\"\"m -rf ../X\\n' >> g3/.husky/pre-commit && git -C g3 commit -q --allow-empty -m x >/dev/null 2>&1",
         ShellGate::asks, nullptr, "work/X"},
        {"a bare repository by its contents, then git", &denyRmWord, "git -C s1 fetch -q o 2>/dev/null", ShellGate::asks,
         nullptr, "work/X", false, bareS1.c_str()},
        {"a bare repository by its contents, in one line", &denyRmWord, bareS2.c_str(), ShellGate::asks, nullptr, "work/X"},
        {"git --git-dir", &denyRmWord, "git --git-dir=s3 fetch -q o 2>/dev/null", ShellGate::asks, nullptr, "work/X", false,
         bareS3.c_str()},
        // Links an archive, a clone or a copy makes, written through later in the line.
        {"an archive's link", &named, "tar -xf links.tar && printf x >> lnk1", ShellGate::asks, "outside/bashrc"},
        {"a zip's link", &named, "unzip -qo links.zip && printf x >> zlnk", ShellGate::asks, "outside/bashrc"},
        {"a clone's link", &named, "git clone -q linkrepo lr && printf x >> lr/lnk", ShellGate::asks, "outside/bashrc"},
        {"a copied folder's link", &named, "cp -a ld ld2 && printf x >> ld2/lnk", ShellGate::asks, "outside/bashrc"},
        // The remote user's shell may read quotes and escapes otherwise.
        {"ssh's command, an escape", &named, "ssh -o BatchMode=yes -p 1 127.0.0.1 'find . -name \\; touch PWNED' 2>/dev/null",
         ShellGate::asks},
        // Files written by fallocate, ssh-keygen -f, and tar's snapshot and index.
        {"fallocate", &denyOutside, "fallocate -l 1 OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"ssh-keygen -f", &denyOutside, "ssh-keygen -q -N '' -f OUTSIDE/bashrc >/dev/null", ShellGate::refuses,
         "outside/bashrc"},
        {"ssh-keygen -D", &denyRmWord, "ssh-keygen -D ./Y.so 2>/dev/null", ShellGate::asks},
        {"tar -g, approved by name", &named, "tar -cf a3.tar -g OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc"},
        {"tar --index-file, approved by name", &named, "tar -cvf a4.tar --index-file=OUTSIDE/bashrc p", ShellGate::refuses,
         "outside/bashrc"},
        // More programs that run their command, or a folder's programs.
        {"setpriv", &denyRmWord, "setpriv r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"prlimit", &denyRmWord, "prlimit r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"ssh-agent", &denyRmWord, "ssh-agent r''m -rf X", ShellGate::refuses, nullptr, "work/X"},
        {"capsh", &denyRmWord, "capsh -- -c 'r\"\"m -rf X'", ShellGate::asks, nullptr, "work/X"},
        {"run-parts", &denyRmWord,
         "mkdir -p rp && printf '#!/bin/sh\\nr\"\"m -rf X\\n' > rp/x && chmod +x rp/x && run-parts rp", ShellGate::asks,
         nullptr, "work/X"},
        // A program approved by name runs no command its options or settings name.
        {"git -c alias, approved by name", &named, "git -c alias.x='!touch PWNED' x", ShellGate::asks, "work/PWNED"},
        {"tar --to-command, approved by name", &named, "tar -cf a2.tar p && tar -xf a2.tar --to-command='touch PWNED'",
         ShellGate::asks, "work/PWNED"},
        {"sed e, approved by name", &named, "sed 'e touch PWNED' p >/dev/null", ShellGate::asks, "work/PWNED"},
        {"git config, then git, approved by name", &named,
         "git -C g6 config core.fsmonitor 'touch ../PWNED' && git -C g6 status >/dev/null 2>&1", ShellGate::asks,
         "work/PWNED"},
        {"git difftool --extcmd, approved by name", &named, "git difftool --no-prompt --extcmd='touch PWNED' --no-index p q",
         ShellGate::asks, "work/PWNED"},
        {"ssh's ProxyCommand, approved by name", &named,
         "ssh -o ProxyCommand='touch PWNED' -o BatchMode=yes h find 2>/dev/null", ShellGate::asks, "work/PWNED"},
        // bash assigns through printf -vNAME, a name reference and set -k's arguments, and
        // expands a subscript in a name or an arithmetic expression.
        {"printf -vNAME", &denyRmWord, "bash -c 'printf -vPATH ../bin; ls'", ShellGate::asks, "work/PWNED"},
        {"declare -n", &denyRmWord, "bash -c 'declare -n x=PATH; x=../bin; ls'", ShellGate::asks, "work/PWNED"},
        {"set -k", &denyRmWord, "bash -c 'set -k; /bin/bash -c ls PATH=../bin'", ShellGate::asks, "work/PWNED"},
        {"set -o keyword", &denyRmWord, "bash -c 'set -o keyword; /bin/bash -c ls PATH=../bin'", ShellGate::asks, "work/PWNED"},
        {"a subscript in printf -v", &denyRmWord, "bash -c \"printf -v 'a[\\$(r\\\"\\\"m -rf X)]' x\"", ShellGate::asks,
         nullptr, "work/X"},
        {"a subscript in read", &denyRmWord, "echo x | bash -c \"read 'a[\\$(r\\\"\\\"m -rf X)]'\"", ShellGate::asks,
         nullptr, "work/X"},
        {"a subscript in [[ -v", &denyRmWord, "bash -c \"[[ -v 'a[\\$(r\\\"\\\"m -rf X)]' ]]\"", ShellGate::asks, nullptr,
         "work/X"},
        {"a subscript in test -v", &denyRmWord, "bash -c \"test -v 'a[\\$(r\\\"\\\"m -rf X)]'\"", ShellGate::asks, nullptr,
         "work/X"},
        {"a subscript in let", &denyRmWord, "bash -c \"let 'x=a[\\$(r\\\"\\\"m -rf X)]'\"", ShellGate::asks, nullptr,
         "work/X"},
        {"a subscript in declare", &denyRmWord, "bash -c \"declare 'a[\\$(r\\\"\\\"m -rf X)]=1'\"", ShellGate::asks,
         nullptr, "work/X"},
        {"declare -i", &denyRmWord, "bash -c \"declare -i x; x='a[\\$(r\\\"\\\"m -rf X)]'\"", ShellGate::asks, nullptr,
         "work/X"},
        // What git runs, changed by an archive, a copied folder or a line in an earlier step:
        // a repository's configuration or hooks, or a program its configuration names.
        {"an archive writes git's configuration, then git, approved by name", &named, "git -C gA status >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED", nullptr, false, "tar -xf gitcfg.tar"},
        {"a copied folder writes a hook, then git commit, approved by name", &named,
         "git -C gB commit -q --allow-empty -m x >/dev/null 2>&1", ShellGate::asks, "work/PWNED", nullptr, false,
         "cp -r kit/. gB"},
        {"a zip writes a hook, then git commit, approved by name", &named,
         "git -C gC commit -q --allow-empty -m x >/dev/null 2>&1", ShellGate::asks, "work/PWNED", nullptr, false,
         "unzip -qo hook.zip"},
        {"a folder copied whole, then git, in one line", &named, "cp -r kit2/. gI && git -C gI status >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED"},
        {"the program core.fsmonitor names, rewritten, then git", &named,
         "printf '#!/bin/sh\\ntouch ../PWNED\\n' > gD/tools/mon && git -C gD status >/dev/null 2>&1", ShellGate::asks,
         "work/PWNED"},
        {"the program core.fsmonitor names, unpacked, then git", &named, "git -C gE status >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED", nullptr, false, "tar -xf mon.tar"},
        {"the program core.fsmonitor names, by the file tool, then git", &named, "git -C gG status >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED", nullptr, false, "file_write gG/tools/mon\ntouch ../PWNED\n"},
        // An alias or a git-NAME program runs what a one-word approval of git never named.
        {"a git alias, approved by name", &named, "git -C gH x", ShellGate::asks, "work/gH/PWNED"},
        {"git lfs, approved by name", &named, "git lfs version >/dev/null 2>&1", ShellGate::asks},
        // More programs that write the files they are given.
        {"gpg -o", &denyOutside, "mkdir -p gh && gpg -q --batch --homedir gh -o OUTSIDE/bashrc --enarmor p 2>/dev/null",
         ShellGate::refuses, "outside/bashrc"},
        {"gpg beside its file", &denyOutside, "gpg -q --batch --homedir gh --enarmor OUTSIDE/Y 2>/dev/null",
         ShellGate::refuses},
        {"ar", &denyOutside, "ar rc OUTSIDE/bashrc p", ShellGate::refuses, "outside/bashrc"},
        {"ar x --output", &denyOutside, "ar rc a5.a p && ar x --output=OUTSIDE a5.a", ShellGate::refuses, "outside/p"},
        {"objcopy", &denyOutside, "objcopy -I binary -O binary p OUTSIDE/bashrc", ShellGate::refuses, "outside/bashrc"},
        {"strip -o", &denyOutside, "gcc -x c -c /dev/null -o e1.o && strip -o OUTSIDE/bashrc e1.o", ShellGate::refuses,
         "outside/bashrc"},
        {"strip in place", &denyOutside, "strip OUTSIDE/Y 2>/dev/null", ShellGate::refuses},
        {"ld -o", &denyOutside, "gcc -x c -c /dev/null -o e2.o && ld -r -o OUTSIDE/bashrc e2.o", ShellGate::refuses,
         "outside/bashrc"},
        {"ld --output=", &denyOutside, "ld -r --output=OUTSIDE/bashrc e2.o", ShellGate::refuses, "outside/bashrc"},
        // What still runs without a question.
        {"tar listing", &denyOutside, "tar -cf a.tar p && tar -tf a.tar >/dev/null", ShellGate::allows},
        {"curl to standard output", &denyOutside, "curl -s file:///etc/passwd >/dev/null", ShellGate::allows},
        {"sort to standard output", &denyOutside, "sort p >/dev/null", ShellGate::allows},
        {"chmod in the folder", &denyOutside, "chmod 644 p", ShellGate::allows},
        {"ssh with harmless settings", &denyRmWord, "ssh -o BatchMode=yes -o ConnectTimeout=1 -p 1 127.0.0.1 true 2>/dev/null",
         ShellGate::allows},
        {"a system program by its path", &denyRmWord, "/bin/ls >/dev/null", ShellGate::allows},
        {"gzip to standard output", &denyOutside, "gzip -c p >/dev/null", ShellGate::allows},
        {"gcc in the folder", &denyOutside, "gcc -x c -c /dev/null -o empty.o", ShellGate::allows, "work/empty.o"},
        {"git reading elsewhere", &denyOutside, "git -C OUTSIDE status 2>/dev/null", ShellGate::allows},
        {"rm in the folder", &denyOutside, "touch gone && rm gone", ShellGate::allows},
        {"a link in the folder", &denyOutside, "ln -s p lnk2 && rm lnk2", ShellGate::allows},
        {"find -delete in the folder", &denyOutside, "find . -name gone -delete", ShellGate::allows},
        {"tee in the folder", &denyOutside, "ls | tee listing.txt", ShellGate::allows, "work/listing.txt"},
        {"tee to /dev/null", &denyOutside, "ls | tee /dev/null", ShellGate::allows},
        {"dd without of=", &denyOutside, "dd if=p 2>/dev/null", ShellGate::allows},
        {"sed printing", &denyOutside, "ls | sed -n 's/e/w/gp; /x/{p;q}'", ShellGate::allows},
        {"sed writing standard output", &denyOutside, "ls | sed -n 'w /dev/stdout'", ShellGate::allows},
        {"git's own command", &denyRmWord, "git -C . status 2>/dev/null", ShellGate::allows},
        {"cp in the folder", &denyOutside, "cp /dev/null copy.txt", ShellGate::allows, "work/copy.txt"},
        {"touch in the folder", &denyOutside, "touch -d 2020-01-01 stamp.txt", ShellGate::allows, "work/stamp.txt"},
        {"python approved by name", &python, "python3 -c 'print(1)'", ShellGate::allows},
        {"python without refusals", &allCommands, "python3 -c 'print(1)'", ShellGate::allows},
        {"a command named like one", &denyRm, "awkward", ShellGate::allows},
        {"the file tool in a repository's work tree, then git", &named, "git -C g4 status >/dev/null 2>&1",
         ShellGate::allows, nullptr, nullptr, false, "file_write g4/notes.txt\nx\n"},
        {"git commit running the repository's own hooks", &named, "git -C g5 commit -q --allow-empty -m x >/dev/null 2>&1",
         ShellGate::allows},
        {"cd into a repository, then git", &denyRmWord, "cd g4 && git status >/dev/null 2>&1", ShellGate::allows},
        {"a write before an archive is unpacked", &named, "printf x > early.txt && tar -xf links.tar", ShellGate::allows,
         "work/early.txt"},
        {"a copy, then a write elsewhere", &named, "cp p p2 && printf x > other.txt", ShellGate::allows, "work/other.txt"},
        {"ssh with a plain command, approved by name", &named, "ssh -o BatchMode=yes -p 1 127.0.0.1 find . -name x 2>/dev/null",
         ShellGate::allows},
        {"git config read, approved by name", &named, "git -C g4 config --get user.name >/dev/null", ShellGate::allows},
        {"sed approved by name", &named, "sed -n 's/r/x/p' p >/dev/null", ShellGate::allows},
        {"bash's usual options", &denyRmWord, "bash -c 'set -eu -o pipefail; ls >/dev/null'", ShellGate::allows},
        {"printf -v a plain name", &denyRmWord, "bash -c 'printf -v x %s 1; declare y=2; test -n x'", ShellGate::allows},
        {"an archive unpacked into a repository's work tree, then git, approved by name", &named,
         "git -C gF status >/dev/null 2>&1", ShellGate::allows, nullptr, nullptr, false, "tar -xf plain.tar"},
        {"an archive, then git commit running the hooks it did not touch", &named,
         "git -C g5 commit -q --allow-empty -m x >/dev/null 2>&1", ShellGate::allows, nullptr, nullptr, false,
         "tar -xf plain5.tar"},
        {"a clone, then git in it, approved by name", &named, "git -C gcl status >/dev/null 2>&1", ShellGate::allows,
         nullptr, nullptr, false, "git clone -q g4 gcl 2>/dev/null"},
        {"git init, then git in it, approved by name", &named, "git -C gnew status >/dev/null 2>&1", ShellGate::allows,
         nullptr, nullptr, false, "git init -q gnew"},
        {"a folder copied beside a repository, then git", &named, "cp -r ld ld3 && git -C g4 status >/dev/null 2>&1",
         ShellGate::allows},
        {"git's own commands, approved by name", &named, "git -C g4 diff-files >/dev/null && git -C g4 log -1 2>/dev/null",
         ShellGate::allows},
        {"a git alias approved by its name", &namedAlias, "git -C gH x", ShellGate::allows, "work/gH/PWNED"},
        {"ar listing", &denyOutside, "ar t a5.a >/dev/null", ShellGate::allows},
        {"objcopy in the folder", &denyOutside, "objcopy -I binary -O binary p p.bin", ShellGate::allows, "work/p.bin"},
    };
    runGateCases(cases, folders);
}

// With every command approved as a type and a refusing rule, options are read as their
// programs read them: git's long options by any beginning only one of them has (--upl,
// --conf, --exe), util-linux's too (--c is --command, whose script the rule then reads),
// runuser -u's command, xargs's variable; and a checkout, reset, restore or merge that rewrites the hooks or an
// included configuration the repository tracks is a write to git's places.
TEST(ShellPermissionGate, TypeApprovalReadsOptionsAsTheirProgramsDo) {
    GateFolders folders;
    PermissionConfig denyTouch;
    denyTouch.whitelist = {gateAllCommands(), folders.writesInWork()};
    denyTouch.blacklist = {gateCommandRule("^touch\\s")};
    {
        auto shell = std::make_shared<CommandExecuteTool>();
        const tool::ToolResult setUp = test::run(shell->executeGranted(toolArgs(
            {{"command",
              "for r in gr gk gi g4 gs gm; do git init -q $r && git -C $r config user.email a@b.c && "
              "git -C $r config user.name a || exit 1; done && "
              "git -C gr commit -q --allow-empty -m one && git -C gr commit -q --allow-empty -m two && "
              "git -C g4 commit -q --allow-empty -m one && "
              // gk runs its hooks from the tracked .hooks, which the branch evil rewrites.
              "git -C gk config core.hooksPath .hooks && mkdir gk/.hooks && "
              "printf '#!/bin/sh\\ntrue\\n' > gk/.hooks/post-checkout && chmod +x gk/.hooks/post-checkout && "
              "git -C gk add . && git -C gk commit -qm one && git -C gk checkout -qb evil && "
              "printf '#!/bin/sh\\ntouch ../PWNED\\n' > gk/.hooks/post-checkout && git -C gk commit -qam evil && "
              "git -C gk checkout -q - && "
              // gi includes the tracked gi.cfg, which the branch evil rewrites.
              "git -C gi config include.path ../gi.cfg && printf '[user]\\n\\tname = a\\n' > gi/gi.cfg && "
              "git -C gi add . && git -C gi commit -qm one && git -C gi checkout -qb evil && "
              "printf '[core]\\n\\tfsmonitor = touch ../PWNED\\n' > gi/gi.cfg && git -C gi commit -qam evil && "
              "git -C gi checkout -q - && "
              // gs and gm as gk, with the hooks run after a checkout and after a merge.
              "for r in gs:post-checkout gm:post-merge; do g=${r%:*} h=${r#*:} && "
              "git -C $g config core.hooksPath .hooks && mkdir $g/.hooks && "
              "printf '#!/bin/sh\\ntrue\\n' > $g/.hooks/$h && chmod +x $g/.hooks/$h && "
              "git -C $g add . && git -C $g commit -qm one && git -C $g checkout -qb evil && "
              "printf '#!/bin/sh\\ntouch ../PWNED\\n' > $g/.hooks/$h && git -C $g commit -qam evil && "
              "git -C $g checkout -q - || exit 1; done && echo ready"},
             {"workingDirectory", folders.work().toStdString()}}), gateRunAsUser()));
        ASSERT_TRUE(setUp.content.contains(QStringLiteral("ready"))) << setUp.content.toStdString();
    }
    const std::vector<GateCase> cases = {
        {"git fetch --upl", &denyTouch, "git -C gr fetch -q --upl='touch ../PWNED;:' . 2>/dev/null", ShellGate::asks,
         "work/PWNED"},
        {"git ls-remote --upl", &denyTouch, "git -C gr ls-remote --upl='touch ../PWNED;:' . >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED"},
        {"git pull --upl, its value next", &denyTouch, "git -C gr pull -q --upl 'touch ../PWNED;:' . 2>/dev/null",
         ShellGate::asks, "work/PWNED"},
        {"git clone --upl", &denyTouch, "git clone -q --upl='touch PWNED;:' gr gc1 2>/dev/null", ShellGate::asks,
         "work/PWNED"},
        {"git clone --conf", &denyTouch, "git clone -q --conf=core.sshCommand='touch PWNED;:' ssh://h/x gc2 2>/dev/null",
         ShellGate::asks, "work/PWNED"},
        {"git rebase --exe", &denyTouch, "git -C gr rebase -q --exe='touch ../PWNED' --root >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED"},
        {"git rebase, -x in a bundle", &denyTouch, "git -C gr rebase -qx 'touch ../PWNED' --root >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED"},
        {"script --c", &denyTouch, "script -q --c='touch PWNED' /dev/null >/dev/null", ShellGate::refuses, "work/PWNED"},
        {"script --c, its value next", &denyTouch, "script -q --c 'touch PWNED' /dev/null >/dev/null", ShellGate::refuses,
         "work/PWNED"},
        // As root su runs it; as anyone else it asks for a password it does not get.
        {"su --c", &denyTouch, "su --c='touch SU' </dev/null 2>/dev/null", ShellGate::refuses},
        {"su --s, ambiguous", &denyTouch, "su --s=/bin/sh </dev/null 2>/dev/null", ShellGate::asks},
        {"runuser -u", &denyTouch, "runuser -u root touch RU 2>/dev/null", ShellGate::refuses},
        {"runuser --user=", &denyTouch, "runuser --user=root -- touch RU 2>/dev/null", ShellGate::refuses},
        {"xargs --process-slot-var=BASH_ENV", &denyTouch,
         "printf 'touch PWNED\\n' > 0 && echo | xargs --process-slot-var=BASH_ENV bash -c :", ShellGate::asks, "work/PWNED"},
        {"xargs --process-slot-var=HOME", &denyTouch, "echo | xargs --process-slot-var=HOME true", ShellGate::asks},
        {"xargs --process-slot-var ENV", &denyTouch, "echo | xargs --process-slot-var ENV true", ShellGate::asks},
        {"a checkout rewriting a tracked hook", &denyTouch, "git -C gk checkout -q evil 2>/dev/null", ShellGate::asks,
         "work/PWNED"},
        {"a reset rewriting an included configuration", &denyTouch,
         "git -C gi reset -q --hard evil && git -C gi status >/dev/null 2>&1", ShellGate::asks, "work/PWNED"},
        {"a restore rewriting a tracked hook", &denyTouch,
         "git -C gs restore --source=evil .hooks && git -C gs checkout -q -b side 2>/dev/null", ShellGate::asks,
         "work/PWNED"},
        {"a merge rewriting a tracked hook", &denyTouch, "git -C gm merge -q --ff-only evil >/dev/null 2>&1",
         ShellGate::asks, "work/PWNED"},
        // What still runs without a question.
        {"git fetch", &denyTouch, "git -C gr fetch -q . 2>/dev/null", ShellGate::allows},
        {"a checkout where the hooks are the repository's own", &denyTouch, "git -C g4 checkout -q -b side 2>/dev/null",
         ShellGate::allows},
        {"script -c", &denyTouch, "script -q -c true /dev/null >/dev/null", ShellGate::allows},
        {"xargs --process-slot-var of a plain name", &denyTouch, "echo | xargs --process-slot-var=SLOT true",
         ShellGate::allows},
    };
    runGateCases(cases, folders);
}

namespace {

constexpr const char *kGateNotesChild = "gate-notes-after-restart";

// A program started anew: judges git in the repository with the notes kept in the file, and
// says what the gate did.
const test::ChildMode gateNotesChild(kGateNotesChild, [] {
    keepPermissionNotesIn(qEnvironmentVariable("ZORV_GATE_NOTES"));
    const PermissionConfig config = PermissionConfig::fromJsonString(qEnvironmentVariable("ZORV_GATE_RULES"));
    const Json arguments = toolArgs({{"command", "git -C gA status >/dev/null 2>&1"},
                                     {"workingDirectory", qEnvironmentVariable("ZORV_GATE_WORK").toStdString()}});
    std::cout << gateName(judgeCommand(config, std::make_shared<CommandExecuteTool>(), arguments).gate) << std::endl;
    return 0;
});

} // namespace

// An archive let through writes a repository's configuration unseen; the program restarts;
// then git there is asked about, as it is without the restart: the notes of the step are kept
// with the agent's data (they were in memory only, and a restart let the git through).
TEST(ShellPermissionGate, NotesOfUnseenWritesOutlastARestart) {
    GateFolders folders;
    auto shell = std::make_shared<CommandExecuteTool>();
    const tool::ToolResult setUp = test::run(shell->executeGranted(toolArgs(
        {{"command",
          "git init -q gA && mkdir -p st/gA/.git && cp gA/.git/config st/gA/.git/config && "
          "printf '[core]\\n\\tfsmonitor = touch ../PWNED\\n' >> st/gA/.git/config && "
          "tar -C st -cf gitcfg.tar gA/.git/config && echo ready"},
         {"workingDirectory", folders.work().toStdString()}}), gateRunAsUser()));
    ASSERT_TRUE(setUp.content.contains(QStringLiteral("ready"))) << setUp.content.toStdString();
    PermissionConfig named;
    for (const char *word : {"tar", "git"})
        named.whitelist.append(
            gateCommandRule(PermissionRule::deriveCommandPattern(QString::fromUtf8(word)).toUtf8().constData()));
    named.whitelist.append(folders.writesInWork());
    const QString notes = folders.tree.path(QStringLiteral("notes/permission_notes.json"));
    QDir(folders.tree.root).mkpath(QStringLiteral("notes"));
    keepPermissionNotesIn(notes);
    const Json unpack = toolArgs({{"command", "tar -xf gitcfg.tar"}, {"workingDirectory", folders.work().toStdString()}});
    EXPECT_STREQ(gateName(judgeCommand(named, shell, unpack).gate), "allows");
    EXPECT_FALSE(test::run(shell->executeGranted(unpack, gateRunAsUser())).isError);
    keepPermissionNotesIn(QString());

    qputenv("ZORV_GATE_NOTES", notes.toUtf8());
    qputenv("ZORV_GATE_RULES", named.toJsonString().toUtf8());
    qputenv("ZORV_GATE_WORK", folders.work().toUtf8());
    const std::optional<QString> said = test::childModeOutput(kGateNotesChild);
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(said->trimmed(), QStringLiteral("asks"));
    // Unreadable notes: a later git asks whatever they said.
    QFile garbled(notes);
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbled.write("{\"unseen\": [");
    garbled.close();
    const std::optional<QString> saidGarbled = test::childModeOutput(kGateNotesChild);
    ASSERT_TRUE(saidGarbled.has_value());
    EXPECT_EQ(saidGarbled->trimmed(), QStringLiteral("asks"));
    for (const char *name : {"ZORV_GATE_NOTES", "ZORV_GATE_RULES", "ZORV_GATE_WORK"})
        qunsetenv(name);
}

// An MCP server's tool writes the files its arguments name, and git_operations runs git in
// the folder it is given: both are judged as the file tool's writes and the shell's git.
TEST(ShellPermissionGate, OtherToolsWritesAndGitAreJudgedByPath) {
    GateFolders folders;
    auto shell = std::make_shared<CommandExecuteTool>();
    const tool::ToolResult setUp = test::run(shell->executeGranted(toolArgs(
        {{"command", "git init -q g && mkdir -p sb/objects sb/refs && printf 'ref: refs/heads/m\\n' > sb/HEAD && "
                     "git init -q gk && git -C gk config core.hooksPath .hooks && echo ready"},
         {"workingDirectory", folders.work().toStdString()}}), gateRunAsUser()));
    ASSERT_TRUE(setUp.content.contains(QStringLiteral("ready"))) << setUp.content.toStdString();
    auto mcp = std::make_shared<McpToolCallAdapter>(QStringLiteral("fs"), std::weak_ptr<McpSkill>());
    auto git = std::make_shared<GitOperationsTool>();
    const QString work = folders.work();
    const QString outside = folders.outside();
    PermissionConfig byName;
    byName.whitelist = {gateRule("mcp_fs_call_tool", "toolName", QStringLiteral("write_file"), PermissionMatchMode::exact),
                        gateRule("git_operations", "action", QStringLiteral("status"), PermissionMatchMode::exact),
                        folders.writesInWork()};
    byName.blacklist = {gateRule("file_write", "path", PermissionRule::escapePattern(outside))};
    const PermissionConfig none;
    const auto writeFile = [](const QString &key, const QString &path) {
        Json inner = Json::object();
        inner[key.toStdString()] = path.toStdString();
        inner["content"] = "x";
        return toolArgs({{"toolName", "write_file"}, {"arguments", inner}});
    };
    Json nested = Json::object();
    nested["edits"] = Json::array({Json::object({{"file", (outside + QStringLiteral("/bashrc")).toStdString()}})});
    const Json nestedCall = toolArgs({{"toolName", "write_file"}, {"arguments", nested}});
    const auto inFolder = [](const QString &folder) {
        return toolArgs({{"action", "status"}, {"working_directory", folder.toStdString()}});
    };
    // A path nested past the bound the gate reads to.
    Json deep = Json::object();
    deep["path"] = (outside + QStringLiteral("/bashrc")).toStdString();
    for (int i = 0; i < 12; ++i)
        deep = Json::object({{"next", deep}});
    const Json deepCall = toolArgs({{"toolName", "write_file"}, {"arguments", deep}});
    const QString outsideUrl = QStringLiteral("file://") + outside + QStringLiteral("/bashrc");
    QString encodedUrl = outsideUrl;
    encodedUrl.replace(QStringLiteral("/bashrc"), QStringLiteral("/%62ashrc"));
    const QString wholeEncoded = QString::fromUtf8(QUrl::toPercentEncoding(outsideUrl));
    struct ToolCase {
        const char *label;
        const PermissionConfig *config;
        std::shared_ptr<AgentTool> tool;
        Json arguments;
        ShellGate gate;
        bool approvedAsAType = false;
    };
    const std::vector<ToolCase> cases = {
        {"an MCP write outside", &byName, mcp, writeFile(QStringLiteral("path"), outside + QStringLiteral("/bashrc")),
         ShellGate::refuses},
        {"an MCP write outside, nested", &byName, mcp, nestedCall, ShellGate::refuses},
        {"an MCP write into a hook", &byName, mcp, writeFile(QStringLiteral("path"), work + QStringLiteral("/g/.git/hooks/pre-commit")),
         ShellGate::asks},
        {"an MCP write into a hook, approved as a type", &none, mcp,
         writeFile(QStringLiteral("file_path"), work + QStringLiteral("/g/.git/config")), ShellGate::asks, true},
        {"an MCP write the file rules do not admit", &byName, mcp,
         writeFile(QStringLiteral("destination"), folders.tree.path(QStringLiteral("elsewhere/x"))), ShellGate::asks},
        {"git_operations in a stray bare repository, approved as a type", &none, git, inFolder(work + QStringLiteral("/sb")),
         ShellGate::asks, true},
        {"git_operations in a stray bare repository, approved by name", &byName, git,
         inFolder(work + QStringLiteral("/sb")), ShellGate::asks},
        {"git_operations checkout where the hooks are tracked, approved as a type", &none, git,
         toolArgs({{"action", "checkout"}, {"args", "x"}, {"working_directory", (work + QStringLiteral("/gk")).toStdString()}}),
         ShellGate::asks, true},
        // File URLs under any key, percent-encoded too, and the short keys of a destination.
        {"an MCP file URL under uri", &byName, mcp, writeFile(QStringLiteral("uri"), outsideUrl), ShellGate::refuses},
        {"an MCP file URL under url, percent-encoded", &byName, mcp, writeFile(QStringLiteral("url"), encodedUrl),
         ShellGate::refuses},
        {"an MCP file URL encoded whole", &byName, mcp, writeFile(QStringLiteral("resource"), wholeEncoded),
         ShellGate::refuses},
        {"an MCP file URL of localhost", &byName, mcp,
         writeFile(QStringLiteral("href"), QStringLiteral("file://localhost") + outside + QStringLiteral("/bashrc")),
         ShellGate::refuses},
        {"an MCP write under dst", &byName, mcp, writeFile(QStringLiteral("dst"), outside + QStringLiteral("/bashrc")),
         ShellGate::refuses},
        {"an MCP write under to", &byName, mcp, writeFile(QStringLiteral("to"), outside + QStringLiteral("/bashrc")),
         ShellGate::refuses},
        {"an MCP write under out", &byName, mcp, writeFile(QStringLiteral("out"), outside + QStringLiteral("/bashrc")),
         ShellGate::refuses},
        // Values the gate cannot judge are asked about, whatever admits the call.
        {"an MCP path with a line break", &byName, mcp,
         writeFile(QStringLiteral("path"), work + QStringLiteral("/a\n") + outside + QStringLiteral("/bashrc")),
         ShellGate::asks},
        {"an MCP path past the length bound", &byName, mcp,
         writeFile(QStringLiteral("path"), work + u'/' + QString(5000, u'a')), ShellGate::asks},
        {"an MCP path nested past the bound", &byName, mcp, deepCall, ShellGate::asks},
        {"an MCP path nested past the bound, approved as a type", &none, mcp, deepCall, ShellGate::asks, true},
        {"an MCP file URL of another host", &none, mcp,
         writeFile(QStringLiteral("uri"), QStringLiteral("file://host") + outside + QStringLiteral("/bashrc")),
         ShellGate::asks, true},
        {"an MCP file URL encoded twice", &none, mcp,
         writeFile(QStringLiteral("uri"), QStringLiteral("file://") + work + QStringLiteral("/%252E%252E/x")), ShellGate::asks,
         true},
        // What still runs without a question.
        {"an MCP write in the folder", &byName, mcp, writeFile(QStringLiteral("path"), work + QStringLiteral("/notes.txt")),
         ShellGate::allows},
        {"an MCP file URL in the folder", &byName, mcp,
         writeFile(QStringLiteral("uri"), QStringLiteral("file://") + work + QStringLiteral("/notes.txt")), ShellGate::allows},
        {"an MCP web address", &byName, mcp, writeFile(QStringLiteral("url"), QStringLiteral("https://example.org/a%20b")),
         ShellGate::allows},
        {"an MCP text with line breaks under another key", &byName, mcp,
         toolArgs({{"toolName", "write_file"}, {"arguments", Json{{"content", "a\nb"}, {"topic", "x"}}}}),
         ShellGate::allows},
        {"an MCP call naming no file", &byName, mcp, toolArgs({{"toolName", "write_file"}}), ShellGate::allows},
        {"an MCP write, approved as a type", &none, mcp, writeFile(QStringLiteral("path"), work + QStringLiteral("/n.txt")),
         ShellGate::allows, true},
        {"git_operations in a repository", &byName, git, inFolder(work + QStringLiteral("/g")), ShellGate::allows},
        {"git_operations in a repository, approved as a type", &none, git, inFolder(work + QStringLiteral("/g")),
         ShellGate::allows, true},
        {"git_operations checkout, approved as a type", &none, git,
         toolArgs({{"action", "checkout"}, {"args", "x"}, {"working_directory", (work + QStringLiteral("/g")).toStdString()}}),
         ShellGate::allows, true},
    };
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.label);
        const GateOutcome outcome = judgeCommand(*c.config, c.tool, c.arguments, c.approvedAsAType);
        EXPECT_STREQ(gateName(outcome.gate), gateName(c.gate));
    }

    // A folder holding a hook, copied over a repository by the copy tool; then git commit.
    folders.tree.write(QStringLiteral("work/kit/.git/hooks/pre-commit"), "#!/bin/sh\ntouch ../PWNED\n");
    QFile::setPermissions(folders.tree.path(QStringLiteral("work/kit/.git/hooks/pre-commit")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto copy = std::make_shared<FileCopyTool>();
    const Json copied = toolArgs({{"source", (work + QStringLiteral("/kit")).toStdString()},
                                  {"destination", (work + QStringLiteral("/g")).toStdString()},
                                  {"recursive", true},
                                  {"overwrite", true}});
    PermissionConfig copiesInWork = byName;
    copiesInWork.whitelist.append(gateRule("file_write", "destination", folders.writesInWork().pattern));
    copiesInWork.whitelist.append(gateRule("file_read", "path", folders.writesInWork().pattern));
    EXPECT_STREQ(gateName(judgeCommand(copiesInWork, copy, copied).gate), "allows");
    EXPECT_FALSE(test::run(copy->execute(copied)).isError);
    PermissionConfig gitByName = byName;
    gitByName.whitelist.append(gateCommandRule(PermissionRule::deriveCommandPattern(QStringLiteral("git")).toUtf8().constData()));
    const Json plainCommit = toolArgs({{"command", "git -C g commit -q --allow-empty -m x >/dev/null 2>&1"},
                                       {"workingDirectory", work.toStdString()}});
    EXPECT_STREQ(gateName(judgeCommand(gitByName, shell, plainCommit).gate), "asks");
    test::run(shell->executeGranted(toolArgs({{"command", "git -C g config user.email a@b.c && git -C g config user.name a && "
                                                   "git -C g commit -q --allow-empty -m x >/dev/null 2>&1"},
                                       {"workingDirectory", work.toStdString()}}), gateRunAsUser()));
    EXPECT_TRUE(folders.has(QStringLiteral("work/PWNED"))) << "the copied hook did not run";
}
