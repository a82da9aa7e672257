#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/rule_pattern.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::ScriptTool;

namespace {

PermissionRule commandRule(const char *pattern, PermissionMatchMode mode = PermissionMatchMode::regex) {
    PermissionRule rule;
    rule.tool = QStringLiteral("command_execute");
    rule.arg = QStringLiteral("command");
    rule.pattern = QString::fromUtf8(pattern);
    rule.mode = mode;
    return rule;
}

PermissionRule permissionRuleOf(const char *tool, std::optional<const char *> arg, const char *pattern,
                                PermissionMatchMode mode) {
    PermissionRule rule;
    rule.tool = QString::fromUtf8(tool);
    if (arg)
        rule.arg = QString::fromUtf8(*arg);
    rule.pattern = QString::fromUtf8(pattern);
    rule.mode = mode;
    return rule;
}

Json commandArgs(const char *command) {
    Json args = Json::object();
    args["command"] = command;
    return args;
}

const char *verdictName(PermissionVerdict v) {
    return v == PermissionVerdict::allow ? "allow" : v == PermissionVerdict::deny ? "deny" : "ask";
}

std::shared_ptr<ScriptTool> permissionTool(const char *name, const char *type, std::optional<const char *> argKey) {
    auto tool = std::make_shared<ScriptTool>(QString::fromUtf8(name));
    tool->needsPermission = true;
    tool->type = QString::fromUtf8(type);
    if (argKey)
        tool->argKey = QString::fromUtf8(*argKey);
    return tool;
}

} // namespace

TEST(PermissionRules, ShellLinesAreJudgedPartByPart) {
    PermissionConfig gitOnly;
    gitOnly.whitelist = {commandRule("git\\s+status")};
    PermissionConfig gitAndCd = gitOnly.addWhitelistRule(commandRule("cd"));
    PermissionConfig noRm;
    noRm.blacklist = {commandRule("rm\\s+-rf")};
    PermissionConfig lsOnly;
    lsOnly.whitelist = {commandRule("ls")};
    PermissionConfig lsNoRm = lsOnly;
    lsNoRm.blacklist = noRm.blacklist;
    PermissionConfig noPreload;
    noPreload.blacklist = {commandRule("^LD_PRELOAD=")};
    PermissionConfig allCommands;
    allCommands.whitelist = {permissionRuleOf("command_execute", "command", "ignored", PermissionMatchMode::all)};

    struct Case {
        const char *label;
        const PermissionConfig *config;
        const char *command;
        PermissionVerdict verdict;
    };
    const std::vector<Case> cases = {
        {"whitelisted", &gitOnly, "git status", PermissionVerdict::allow},
        {"one part unlisted", &gitOnly, "cd repo && git status", PermissionVerdict::ask},
        {"both parts listed", &gitAndCd, "cd repo && git status", PermissionVerdict::allow},
        {"blacklisted part", &noRm, "ls; rm -rf /tmp/x", PermissionVerdict::deny},
        {"blacklist searches", &noRm, "echo x && sudo rm -rf /", PermissionVerdict::deny},
        {"blacklist in substitution", &noRm, "ls $(rm -rf ~/x)", PermissionVerdict::deny},
        {"no command", &gitOnly, "", PermissionVerdict::ask},
        {"only separators", &gitOnly, ";&&", PermissionVerdict::ask},
        // Whitelist patterns match from the start of a part.
        {"pattern later in the part", &lsOnly, "echo ls", PermissionVerdict::ask},
        {"comment", &lsOnly, "rm -rf ~/x # ls", PermissionVerdict::ask},
        {"line break", &lsOnly, "ls\nrm -rf ~/x", PermissionVerdict::ask},
        {"line break blacklisted", &lsNoRm, "ls\nrm -rf ~/x", PermissionVerdict::deny},
        {"substitution", &lsOnly, "ls $(rm -rf ~/x)", PermissionVerdict::ask},
        {"backquotes", &lsOnly, "ls `rm -rf ~/x`", PermissionVerdict::ask},
        {"process substitution", &lsOnly, "ls <(rm -rf ~/x)", PermissionVerdict::ask},
        {"substitution in double quotes", &lsOnly, "ls \"$(id)\"", PermissionVerdict::ask},
        {"quoted text stays text", &lsOnly, "ls '$(id)' -la", PermissionVerdict::allow},
        {"quoted line break", &lsOnly, "ls 'a\nb'", PermissionVerdict::allow},
        {"all mode", &allCommands, "ls $(rm x) && echo y", PermissionVerdict::allow},
        {"CJK", &lsOnly, "ls 文件夹 | ls 🚀", PermissionVerdict::allow},
        // Admitting rules see the command word on; refusing rules also the assignments before it.
        {"assignment before the word", &lsOnly, "LC_ALL=C ls", PermissionVerdict::allow},
        {"assignment named like the word", &lsOnly, "ls=1 rm -rf ~/x", PermissionVerdict::ask},
        {"refused assignment", &noPreload, "ls; LD_PRELOAD=x.so ls", PermissionVerdict::deny},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(verdictName(c.config->evaluate(QStringLiteral("command_execute"), commandArgs(c.command))),
                     verdictName(c.verdict))
            << c.label;

    EXPECT_EQ(gitOnly.evaluate(QStringLiteral("command_execute"), Json::object()), PermissionVerdict::ask);
    EXPECT_THROW(gitOnly.evaluate(QStringLiteral("command_execute"), Json{{"command", 5}}), Json::type_error);
}

// A command pattern of the form the suggestions used to store (a word or two, then ".*")
// admits those words whole; other patterns keep their meaning, refusing ones too.
TEST(PermissionRules, StoredSuggestionsEndAtAWord) {
    struct Case {
        const char *pattern;
        const char *command;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"ls.*", "ls", true},
        {"ls.*", "ls -la", true},
        {"ls.*", "lsblk", false},
        {"ls.*", "ls=1 ls", true},
        {"git\\s+status.*", "git status -s", true},
        {"git\\s+status.*", "git statusx", false},
        {"git\\s+status.*", "git", false},
        {"a\\.b.*", "a.b x", true},
        {"a\\.b.*", "a.bc", false},
        {"\\./run\\.sh.*", "./run.sh --fast", true},
        // Not of that form: read as written.
        {"l[a-z]+.*", "lsblk", true},
        {"ls", "lsblk", true},
        {"ls\\b.*", "ls -la", true},
        {"^ls.*", "lsblk", true},
    };
    for (const Case &c : cases) {
        PermissionConfig config;
        config.whitelist = {commandRule(c.pattern)};
        EXPECT_EQ(config.evaluate(QStringLiteral("command_execute"), commandArgs(c.command)) == PermissionVerdict::allow,
                  c.admitted)
            << c.pattern << " on " << c.command;
    }
    PermissionConfig refusing;
    refusing.blacklist = {commandRule("ls.*")};
    EXPECT_EQ(refusing.evaluate(QStringLiteral("command_execute"), commandArgs("lsblk")), PermissionVerdict::deny);
}

TEST(PermissionRules, RuleMatchingByMode) {
    struct Case {
        const char *label;
        PermissionRule rule;
        const char *type;
        Json args;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"all ignores arg and pattern", permissionRuleOf("file_write", "path", "nothing", PermissionMatchMode::all),
         "file_write", Json{{"path", "/x"}}, true},
        {"all other type", permissionRuleOf("file_write", std::nullopt, "*", PermissionMatchMode::all), "file_read",
         Json::object(), false},
        {"no arg", permissionRuleOf("file_write", std::nullopt, "", PermissionMatchMode::exact), "file_write",
         Json{{"path", "/x"}}, true},
        {"exact", permissionRuleOf("git_operations", "action", "status", PermissionMatchMode::exact),
         "git_operations", Json{{"action", "status"}}, true},
        {"exact other", permissionRuleOf("git_operations", "action", "status", PermissionMatchMode::exact),
         "git_operations", Json{{"action", "commit"}}, false},
        {"arg absent", permissionRuleOf("file_read", "path", ".*", PermissionMatchMode::regex), "file_read",
         Json::object(), false},
        {"arg not text", permissionRuleOf("file_read", "path", ".*", PermissionMatchMode::regex), "file_read",
         Json{{"path", 3}}, false},
        {"regex searches", permissionRuleOf("web_fetch", "url", "example", PermissionMatchMode::regex), "web_fetch",
         Json{{"url", "https://example.com"}}, true},
        {"dot never matches a line break", permissionRuleOf("t", "a", "^x.y$", PermissionMatchMode::regex), "t",
         Json{{"a", "x\ny"}}, false},
        {"case sensitive", permissionRuleOf("t", "a", "abc", PermissionMatchMode::regex), "t", Json{{"a", "ABC"}},
         false},
        {"invalid pattern", permissionRuleOf("t", "a", "(", PermissionMatchMode::regex), "t", Json{{"a", "("}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule.matches(QString::fromUtf8(c.type), c.args), c.matches) << c.label;

    // A pattern that runs past the match limit: a blacklist refuses, a whitelist admits nothing.
    PermissionConfig runaway;
    runaway.blacklist = {permissionRuleOf("t", "a", "(a+)+$", PermissionMatchMode::regex)};
    runaway.whitelist = {permissionRuleOf("u", "a", "(a+)+$", PermissionMatchMode::regex)};
    const std::string subject = std::string(40, 'a') + "!";
    EXPECT_EQ(runaway.evaluate(QStringLiteral("t"), Json{{"a", subject}}), PermissionVerdict::deny);
    EXPECT_EQ(runaway.evaluate(QStringLiteral("u"), Json{{"a", subject}}), PermissionVerdict::ask);

    // Path patterns of the whitelist match from the start; the blacklist still searches.
    PermissionConfig paths;
    paths.whitelist = {permissionRuleOf("file_read", "path", "/home/u/p/.*", PermissionMatchMode::regex)};
    paths.blacklist = {permissionRuleOf("file_read", "path", "\\.ssh", PermissionMatchMode::regex)};
    EXPECT_EQ(paths.evaluate(QStringLiteral("file_read"), Json{{"path", "/home/u/p/a.txt"}}), PermissionVerdict::allow);
    EXPECT_EQ(paths.evaluate(QStringLiteral("file_read"), Json{{"path", "/etc/home/u/p/a"}}), PermissionVerdict::ask);
    EXPECT_EQ(paths.evaluate(QStringLiteral("file_read"), Json{{"path", "/home/u/p/.ssh/k"}}), PermissionVerdict::deny);
}

// One meaning for every rule of the agent and of the assistant: "." never matches a
// line break, and a refusing rule judges each line of a value on its own too.
TEST(PermissionRules, PatternsJudgeLinesAlike) {
    struct Case {
        const char *pattern;
        const char *subject;
        RulePattern::Result whole;
        RulePattern::Result anyLine;
    };
    const RulePattern::Result yes = RulePattern::Result::matched;
    const RulePattern::Result no = RulePattern::Result::notMatched;
    const std::vector<Case> cases = {
        {"^x.y$", "x\ny", no, no},
        {"^ls.*$", "ls\nrm -rf ~", no, yes},
        {"^rm", "ls\nrm -rf ~", no, yes},
        {"secret$", "a/secret\nb", no, yes},
        {"a\\sb", "a\nb", yes, yes},
        {"(", "(", no, no},
        {"(a+)+$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", RulePattern::Result::limitReached,
         RulePattern::Result::limitReached},
        // Lines are tried where the pattern read line by line matches, whole lines only.
        {"^a\\sb$", "x\na\nb", no, no},
        {"^b$", "x\na\nb", no, yes},
        {"x(?=$)", "x\ny", no, yes},
        {"(?<!a)b", "ab\nb", yes, yes},
    };
    for (const Case &c : cases) {
        const auto compiled = RulePattern::shared(QString::fromUtf8(c.pattern));
        EXPECT_EQ(compiled->search(QString::fromUtf8(c.subject)), c.whole) << c.pattern << " in " << c.subject;
        EXPECT_EQ(compiled->searchAnyLine(QString::fromUtf8(c.subject)), c.anyLine) << c.pattern << " in " << c.subject;
    }
    EXPECT_EQ(RulePattern::shared(QStringLiteral("x")), RulePattern::shared(QStringLiteral("x")));
    // A line of many lines is searched in one pass; one that makes the line-wise reading
    // match across lines without end counts as past the limit.
    const QString manyLines = QStringLiteral("ls\n").repeated(100000);
    EXPECT_EQ(RulePattern::shared(QStringLiteral("^rm"))->searchAnyLine(manyLines + QStringLiteral("rm x")), yes);
    EXPECT_EQ(RulePattern::shared(QStringLiteral("^rm"))->searchAnyLine(manyLines), no);
    EXPECT_EQ(RulePattern::shared(QStringLiteral("^a\\sb$"))->searchAnyLine(QStringLiteral("x") +
                                                                              QStringLiteral("\na\nb").repeated(10000)),
              RulePattern::Result::limitReached);

    PermissionConfig secrets;
    secrets.blacklist = {permissionRuleOf("file_read", "path", "^/etc/", PermissionMatchMode::regex)};
    secrets.whitelist = {permissionRuleOf("file_read", "path", "^/home/.*$", PermissionMatchMode::regex)};
    EXPECT_EQ(secrets.evaluate(QStringLiteral("file_read"), Json{{"path", "/home/u/a\n/etc/passwd"}}),
              PermissionVerdict::deny);
    EXPECT_EQ(secrets.evaluate(QStringLiteral("file_read"), Json{{"path", "/home/u/a\nb"}}), PermissionVerdict::ask);
}

TEST(PermissionRules, JsonFormsAndIdentity) {
    const PermissionConfig single = PermissionConfig::fromJsonString(QStringLiteral(R"({"whitelist":[{"tool":"file_write"}]})"));
    ASSERT_EQ(single.whitelist.size(), 1);
    EXPECT_TRUE(single.blacklist.isEmpty());
    EXPECT_EQ(single.whitelist[0].pattern, QString());
    EXPECT_EQ(single.whitelist[0].mode, PermissionMatchMode::exact);
    EXPECT_FALSE(single.whitelist[0].arg.has_value());
    EXPECT_EQ(single.evaluate(QStringLiteral("file_write"), Json{{"path", "/any"}}), PermissionVerdict::allow);

    for (const char *broken : {"", "not json", "[1]", R"({"whitelist":[{"pattern":"x"}]})",
                               R"({"whitelist":[{"tool":5}]})", R"({"blacklist":"x"})"})
        EXPECT_EQ(PermissionConfig::fromJsonString(QString::fromUtf8(broken)), PermissionConfig()) << broken;
    EXPECT_THROW(PermissionRule::fromJson(Json{{"pattern", "x"}}), Json::exception);

    PermissionRule rule = permissionRuleOf("git_operations", "action", "status", PermissionMatchMode::regex);
    rule.createTime = Moment::local(2026, 3, 4, 5, 6, 7, 8);
    const Json written = rule.toJson();
    EXPECT_EQ(written.dump(),
              R"({"tool":"git_operations","arg":"action","pattern":"status","mode":"regex","createTime":"2026-03-04T05:06:07.008"})");
    const PermissionRule read = PermissionRule::fromJson(written);
    EXPECT_EQ(read, rule);
    EXPECT_EQ(read.createTime, rule.createTime);
    EXPECT_EQ(PermissionRule::fromJson(Json{{"tool", "t"}, {"mode", "weird"}, {"createTime", "nonsense"}}).mode,
              PermissionMatchMode::exact);
    EXPECT_FALSE(PermissionRule::fromJson(Json{{"tool", "t"}, {"createTime", "nonsense"}}).createTime.has_value());

    PermissionConfig config;
    config.whitelist = {rule};
    config.blacklist = {commandRule("rm")};
    EXPECT_EQ(PermissionConfig::fromJsonString(config.toJsonString()), config);
    EXPECT_EQ(PermissionConfig().toJsonString(), QStringLiteral(R"({"whitelist":[],"blacklist":[]})"));

    // Equality and hash leave the time out; an absent arg differs from an empty one.
    PermissionRule later = rule;
    later.createTime = Moment::local(2027, 1, 1);
    EXPECT_EQ(later, rule);
    EXPECT_EQ(qHash(later), qHash(rule));
    EXPECT_EQ((QSet<PermissionRule>{rule, later}).size(), 1);
    PermissionRule noArg = permissionRuleOf("t", std::nullopt, "p", PermissionMatchMode::exact);
    PermissionRule emptyArg = permissionRuleOf("t", "", "p", PermissionMatchMode::exact);
    EXPECT_FALSE(noArg == emptyArg);
    EXPECT_EQ(permissionRuleOf("command_execute", std::nullopt, "ls.*", PermissionMatchMode::regex).toString(),
              QStringLiteral("PermissionRule(tool: command_execute, arg: null, pattern: ls.*, mode: regex)"));

    // Adding a rule makes a new configuration and keeps duplicates.
    const PermissionConfig twice = config.addWhitelistRule(rule).addWhitelistRule(rule);
    EXPECT_EQ(config.whitelist.size(), 1);
    EXPECT_EQ(twice.whitelist.size(), 3);
}

TEST(PermissionRules, SuggestedPatterns) {
    const std::vector<std::tuple<const char *, std::optional<const char *>, const char *>> cases = {
        {"", "file_read", ".*"},
        {"git status --short", "command_execute", "^git status(\\s.*)?$"},
        {"npm", "command_execute", "^npm(\\s.*)?$"},
        {"cd a.b && ls", "command_execute", "^cd a\\.b(\\s.*)?$"},
        // The words as the shell reads them.
        {"'git' \"status\" -s", "command_execute", "^git status(\\s.*)?$"},
        {"ls # then more", "command_execute", "^ls(\\s.*)?$"},
        // The command word and its argument, not the assignments before them.
        {"ls=1 touch x", "command_execute", "^touch x(\\s.*)?$"},
        {"x=1; ls -la", "command_execute", "^ls -la(\\s.*)?$"},
        {"2>/dev/null ls", "command_execute", "^ls(\\s.*)?$"},
        {"# nothing but a comment", "command_execute", ".*"},
        {"   ", "command_execute", ".*"},
        {"C:\\Users\\me\\a.txt", "file_write", "C:\\\\Users\\\\me\\\\.*"},
        {"notes", "file_read", "notes.*"},
        {"  two words ", std::nullopt, "two.*"},
        {"/a.txt", "file_read", ".*"},
        {"/a/b/c.txt", "file_read", "/a/b/.*"},
        {"/数据/(1)/文件.md", "file_read", "/数据/\\(1\\)/.*"},
        {"a+b?", "web_fetch", "a\\+b\\?.*"},
    };
    for (const auto &[value, type, pattern] : cases) {
        const std::optional<QString> typeText =
            type ? std::optional<QString>(QString::fromUtf8(*type)) : std::nullopt;
        EXPECT_EQ(PermissionRule::derivePattern(QString::fromUtf8(value), typeText), QString::fromUtf8(pattern))
            << value;
    }
    // A suggested pattern admits the value it was made from.
    const PermissionRule made = commandRule(PermissionRule::deriveCommandPattern(QStringLiteral("git status -s"))
                                                .toUtf8()
                                                .constData());
    EXPECT_TRUE(made.matches(QStringLiteral("command_execute"), commandArgs("git   status -s"), true));
}

TEST(ToolPermissionManager, DecidesByRulesApprovalsAndTheUser) {
    ToolPermissionManager manager;
    auto bg = permissionTool("bg_command", "command_execute", "command");
    auto copy = permissionTool("file_copy", "file_write", "destination");
    auto write = permissionTool("file_write", "file_write", "path");
    auto free = std::make_shared<ScriptTool>(QStringLiteral("file_list"));

    // No rules and nobody to ask: deny without a reason; a tool that needs no permission runs.
    EXPECT_EQ(test::run(manager.checkPermission(bg, commandArgs("ls"))), PermissionDecision::deny);
    EXPECT_FALSE(manager.lastDenyReason().has_value());
    EXPECT_EQ(test::run(manager.checkPermission(free, Json::object())), PermissionDecision::allow);

    PermissionConfig config;
    config.whitelist = {commandRule("ls")};
    config.blacklist = {commandRule("rm\\s+-rf")};
    manager.configure(std::make_shared<const PermissionConfig>(config));

    std::vector<AgentPermissionRequest> asked;
    PermissionDecision answer = PermissionDecision::allowAlways;
    manager.setOnPermissionRequest([&](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
        asked.push_back(request);
        co_return answer;
    });

    // bg_command is judged by the rules of command_execute.
    EXPECT_EQ(test::run(manager.checkPermission(bg, commandArgs("ls -la"))), PermissionDecision::allow);
    EXPECT_EQ(test::run(manager.checkPermission(bg, commandArgs("ls; rm -rf /tmp/x"))), PermissionDecision::deny);
    EXPECT_EQ(manager.lastDenyReason(),
              QStringLiteral("权限被拒绝: 安全策略阻止了工具 \"bg_command\" 的执行 (参数: ls; rm -rf /tmp/x)"));
    EXPECT_TRUE(asked.empty());

    // The question and its fields; allowAlways lets the type through from then on.
    EXPECT_EQ(test::run(manager.checkPermission(copy, Json{{"source", "/a"}, {"destination", "/data/b/c.txt"}})),
              PermissionDecision::allowAlways);
    EXPECT_FALSE(manager.lastDenyReason().has_value());
    ASSERT_EQ(asked.size(), 1u);
    const AgentPermissionRequest &request = asked[0];
    EXPECT_TRUE(request.requestId.startsWith(QStringLiteral("perm_"))) << request.requestId.toStdString();
    EXPECT_TRUE(request.requestId.endsWith(QStringLiteral("_file_copy")));
    EXPECT_EQ(request.type, QStringLiteral("tool_execution"));
    EXPECT_EQ(request.description, QStringLiteral("工具 \"file_copy\" 请求执行权限"));
    EXPECT_EQ(request.functionName, QStringLiteral("file_copy"));
    EXPECT_EQ(request.permissionPattern, QStringLiteral("file_write"));
    EXPECT_EQ(request.permissionType, QStringLiteral("file_write"));
    EXPECT_EQ(request.data.dump(),
              R"({"toolName":"file_copy","arguments":{"source":"/a","destination":"/data/b/c.txt"},"requiresPermission":true})");
    EXPECT_EQ(request.permissionArgKey, QStringLiteral("destination"));
    EXPECT_EQ(request.permissionArgValue, QStringLiteral("/data/b/c.txt"));
    EXPECT_EQ(request.suggestedPattern, QStringLiteral("/data/b/.*"));
    EXPECT_TRUE(manager.alwaysAllowedTypes().contains(QStringLiteral("file_write")));
    EXPECT_EQ(test::run(manager.checkPermission(write, Json{{"path", "/x"}})), PermissionDecision::allow);
    EXPECT_EQ(asked.size(), 1u);

    // An always-allowed type runs before any question is built; a non-text argument fails a question.
    answer = PermissionDecision::allow;
    EXPECT_EQ(test::run(manager.checkPermission(write, Json{{"path", 7}})), PermissionDecision::allow);
    EXPECT_THROW(test::run(manager.checkPermission(bg, Json{{"command", 7}})), Json::type_error);

    // A call without a command asks; ids made within one millisecond differ.
    answer = PermissionDecision::deny;
    EXPECT_EQ(test::run(manager.checkPermission(bg, Json::object())), PermissionDecision::deny);
    EXPECT_EQ(test::run(manager.checkPermission(bg, Json::object())), PermissionDecision::deny);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[1].requestId, asked[2].requestId);
    EXPECT_FALSE(asked[1].permissionArgValue.has_value());
    EXPECT_FALSE(asked[1].suggestedPattern.has_value());
}

TEST(ToolPermissionManager, ApprovalsGrowTheWhitelistAndAreReported) {
    ToolPermissionManager manager;
    std::vector<PermissionConfig> saved;
    manager.setOnConfigChanged([&](PermissionConfig config) -> QCoro::Task<> {
        saved.push_back(config);
        co_return;
    });
    PermissionConfig initial;
    initial.whitelist = {permissionRuleOf("file_read", std::nullopt, "*", PermissionMatchMode::all)};
    manager.configure(std::make_shared<const PermissionConfig>(initial));
    EXPECT_EQ(manager.alwaysAllowedTypes(), (QSet<QString>{QStringLiteral("file_read")}));

    const PermissionRule exact = permissionRuleOf("git_operations", "action", "status", PermissionMatchMode::exact);
    manager.addApproval(exact);
    manager.addApproval(permissionRuleOf("command_execute", std::nullopt, "*", PermissionMatchMode::all));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].whitelist.size(), 3);
    EXPECT_EQ(manager.config()->whitelist[1], exact);
    EXPECT_TRUE(manager.alwaysAllowedTypes().contains(QStringLiteral("command_execute")));

    auto git = permissionTool("git_operations", "git_operations", "action");
    EXPECT_EQ(test::run(manager.checkPermission(git, Json{{"action", "status"}})), PermissionDecision::allow);
    EXPECT_EQ(test::run(manager.checkPermission(git, Json{{"action", "commit"}})), PermissionDecision::deny);

    // configure starts over from the rules alone.
    manager.configure(std::make_shared<const PermissionConfig>(PermissionConfig()));
    EXPECT_TRUE(manager.alwaysAllowedTypes().isEmpty());

    ToolPermissionManager fresh;
    fresh.addApproval(exact);
    ASSERT_TRUE(fresh.config());
    EXPECT_EQ(fresh.config()->whitelist.size(), 1);
}

namespace {

// A tool whose arguments take a while to read: it goes on once the thread that asked has run
// a turn of its event loop meanwhile.
class SlowReadTool final : public ScriptTool {
public:
    using ScriptTool::ScriptTool;
    Json resolveArguments(Json arguments) const override {
        readOn = QThread::currentThread();
        turnedMeanwhile = turned.tryAcquire(1, 5000);
        return arguments;
    }
    mutable std::atomic<QThread *> readOn{nullptr};
    mutable std::atomic<bool> turnedMeanwhile{false};
    mutable QSemaphore turned;
};

} // namespace

// The call is read on a worker (its paths and their links, a shell line, git's files): the
// thread that asks, the window's in the program, goes on meanwhile; it judged every call itself.
TEST(ToolPermissionManager, CallsAreReadOffTheThreadThatAsks) {
    auto tool = std::make_shared<SlowReadTool>(QStringLiteral("file_write"));
    tool->needsPermission = true;
    tool->argKey = QStringLiteral("path");
    ToolPermissionManager manager;
    PermissionConfig config;
    config.whitelist = {permissionRuleOf("file_write", std::nullopt, "*", PermissionMatchMode::all)};
    manager.configure(std::make_shared<const PermissionConfig>(config));
    QTimer::singleShot(0, [&tool] { tool->turned.release(); });
    EXPECT_EQ(test::run(manager.checkPermission(tool, Json{{"path", "/tmp/x"}})), PermissionDecision::allow);
    EXPECT_NE(tool->readOn.load(), nullptr);
    EXPECT_NE(tool->readOn.load(), QThread::currentThread());
    EXPECT_TRUE(tool->turnedMeanwhile.load());
    // The manager may go while a call is read.
    auto gone = std::make_unique<ToolPermissionManager>();
    gone->configure(std::make_shared<const PermissionConfig>(config));
    QTimer::singleShot(0, [&gone, &tool] {
        gone.reset();
        tool->turned.release();
    });
    EXPECT_EQ(test::run(gone->checkPermission(tool, Json{{"path", "/tmp/x"}})), PermissionDecision::deny);
}
