#pragma once
// What a shell command is and how risky it looks: its category and risk level,
// the approval modes a permission card offers for it, the pattern each mode
// remembers and the example shown beside it. Nothing here runs a command.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

enum class CommandCategory { readonly, fileOps, network, devTool, system, package, container, database, dangerous, unknown };
enum class CommandRiskLevel { safe, low, medium, high, critical };
enum class CommandApprovalMode { once, rememberExact, rememberBase, rememberPrefix, allowAllForSession };

QString toString(CommandCategory category);
QString toString(CommandRiskLevel level);
QString toString(CommandApprovalMode mode);
QString commandApprovalModeName(CommandApprovalMode mode);
std::optional<CommandApprovalMode> commandApprovalModeFromName(const QString &name);

struct ParsedCommand {
    QString raw;
    QString baseCommand;
    QStringList args;
    CommandCategory category = CommandCategory::unknown;
    CommandRiskLevel riskLevel = CommandRiskLevel::medium;
    QList<ParsedCommand> subCommands;

    QString full() const { return raw.trimmed(); }
    bool isCompound() const { return !subCommands.isEmpty(); }
    QString toString() const;
};

// What a shell line does beyond the words of its simple commands.
struct CommandLineShape {
    // The simple commands as the splitter gives them.
    QStringList simpleCommands;
    // Substitution, a here-document, an unclosed quote or a command word that the
    // shell expands: what runs cannot be read from the text.
    bool opaque = false;
    // Output written to a file (not /dev/null and the like).
    bool writesFile = false;
    // A command that runs other commands (bash -c, eval, xargs, find -exec ...).
    bool runsOtherCommands = false;
    // A simple command with an assignment before its command word ("ls=1 touch x",
    // "LD_PRELOAD=x.so ls"): the assignment can change what runs, and a remembered
    // command reads as covering the assignment's text.
    bool assigns = false;
    // Neither opaque nor writing files nor running other commands: each simple
    // command is all that runs.
    bool isPlain() const { return !opaque && !writesFile && !runsOtherCommands; }
};

class CommandParser {
public:
    // Throws std::invalid_argument "Invalid command: " + command for a blank command.
    static ParsedCommand parse(const QString &command);
    static CommandLineShape shape(const QString &command);
    // The shape from the token groups the splitter made of the command.
    static CommandLineShape shapeOf(const QString &command, const QList<QStringList> &groups);
    static CommandCategory categoryOf(const QString &baseCommand);
};

class CommandPermissionPatternBuilder {
public:
    static QList<CommandApprovalMode> getAvailableModes(const ParsedCommand &command);
    static QString buildPattern(const ParsedCommand &command, CommandApprovalMode mode);
};

class CommandPermissionHelper {
public:
    static QString getPatternExample(const ParsedCommand &command, CommandApprovalMode mode);
};

} // namespace zorv

namespace zorv {

// One rule of a rule level, as the level stores it.
struct CommandRule {
    QString pattern;
    bool isAllowed = true;
};

class CommandRuleCheck {
public:
    // A level's answer for a shell line: false when a refusing rule matches any of
    // its simple commands or the whole line; true only when the line is not
    // critical and either an allowing ".*" applies or the line is plain and every
    // simple command matches an allowing rule; otherwise none.
    static std::optional<bool> evaluate(const QString &line, const QList<CommandRule> &rules);
    static bool isAllowAllPattern(const QString &pattern);
};

} // namespace zorv
