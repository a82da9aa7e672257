// Shell lines as the permission layer sees them: categories and risk, the modes a
// card offers, the patterns they remember, and lines that try to slip a second
// command past a remembered rule.
#include "features/ai/service/command_permission.h"
#include "features/ai/service/command_splitter.h"
#include "zorvpilot/agent/tool/permission_rule.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace zorv;

namespace {
QString cmdText(const char *s) { return QString::fromUtf8(s); }
} // namespace

TEST(CommandParser, RatesCommandsByTheirWordsAndArguments) {
    struct Case {
        const char *line;
        const char *base;
        CommandCategory category;
        CommandRiskLevel risk;
        int subCommands;
    } cases[] = {
        {"ls -la | grep foo", "ls", CommandCategory::readonly, CommandRiskLevel::safe, 2},
        {"echo \"a && b\"", "echo", CommandCategory::readonly, CommandRiskLevel::safe, 0},
        {"echo a\\&\\&b", "echo", CommandCategory::readonly, CommandRiskLevel::safe, 0},
        {"cat file2.txt", "cat", CommandCategory::readonly, CommandRiskLevel::safe, 0},
        {"rm -r build", "rm", CommandCategory::fileOps, CommandRiskLevel::critical, 0},
        {"rm file.txt", "rm", CommandCategory::fileOps, CommandRiskLevel::medium, 0},
        {"iptables -F", "iptables", CommandCategory::system, CommandRiskLevel::critical, 0},
        {"iptables --flush", "iptables", CommandCategory::system, CommandRiskLevel::critical, 0},
        {"iptables -L", "iptables", CommandCategory::system, CommandRiskLevel::high, 0},
        {"sudo apt install x", "sudo", CommandCategory::system, CommandRiskLevel::high, 0},
        {"dd if=/dev/zero of=x", "dd", CommandCategory::dangerous, CommandRiskLevel::critical, 0},
        {"Git status", "git", CommandCategory::devTool, CommandRiskLevel::low, 0},
        {"npm run build", "npm", CommandCategory::package, CommandRiskLevel::low, 0},
        {"&& ;", "", CommandCategory::unknown, CommandRiskLevel::medium, 0},
        {"frobnicate 你好 🚀", "frobnicate", CommandCategory::unknown, CommandRiskLevel::medium, 0},
        // Every recursive form of rm, a command given by path, assignments and wrappers.
        {"rm -fr x", "rm", CommandCategory::fileOps, CommandRiskLevel::critical, 0},
        {"rm -R x", "rm", CommandCategory::fileOps, CommandRiskLevel::critical, 0},
        {"rm -r -f x", "rm", CommandCategory::fileOps, CommandRiskLevel::critical, 0},
        {"rm --recursive x", "rm", CommandCategory::fileOps, CommandRiskLevel::critical, 0},
        {"/bin/rm -rf ~", "/bin/rm", CommandCategory::unknown, CommandRiskLevel::critical, 0},
        {"FOO=1 rm -rf ~", "foo=1", CommandCategory::unknown, CommandRiskLevel::critical, 0},
        {"sudo rm -rf /", "sudo", CommandCategory::system, CommandRiskLevel::critical, 0},
        {"env rm -rf /", "env", CommandCategory::unknown, CommandRiskLevel::critical, 0},
        {"nice -n 5 timeout 10 nohup rm -r x", "nice", CommandCategory::unknown, CommandRiskLevel::critical, 0},
        {"bash -c 'ls'", "bash", CommandCategory::unknown, CommandRiskLevel::high, 0},
        {"find / -exec rm {} +", "find", CommandCategory::readonly, CommandRiskLevel::high, 0},
        {"find . -delete", "find", CommandCategory::readonly, CommandRiskLevel::high, 0},
        {"ls | xargs cat", "ls", CommandCategory::readonly, CommandRiskLevel::high, 2},
        {"eval ls", "eval", CommandCategory::unknown, CommandRiskLevel::high, 0},
        {"echo $(id)", "echo", CommandCategory::readonly, CommandRiskLevel::high, 0},
        {"echo \"`id`\"", "echo", CommandCategory::readonly, CommandRiskLevel::high, 0},
        {"cat <<EOF", "cat", CommandCategory::readonly, CommandRiskLevel::high, 0},
        {"echo 'open", "echo", CommandCategory::readonly, CommandRiskLevel::high, 0},
        {"echo hi > ~/.bashrc", "echo", CommandCategory::readonly, CommandRiskLevel::medium, 0},
        {"echo hi 2>/dev/null", "echo", CommandCategory::readonly, CommandRiskLevel::safe, 0},
        {"echo '$(x)'", "echo", CommandCategory::readonly, CommandRiskLevel::safe, 0},
        {"ls\nrm -rf /", "ls", CommandCategory::readonly, CommandRiskLevel::critical, 2},
        {"make 2>&1", "make", CommandCategory::devTool, CommandRiskLevel::low, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedCommand parsed = CommandParser::parse(cmdText(c.line));
        EXPECT_EQ(parsed.baseCommand, cmdText(c.base));
        EXPECT_EQ(parsed.category, c.category) << toString(parsed.category).toStdString();
        EXPECT_EQ(parsed.riskLevel, c.risk) << toString(parsed.riskLevel).toStdString();
        EXPECT_EQ(parsed.subCommands.size(), c.subCommands);
        EXPECT_EQ(parsed.isCompound(), c.subCommands > 0);
    }
    const ParsedCommand piped = CommandParser::parse(cmdText("  ls -la | grep foo "));
    EXPECT_EQ(piped.raw, cmdText("ls -la | grep foo"));
    EXPECT_EQ(piped.subCommands[1].raw, cmdText("grep foo"));
    EXPECT_TRUE(piped.args.isEmpty());
    EXPECT_EQ(piped.toString(), cmdText("ParsedCommand(raw: ls -la | grep foo, baseCommand: ls, category: "
                                   "CommandCategory.readonly, riskLevel: CommandRiskLevel.safe, subCommands: 2)"));
}

TEST(CommandParser, BlankCommandsFailAndEmptyOnesSplitToNothing) {
    for (const char *blank : {"", "   ", "\t \n"}) {
        try {
            CommandParser::parse(cmdText(blank));
            ADD_FAILURE() << "parsed " << blank;
        } catch (const std::invalid_argument &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), cmdText("Invalid command: ") + cmdText(blank));
        }
    }
    EXPECT_TRUE(CommandSplitter::split(QString()).isEmpty());
    EXPECT_FALSE(CommandSplitter::isCompound(QString()));
}

TEST(CommandPermissionPatternBuilder, OffersModesByRiskAndBuildsAnchoredEscapedPatterns) {
    struct Case {
        const char *line;
        int modes;
        const char *exact;
        const char *base;
        const char *prefix;
        const char *baseExample;
    } cases[] = {
        {"npm run build", 5, "^npm run build$", "^npm run(\\s.*)?$", "^npm(\\s.*)?$", "匹配: npm run.*"},
        {"ls", 5, "^ls$", "^ls(\\s.*)?$", "^ls(\\s.*)?$", "匹配: ls.*"},
        {"sudo apt install x", 4, "^sudo apt install x$", "^sudo apt(\\s.*)?$", "^sudo(\\s.*)?$", "匹配: sudo apt.*"},
        {"dd if=/dev/zero of=x", 1, "^dd if=/dev/zero of=x$", "^dd if=/dev/zero(\\s.*)?$", "^dd(\\s.*)?$",
         "匹配: dd if=/dev/zero.*"},
        {"cat a.txt (1) [x]", 5, "^cat a\\.txt \\(1\\) \\[x\\]$", "^cat a\\.txt(\\s.*)?$", "^cat(\\s.*)?$",
         "匹配: cat a.txt.*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedCommand parsed = CommandParser::parse(cmdText(c.line));
        EXPECT_EQ(CommandPermissionPatternBuilder::getAvailableModes(parsed).size(), c.modes);
        EXPECT_EQ(CommandPermissionPatternBuilder::buildPattern(parsed, CommandApprovalMode::once), QString());
        EXPECT_EQ(CommandPermissionPatternBuilder::buildPattern(parsed, CommandApprovalMode::rememberExact), cmdText(c.exact));
        EXPECT_EQ(CommandPermissionPatternBuilder::buildPattern(parsed, CommandApprovalMode::rememberBase), cmdText(c.base));
        EXPECT_EQ(CommandPermissionPatternBuilder::buildPattern(parsed, CommandApprovalMode::rememberPrefix), cmdText(c.prefix));
        EXPECT_EQ(CommandPermissionPatternBuilder::buildPattern(parsed, CommandApprovalMode::allowAllForSession), cmdText(".*"));
        EXPECT_EQ(CommandPermissionHelper::getPatternExample(parsed, CommandApprovalMode::rememberBase), cmdText(c.baseExample));
        // An exact pattern matches its own command and nothing longer.
        CommandRule exact{CommandPermissionPatternBuilder::buildPattern(parsed, CommandApprovalMode::rememberExact), true};
        EXPECT_TRUE(CommandRuleCheck::evaluate(parsed.full() + cmdText(" && rm x"), {exact}) != std::optional<bool>(true));
    }
    // The agent suggests the same pattern for the same words: one builder, each word whole.
    for (const char *line : {"npm run build", "cat a.txt (1) [x]", "ls"})
        EXPECT_EQ(CommandPermissionPatternBuilder::buildPattern(CommandParser::parse(cmdText(line)),
                                                               CommandApprovalMode::rememberBase),
                  pilot::PermissionRule::deriveCommandPattern(cmdText(line)))
            << line;
    const ParsedCommand git = CommandParser::parse(cmdText("Git status"));
    const QString prefix = CommandPermissionPatternBuilder::buildPattern(git, CommandApprovalMode::rememberPrefix);
    EXPECT_EQ(CommandRuleCheck::evaluate(cmdText("Git status"), {{prefix, true}}), std::nullopt)
        << "rules match case-sensitively";
    EXPECT_EQ(CommandPermissionHelper::getPatternExample(git, CommandApprovalMode::once), cmdText("不保存规则"));
    EXPECT_EQ(CommandPermissionHelper::getPatternExample(git, CommandApprovalMode::rememberExact), cmdText("精确匹配: Git status"));
    EXPECT_EQ(CommandPermissionHelper::getPatternExample(git, CommandApprovalMode::rememberPrefix), cmdText("匹配: git.*"));
    EXPECT_EQ(CommandPermissionHelper::getPatternExample(git, CommandApprovalMode::allowAllForSession), cmdText("匹配: .*"));
    EXPECT_EQ(toString(CommandApprovalMode::rememberBase), cmdText("CommandApprovalMode.rememberBase"));
}

// Each line with prefix rules for git, ls, echo and cat in place: does a remembered rule let it run?
TEST(CommandRuleCheck, PrefixRulesCoverPlainLinesOnly) {
    QList<CommandRule> rules;
    for (const char *base : {"git", "ls", "echo", "cat"})
        rules.append({CommandPermissionPatternBuilder::buildPattern(CommandParser::parse(cmdText(base)),
                                                                    CommandApprovalMode::rememberPrefix),
                      true});
    struct Case {
        const char *line;
        bool runs;
    } cases[] = {
        {"git status", true},
        {"ls -la | grep foo", false}, // grep has no rule
        {"ls -la && cat a", true},
        {"git status; rm -rf ~", false},
        {"ls\nrm -rf ~", false},
        {"echo $(rm -rf ~)", false},
        {"echo `rm -rf ~`", false},
        {"echo \"$(rm -rf ~)\"", false},
        {"cat <(rm -rf ~)", false},
        {"cat <<EOF", false},
        {"echo 'unclosed", false},
        {"FOO=1 rm -rf ~", false},
        {"LD_PRELOAD=./x.so git status", false},
        {"echo hi > ~/.bashrc", false},
        {"echo hi >> notes.txt", false},
        {"echo '$(x)'", true},
        {"cat a 2>/dev/null", true},
        {"git log 2>&1 | cat", true},
        {"sudo rm -rf /", false},
        {"env rm -rf /", false},
        {"bash -c 'rm -rf ~'", false},
        {"find / -exec rm {} +", false},
        {"ls & rm -rf ~", false},
        {"/bin/rm -rf ~", false},
        {"{rm,-rf,~}", false},
        {"$CMD", false},
        {"git status';'rm -rf ~", true},
        {"cat 笔记.md && echo 完成 🎉", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CommandRuleCheck::evaluate(cmdText(c.line), rules) == std::optional<bool>(true), c.runs);
    }
}

// A remembered command covers the command word and its arguments, never the assignments
// before them, whatever the pattern's form.
TEST(CommandRuleCheck, AssignmentsBeforeACommandAreNotCovered) {
    struct Case {
        const char *pattern;
        const char *line;
        bool runs;
    } cases[] = {
        {"^ls.*", "ls -la", true},
        {"^ls.*", "ls=1 touch PWNED", false},
        {"^ls.*", "ls_x= touch PWNED", false},
        {"^ls.*", "ls=x ls; ls=y touch PWNED", false},
        {"^ls", "ls=1 touch PWNED", false},
        {"^make.*", "make=1 rm -rf ~", false},
        {"^ls.*", "PATH=. ls", false},
        {"^ls(\\s.*)?$", "LD_PRELOAD=./x.so ls", false},
        {"^ls(\\s.*)?$", "ls && ls -la", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.line);
        EXPECT_EQ(CommandRuleCheck::evaluate(cmdText(c.line), {{cmdText(c.pattern), true}}) == std::optional<bool>(true),
                  c.runs);
    }
}

TEST(CommandRuleCheck, RefusalsWinAndAllowAllStopsAtCriticalLines) {
    const QList<CommandRule> rules = {{cmdText(".*"), true}, {cmdText("^rm(\\s.*)?$"), false}};
    EXPECT_EQ(CommandRuleCheck::evaluate(cmdText("ls; rm x"), rules), std::optional<bool>(false));
    EXPECT_EQ(CommandRuleCheck::evaluate(cmdText("echo $(id) > out"), rules), std::optional<bool>(true))
        << "\".*\" covers opaque lines that are not critical";
    const QList<CommandRule> allowAll = {{cmdText(".*"), true}};
    for (const char *critical : {"rm -rf ~", "ls && dd if=/dev/zero of=/dev/sda", "sudo rm -fr /", "mkfs /dev/sda"})
        EXPECT_EQ(CommandRuleCheck::evaluate(cmdText(critical), allowAll), std::nullopt) << critical;
    EXPECT_EQ(CommandRuleCheck::evaluate(cmdText("ls"), {}), std::nullopt);
    EXPECT_EQ(CommandRuleCheck::evaluate(cmdText("ls"), {{cmdText("(broken"), true}}), std::nullopt);
}
