/*
 * Rates shell command text by category and risk, turns a permission choice into a rule pattern,
 * and answers whether stored rules admit a line. A line is tokenized and split into simple
 * commands; each is rated by its first word and arguments, and raised by what stands behind
 * assignments and wrappers such as sudo. The shape of the whole line (quotes, redirections,
 * expansion, commands that run commands) can then raise the total. The rule check uses both shape
 * and rating and tests refusing rules before allowing ones. The lookup tables are built on first
 * use and only read afterwards.
 */
#include "features/ai/service/command_permission.h"

#include "features/ai/service/command_splitter.h"
#include "zorvpilot/agent/tool/rule_pattern.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <span>
#include <stdexcept>

namespace zorv {

namespace {

// The three name arrays are indexed by the integer value of their enum, so their order has to
// follow the declarations in the header. An enumerator added without its name here would be read
// past the end of the array.
const char *const kCategoryNames[] = {"readonly", "fileOps",   "network",  "devTool",   "system",
                                      "package",  "container", "database", "dangerous", "unknown"};
const char *const kRiskNames[] = {"safe", "low", "medium", "high", "critical"};
const char *const kModeNames[] = {"once", "rememberExact", "rememberBase", "rememberPrefix", "allowAllForSession"};

// Keys are lower-case bare command names and the lookup is exact, so callers lower the case first
// and a path such as "/bin/ls" is not found.
const QHash<QString, CommandCategory> &categoryTable() {
    static const QHash<QString, CommandCategory> table = [] {
        QHash<QString, CommandCategory> t;
        const auto add = [&t](CommandCategory c, std::initializer_list<const char *> names) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), c);
        };
        add(CommandCategory::readonly, {"ls", "dir", "pwd", "cat", "head", "tail", "grep", "find", "which", "where",
                                        "echo", "type", "less", "more", "sort", "uniq", "wc", "diff"});
        add(CommandCategory::fileOps, {"cp", "copy", "mv", "move", "rm", "del", "rmdir", "mkdir", "md", "touch",
                                       "chmod", "chown", "chgrp", "ln", "tar", "zip", "unzip", "gzip", "gunzip"});
        add(CommandCategory::devTool, {"git", "svn", "hg", "make", "cmake", "gradle", "maven", "mvn"});
        add(CommandCategory::package, {"npm", "yarn", "pnpm", "pip", "pip3", "composer", "cargo", "gem", "brew"});
        add(CommandCategory::network, {"curl", "wget", "ssh", "scp", "rsync", "ping", "telnet", "nc", "netcat"});
        add(CommandCategory::container, {"docker", "kubectl", "podman", "helm", "docker-compose"});
        add(CommandCategory::database, {"mysql", "psql", "mongo", "mongosh", "redis-cli", "sqlite3"});
        add(CommandCategory::system,
            {"kill", "killall", "pkill", "systemctl", "service", "iptables", "ufw", "firewall-cmd", "useradd",
             "userdel", "usermod", "passwd", "su", "sudo", "crontab", "mount", "umount", "df", "du", "top", "htop",
             "ps", "netstat", "lsof"});
        add(CommandCategory::dangerous, {"format", "fdisk", "mkfs", "dd"});
        return t;
    }();
    return table;
}

// The starting level of a category before arguments are looked at. A command in no table counts as
// medium, above the developer tools and package managers that are known.
CommandRiskLevel riskOfCategory(CommandCategory category) {
    switch (category) {
    case CommandCategory::readonly:
        return CommandRiskLevel::safe;
    case CommandCategory::devTool:
    case CommandCategory::package:
        return CommandRiskLevel::low;
    case CommandCategory::fileOps:
    case CommandCategory::network:
    case CommandCategory::unknown:
        return CommandRiskLevel::medium;
    case CommandCategory::system:
    case CommandCategory::container:
    case CommandCategory::database:
        return CommandRiskLevel::high;
    case CommandCategory::dangerous:
        return CommandRiskLevel::critical;
    }
    // Reached only by a value that is none of the enumerators.
    return CommandRiskLevel::medium;
}

// Expressions that make a command critical by its arguments. They run against the arguments joined
// by single blanks and lower-cased, so an upper-case flag such as "-F" of iptables is found only
// because the patterns ignore case.
const QHash<QString, QList<QRegularExpression>> &dangerousArgPatterns() {
    static const QHash<QString, QList<QRegularExpression>> table = [] {
        QHash<QString, QList<QRegularExpression>> t;
        const auto add = [&t](const char *base, std::initializer_list<const char *> patterns) {
            QList<QRegularExpression> list;
            for (const char *p : patterns)
                list.append(QRegularExpression(QString::fromLatin1(p), QRegularExpression::CaseInsensitiveOption));
            t.insert(QString::fromLatin1(base), list);
        };
        add("rm", {"-rf?\\s+/?", "-rf?\\s+\\*", "--no-preserve"});
        add("format", {"[a-z]:"});
        add("dd", {"if=/dev/zero", "of=/dev/"});
        add("chmod", {"000", "777\\s+/?"});
        add("kill", {"-9\\s+-1", "--kill-all"});
        add("iptables", {"-F", "--flush"});
        return t;
    }();
    return table;
}

using Words = std::span<const QString>;

// A view into the list, without a copy: the list must outlive it and stay unmodified. A start at
// or past the end gives an empty view, as for the arguments of a one-word command.
Words wordsOf(const QStringList &list, qsizetype from = 0) {
    return from >= list.size() ? Words() : Words(list.constData() + from, std::size_t(list.size() - from));
}

// The argument patterns can only lift a command to critical; without a match the level of its
// category stands. "kill -9 -1" joins to "-9 -1" and is critical, while "kill 42" stays high.
CommandRiskLevel calculateRiskLevel(const QString &base, Words args, CommandCategory category) {
    if (category == CommandCategory::dangerous)
        return CommandRiskLevel::critical;
    const auto &table = dangerousArgPatterns();
    const auto it = table.constFind(base);
    if (it != table.constEnd()) {
        QString joined;
        for (const QString &arg : args) {
            if (!joined.isEmpty())
                joined.append(u' ');
            joined.append(arg);
        }
        joined = joined.toLower();
        for (const QRegularExpression &pattern : it.value())
            if (pattern.match(joined).hasMatch())
                return CommandRiskLevel::critical;
    }
    return riskOfCategory(category);
}

// The words of a text between runs of white space.
QStringList splitAtBlanks(const QString &text) {
    QStringList words;
    qsizetype start = -1;
    const qsizetype size = text.size();
    // The loop runs one step past the end so that the last word is closed by the same branch as
    // the others. The test for i == size comes first and keeps text[size] from being read. "ls
    // -l" opens at 0, closes at 2, opens at 4 and closes at 6.
    for (qsizetype i = 0; i <= size; ++i) {
        const bool blank = i == size || text[i].isSpace();
        if (blank && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}

// NAME=value or NAME+=value.
bool isAssignment(const QString &word) {
    if (word.isEmpty())
        return false;
    // Names are ASCII letters, digits and underscores with no digit in front: "A1=x" is an
    // assignment, "1A=x" and "--a=b" are not.
    const auto nameChar = [](QChar c, bool first) {
        return c == u'_' || (c.unicode() < 128 && (c.isLetter() || (!first && c.isDigit())));
    };
    if (!nameChar(word[0], true))
        return false;
    for (qsizetype i = 1; i < word.size(); ++i) {
        // A plus sign counts only directly before the equals sign; in "A+B=1" it falls through to
        // the name test, which rejects it.
        if (word[i] == u'=' || (word[i] == u'+' && i + 1 < word.size() && word[i + 1] == u'='))
            return true;
        if (!nameChar(word[i], false))
            return false;
    }
    return false;
}

// Drops the directory and the case, so "/usr/bin/Sudo" and "sudo" are looked up alike. A name that
// is already lower-case ASCII is returned without the conversion.
QString commandName(const QString &word) {
    const qsizetype slash = word.lastIndexOf(u'/');
    const QString name = slash >= 0 ? word.mid(slash + 1) : word;
    for (const QChar c : name)
        if (c.unicode() >= 128 || (c >= u'A' && c <= u'Z'))
            return name.toLower();
    return name;
}

// The length test spares most names the hash lookup. Seven is the length of "timeout" and
// "command", the longest entries, so a longer wrapper added to the set also needs a higher limit.
bool isWrapper(const QString &name) {
    static const QSet<QString> wrappers = {QStringLiteral("sudo"),    QStringLiteral("env"),  QStringLiteral("nohup"),
                                           QStringLiteral("time"),    QStringLiteral("nice"), QStringLiteral("timeout"),
                                           QStringLiteral("command"), QStringLiteral("exec"), QStringLiteral("doas")};
    return name.size() <= 7 && wrappers.contains(name);
}

// The option values of the wrappers that take one ("nice -n 5", "timeout -s KILL 10").
bool takesValue(const QString &wrapper, const QString &option) {
    // Options are compared whole. "--signal=KILL" carries its value in the same word and is
    // therefore not listed as taking the next one.
    if (wrapper == u"nice")
        return option == u"-n";
    if (wrapper == u"timeout")
        return option == u"-s" || option == u"-k" || option == u"--signal" || option == u"--kill-after";
    if (wrapper == u"sudo")
        return option == u"-u" || option == u"-g" || option == u"-C" || option == u"-D";
    if (wrapper == u"env")
        return option == u"-u" || option == u"-C" || option == u"-S";
    return false;
}

// The args are a view into the word list given to effectiveCommand, so this struct must not
// outlive that list. An empty name means that nothing was left after assignments and wrappers.
struct EffectiveCommand {
    QString name;
    Words args;
    QStringList skippedWrappers;
};

// The command that really runs once assignments and wrappers are skipped.
EffectiveCommand effectiveCommand(const QStringList &words) {
    // Wrappers may be nested and mixed with assignments, hence the loop. For "A=1 sudo -u bob
    // timeout -s KILL 10 rm x" it skips A=1, then sudo with -u bob, then timeout with -s KILL and
    // 10. It ends with the name "rm", the argument "x" and the skipped wrappers sudo and timeout.
    EffectiveCommand out;
    qsizetype i = 0;
    const qsizetype n = words.size();
    while (i < n) {
        if (isAssignment(words[i])) {
            ++i;
            continue;
        }
        const QString name = commandName(words[i]);
        if (!isWrapper(name))
            break;
        out.skippedWrappers.append(name);
        ++i;
        while (i < n && words[i].startsWith(u'-')) {
            const bool value = takesValue(name, words[i]);
            ++i;
            // The option may be the last word, with no value behind it; the index must not pass n.
            if (value && i < n)
                ++i;
        }
        // Of the listed wrappers, timeout is the one with an operand of its own before the
        // command. Without this step "10" would be taken for the command's name.
        if (name == u"timeout" && i < n)
            ++i; // the duration
    }
    if (i < n) {
        out.name = commandName(words[i]);
        out.args = wordsOf(words, i + 1);
    }
    return out;
}

bool hasRecursiveFlag(Words args) {
    static const QRegularExpression shortFlags(QStringLiteral("^-[A-Za-z]*[rR][A-Za-z]*$"));
    for (const QString &arg : args) {
        // Words after "--" are operands: in "rm -- -r" the "-r" is a file name.
        if (arg == u"--")
            break;
        if (arg == u"--recursive" || shortFlags.match(arg).hasMatch())
            return true;
    }
    return false;
}

// A shell counts when a short option cluster holds a c, so "bash -lc" is found as well as "bash
// -c". The names must be lower-case and without a path, as effectiveCommand delivers them.
bool runsOtherCommands(const EffectiveCommand &command) {
    static const QSet<QString> shells = {QStringLiteral("bash"), QStringLiteral("sh"), QStringLiteral("zsh"),
                                         QStringLiteral("dash"), QStringLiteral("ksh"), QStringLiteral("fish")};
    const QString &name = command.name;
    if (shells.contains(name)) {
        static const QRegularExpression dashC(QStringLiteral("^-[A-Za-z]*c[A-Za-z]*$"));
        for (const QString &arg : command.args)
            if (dashC.match(arg).hasMatch())
                return true;
        return false;
    }
    if (name == u"eval" || name == u"xargs" || name == u"source" || name == u"." || name == u"parallel")
        return true;
    // The category table lists find as read-only, so the actions that run commands or delete files
    // have to be singled out by argument. Here -delete is treated like -exec, although it starts
    // no command.
    if (name == u"find") {
        for (const QString &arg : command.args)
            if (arg == u"-exec" || arg == u"-execdir" || arg == u"-ok" || arg == u"-okdir" || arg == u"-delete")
                return true;
    }
    return false;
}

// The rating of one simple command: its first word's, raised by what it really runs.
CommandRiskLevel soundRisk(const QStringList &words, CommandRiskLevel firstWordRisk, bool *runsOthers,
                           const EffectiveCommand &command) {
    // The level only rises from here on; no step may lower what the first word was given.
    CommandRiskLevel risk = firstWordRisk;
    // Elevated rights make even a harmless command high: "doas ls" starts as medium, because doas
    // is in no category, and is raised here.
    for (const QString &wrapper : command.skippedWrappers)
        if (wrapper == u"sudo" || wrapper == u"doas")
            risk = std::max(risk, CommandRiskLevel::high);
    // Only assignments or wrappers were given, as in "A=1"; there is no further command to rate.
    if (command.name.isEmpty())
        return risk;
    // The first word itself is rated already; only a wrapped, assigned or path-named command is rated again.
    const bool sameAsFirstWord = command.skippedWrappers.isEmpty() && command.args.size() + 1 == std::size_t(words.size()) &&
                                 command.name == words.front();
    // For "/bin/dd" the first word is unknown and thus medium; the second rating sees "dd" and
    // gives critical.
    if (!sameAsFirstWord)
        risk = std::max(risk, calculateRiskLevel(command.name, command.args, CommandParser::categoryOf(command.name)));
    // The flag may sit anywhere in a cluster. "rm -fr build" matches none of the argument
    // patterns, which look for "-r" directly after the dash, and becomes critical here.
    if (command.name == u"rm" && hasRecursiveFlag(command.args))
        risk = CommandRiskLevel::critical;
    const bool others = runsOtherCommands(command);
    if (others)
        risk = std::max(risk, CommandRiskLevel::high);
    // The result is added to the caller's flag, so a true value that is already there survives.
    if (runsOthers)
        *runsOthers = *runsOthers || others;
    return risk;
}

// What the line's shape needs of one simple command, worked out once with its rating.
struct GroupFacts {
    // Its args view the words of the token group, which has to live as long as the facts are used.
    EffectiveCommand effective;
    bool runsOthers = false;
};

// An entry of known that is null or lies beyond its end makes the function work that group out
// afresh, so an empty vector is valid. With withTexts false, simpleCommands stays empty.
CommandLineShape shapeOfGroups(const QString &command, const QList<QStringList> &groups,
                               const std::vector<const GroupFacts *> &known, bool withTexts);

// The base command keeps its path and ignores wrappers, while the risk looks behind both. "sudo rm
// -r x" therefore has the base "sudo" and the category system, yet is critical. With no words the
// defaults remain: unknown and medium.
ParsedCommand parseSimpleWords(const QString &trimmed, const QStringList &words, GroupFacts *facts = nullptr) {
    ParsedCommand parsed;
    parsed.raw = trimmed;
    if (words.isEmpty())
        return parsed;
    parsed.baseCommand = words.front().toLower();
    parsed.args = words.mid(1);
    parsed.category = CommandParser::categoryOf(parsed.baseCommand);
    GroupFacts local;
    // A caller that wants no facts still needs a place for them, because the rating below reads
    // the effective command from it.
    GroupFacts &f = facts ? *facts : local;
    f.effective = effectiveCommand(words);
    parsed.riskLevel = soundRisk(words, calculateRiskLevel(parsed.baseCommand, wordsOf(parsed.args), parsed.category),
                                 &f.runsOthers, f.effective);
    return parsed;
}

// Splits at white space without regard to quotes: "echo 'a b'" gives three words. The temporary
// word list lives until the call returns, which is as long as the views into it are used.
ParsedCommand parseSimple(const QString &trimmed) { return parseSimpleWords(trimmed, splitAtBlanks(trimmed)); }

bool holdsBlank(const QStringList &tokens) {
    for (const QString &token : tokens)
        for (const QChar c : token)
            if (c.isSpace())
                return true;
    return false;
}

struct QuoteScan {
    bool unclosedQuote = false;
    bool hereDocument = false;
};

// Follows quotes and backslashes over the raw text in one pass. "cat << EOF" reports a
// here-document, and the same two characters inside quotes do not. A here-string, written with
// three signs, is reported too.
QuoteScan scanQuotes(const QString &command) {
    QuoteScan scan;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    const qsizetype size = command.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = command[i];
        if (escaped) {
            escaped = false;
            continue;
        }
        // This has to come before the backslash test: inside single quotes a backslash is an
        // ordinary character. Otherwise the closing quote of 'a\' would be skipped as escaped and
        // the line reported as unclosed.
        if (inSingle) {
            if (c == u'\'')
                inSingle = false;
            continue;
        }
        if (c == u'\\') {
            escaped = true;
            continue;
        }
        if (c == u'"') {
            inDouble = !inDouble;
            continue;
        }
        if (inDouble)
            continue;
        if (c == u'\'')
            inSingle = true;
        else if (c == u'<' && i + 1 < size && command[i + 1] == u'<')
            scan.hereDocument = true;
    }
    scan.unclosedQuote = inSingle || inDouble;
    return scan;
}

// Expects the operator as a token of its own, without its target. The length and first-character
// tests are a quick way out for ordinary words; the longest operator has three characters, so a
// longer one would need a new limit.
bool isOutputRedirection(const QString &token) {
    if (token.isEmpty() || token.size() > 3 || (token[0] != u'>' && token[0] != u'2' && token[0] != u'&'))
        return false;
    return token == u">" || token == u">>" || token == u"2>" || token == u"&>" || token == u"&>>" ||
           token == u">&" || token == u"2>&" || token == u">>&";
}

// A number or "-" names a descriptor only after a duplicating operator: "2>&" with "1" writes no
// file, but ">" with "1" writes a file called 1.
bool isHarmlessTarget(const QString &token, bool duplication) {
    if (token == u"/dev/null" || token == u"/dev/stdout" || token == u"/dev/stderr")
        return true;
    static const QRegularExpression descriptor(QStringLiteral("^([0-9]+|-)$"));
    return duplication && descriptor.match(token).hasMatch();
}

} // namespace

QString toString(CommandCategory category) {
    return QStringLiteral("CommandCategory.") + QString::fromLatin1(kCategoryNames[int(category)]);
}
QString toString(CommandRiskLevel level) {
    return QStringLiteral("CommandRiskLevel.") + QString::fromLatin1(kRiskNames[int(level)]);
}
QString toString(CommandApprovalMode mode) { return QStringLiteral("CommandApprovalMode.") + commandApprovalModeName(mode); }
QString commandApprovalModeName(CommandApprovalMode mode) { return QString::fromLatin1(kModeNames[int(mode)]); }
std::optional<CommandApprovalMode> commandApprovalModeFromName(const QString &name) {
    // The bound is the last enumerator; a mode added behind it is found only when the bound moves
    // too. Names are compared exactly, case included.
    for (int i = 0; i <= int(CommandApprovalMode::allowAllForSession); ++i)
        if (name == QLatin1String(kModeNames[i]))
            return CommandApprovalMode(i);
    return std::nullopt;
}

QString ParsedCommand::toString() const {
    return QStringLiteral("ParsedCommand(raw: ") + raw + QStringLiteral(", baseCommand: ") + baseCommand +
           QStringLiteral(", category: ") + zorv::toString(category) + QStringLiteral(", riskLevel: ") +
           zorv::toString(riskLevel) + QStringLiteral(", subCommands: ") + QString::number(subCommands.size()) + u')';
}

// Expects a lower-case name without a path; whatever the table lacks is unknown, which
// riskOfCategory rates medium.
CommandCategory CommandParser::categoryOf(const QString &baseCommand) {
    return categoryTable().value(baseCommand, CommandCategory::unknown);
}

CommandLineShape CommandParser::shape(const QString &command) {
    return shapeOf(command, CommandSplitter::splitTokenList(ShellTokenizer::tokenize(command)));
}

CommandLineShape CommandParser::shapeOf(const QString &command, const QList<QStringList> &groups) {
    return shapeOfGroups(command, groups, {}, true);
}

namespace {

// Quotes, here-documents and substitution are judged on the raw line, the remaining facts group by
// group from the tokens. The flags are only ever raised, so one group is enough to mark the whole
// line.
CommandLineShape shapeOfGroups(const QString &command, const QList<QStringList> &groups,
                               const std::vector<const GroupFacts *> &known, bool withTexts) {
    CommandLineShape shape;
    const QuoteScan scan = scanQuotes(command);
    shape.opaque = scan.unclosedQuote || scan.hereDocument || CommandSplitter::hasSubstitution(command);
    const auto opaqueWord = [](const QString &word) {
        for (const QChar c : word)
            if (c == u'$' || c == u'{' || c == u'*' || c == u'?' || c == u'[' || c == u'`')
                return true;
        return false;
    };
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QStringList &group = groups[g];
        if (withTexts)
            shape.simpleCommands.append(group.join(u' '));
        for (qsizetype i = 0; i < group.size(); ++i) {
            const QString &token = group[i];
            if (!isOutputRedirection(token))
                continue;
            const bool duplication = token.endsWith(u'&');
            // An operator with no target behind it counts as writing, since nothing shows that its
            // target is harmless.
            if (i + 1 >= group.size() || !isHarmlessTarget(group[i + 1], duplication))
                shape.writesFile = true;
        }
        const QStringList &words = group;
        const GroupFacts *facts = std::size_t(g) < known.size() ? known[std::size_t(g)] : nullptr;
        const EffectiveCommand effective = facts ? facts->effective : effectiveCommand(words);
        shape.runsOtherCommands = shape.runsOtherCommands || (facts ? facts->runsOthers : runsOtherCommands(effective));
        // The line is already opaque and the word tests could add nothing to that. The assigns
        // flag is not updated from here on either, so it means something only together with a line
        // that is not opaque.
        if (shape.opaque)
            continue;
        // The word that names the command: expanded by the shell, it could be anything.
        qsizetype wordIndex = 0;
        while (wordIndex < words.size() && isAssignment(words[wordIndex]))
            ++wordIndex;
        shape.assigns = shape.assigns || wordIndex > 0;
        for (const QString &word : effective.skippedWrappers)
            shape.opaque = shape.opaque || opaqueWord(word);
        // The word is tested as written, because the effective name has lost its directory:
        // "$HOME/bin/ls" has the name "ls", which no longer shows the expansion.
        if (wordIndex < words.size())
            shape.opaque = shape.opaque || opaqueWord(words[wordIndex]);
        // Behind a wrapper the command is another word than the one above: in "sudo $X" the first
        // is "sudo" and the dollar sign shows only here.
        if (!effective.name.isEmpty())
            shape.opaque = shape.opaque || opaqueWord(effective.name);
    }
    return shape;
}

} // namespace

ParsedCommand CommandParser::parse(const QString &command) {
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty())
        throw std::invalid_argument(("Invalid command: " + command).toStdString());
    ParsedCommand parsed;
    // One pass of the tokenizer serves the split, the compound test and the shape.
    const QStringList tokens = ShellTokenizer::tokenize(trimmed);
    const QList<QStringList> groups = CommandSplitter::splitTokenList(tokens);
    const bool compound = std::any_of(tokens.begin(), tokens.end(), [](const QString &t) {
        return ShellSeparators::isSeparator(t);
    });
    // The shape reuses what rating each simple command found out about it.
    std::vector<GroupFacts> facts(std::size_t(groups.size()));
    // These pointers refer to elements of facts, which is therefore given its full size beforehand
    // and must not grow.
    std::vector<const GroupFacts *> known(std::size_t(groups.size()), nullptr);
    if (compound) {
        parsed.raw = trimmed;
        parsed.subCommands.reserve(groups.size());
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const QStringList &group = groups[g];
            const QString simple = group.join(u' ').trimmed();
            if (simple.isEmpty())
                continue;
            // Tokens without blanks are already the words of their joined text.
            if (holdsBlank(group)) {
                // A token with a blank, such as a quoted text, splits differently once joined. The
                // facts would then belong to other words than the group's, so known stays null and
                // the shape works them out from the tokens.
                parsed.subCommands.append(parseSimple(simple));
            } else {
                parsed.subCommands.append(parseSimpleWords(simple, group, &facts[std::size_t(g)]));
                known[std::size_t(g)] = &facts[std::size_t(g)];
            }
        }
        // The line held separators but no command; the base command stays empty.
        if (parsed.subCommands.isEmpty()) {
            parsed.category = CommandCategory::unknown;
            parsed.riskLevel = CommandRiskLevel::medium;
        } else {
            parsed.baseCommand = parsed.subCommands.front().baseCommand;
            parsed.category = parsed.subCommands.front().category;
            // The default of a new ParsedCommand is medium, so the maximum has to start from the
            // lowest level. "ls && rm -r x" takes base and category from "ls" and the level
            // critical from "rm".
            parsed.riskLevel = CommandRiskLevel::safe;
            for (const ParsedCommand &sub : parsed.subCommands)
                parsed.riskLevel = std::max(parsed.riskLevel, sub.riskLevel);
        }
    } else {
        parsed = parseSimple(trimmed);
    }
    const CommandLineShape lineShape = shapeOfGroups(trimmed, groups, known, false);
    // What the line hides or hands on cannot be rated by its words: "cat << EOF" is rated
    // read-only by its first word and ends as high. Only the total is raised; the subcommands keep
    // their own levels.
    if (lineShape.opaque || lineShape.runsOtherCommands)
        parsed.riskLevel = std::max(parsed.riskLevel, CommandRiskLevel::high);
    // A harmless command that writes a file, such as echo with ">" and a file name, is at least
    // medium.
    if (lineShape.writesFile)
        parsed.riskLevel = std::max(parsed.riskLevel, CommandRiskLevel::medium);
    return parsed;
}

// A critical command can be approved once and never remembered, which fits
// CommandRuleCheck::evaluate, where no allowing rule admits such a line. A high one may be
// remembered but gets no approval for the whole session.
QList<CommandApprovalMode> CommandPermissionPatternBuilder::getAvailableModes(const ParsedCommand &command) {
    switch (command.riskLevel) {
    case CommandRiskLevel::critical:
        return {CommandApprovalMode::once};
    case CommandRiskLevel::high:
        return {CommandApprovalMode::once, CommandApprovalMode::rememberExact, CommandApprovalMode::rememberBase,
                CommandApprovalMode::rememberPrefix};
    default:
        return {CommandApprovalMode::once, CommandApprovalMode::rememberExact, CommandApprovalMode::rememberBase,
                CommandApprovalMode::rememberPrefix, CommandApprovalMode::allowAllForSession};
    }
}

QString CommandPermissionPatternBuilder::buildPattern(const ParsedCommand &command, CommandApprovalMode mode) {
    // The agent's suggestions are made the same way: each word whole, then a blank or the end.
    const auto prefix = [&] { return pilot::RulePattern::commandPrefix({command.baseCommand}); };
    switch (mode) {
    case CommandApprovalMode::once:
        // An empty pattern stands for no rule; evaluate passes over rules without a pattern.
        return {};
    case CommandApprovalMode::rememberExact:
        // Escaped and anchored at both ends, so characters such as "." or "*" in the command are
        // matched literally and nothing may follow.
        return u'^' + pilot::RulePattern::escape(command.full()) + u'$';
    case CommandApprovalMode::rememberBase:
        // The pattern covers the command and its first argument, for "git status -s" the words
        // "git" and "status". A compound command has no arguments of its own and falls back to the
        // word of its first command.
        if (command.args.isEmpty())
            return prefix();
        return pilot::RulePattern::commandPrefix({command.baseCommand, command.args.front()});
    case CommandApprovalMode::rememberPrefix:
        return prefix();
    case CommandApprovalMode::allowAllForSession:
        return QStringLiteral(".*");
    }
    return {};
}

// Text for display only, not a pattern to store. Its cases follow those of buildPattern, including
// the test for missing arguments, so a change to one calls for a change to the other.
QString CommandPermissionHelper::getPatternExample(const ParsedCommand &command, CommandApprovalMode mode) {
    switch (mode) {
    case CommandApprovalMode::once:
        return QStringLiteral("不保存规则");
    case CommandApprovalMode::rememberExact:
        return QStringLiteral("精确匹配: ") + command.full();
    case CommandApprovalMode::rememberBase:
        if (!command.args.isEmpty())
            return QStringLiteral("匹配: ") + command.baseCommand + u' ' + command.args.front() + QStringLiteral(".*");
        return QStringLiteral("匹配: ") + command.baseCommand + QStringLiteral(".*");
    case CommandApprovalMode::rememberPrefix:
        return QStringLiteral("匹配: ") + command.baseCommand + QStringLiteral(".*");
    case CommandApprovalMode::allowAllForSession:
        return QStringLiteral("匹配: .*");
    }
    return {};
}

// Compares the spelling and not the meaning: an equivalent such as "(.*)" is treated as an
// ordinary rule.
bool CommandRuleCheck::isAllowAllPattern(const QString &pattern) {
    return pattern == u".*" || pattern == u"^.*$" || pattern == u"^.*" || pattern == u".*$";
}

std::optional<bool> CommandRuleCheck::evaluate(const QString &line, const QList<CommandRule> &rules) {
    // A blank line has to leave here, because parse further down throws for it.
    if (line.trimmed().isEmpty() || rules.isEmpty())
        return std::nullopt;
    const CommandLineShape lineShape = CommandParser::shape(line);
    QStringList parts = lineShape.simpleCommands;
    // Refusals are checked in a pass of their own, so they win over allowing rules wherever they
    // stand in the list.
    for (const CommandRule &rule : rules) {
        if (rule.isAllowed || rule.pattern.isEmpty())
            continue;
        const auto refusal = pilot::RulePattern::shared(rule.pattern);
        // A refusal the engine gave up on (its match limit) holds: a long line must not
        // outrun the rule that refuses it.
        if (refusal->searchAnyLine(line) != pilot::RulePattern::Result::notMatched)
            return false;
        // The single commands are tested as well as the line, so that a refusal anchored at the
        // start, such as "^rm", also finds the second command of "ls && rm x".
        for (const QString &part : parts)
            if (refusal->searchAnyLine(part) != pilot::RulePattern::Result::notMatched)
                return false;
    }
    // Comes before all allowing rules: neither ".*" nor an exact rule answers for a critical line,
    // which is left undecided.
    if (CommandParser::parse(line).riskLevel == CommandRiskLevel::critical)
        return std::nullopt;
    // This stands before the test for a plain line, so an allow-all rule also admits redirections
    // and substitutions, as long as the line is not critical.
    for (const CommandRule &rule : rules)
        if (rule.isAllowed && isAllowAllPattern(rule.pattern))
            return true;
    // A remembered command covers the command word and its arguments, never assignments
    // before them: "^ls.*" admits neither "ls=1 touch x" nor "PATH=. ls".
    if (!lineShape.isPlain() || lineShape.assigns || parts.isEmpty())
        return std::nullopt;
    // Different rules may cover different parts. With "^git" and "^ls" allowed, "git status && ls"
    // gives true and "git status && make" gives none.
    for (const QString &part : parts) {
        const bool covered = std::any_of(rules.begin(), rules.end(), [&part](const CommandRule &rule) {
            // Only a definite match allows. A search that was given up counts as not covered, the
            // reverse of the refusals above.
            return rule.isAllowed && !rule.pattern.isEmpty() &&
                   pilot::RulePattern::shared(rule.pattern)->search(part) == pilot::RulePattern::Result::matched;
        });
        if (!covered)
            return std::nullopt;
    }
    return true;
}

} // namespace zorv
