#include "shell_line.h"

#include "zorvpilot/agent/tool/shell_grammar.h"

#include <span>

namespace zorv::pilot {
namespace {

using LineWords = std::span<const ShellWord>;

// Nested shells and evals deeper than this are not read.
constexpr int kShellLineDepth = 8;
// A wrapper's options and operands before its command are never this many.
constexpr std::size_t kWrapperTails = 16;

QString lineWordsText(LineWords words) {
    QStringList texts;
    for (const ShellWord &word : words)
        if (!word.text.isEmpty())
            texts.append(word.text);
    return texts.join(u' ');
}

QString lineCommandName(const QString &word) {
    const qsizetype slash = word.lastIndexOf(u'/');
    return slash >= 0 ? word.mid(slash + 1) : word;
}

bool lineNameIn(const QString &name, std::initializer_list<const char16_t *> names) {
    for (const char16_t *n : names)
        if (name == QStringView(n))
            return true;
    return false;
}

// A command named by a path that climbs out of a folder ("ls/../../bin/rm"): a rule for
// the folder's first name must not admit it.
bool lineClimbs(const QString &word) {
    return word == u".." || word.startsWith(u"../") || word.contains(u"/../") || word.endsWith(u"/..");
}

bool lineHarmlessTarget(const QString &target) {
    return target == u"/dev/null" || target == u"/dev/stdout" || target == u"/dev/stderr";
}

bool lineAssignmentText(const QString &text) {
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return false;
    for (qsizetype k = 0; k < equals; ++k) {
        const QChar c = text[k];
        if (!(c == u'_' || (c.unicode() < 128 && (c.isLetter() || (k > 0 && c.isDigit())))))
            return false;
    }
    return true;
}

// How a wrapper's own arguments are laid out before the command it runs.
struct LineWrapper {
    const char16_t *name;
    // Options that take the next word as their value (also written "-x value" or "--long=value").
    std::initializer_list<const char16_t *> valueOptions;
    // Operands between the options and the command ("timeout 5 cmd").
    int operands = 0;
    // NAME=value words may come before the command.
    bool assignments = false;
    // Options that make the wrapper run a shell or split a text into the command.
    std::initializer_list<const char16_t *> shellOptions = {};
};

const LineWrapper *lineWrapper(const QString &name) {
    static const LineWrapper wrappers[] = {
        {u"env", {u"-u", u"-C", u"--unset", u"--chdir"}, 0, true, {u"-S", u"--split-string"}},
        {u"command", {}, 0},
        {u"builtin", {}, 0},
        {u"exec", {u"-a"}, 0},
        {u"nohup", {}, 0},
        {u"time", {u"-f", u"-o", u"--format", u"--output"}, 0},
        {u"nice", {u"-n", u"--adjustment"}, 0},
        {u"timeout", {u"-s", u"-k", u"--signal", u"--kill-after"}, 1},
        {u"sudo",
         {u"-u", u"-g", u"-C", u"-D", u"-h", u"-p", u"-r", u"-t", u"-U", u"-T", u"--user", u"--group", u"--close-from",
          u"--chdir", u"--host", u"--prompt", u"--role", u"--type", u"--other-user", u"--command-timeout"},
         0,
         true,
         {u"-s", u"-i", u"--shell", u"--login"}},
        {u"doas", {u"-u", u"-C"}, 0},
        {u"stdbuf", {u"-i", u"-o", u"-e", u"--input", u"--output", u"--error"}, 0},
        {u"setsid", {}, 0},
        {u"ionice", {u"-c", u"-n", u"-p", u"-P", u"-u", u"--class", u"--classdata", u"--pid", u"--pgid", u"--uid"}, 0},
        {u"taskset", {}, 1},
        {u"chroot", {u"--userspec", u"--groups"}, 1},
        {u"flock", {u"-w", u"-E", u"--timeout", u"--conflict-exit-code"}, 1, false, {u"-c", u"--command"}},
        {u"xargs",
         {u"-a", u"-d", u"-E", u"-I", u"-L", u"-n", u"-P", u"-s", u"--arg-file", u"--delimiter", u"--eof", u"--replace",
          u"--max-lines", u"--max-args", u"--max-procs", u"--max-chars", u"--process-slot-var"},
         0},
        {u"busybox", {}, 0},
        {u"watch", {u"-n", u"-d", u"-q", u"--interval", u"--differences"}, 0},
    };
    for (const LineWrapper &wrapper : wrappers)
        if (name == QStringView(wrapper.name))
            return &wrapper;
    return nullptr;
}

class LineJudge {
public:
    ShellLine line;
    // A cd in the line: where a relative file ends up is not known before it runs.
    bool movesDirectory = false;
    void readLine(const QString &text, int depth);

private:
    void command(const ShellCommand &command, int depth);
    void runs(LineWords words, int depth);
    void handOn(LineWords words, int depth);
    void script(const ShellWord &word, int depth);
    // Words joined by blanks into one script, as eval does.
    void joinedScript(LineWords words, int depth);
    void shell(const QString &name, LineWords args, int depth);
    void wrapped(const LineWrapper &wrapper, LineWords args, int depth);
};

void LineJudge::readLine(const QString &text, int depth) {
    if (depth > kShellLineDepth) {
        line.opaque = true;
        return;
    }
    const ShellReading reading = ShellGrammar::read(text);
    if (reading.hereDocument || reading.unclosed || reading.unreadable || reading.oddCharacters ||
        !reading.substitutions.isEmpty())
        line.opaque = true;
    for (const ShellCommand &command : reading.commands)
        this->command(command, depth);
    for (const QString &substitution : reading.substitutions)
        readLine(substitution, depth + 1);
}

void LineJudge::command(const ShellCommand &command, int depth) {
    // A group's redirections alone run nothing; their writes are judged below.
    if (!command.words.isEmpty() || !command.assignments.isEmpty())
        line.commands.append(command.tokens.join(u' '));
    for (const ShellRedirection &redirection : command.redirections) {
        if (!redirection.writesFile())
            continue;
        const ShellWord &target = redirection.target;
        const bool literal =
            target.literal() && (!target.tilde || target.text == u"~" || target.text.startsWith(u"~/"));
        if (literal && lineHarmlessTarget(target.text))
            continue;
        line.writes.append({target.text, literal});
        if (!literal)
            line.opaque = true;
    }
    for (const QList<ShellWord> *words : {&command.assignments, &command.words})
        for (const ShellWord &word : *words)
            line.argumentsExpand = line.argumentsExpand || !word.literal();
    for (const ShellRedirection &redirection : command.redirections)
        line.argumentsExpand = line.argumentsExpand || !redirection.target.literal();
    runs(command.words, depth);
}

void LineJudge::script(const ShellWord &word, int depth) {
    if (word.literal())
        readLine(word.text, depth + 1);
    else
        line.opaque = true;
}

void LineJudge::joinedScript(LineWords words, int depth) {
    for (const ShellWord &word : words)
        if (!word.literal()) {
            line.opaque = true;
            return;
        }
    if (!words.empty())
        readLine(lineWordsText(words), depth + 1);
}

void LineJudge::handOn(LineWords words, int depth) {
    if (words.empty())
        return;
    line.commands.append(lineWordsText(words));
    runs(words, depth);
}

void LineJudge::shell(const QString &name, LineWords args, int depth) {
    // Scripts of shells with another grammar are not read.
    const bool posix = lineNameIn(name, {u"sh", u"dash", u"bash", u"ash", u"rbash", u"posh"});
    bool commandMode = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QString &text = args[k].text;
        if (text == u"--" || text == u"-") {
            if (commandMode && k + 1 < args.size() && posix)
                script(args[k + 1], depth);
            else
                line.opaque = true;
            return;
        }
        if ((text.startsWith(u'-') || text.startsWith(u'+')) && text.size() > 1) {
            if (!args[k].literal()) {
                line.opaque = true;
                return;
            }
            if (text.startsWith(u"--")) {
                if (text == u"--rcfile" || text == u"--init-file")
                    ++k;
                continue;
            }
            const QStringView letters = QStringView(text).mid(1);
            commandMode = commandMode || letters.contains(u'c');
            if (letters.contains(u'o') || letters.contains(u'O'))
                ++k;
            continue;
        }
        if (commandMode && posix)
            script(args[k], depth);
        else
            line.opaque = true; // a script file, or a shell of another grammar
        return;
    }
    // No script: the shell reads commands from its standard input.
    line.opaque = true;
}

void LineJudge::wrapped(const LineWrapper &wrapper, LineWords args, int depth) {
    // Refusing rules also see every tail of the arguments: an option unknown here may
    // take a value, and the command may start later than it seems.
    for (std::size_t k = 0; k < std::min(args.size(), kWrapperTails); ++k)
        line.handedOn.append(lineWordsText(args.subspan(k)));
    const auto in = [](const QString &option, std::initializer_list<const char16_t *> list) {
        return lineNameIn(option, list);
    };
    std::size_t k = 0;
    while (k < args.size()) {
        const QString &text = args[k].text;
        if (wrapper.assignments && lineAssignmentText(text)) {
            ++k;
            continue;
        }
        if (text == u"--") {
            ++k;
            break;
        }
        if (!text.startsWith(u'-') || text.size() < 2) {
            if (text == u"-" && QStringView(wrapper.name) == u"env")
                ++k;
            else
                break;
            continue;
        }
        const QString option = text.startsWith(u"--") ? text.section(u'=', 0, 0) : text.left(2);
        if (in(option, wrapper.shellOptions)) {
            const bool takesScript = option == u"-c" || option == u"--command";
            if (takesScript && text.size() == option.size() && k + 1 < args.size())
                script(args[k + 1], depth);
            else
                line.opaque = true;
            return;
        }
        const bool attached = text.startsWith(u"--") ? text.contains(u'=') : text.size() > 2;
        k += in(option, wrapper.valueOptions) && !attached ? 2 : 1;
    }
    k = std::min(args.size(), k + std::size_t(wrapper.operands));
    // flock takes "-c" after its file too.
    if (k + 1 < args.size() && in(args[k].text, wrapper.shellOptions)) {
        script(args[k + 1], depth);
        return;
    }
    LineWords inner = args.subspan(k);
    const QStringView name(wrapper.name);
    if (name == u"watch") {
        // watch hands its words to "sh -c" as one text.
        joinedScript(inner, depth);
        return;
    }
    if (name == u"xargs" && inner.empty()) {
        line.commands.append(QStringLiteral("echo"));
        return;
    }
    handOn(inner, depth);
}

void LineJudge::runs(LineWords words, int depth) {
    if (words.empty())
        return;
    const ShellWord &first = words.front();
    if (!first.literal() || lineClimbs(first.text)) {
        line.opaque = true;
        return;
    }
    const QString name = lineCommandName(first.text);
    const LineWords args = words.subspan(1);
    if (lineNameIn(name, {u"cd", u"pushd", u"popd"}))
        movesDirectory = true;
    if (lineNameIn(name, {u"sh", u"dash", u"bash", u"ash", u"rbash", u"posh", u"zsh", u"ksh", u"mksh", u"yash",
                          u"fish", u"csh", u"tcsh"})) {
        shell(name, args, depth);
        return;
    }
    if (name == u"eval") {
        joinedScript(args, depth);
        return;
    }
    if (name == u"trap") {
        std::size_t k = !args.empty() && args.front().text == u"--" ? 1 : 0;
        if (k < args.size() && !args[k].text.startsWith(u'-') && !args[k].text.isEmpty() &&
            !(args[k].text.front().isDigit() && args[k].literal()))
            script(args[k], depth);
        return;
    }
    // Commands that read commands from a file, or that name new ones.
    if (name == u"." || name == u"source" || (name == u"alias" && !args.empty())) {
        line.opaque = true;
        return;
    }
    if (lineNameIn(name, {u"su", u"runuser", u"script"})) {
        for (std::size_t k = 0; k + 1 < args.size(); ++k)
            if (args[k].text == u"-c" || args[k].text == u"--command") {
                script(args[k + 1], depth);
                return;
            }
        return;
    }
    if (name == u"find") {
        for (std::size_t k = 0; k < args.size(); ++k) {
            if (!lineNameIn(args[k].text, {u"-exec", u"-execdir", u"-ok", u"-okdir"}))
                continue;
            std::size_t end = k + 1;
            while (end < args.size() && args[end].text != u";" && args[end].text != u"+")
                ++end;
            handOn(args.subspan(k + 1, end - k - 1), depth);
            k = end;
        }
        return;
    }
    if (const LineWrapper *wrapper = lineWrapper(name))
        wrapped(*wrapper, args, depth);
}

} // namespace

ShellLine ShellLine::of(const QString &line) {
    LineJudge judge;
    judge.readLine(line, 0);
    if (judge.movesDirectory)
        for (ShellWrite &write : judge.line.writes)
            if (write.literal && !write.target.startsWith(u'/') && !write.target.startsWith(u'~')) {
                write.literal = false;
                judge.line.opaque = true;
            }
    return std::move(judge.line);
}

} // namespace zorv::pilot
