#pragma once
// One rule of an employee's tool permissions, and the two lists that hold them.
// A rule names a permission type, optionally an argument of the call and a pattern.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorv::pilot {

enum class PermissionMatchMode { exact, regex, all };
enum class PermissionVerdict { allow, deny, ask };

QString permissionMatchModeName(PermissionMatchMode mode);
// Any other name gives exact.
PermissionMatchMode permissionMatchModeFromName(const QString &name);

class PermissionRule {
public:
    QString tool;
    std::optional<QString> arg;
    QString pattern;
    PermissionMatchMode mode = PermissionMatchMode::exact;
    std::optional<Moment> createTime;

    // Fails with a JSON type error when "tool" is missing or a value has the wrong kind.
    static PermissionRule fromJson(const Json &map);
    Json toJson() const;

    // Whether the rule covers a call of `type` with these arguments. Regular expressions
    // are searched in the value; with `anchored` they must match from its start. A
    // shell line's pattern is searched in each command the line runs, quotes removed.
    // A `refusing` rule (a blacklist's) is also found in any one line of the value and
    // matches when it runs past the match limit. A pattern that does not compile
    // matches nothing.
    bool matches(const QString &type, const Json &arguments, bool anchored = false, bool refusing = false) const;

    // The pattern a request suggests for a value of `type`; for a shell line, its first
    // command word and argument, each ending at a blank ("^git status(\s.*)?$").
    static QString derivePattern(const QString &value, const std::optional<QString> &type);
    static QString deriveCommandPattern(const QString &command);
    // Puts a backslash before every character that has a meaning in a pattern.
    static QString escapePattern(const QString &text);

    // "PermissionRule(tool: t, arg: null, pattern: p, mode: regex)"
    QString toString() const;

    // createTime takes no part.
    friend bool operator==(const PermissionRule &a, const PermissionRule &b) {
        return a.tool == b.tool && a.arg == b.arg && a.pattern == b.pattern && a.mode == b.mode;
    }
};

std::size_t qHash(const PermissionRule &rule, std::size_t seed = 0) noexcept;

// A configuration's verdict on a call, and whether an approval of the call's whole type
// may let it through when the verdict is ask (see PermissionConfig::clearedByTypeApproval).
struct PermissionJudgement {
    PermissionVerdict verdict = PermissionVerdict::ask;
    bool clearedByTypeApproval = true;
    // Where the call, once let through, may write files by names nobody judged, and the
    // folders it runs git in (absolute): what later git commands find changed there is
    // judged again (see notePermitted).
    QList<QString> unseenPlaces;
    QList<QString> gitStarts;
    // When it was judged (ms since the epoch).
    std::int64_t judgedAt = 0;
};

// Notes a call let through as judged: its unseen writes, and that its git commands saw
// their repositories' configuration and hooks as they are.
void notePermitted(const PermissionJudgement &judgement);
// Keeps those notes in `file` from now on (read now, written at each note), so that a call
// let through before the program restarts is still known after it; empty: in memory only.
void keepPermissionNotesIn(const QString &file);

// How often the gate has looked a folder up in the file system so far: its work on a path
// grows with the path's levels that exist, not with the path's length.
std::uint64_t gateFolderLookups();

class PermissionConfig {
public:
    QList<PermissionRule> whitelist;
    QList<PermissionRule> blacklist;

    static PermissionConfig fromMap(const Json &map);
    Json toMap() const;
    // An empty, unreadable or wrongly typed text gives the empty configuration.
    static PermissionConfig fromJsonString(const QString &text);
    QString toJsonString() const;

    // Shell lines ("command_execute") are judged as the shell that runs them reads
    // them: a blacklisted command, one handed on to a wrapper or nested shell, or a
    // blacklisted file written by a redirection or the working directory denies; the
    // line is allowed only when every command it runs is whitelisted and every file it
    // writes is allowed by the "file_write" rules, or when a whitelist rule admits the
    // type as a whole. A command's rules see its command word and arguments, never the
    // assignments before it; an assignment to a variable that the shell or a program
    // reads at start makes the line opaque. Whitelist patterns of command lines and paths
    // match from the value's start; a command pattern of the old suggested form ("ls.*",
    // "git\s+status.*") is read as the words it names, each ending at a blank. A line
    // whose commands cannot all be read from its text (see clearedByTypeApproval) is
    // never whitelisted by a pattern.
    PermissionVerdict evaluate(const QString &type, const Json &arguments) const;
    // Whether an approval of the whole type may let this call through: not for a shell
    // line whose command word, script, written file or any other word comes from an
    // expansion, a glob, a substitution, a nested shell or a here-document while any
    // refusing rule of "command_execute" or "file_write" exists, since such rules cannot
    // judge what it becomes; nor for a "file_write" or "file_patch" call that writes where
    // git finds what it runs (a repository's own folder, the user's configuration, a hooks
    // or template folder a configuration names), which is asked about whatever admits it.
    bool clearedByTypeApproval(const QString &type, const Json &arguments) const;
    // Both at once, reading a shell line once.
    PermissionJudgement judge(const QString &type, const Json &arguments) const;
    bool matchesWhitelist(const QString &type, const Json &arguments) const;
    bool matchesBlacklist(const QString &type, const Json &arguments) const;
    PermissionConfig addWhitelistRule(const PermissionRule &rule) const;

    friend bool operator==(const PermissionConfig &, const PermissionConfig &) = default;

private:
    PermissionJudgement judgeCall(const QString &type, const Json &arguments) const;
    PermissionJudgement judgeMcpCall(const QString &type, const Json &arguments) const;
    PermissionJudgement judgeCommand(const QString &type, const Json &arguments) const;
    bool admitsType(const QString &type) const;
    bool hasShellRefusals() const;
};

} // namespace zorv::pilot
