#include "shell_line.h"

#include "zorvpilot/agent/tool/shell_grammar.h"

#include <QDir>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zorv::pilot {
namespace {

// Hand-ons nested deeper than this (wrappers, nested shells and evals, substitutions,
// find -exec) are not read: the line is opaque.
constexpr int kLineDepth = 16;
// Nested scripts are read as long as all readings together stay within this many times
// the line's length, and a little more.
constexpr qsizetype kLineReadingFactor = 2;
constexpr qsizetype kLineReadingExtra = 64 * 1024;
// A line that writes more files than this is not judged file by file.
constexpr qsizetype kLineWrites = 256;

std::u16string_view lineKey(QStringView text) { return {text.utf16(), std::size_t(text.size())}; }

QStringView lineCommandName(QStringView word) {
    const qsizetype slash = word.lastIndexOf(u'/');
    return slash >= 0 ? word.mid(slash + 1) : word;
}

// A command named by a path that climbs out of a folder ("ls/../../bin/rm"): a rule for
// the folder's first name must not admit it.
bool lineClimbs(QStringView word) {
    return word == u".." || word.startsWith(u"../") || word.contains(u"/../") || word.endsWith(u"/..");
}

bool lineHarmlessTarget(QStringView target) {
    return target == u"/dev/null" || target == u"/dev/stdout" || target == u"/dev/stderr";
}

// Where git reads what it runs: a repository's configuration and hooks (a ".git" folder
// or file, a bare "NAME.git" folder) and the user's configuration.
bool lineGitControl(QStringView path) {
    qsizetype start = 0;
    QStringView previous;
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView part = path.mid(start, end - start);
        if (part.endsWith(u".git") || part == u".gitconfig" || (previous == u".config" && part == u"git"))
            return true;
        previous = part;
        start = end + 1;
    }
    return false;
}

// A name or expression with a subscript that holds an expansion ("a[$(cmd)]"): bash
// expands it, running what it names, wherever it takes the word as a variable's name or
// evaluates it arithmetically.
bool lineExpandingSubscript(QStringView word) {
    const qsizetype open = word.indexOf(u'[');
    return open >= 0 && (word.indexOf(u'$', open) >= 0 || word.indexOf(u'`', open) >= 0);
}

// A program in the system's folders, named by its path.
bool lineSystemProgram(QStringView word) {
    for (const QStringView folder : {u"/bin/", u"/sbin/", u"/usr/bin/", u"/usr/sbin/", u"/usr/local/bin/", u"/usr/local/sbin/"})
        if (word.startsWith(folder) && !word.mid(folder.size()).contains(u'/'))
            return true;
    return false;
}

bool lineNameChar(QChar c, bool first) {
    return c == u'_' || (c.unicode() < 128 && (c.isLetter() || (!first && c.isDigit())));
}

// NAME=value with a name the shell accepts.
bool lineAssignmentText(QStringView text) {
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return false;
    for (qsizetype k = 0; k < equals; ++k)
        if (!lineNameChar(text[k], k == 0))
            return false;
    return true;
}

// What a command word does with the words after it, as far as the judge reads them.
enum class LineKind {
    other,
    posixShell,
    otherShell,
    eval,
    trap,
    readsFile,
    alias,
    switchesUser,
    find,
    declares,
    readsNames,
    printf,
    // bash builtins that take a variable's name or an arithmetic expression: a subscript
    // in it is expanded, command substitutions and all, when the name is used.
    evaluatesNames,
    // set: -k puts every NAME=value argument into the command's environment.
    setsOptions,
    shopt,
    hash,
    enable,
    changesDirectory,
    // Runs code of another language, given inline, in a file or on standard input.
    interpreter,
    // Runs what follows in a way not read here (bash's coproc, GNU parallel).
    unread,
    // Writes the files it names (tee, dd of=).
    writesFiles,
    // Copies, moves, links or makes files: its target is written.
    copies,
    sed,
    git,
    // Writes files an archive or a patch names (tar, unzip, cpio, patch).
    tar,
    unpacks,
    patch,
    // Writes what it downloads (curl, wget).
    downloads,
    // Writes, makes or changes the files it names (truncate, mkdir, sort -o, split, scp).
    changesFiles,
    // Changes the mode or owner of the files it names.
    changesModes,
    // A compiler: writes -o's file, runs the programs -B and -wrapper name.
    compiles,
    // Runs its command words with a shell on another machine (ssh).
    remoteShell,
    wrapper
};

enum class OptionArg : std::uint8_t { none, required, optional };

// What an option of a wrapper does besides being read.
enum class OptionRole : std::uint8_t {
    plain,
    // Splits its value into the command (env -S): not read.
    split,
    // Runs the command in another folder.
    chdir,
    // Its value is a script for "sh -c".
    script,
    // Its value is replaced by input in the command's words (xargs -I).
    replace,
    // The command is run directly instead of through "sh -c" (watch -x).
    exec,
    // Runs a shell of its own (sudo -s).
    shell,
    // Its value is a file written (time -o).
    output,
    // Its value names a variable set for the command (xargs --process-slot-var).
    assigns
};

struct WrapperOption {
    char16_t letter = 0; // 0: only a long form
    const char16_t *name = nullptr; // nullptr: only a short form
    OptionArg arg = OptionArg::none;
    OptionRole role = OptionRole::plain;
};

enum class WrapperAssignments : std::uint8_t { none, names, anyWithEquals };

// How a wrapper's own arguments are laid out before the command it runs. Options are read
// as GNU getopt reads them: bundles of short options, a value attached or in the next
// word, long options by any unambiguous beginning, reading stops at the first operand.
struct LineWrapper {
    const char16_t *name;
    std::vector<WrapperOption> options;
    // Operands between the options and the command ("timeout 5 cmd").
    int operands = 0;
    // NAME=value words between the options and the command.
    WrapperAssignments assignments = WrapperAssignments::none;
    // "-5", "--5" and "-+5" are an adjustment (nice).
    bool numericOption = false;
    // "-" alone is an option (env).
    bool dashOption = false;
    // Without a command it runs an interactive shell (chroot).
    bool shellWithoutCommand = false;
    // Runs its command words joined by blanks with "sh -c" (watch).
    bool joinsCommand = false;
    // Appends what it reads to the command's words; runs echo without a command (xargs).
    bool appendsInput = false;
    // After its operand, "-c" or "--command" and a script (flock).
    bool scriptAfterOperand = false;
    // Its operand is a file it makes when missing, unless a number (flock's lock).
    bool operandWritten = false;
};

constexpr OptionArg kNone = OptionArg::none;
constexpr OptionArg kValue = OptionArg::required;
constexpr OptionArg kMaybe = OptionArg::optional;

const std::vector<LineWrapper> &lineWrappers() {
    static const std::vector<LineWrapper> wrappers = [] {
        std::vector<LineWrapper> all;
        const std::vector<WrapperOption> helpVersion = {{0, u"help"}, {0, u"version"}};
        const auto with = [&](std::vector<WrapperOption> options) {
            options.insert(options.end(), helpVersion.begin(), helpVersion.end());
            return options;
        };
        LineWrapper env{u"env",
                        with({{u'i', u"ignore-environment"},
                              {u'0', u"null"},
                              {u'u', u"unset", kValue},
                              {u'C', u"chdir", kValue, OptionRole::chdir},
                              {u'S', u"split-string", kValue, OptionRole::split},
                              {0, u"block-signal", kMaybe},
                              {0, u"default-signal", kMaybe},
                              {0, u"ignore-signal", kMaybe},
                              {0, u"list-signal-handling"},
                              {u'v', u"debug"}})};
        env.assignments = WrapperAssignments::anyWithEquals;
        env.dashOption = true;
        all.push_back(env);
        LineWrapper nice{u"nice", with({{u'n', u"adjustment", kValue}})};
        nice.numericOption = true;
        all.push_back(nice);
        all.push_back({u"nohup", with({})});
        LineWrapper timeout{u"timeout",
                            with({{u'k', u"kill-after", kValue},
                                  {u's', u"signal", kValue},
                                  {u'v', u"verbose"},
                                  {0, u"foreground"},
                                  {0, u"preserve-status"}})};
        timeout.operands = 1;
        all.push_back(timeout);
        all.push_back({u"stdbuf", with({{u'i', u"input", kValue}, {u'o', u"output", kValue}, {u'e', u"error", kValue}})});
        all.push_back({u"setsid", {{u'c', u"ctty"}, {u'f', u"fork"}, {u'w', u"wait"}, {u'h', u"help"}, {u'V', u"version"}}});
        all.push_back({u"time",
                       {{u'a', u"append"},
                        {u'f', u"format", kValue},
                        {u'o', u"output", kValue, OptionRole::output},
                        {u'p', u"portability"},
                        {u'q', u"quiet"},
                        {u'v', u"verbose"},
                        {u'h', u"help"},
                        {u'V', u"version"}}});
        LineWrapper xargs{u"xargs",
                          with({{u'0', u"null"},
                                {u'a', u"arg-file", kValue},
                                {u'd', u"delimiter", kValue},
                                {u'E', nullptr, kValue},
                                {u'e', u"eof", kMaybe},
                                {u'I', nullptr, kValue, OptionRole::replace},
                                {u'i', u"replace", kMaybe, OptionRole::replace},
                                {u'L', nullptr, kValue},
                                {u'l', u"max-lines", kMaybe},
                                {u'n', u"max-args", kValue},
                                {u'o', u"open-tty"},
                                {u'P', u"max-procs", kValue},
                                {u'p', u"interactive"},
                                {0, u"process-slot-var", kValue, OptionRole::assigns},
                                {u'r', u"no-run-if-empty"},
                                {u's', u"max-chars", kValue},
                                {0, u"show-limits"},
                                {u't', u"verbose"},
                                {u'x', u"exit"}})};
        xargs.appendsInput = true;
        all.push_back(xargs);
        LineWrapper watch{u"watch",
                          {{u'b', u"beep"},
                           {u'c', u"color"},
                           {u'd', u"differences", kMaybe},
                           {u'e', u"errexit"},
                           {u'g', u"chgexit"},
                           {u'q', u"equexit", kValue},
                           {u'n', u"interval", kValue},
                           {u'p', u"precise"},
                           {u't', u"no-title"},
                           {u'w', u"no-wrap"},
                           {u'x', u"exec", kNone, OptionRole::exec},
                           {u'h', u"help"},
                           {u'v', u"version"}}};
        watch.joinsCommand = true;
        all.push_back(watch);
        LineWrapper flock{u"flock",
                          {{u's', u"shared"},
                           {u'x', u"exclusive"},
                           {u'u', u"unlock"},
                           {u'n', u"nonblock"},
                           {0, u"nb"},
                           {u'o', u"close"},
                           {u'F', u"no-fork"},
                           {u'w', u"timeout", kValue},
                           {0, u"wait", kValue},
                           {u'E', u"conflict-exit-code", kValue},
                           {u'c', u"command", kValue, OptionRole::script},
                           {0, u"verbose"},
                           {u'h', u"help"},
                           {u'V', u"version"}}};
        flock.operands = 1;
        flock.scriptAfterOperand = true;
        flock.operandWritten = true;
        all.push_back(flock);
        all.push_back({u"ionice",
                       {{u'c', u"class", kValue},
                        {u'n', u"classdata", kValue},
                        {u'p', u"pid", kValue},
                        {u'P', u"pgid", kValue},
                        {u't', u"ignore"},
                        {u'u', u"uid", kValue},
                        {u'h', u"help"},
                        {u'V', u"version"}}});
        LineWrapper taskset{u"taskset",
                            {{u'a', u"all-tasks"}, {u'p', u"pid"}, {u'c', u"cpu-list"}, {u'h', u"help"}, {u'V', u"version"}}};
        taskset.operands = 1;
        all.push_back(taskset);
        LineWrapper chrt{u"chrt",
                         {{u'a', u"all-tasks"},
                          {u'b', u"batch"},
                          {u'd', u"deadline"},
                          {u'f', u"fifo"},
                          {u'i', u"idle"},
                          {u'o', u"other"},
                          {u'r', u"rr"},
                          {u'R', u"reset-on-fork"},
                          {u'T', u"sched-runtime", kValue},
                          {u'P', u"sched-period", kValue},
                          {u'D', u"sched-deadline", kValue},
                          {u'm', u"max"},
                          {u'p', u"pid"},
                          {u'v', u"verbose"},
                          {u'h', u"help"},
                          {u'V', u"version"}}};
        chrt.operands = 1;
        all.push_back(chrt);
        LineWrapper chroot{u"chroot",
                           with({{0, u"groups", kValue, OptionRole::chdir},
                                 {0, u"userspec", kValue, OptionRole::chdir},
                                 {0, u"skip-chdir", kNone, OptionRole::chdir}})};
        chroot.operands = 1;
        chroot.shellWithoutCommand = true;
        all.push_back(chroot);
        LineWrapper sudo{u"sudo",
                         {{u'A', u"askpass"},
                          {u'a', u"auth-type", kValue},
                          {u'B', u"bell"},
                          {u'b', u"background"},
                          {u'C', u"close-from", kValue},
                          {u'c', u"login-class", kValue},
                          {u'D', u"chdir", kValue, OptionRole::chdir},
                          {u'E', u"preserve-env", kMaybe},
                          {u'e', u"edit"},
                          {u'g', u"group", kValue},
                          {u'H', u"set-home"},
                          {u'h', u"host", kMaybe},
                          {u'i', u"login", kNone, OptionRole::shell},
                          {u'K', u"remove-timestamp"},
                          {u'k', u"reset-timestamp"},
                          {u'l', u"list"},
                          {u'N', u"no-update"},
                          {u'n', u"non-interactive"},
                          {u'P', u"preserve-groups"},
                          {u'p', u"prompt", kValue},
                          {u'R', u"chroot", kValue, OptionRole::chdir},
                          {u'r', u"role", kValue},
                          {u'S', u"stdin"},
                          {u's', u"shell", kNone, OptionRole::shell},
                          {u'T', u"command-timeout", kValue},
                          {u't', u"type", kValue},
                          {u'U', u"other-user", kValue},
                          {u'u', u"user", kValue},
                          {u'V', u"version"},
                          {u'v', u"validate"},
                          {0, u"help"}}};
        sudo.assignments = WrapperAssignments::names;
        all.push_back(sudo);
        all.push_back({u"doas",
                       {{u'a', nullptr, kValue},
                        {u'C', nullptr, kValue},
                        {u'L'},
                        {u'n'},
                        {u's', nullptr, kNone, OptionRole::shell},
                        {u'u', nullptr, kValue}}});
        // Builtins of the shell: dash's command takes -p, -v and -V; bash's exec -a, -c, -l.
        all.push_back({u"command", {{u'p'}, {u'v'}, {u'V'}}});
        all.push_back({u"exec", {{u'a', nullptr, kValue}, {u'c'}, {u'l'}}});
        all.push_back({u"builtin", {}});
        all.push_back({u"busybox", {}});
        // Programs that run their command under a tracer, a sandbox, another user or
        // another session; their options are not read here.
        for (const char16_t *name :
             {u"strace", u"ltrace", u"valgrind", u"unshare", u"nsenter", u"firejail", u"pkexec", u"doas", u"fakeroot",
              u"systemd-run", u"dbus-run-session", u"xvfb-run", u"catchsegv",
              // Under other privileges, limits, an agent, a bus, a library or a proxy.
              u"setpriv", u"prlimit", u"runcon", u"linux32", u"linux64", u"x86_64", u"i386", u"ssh-agent",
              u"dbus-launch", u"systemd-inhibit", u"numactl", u"chronic", u"ifne", u"eatmydata", u"nocache", u"torsocks",
              u"proxychains", u"proxychains4", u"tsocks", u"rlwrap", u"gosu", u"su-exec", u"tini", u"dumb-init",
              u"unbuffer"})
            if (std::none_of(all.begin(), all.end(), [&](const LineWrapper &w) { return QStringView(w.name) == name; }))
                all.push_back({name, {}});
        // An operand (the architecture, the time) before the command.
        for (const char16_t *name : {u"setarch", u"faketime"}) {
            LineWrapper wrapper{name, {}};
            wrapper.operands = 1;
            all.push_back(wrapper);
        }
        return all;
    }();
    return wrappers;
}

const std::unordered_map<std::u16string_view, std::pair<LineKind, const LineWrapper *>> &lineKinds() {
    static const std::unordered_map<std::u16string_view, std::pair<LineKind, const LineWrapper *>> kinds = [] {
        std::unordered_map<std::u16string_view, std::pair<LineKind, const LineWrapper *>> map;
        const auto add = [&map](LineKind kind, std::initializer_list<const char16_t *> names) {
            for (const char16_t *name : names)
                map.emplace(std::u16string_view(name), std::pair{kind, nullptr});
        };
        add(LineKind::posixShell, {u"sh", u"dash", u"bash", u"ash", u"rbash", u"posh"});
        add(LineKind::otherShell, {u"zsh", u"ksh", u"mksh", u"yash", u"fish", u"csh", u"tcsh"});
        add(LineKind::eval, {u"eval"});
        add(LineKind::trap, {u"trap"});
        add(LineKind::readsFile, {u".", u"source"});
        add(LineKind::alias, {u"alias"});
        add(LineKind::switchesUser, {u"su", u"runuser", u"script"});
        add(LineKind::find, {u"find"});
        add(LineKind::declares, {u"export", u"readonly", u"local", u"declare", u"typeset"});
        add(LineKind::readsNames, {u"read", u"getopts", u"mapfile", u"readarray"});
        add(LineKind::printf, {u"printf"});
        add(LineKind::evaluatesNames, {u"let", u"unset", u"test", u"[", u"[[", u"wait"});
        add(LineKind::setsOptions, {u"set"});
        add(LineKind::shopt, {u"shopt"});
        add(LineKind::hash, {u"hash"});
        add(LineKind::enable, {u"enable"});
        add(LineKind::changesDirectory, {u"cd", u"pushd", u"popd"});
        add(LineKind::interpreter, {u"python", u"pypy", u"pypy3", u"perl", u"ruby", u"irb", u"node", u"nodejs", u"deno",
                                    u"bun", u"php", u"lua", u"luajit", u"tclsh", u"wish", u"expect", u"Rscript", u"R",
                                    u"awk", u"gawk", u"mawk", u"nawk", u"jshell", u"osascript", u"pwsh",
                                    // Editors run their own commands; make runs its recipes.
                                    u"vi", u"vim", u"nvim", u"ex", u"view", u"vimdiff", u"gvim", u"rvim",
                                    u"evim", u"nvi", u"emacs", u"ed", u"make", u"gmake", u"bmake", u"ninja",
                                    // Build, test and package tools run the project's own scripts
                                    // and configuration.
                                    u"cmake", u"ctest", u"cpack", u"meson", u"scons", u"bazel", u"bazelisk",
                                    u"npm", u"npx", u"yarn", u"yarnpkg", u"pnpm", u"pnpx", u"corepack",
                                    u"pip", u"pipx", u"pipenv", u"poetry", u"pdm", u"hatch", u"uv", u"uvx",
                                    u"tox", u"nox", u"pytest", u"py.test", u"conda", u"mamba",
                                    u"cargo", u"rustup", u"go", u"mvn", u"mvnw", u"gradle", u"gradlew", u"ant",
                                    u"sbt", u"lein", u"mix", u"rebar3", u"cabal", u"stack", u"dotnet", u"swift",
                                    u"zig", u"dune", u"opam", u"just", u"rake", u"bundle", u"bundler", u"gem",
                                    u"composer", u"nix", u"nix-shell", u"direnv",
                                    // Debuggers and macro processors run commands of their own;
                                    // terminal multiplexers and schedulers run commands later.
                                    u"gdb", u"lldb", u"m4", u"dc", u"tmux", u"screen", u"at", u"batch",
                                    u"crontab", u"sftp",
                                    // Database shells and language runtimes with a shell escape
                                    // or code of their own.
                                    u"sqlite3", u"psql", u"mysql", u"mariadb", u"java", u"kotlin", u"scala",
                                    u"groovy", u"julia", u"octave", u"gnuplot", u"guile", u"sbcl", u"clisp",
                                    u"racket", u"ghci", u"runghc", u"runhaskell", u"erl", u"escript", u"elixir",
                                    u"iex", u"dart", u"tcc", u"swipl", u"ocaml"});
        add(LineKind::copies, {u"cp", u"mv", u"install", u"ln", u"rsync", u"touch"});
        add(LineKind::sed, {u"sed", u"gsed"});
        add(LineKind::git, {u"git"});
        // Also programs that run a folder's programs, a command of a group, a profiler's
        // workload, a daemon, a benchmark's shell commands, a terminal's command.
        add(LineKind::unread, {u"coproc", u"parallel", u"run-parts", u"sg", u"perf", u"start-stop-daemon", u"hyperfine",
                               u"capsh", u"envdir", u"chpst", u"bwrap", u"cgexec", u"xterm", u"x-terminal-emulator",
                               u"gnome-terminal", u"konsole", u"entr", u"watchexec"});
        add(LineKind::writesFiles, {u"tee", u"dd"});
        add(LineKind::tar, {u"tar", u"gtar", u"bsdtar"});
        add(LineKind::unpacks, {u"unzip", u"cpio"});
        add(LineKind::patch, {u"patch"});
        add(LineKind::downloads, {u"curl", u"wget"});
        add(LineKind::changesFiles,
            {u"truncate", u"shred", u"mkfifo", u"mknod", u"mkdir", u"sort", u"split", u"scp", u"uniq", u"xxd",
             u"iconv", u"csplit", u"openssl", u"zip", u"gzip", u"gunzip", u"pigz", u"unpigz", u"bzip2", u"bunzip2",
             u"xz", u"unxz", u"lzma", u"unlzma", u"zstd", u"unzstd", u"lz4", u"brotli", u"compress", u"uncompress",
             u"sponge", u"mktemp", u"rm", u"rmdir", u"unlink", u"fallocate", u"ssh-keygen", u"gpg", u"gpg2",
             u"ar", u"objcopy", u"strip"});
        add(LineKind::compiles, {u"cc", u"gcc", u"g++", u"c++", u"clang", u"clang++", u"gfortran", u"ld", u"ld.bfd",
                                 u"ld.gold", u"ld.lld", u"lld", u"gold", u"as"});
        add(LineKind::changesModes, {u"chmod", u"chown", u"chgrp"});
        add(LineKind::remoteShell, {u"ssh"});
        for (const LineWrapper &wrapper : lineWrappers())
            map.emplace(std::u16string_view(wrapper.name), std::pair{LineKind::wrapper, &wrapper});
        return map;
    }();
    return kinds;
}

// The long option a word names: the one of that name, else the only one that begins so.
const WrapperOption *lineLongOption(const LineWrapper &wrapper, QStringView name) {
    const WrapperOption *found = nullptr;
    int candidates = 0;
    for (const WrapperOption &option : wrapper.options) {
        if (!option.name)
            continue;
        const QStringView full(option.name);
        if (full == name)
            return &option;
        if (!name.isEmpty() && full.startsWith(name)) {
            found = &option;
            ++candidates;
        }
    }
    return candidates == 1 ? found : nullptr;
}

const WrapperOption *lineShortOption(const LineWrapper &wrapper, QChar letter) {
    for (const WrapperOption &option : wrapper.options)
        if (option.letter && option.letter == letter.unicode())
            return &option;
    return nullptr;
}

bool lineNumericAdjustment(QStringView text) {
    if (text.size() < 2 || text[0] != u'-')
        return false;
    qsizetype k = 1;
    if (text[k] == u'-' || text[k] == u'+')
        ++k;
    if (k >= text.size())
        return false;
    for (; k < text.size(); ++k)
        if (!text[k].isDigit())
            return false;
    return true;
}

// Where the texts of one simple command's words lie in the line's buffer.
struct LineCommand {
    const ShellReading *reading = nullptr;
    std::span<const ShellWord> words;
    // The first of its words' (start, end) pairs in the judge's offsets.
    std::size_t offsets = 0;
    // The end of its text, after its redirections.
    std::int32_t end = 0;
};

struct LineContext {
    // Words holding one of these texts are filled in when the command runs (xargs -I,
    // find -exec's "{}").
    QVarLengthArray<QStringView, 4> replaced;
    // The command gets further words when it runs (what xargs reads).
    bool appended = false;
};

// Words [from, to) of a command, with what fills them in at run time.
struct LineRun {
    const LineCommand *command = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
    // The text runs on to the command's end, its redirections included (a wrapper's
    // command); otherwise it ends with the last word (find -exec's).
    bool toEnd = true;
    LineContext context;

    std::size_t size() const { return to - from; }
    bool empty() const { return from >= to; }
    LineRun rest(std::size_t k) const {
        LineRun tail = *this;
        tail.from = std::min(to, from + k);
        return tail;
    }
    LineRun range(std::size_t first, std::size_t last) const {
        LineRun part = *this;
        part.from = std::min(to, from + first);
        part.to = std::min(to, from + last);
        part.toEnd = false;
        return part;
    }
};

// One option of a program's words.
struct LineOption {
    // A short option's letter; 0 for a long option.
    char16_t letter = 0;
    // A long option's name as written, without "--" and "=value".
    QStringView name;
    // Its value, when it takes one, and the word the value is in.
    std::optional<QStringView> value;
    std::size_t valueWord = 0;

    // Whether it is the short option `shortLetter` or the long option `longName`, which
    // may be abbreviated.
    bool is(char16_t shortLetter, QStringView longName = {}) const {
        if (letter)
            return shortLetter && letter == shortLetter;
        return !name.isEmpty() && !longName.isEmpty() && longName.startsWith(name);
    }
    bool is(QStringView longName) const { return is(0, longName); }
};

class LineJudge {
public:
    explicit LineJudge(qsizetype lineSize) : _budget(lineSize * kLineReadingFactor + kLineReadingExtra) {}

    ShellLine line;
    // A cd in the line: where a relative file ends up is not known before it runs.
    bool movesDirectory = false;
    // The line writes files it does not name, or runs git.
    bool writesUnnamed = false;
    bool runsGit = false;
    // Where an archive, a patch, a checkout or a copy made files, links among them: the
    // writes after `after` that reach there may go through one.
    struct LinkPlace {
        qsizetype after = 0;
        QString place;
        bool literal = true;
    };
    std::vector<LinkPlace> linkPlaces;
    // Where a copy put whole folders as they are: a repository's own files among them.
    std::vector<LinkPlace> treePlaces;
    // Where the cds of the line went, each from the folders before it as well.
    QStringList cdPlaces;
    bool cdUnknown = false;
    void readLine(QStringView text, int depth);

private:
    void reading(const ShellReading &reading, int depth);
    void command(const ShellReading &reading, const ShellCommand &command, int depth);
    void runs(const LineRun &run, int depth);
    void handOn(const LineRun &run, int depth);
    void script(QStringView text, bool literal, int depth);
    // A file the line writes, as written.
    void writesFile(QStringView text, bool literal, bool folder = false);
    // Files written under a folder by names the line does not show; git's own files among
    // them unless `gitless` (git apply refuses them).
    void writesUnder(QStringView folder, bool literal, bool gitless = false);
    // Files written where the line cannot tell.
    void writesAnywhere() { writesFile(u"/", false); }
    void scriptWord(const LineRun &run, std::size_t k, int depth);
    // Reads a program's options as GNU getopt does: bundles of short options, where one
    // of `valued` takes the rest of the word or else the next word, and one of `attached`
    // only the rest of the word; "--name=value", or "--name" and the next word for the
    // names in `longValued`; options also after operands, until "--". Returns the
    // operands' indexes.
    template <class OnOption>
    std::vector<std::size_t> options(const LineRun &args, QStringView valued, QStringView attached,
                                     std::initializer_list<QStringView> longValued, OnOption onOption) const;
    void copies(QStringView name, const LineRun &args);
    void sed(const LineRun &args);
    void git(const LineRun &args);
    // The files and folders a git command writes, from `place` (its -C and work tree).
    void gitWrites(QStringView sub, const LineRun &args, const QString &place, bool placeLiteral);
    void tar(const LineRun &args);
    void unpacks(QStringView name, const LineRun &args);
    void patch(const LineRun &args);
    void downloads(QStringView name, const LineRun &args);
    void changesFiles(QStringView name, const LineRun &args, int depth);
    void changesModes(QStringView name, const LineRun &args);
    void compiles(const LineRun &args);
    void remoteShell(const LineRun &args, int depth);
    // The files script(1) writes: its typescript and logs.
    void typescript(const LineRun &args);
    // An ssh setting ("-o KEY=VALUE"): one that runs or loads a program here is not read.
    void sshSetting(QStringView setting, bool literal);
    // What refusing rules also see of a program named by its path: its name and arguments.
    void byName(const LineRun &run, QStringView name);
    // Words joined by blanks into one script, as eval does.
    void joinedScript(const LineRun &run, int depth);
    void shell(LineKind kind, const LineRun &args, int depth);
    void switchesUser(QStringView program, const LineRun &args, int depth);
    void find(const LineRun &args, int depth);
    void wrapped(const LineWrapper &wrapper, const LineRun &args, int depth);
    void assigns(QStringView name);
    void changesDirectory(QStringView name, const LineRun &args);
    // The writes from `from` on are places later writes may reach through links.
    void makesLinks(qsizetype from) {
        for (qsizetype k = from; k < line.writes.size() && linkPlaces.size() < std::size_t(kLineWrites); ++k)
            linkPlaces.push_back({line.writes.size(), line.writes[k].target, line.writes[k].literal});
    }
    void makesLinksIn(QStringView place, bool literal) {
        if (linkPlaces.size() < std::size_t(kLineWrites))
            linkPlaces.push_back({line.writes.size(), place.isEmpty() ? QStringLiteral(".") : place.toString(), literal});
    }

    QStringView word(const LineRun &run, std::size_t k) const {
        return run.command->reading->text(run.command->words[run.from + k]);
    }
    bool literal(const LineRun &run, std::size_t k) const;
    // The text of the run, as part of the one it was handed on from.
    ShellText textOf(const LineRun &run) const;
    void addText(std::vector<ShellText> &list, const LineRun &run) {
        if (!run.empty())
            list.push_back(textOf(run));
    }

    qsizetype _budget;
    std::vector<std::int32_t> _offsets;
};

template <class OnOption>
std::vector<std::size_t> LineJudge::options(const LineRun &args, QStringView valued, QStringView attached,
                                            std::initializer_list<QStringView> longValued, OnOption onOption) const {
    std::vector<std::size_t> operands;
    bool reading = true;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (!reading || !text.startsWith(u'-') || text.size() == 1) {
            operands.push_back(k);
            continue;
        }
        if (text == u"--") {
            reading = false;
            continue;
        }
        LineOption option;
        if (text.startsWith(u"--")) {
            const qsizetype equals = text.indexOf(u'=');
            option.name = text.mid(2, equals < 0 ? -1 : equals - 2);
            if (equals >= 0) {
                option.value = text.mid(equals + 1);
                option.valueWord = k;
            } else if (k + 1 < args.size() && std::any_of(longValued.begin(), longValued.end(), [&](QStringView full) {
                           return !option.name.isEmpty() && full.startsWith(option.name);
                       })) {
                option.value = word(args, ++k);
                option.valueWord = k;
            }
            onOption(std::as_const(option));
            continue;
        }
        for (qsizetype c = 1; c < text.size(); ++c) {
            option.letter = text[c].unicode();
            const bool takesRest = valued.contains(text[c]) || attached.contains(text[c]);
            if (takesRest && c + 1 < text.size()) {
                option.value = text.mid(c + 1);
                option.valueWord = k;
            } else if (takesRest && valued.contains(text[c]) && k + 1 < args.size()) {
                option.value = word(args, ++k);
                option.valueWord = k;
            }
            onOption(std::as_const(option));
            if (takesRest)
                break;
        }
    }
    return operands;
}

bool LineJudge::literal(const LineRun &run, std::size_t k) const {
    const ShellWord &w = run.command->words[run.from + k];
    if (!w.literal())
        return false;
    const QStringView text = run.command->reading->text(w);
    for (const QStringView replaced : run.context.replaced)
        if (text.contains(replaced))
            return false;
    return true;
}

ShellText LineJudge::textOf(const LineRun &run) const {
    const std::size_t base = run.command->offsets;
    const std::int32_t start = _offsets[base + 2 * run.from];
    const std::int32_t end = run.toEnd ? run.command->end : std::max(start, _offsets[base + 2 * (run.to - 1) + 1]);
    // A run that stops before the command's end is find's, whose own text runs on.
    return {start, end - start, true, run.toEnd};
}

void LineJudge::readLine(QStringView text, int depth) {
    if (depth > kLineDepth || text.size() > _budget) {
        line.opaque = true;
        return;
    }
    _budget -= text.size();
    const ShellReading read = ShellGrammar::read(text);
    reading(read, depth);
}

void LineJudge::reading(const ShellReading &read, int depth) {
    if (read.hereDocument || read.unclosed || read.unreadable || read.oddCharacters || read.substitutions > 0)
        line.opaque = true;
    for (const ShellWord &name : read.loopNames)
        assigns(read.text(name));
    for (const ShellCommand &command : read.commands)
        this->command(read, command, depth);
    // The commands inside substitutions, each as deep as its substitutions nest.
    for (const ShellCommand &command : read.innerCommands) {
        if (depth + command.level > kLineDepth) {
            line.opaque = true;
            continue;
        }
        this->command(read, command, depth + command.level);
    }
}

void LineJudge::writesFile(QStringView text, bool literal, bool folder) {
    if (literal && lineHarmlessTarget(text))
        return;
    if (line.writes.size() >= kLineWrites) {
        line.opaque = true;
        return;
    }
    line.writes.append({text.toString(), literal, folder});
    // A later git runs what that file names.
    if (!literal || lineGitControl(text))
        line.opaque = true;
}

void LineJudge::writesUnder(QStringView folder, bool literal, bool gitless) {
    writesFile(folder.isEmpty() ? QStringView(u".") : folder, literal, true);
    makesLinksIn(folder, literal);
    writesUnnamed = writesUnnamed || !gitless;
    // The file-write rules do not see which files.
    line.argumentsExpand = true;
}

void LineJudge::assigns(QStringView name) {
    // bash's NAME+=value and NAME[index]=value assign to NAME too.
    if (name.endsWith(u'+'))
        name.chop(1);
    if (lineExpandingSubscript(name))
        line.opaque = true;
    const qsizetype open = name.indexOf(u'[');
    if (open >= 0)
        name = name.left(open);
    if (shellStartupVariable(name))
        line.opaque = true;
}

void LineJudge::command(const ShellReading &read, const ShellCommand &command, int depth) {
    for (const ShellWord &assignment : read.assignmentsOf(command)) {
        const QStringView text = read.text(assignment);
        assigns(text.left(text.indexOf(u'=')));
        line.argumentsExpand = line.argumentsExpand || !assignment.literal();
    }
    const std::span<const ShellWord> words = read.wordsOf(command);
    for (const ShellWord &word : words)
        line.argumentsExpand = line.argumentsExpand || !word.literal();

    // The command's text: its words, then its redirections; refusing rules also see it
    // with the assignments written before it.
    QString &buffer = line.buffer;
    const std::int32_t assignmentsStart = std::int32_t(buffer.size());
    for (const ShellWord &assignment : read.assignmentsOf(command)) {
        buffer += read.text(assignment);
        buffer.append(u' ');
    }
    LineCommand commandWords{&read, words, _offsets.size(), 0};
    _offsets.resize(_offsets.size() + 2 * words.size());
    const std::int32_t wordsStart = std::int32_t(buffer.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        const QStringView text = read.text(words[k]);
        std::int32_t &start = _offsets[commandWords.offsets + 2 * k];
        std::int32_t &end = _offsets[commandWords.offsets + 2 * k + 1];
        if (text.isEmpty()) {
            start = end = -1;
            continue;
        }
        if (buffer.size() > wordsStart)
            buffer.append(u' ');
        start = std::int32_t(buffer.size());
        buffer += text;
        end = std::int32_t(buffer.size());
    }
    const std::int32_t wordsEnd = std::int32_t(buffer.size());
    // An empty word starts where the next word does and ends where the one before ends.
    std::int32_t last = wordsStart;
    for (std::size_t k = 0; k < words.size(); ++k) {
        std::int32_t &end = _offsets[commandWords.offsets + 2 * k + 1];
        end = end < 0 ? last : (last = end);
    }
    std::int32_t next = wordsEnd;
    for (std::size_t k = words.size(); k-- > 0;) {
        std::int32_t &start = _offsets[commandWords.offsets + 2 * k];
        start = start < 0 ? next : (next = start);
    }
    for (const ShellRedirection &redirection : read.redirectionsOf(command)) {
        if (buffer.size() > wordsStart)
            buffer.append(u' ');
        buffer += redirection.op;
        buffer.append(u' ');
        buffer += read.text(redirection.target);
    }
    commandWords.end = std::int32_t(buffer.size());
    if (command.assignmentCount > 0) {
        const std::int32_t end = commandWords.end > wordsStart ? commandWords.end : wordsStart - 1;
        line.handedOn.push_back({assignmentsStart, end - assignmentsStart, false, false});
    }

    for (const ShellRedirection &redirection : read.redirectionsOf(command)) {
        const ShellWord &target = redirection.target;
        const QStringView text = read.text(target);
        line.argumentsExpand = line.argumentsExpand || !target.literal();
        if (redirection.writesFile)
            writesFile(text, target.literal() && (!target.tilde || text == u"~" || text.startsWith(u"~/")));
    }

    // A group's redirections alone run nothing; an assignment alone runs nothing either.
    if (!words.empty()) {
        const LineRun whole{&commandWords, 0, words.size(), true, {}};
        ShellText text = textOf(whole);
        text.inner = text.sameEnd = false;
        line.commands.push_back(text);
        runs(whole, depth);
    }
    _offsets.resize(commandWords.offsets);
}

void LineJudge::script(QStringView text, bool literal, int depth) {
    if (literal)
        readLine(text, depth + 1);
    else
        line.opaque = true;
}

void LineJudge::scriptWord(const LineRun &run, std::size_t k, int depth) {
    if (k >= run.size()) {
        line.opaque = true;
        return;
    }
    script(word(run, k), literal(run, k), depth);
}

void LineJudge::joinedScript(const LineRun &run, int depth) {
    for (std::size_t k = 0; k < run.size(); ++k)
        if (!literal(run, k)) {
            line.opaque = true;
            return;
        }
    if (run.empty())
        return;
    // The words as eval joins them; read before the buffer grows again.
    LineRun words = run;
    words.toEnd = false;
    readLine(line.text(textOf(words)), depth + 1);
}

void LineJudge::handOn(const LineRun &run, int depth) {
    if (run.empty())
        return;
    if (depth + 1 > kLineDepth) {
        line.opaque = true;
        return;
    }
    addText(line.commands, run);
    runs(run, depth + 1);
}

void LineJudge::shell(LineKind kind, const LineRun &args, int depth) {
    // Scripts of shells with another grammar are not read.
    const bool posix = kind == LineKind::posixShell;
    bool commandMode = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (text == u"--" || text == u"-") {
            if (commandMode && k + 1 < args.size() && posix)
                scriptWord(args, k + 1, depth);
            else
                line.opaque = true;
            return;
        }
        if ((text.startsWith(u'-') || text.startsWith(u'+')) && text.size() > 1) {
            if (!literal(args, k)) {
                line.opaque = true;
                return;
            }
            if (text.startsWith(u"--")) {
                // A file of commands read at start, or a debugger's profile.
                if (text == u"--rcfile" || text == u"--init-file" || text == u"--debugger") {
                    line.opaque = true;
                    return;
                }
                continue;
            }
            const QStringView letters = text.mid(1);
            commandMode = commandMode || letters.contains(u'c');
            if (letters.contains(u'o') || letters.contains(u'O'))
                ++k;
            continue;
        }
        if (commandMode && posix)
            scriptWord(args, k, depth);
        else
            line.opaque = true; // a script file, or a shell of another grammar
        return;
    }
    // No script: the shell reads commands from its standard input.
    line.opaque = true;
}

namespace {

// The long options of su, runuser and script, as getopt_long takes them: by the whole name
// or by any beginning that only one of them has.
enum class SwitchOption : std::uint8_t { other, otherValued, command, shell, user };

struct SwitchLongOption {
    const char16_t *name;
    SwitchOption kind;
};

std::span<const SwitchLongOption> switchLongOptions(QStringView program) {
    static const SwitchLongOption su[] = {
        {u"command", SwitchOption::command},         {u"session-command", SwitchOption::command},
        {u"fast", SwitchOption::other},              {u"group", SwitchOption::otherValued},
        {u"supp-group", SwitchOption::otherValued},  {u"login", SwitchOption::other},
        {u"preserve-environment", SwitchOption::other}, {u"pty", SwitchOption::other},
        {u"shell", SwitchOption::shell},             {u"whitelist-environment", SwitchOption::otherValued},
        {u"help", SwitchOption::other},              {u"version", SwitchOption::other},
        {u"user", SwitchOption::user}};
    static const SwitchLongOption script[] = {
        {u"append", SwitchOption::other},          {u"command", SwitchOption::command},
        {u"echo", SwitchOption::otherValued},      {u"return", SwitchOption::other},
        {u"flush", SwitchOption::other},           {u"force", SwitchOption::other},
        {u"log-in", SwitchOption::otherValued},    {u"log-out", SwitchOption::otherValued},
        {u"log-io", SwitchOption::otherValued},    {u"log-timing", SwitchOption::otherValued},
        {u"logging-format", SwitchOption::otherValued}, {u"output-limit", SwitchOption::otherValued},
        {u"quiet", SwitchOption::other},           {u"timing", SwitchOption::other},
        {u"help", SwitchOption::other},            {u"version", SwitchOption::other}};
    if (program == u"script")
        return script;
    // runuser's options are su's and -u.
    return program == u"runuser" ? std::span<const SwitchLongOption>(su) : std::span<const SwitchLongOption>(su).first(12);
}

// The option a long option's name as written stands for: the one of that name, else the one
// that alone begins so; none when several begin so (the program refuses the line).
std::optional<SwitchOption> switchLongOption(QStringView program, QStringView name) {
    std::optional<SwitchOption> found;
    int candidates = 0;
    for (const SwitchLongOption &option : switchLongOptions(program)) {
        const QStringView full(option.name);
        if (full == name)
            return option.kind;
        if (!name.isEmpty() && full.startsWith(name)) {
            found = option.kind;
            ++candidates;
        }
    }
    if (candidates == 1)
        return found;
    // Unknown, or ambiguous: read as the worst it may be among the ones it begins.
    return candidates > 1 ? std::optional(SwitchOption::shell) : std::nullopt;
}

} // namespace

void LineJudge::switchesUser(QStringView program, const LineRun &args, int depth) {
    // su, runuser and script run "-c"'s value with a shell: the value may be attached
    // ("-cSCRIPT", "--command=SCRIPT") or end a bundle ("-lc SCRIPT"); "-s" names the
    // shell to run; runuser -u runs the words after its options as a command.
    bool user = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (text == u"--") {
            if (user)
                handOn(args.rest(k + 1), depth);
            return;
        }
        if (!text.startsWith(u'-') || text.size() < 2) {
            // runuser stops reading options at the first other word: the command.
            if (user) {
                handOn(args.rest(k), depth);
                return;
            }
            continue;
        }
        if (!literal(args, k)) {
            line.opaque = true;
            return;
        }
        if (text.startsWith(u"--")) {
            const qsizetype equals = text.indexOf(u'=');
            const QStringView name = text.mid(2, equals < 0 ? -1 : equals - 2);
            const std::optional<SwitchOption> option = switchLongOption(program, name);
            if (!option) {
                // An option none of them has: the program refuses the line.
                continue;
            }
            if (*option == SwitchOption::shell) {
                line.opaque = true;
                return;
            }
            if (*option == SwitchOption::user) {
                user = true;
                if (equals < 0)
                    ++k;
                continue;
            }
            if (*option == SwitchOption::otherValued) {
                if (equals < 0)
                    ++k;
                continue;
            }
            if (*option != SwitchOption::command)
                continue;
            if (equals >= 0)
                script(text.mid(equals + 1), true, depth);
            else
                scriptWord(args, k + 1, depth);
            return;
        }
        if (program == u"runuser") {
            const qsizetype u = text.indexOf(u'u', 1);
            const qsizetype c = text.indexOf(u'c', 1);
            if (u > 0 && (c < 0 || u < c)) {
                user = true;
                if (u + 1 >= text.size())
                    ++k;
                continue;
            }
        }
        const qsizetype c = text.indexOf(u'c', 1);
        const qsizetype s = text.indexOf(u's', 1);
        if (s > 0 && (c < 0 || s < c)) {
            line.opaque = true;
            return;
        }
        if (c < 0)
            continue;
        if (c + 1 < text.size())
            script(text.mid(c + 1), true, depth);
        else
            scriptWord(args, k + 1, depth);
        return;
    }
    if (args.context.appended)
        line.opaque = true;
}

void LineJudge::find(const LineRun &args, int depth) {
    // Words read at run time could add an action of their own.
    if (args.context.appended) {
        line.opaque = true;
        return;
    }
    // -delete removes below its starting points (the words before the expression).
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (word(args, k) != u"-delete")
            continue;
        std::size_t start = 0;
        for (; start < args.size(); ++start) {
            const QStringView text = word(args, start);
            if (text.startsWith(u'-') || text == u"(" || text == u"!")
                break;
            writesFile(text, literal(args, start), true);
        }
        if (start == 0)
            writesFile(u".", true, true);
        break;
    }
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if ((text == u"-fprint" || text == u"-fprint0" || text == u"-fprintf" || text == u"-fls") && k + 1 < args.size()) {
            writesFile(word(args, k + 1), literal(args, k + 1));
            ++k;
            continue;
        }
        if (text != u"-exec" && text != u"-execdir" && text != u"-ok" && text != u"-okdir")
            continue;
        // The command runs to ";", or to "+" right after "{}".
        std::size_t end = k + 1;
        while (end < args.size() && word(args, end) != u";" &&
               !(word(args, end) == u"+" && end > k + 1 && word(args, end - 1) == u"{}"))
            ++end;
        LineRun inner = args.range(k + 1, end);
        inner.context.replaced.append(u"{}");
        handOn(inner, depth);
        k = end;
    }
}

void LineJudge::wrapped(const LineWrapper &wrapper, const LineRun &args, int depth) {
    LineContext inner = args.context;
    bool replaces = false;
    bool exec = false;
    // Where the value of an option lies: in word `word`, from `from` on.
    struct Value {
        std::size_t word = 0;
        qsizetype from = 0;
    };
    // An option this reading does not know: the line is not read further, and refusing
    // rules also see the words after it with and without a value taken.
    const auto unknown = [&](std::size_t k) {
        line.opaque = true;
        addText(line.handedOn, args.rest(k + 1));
        addText(line.handedOn, args.rest(k + 2));
    };
    // What an option does; false when the wrapper's command is not read further.
    const auto apply = [&](const WrapperOption &option, std::optional<Value> value) {
        const auto valueText = [&] { return word(args, value->word).mid(value->from); };
        switch (option.role) {
        case OptionRole::plain:
            return true;
        case OptionRole::split:
        case OptionRole::shell:
            line.opaque = true;
            return false;
        case OptionRole::chdir:
            movesDirectory = true;
            return true;
        case OptionRole::script:
            if (value)
                script(valueText(), literal(args, value->word), depth);
            return false;
        case OptionRole::replace:
            if (value && !literal(args, value->word)) {
                line.opaque = true;
                return false;
            }
            inner.replaced.append(value ? valueText() : QStringView(u"{}"));
            replaces = true;
            return true;
        case OptionRole::exec:
            exec = true;
            return true;
        case OptionRole::output:
            if (value)
                writesFile(valueText(), literal(args, value->word));
            return true;
        case OptionRole::assigns:
            if (value && !literal(args, value->word))
                line.opaque = true;
            if (value)
                assigns(valueText());
            return true;
        }
        return true;
    };
    // A value or an operand that is missing: the wrapper fails, unless input supplies it.
    const auto missing = [&] {
        if (args.context.appended)
            line.opaque = true;
    };

    std::size_t k = 0;
    while (k < args.size()) {
        const QStringView text = word(args, k);
        if (text == u"--") {
            ++k;
            break;
        }
        if (wrapper.dashOption && text == u"-") {
            ++k;
            continue;
        }
        if (!text.startsWith(u'-') || text.size() < 2)
            break;
        if (!literal(args, k)) {
            line.opaque = true;
            return;
        }
        if (wrapper.numericOption && lineNumericAdjustment(text)) {
            ++k;
            continue;
        }
        if (text.startsWith(u"--")) {
            const qsizetype equals = text.indexOf(u'=');
            const WrapperOption *option = lineLongOption(wrapper, text.mid(2, equals < 0 ? -1 : equals - 2));
            if (!option || (equals >= 0 && option->arg == OptionArg::none)) {
                unknown(k);
                return;
            }
            std::optional<Value> value;
            if (equals >= 0) {
                value = Value{k, equals + 1};
            } else if (option->arg == OptionArg::required) {
                if (k + 1 >= args.size()) {
                    missing();
                    return;
                }
                value = Value{k + 1, 0};
                ++k;
            }
            ++k;
            if (!apply(*option, value))
                return;
            continue;
        }
        // A bundle of short options; one that takes a value takes the rest of the word,
        // or the next word.
        std::size_t next = k + 1;
        for (qsizetype j = 1; j < text.size(); ++j) {
            const WrapperOption *option = lineShortOption(wrapper, text[j]);
            if (!option) {
                unknown(k);
                return;
            }
            if (option->arg == OptionArg::none) {
                if (!apply(*option, std::nullopt))
                    return;
                continue;
            }
            std::optional<Value> value;
            if (j + 1 < text.size()) {
                value = Value{k, j + 1};
            } else if (option->arg == OptionArg::required) {
                if (k + 1 >= args.size()) {
                    missing();
                    return;
                }
                value = Value{k + 1, 0};
                next = k + 2;
            }
            if (!apply(*option, value))
                return;
            break;
        }
        k = next;
    }
    if (wrapper.assignments != WrapperAssignments::none) {
        while (k < args.size()) {
            const QStringView text = word(args, k);
            const bool assignment = wrapper.assignments == WrapperAssignments::anyWithEquals ? text.contains(u'=')
                                                                                              : lineAssignmentText(text);
            if (!assignment)
                break;
            const QStringView name = text.left(text.indexOf(u'='));
            // A function handed to bash in its environment, or a name that comes from an expansion.
            if (name.startsWith(u"BASH_FUNC_") || !literal(args, k))
                line.opaque = true;
            assigns(name);
            ++k;
        }
    }
    if (k + std::size_t(wrapper.operands) > args.size()) {
        missing();
        return;
    }
    if (wrapper.operandWritten && wrapper.operands > 0) {
        const QStringView file = word(args, k);
        if (!std::all_of(file.begin(), file.end(), [](QChar c) { return c.isDigit(); }))
            writesFile(file, literal(args, k));
    }
    k += std::size_t(wrapper.operands);
    if (wrapper.scriptAfterOperand && k < args.size() && (word(args, k) == u"-c" || word(args, k) == u"--command")) {
        scriptWord(args, k + 1, depth);
        return;
    }
    LineRun command = args.rest(k);
    if (wrapper.appendsInput && !replaces)
        inner.appended = true;
    command.context = inner;
    if (command.empty()) {
        if (args.context.appended || wrapper.shellWithoutCommand) {
            line.opaque = true;
        } else if (wrapper.appendsInput) {
            // xargs runs echo.
            const std::int32_t start = std::int32_t(line.buffer.size());
            line.buffer += QStringLiteral("echo");
            line.commands.push_back({start, 4, false, false});
        }
        return;
    }
    if (wrapper.joinsCommand && !exec) {
        joinedScript(command, depth);
        return;
    }
    handOn(command, depth);
}

void LineJudge::runs(const LineRun &run, int depth) {
    if (run.empty())
        return;
    const QStringView first = word(run, 0);
    if (!literal(run, 0) || lineClimbs(first)) {
        line.opaque = true;
        return;
    }
    const QStringView name = lineCommandName(first);
    if (name.size() != first.size()) {
        byName(run, name);
        // A program of the project's or one the line made: what it runs is not read.
        if (!lineSystemProgram(first))
            line.argumentsExpand = true;
    }
    auto found = lineKinds().find(lineKey(name));
    if (found == lineKinds().end()) {
        // A versioned interpreter: python3.11, perl5.36, lua5.4, tclsh8.6.
        QStringView base = name;
        while (!base.isEmpty() && (base.back().isDigit() || base.back() == u'.'))
            base.chop(1);
        if (base.size() == name.size() || base.isEmpty())
            return;
        found = lineKinds().find(lineKey(base));
        if (found == lineKinds().end() || found->second.first != LineKind::interpreter)
            return;
    }
    const LineKind kind = found->second.first;
    const LineRun args = run.rest(1);
    // Input added at run time would be read as a script or a command.
    if (run.context.appended && (kind == LineKind::eval || kind == LineKind::trap)) {
        line.opaque = true;
        return;
    }
    switch (kind) {
    case LineKind::other:
        return;
    case LineKind::posixShell:
    case LineKind::otherShell:
        shell(kind, args, depth);
        return;
    case LineKind::eval:
        // bash's eval takes "--" before its words.
        joinedScript(!args.empty() && word(args, 0) == u"--" ? args.rest(1) : args, depth);
        return;
    case LineKind::trap: {
        const std::size_t k = !args.empty() && word(args, 0) == u"--" ? 1 : 0;
        if (k < args.size()) {
            const QStringView action = word(args, k);
            if (!action.startsWith(u'-') && !action.isEmpty() && !(action.front().isDigit() && literal(args, k)))
                scriptWord(args, k, depth);
        }
        return;
    }
    case LineKind::readsFile:
        // Commands read from a file.
        line.opaque = true;
        return;
    case LineKind::alias:
        // New names for commands.
        if (!args.empty())
            line.opaque = true;
        return;
    case LineKind::switchesUser:
        if (name == u"script")
            typescript(args);
        switchesUser(name, args, depth);
        return;
    case LineKind::find:
        find(args, depth);
        return;
    case LineKind::declares:
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            if (text.startsWith(u'-') || text.startsWith(u'+')) {
                // A name that refers to another variable, or one whose values are
                // evaluated arithmetically.
                if (text.size() > 1 && !text.startsWith(u"--") && (text.contains(u'n') || text.contains(u'i')))
                    line.opaque = true;
                continue;
            }
            const qsizetype equals = text.indexOf(u'=');
            assigns(equals < 0 ? text : text.left(equals));
        }
        return;
    case LineKind::readsNames:
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            assigns(text);
            // read's "-aNAME".
            if (text.startsWith(u'-') && name == u"read") {
                const qsizetype a = text.indexOf(u'a');
                if (a > 0 && a + 1 < text.size())
                    assigns(text.mid(a + 1));
            }
        }
        return;
    case LineKind::printf:
        // bash's "printf -v NAME" and "-vNAME".
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            if (text == u"--" || !text.startsWith(u"-v"))
                continue;
            if (text.size() > 2)
                assigns(text.mid(2));
            else if (k + 1 < args.size())
                assigns(word(args, k + 1));
        }
        return;
    case LineKind::evaluatesNames:
        for (std::size_t k = 0; k < args.size(); ++k)
            if (lineExpandingSubscript(word(args, k)))
                line.opaque = true;
        return;
    case LineKind::setsOptions:
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            if (text == u"--" || text == u"-")
                break;
            if (!text.startsWith(u'-') && !text.startsWith(u'+'))
                break;
            if ((text.mid(1).contains(u'k') && !text.startsWith(u"--")) ||
                (text.mid(1).contains(u'o') && k + 1 < args.size() && word(args, k + 1) == u"keyword"))
                line.opaque = true;
        }
        return;
    case LineKind::shopt:
        // cdable_vars sends cd where a variable says.
        cdUnknown = true;
        return;
    case LineKind::hash:
        // bash's "hash -p FILE NAME" names the file a command word runs.
        for (std::size_t k = 0; k < args.size(); ++k)
            if (word(args, k).startsWith(u'-') && word(args, k).contains(u'p'))
                line.opaque = true;
        return;
    case LineKind::enable:
        // bash's "enable -f FILE" loads a builtin from a shared object.
        for (std::size_t k = 0; k < args.size(); ++k)
            if (word(args, k).startsWith(u'-') && word(args, k).contains(u'f'))
                line.opaque = true;
        return;
    case LineKind::changesDirectory:
        movesDirectory = true;
        changesDirectory(name, args);
        return;
    case LineKind::interpreter:
        // What the code runs is not read: refusing rules cannot see it.
        line.argumentsExpand = true;
        return;
    case LineKind::unread:
        line.opaque = true;
        return;
    case LineKind::writesFiles:
        for (std::size_t k = 0; k < args.size(); ++k) {
            QStringView text = word(args, k);
            if (name == u"dd") {
                if (!text.startsWith(u"of="))
                    continue;
                text = text.mid(3);
            } else if (text.startsWith(u'-') && text.size() > 1) {
                continue;
            }
            writesFile(text, literal(args, k));
        }
        return;
    case LineKind::copies: {
        const qsizetype before = line.writes.size();
        copies(name, args);
        // What mv and rsync put there, and what cp copies as it is, may be links.
        bool keepsLinks = name == u"mv" || name == u"rsync";
        for (std::size_t k = 0; k < args.size() && name == u"cp" && !keepsLinks; ++k) {
            const QStringView text = word(args, k);
            if (text == u"--")
                break;
            if (text.startsWith(u"--"))
                keepsLinks = text.startsWith(u"--ar") || text.startsWith(u"--rec") || text.startsWith(u"--no-d") ||
                             text.startsWith(u"--pr");
            else if (text.startsWith(u'-'))
                keepsLinks = text.contains(u'a') || text.contains(u'R') || text.contains(u'r') || text.contains(u'd') ||
                             text.contains(u'P');
        }
        if (keepsLinks) {
            makesLinks(before);
            for (qsizetype k = before; k < line.writes.size(); ++k)
                treePlaces.push_back({line.writes.size(), line.writes[k].target, line.writes[k].literal});
        }
        return;
    }
    case LineKind::sed:
        sed(args);
        return;
    case LineKind::git:
        git(args);
        return;
    case LineKind::tar:
        tar(args);
        return;
    case LineKind::unpacks:
        unpacks(name, args);
        return;
    case LineKind::patch:
        patch(args);
        return;
    case LineKind::downloads:
        downloads(name, args);
        return;
    case LineKind::changesFiles:
        changesFiles(name, args, depth);
        return;
    case LineKind::changesModes:
        changesModes(name, args);
        return;
    case LineKind::compiles:
        compiles(args);
        return;
    case LineKind::remoteShell:
        remoteShell(args, depth);
        return;
    case LineKind::wrapper:
        wrapped(*found->second.second, args, depth);
        return;
    }
}

void LineJudge::changesDirectory(QStringView name, const LineRun &args) {
    std::size_t k = 0;
    while (k < args.size() && word(args, k).startsWith(u'-') && word(args, k) != u"-")
        ++k;
    if (name == u"popd" || k >= args.size() || !literal(args, k) || word(args, k) == u"-" || cdPlaces.size() >= 16) {
        cdUnknown = true;
        return;
    }
    const QString to = word(args, k).toString();
    if (to.startsWith(u'/') || to.startsWith(u'~')) {
        cdPlaces.append(to);
        return;
    }
    const qsizetype before = cdPlaces.size();
    for (qsizetype i = 0; i < before; ++i)
        cdPlaces.append(cdPlaces[i] + u'/' + to);
    cdPlaces.append(to);
}

void LineJudge::copies(QStringView name, const LineRun &args) {
    // Short options that take a value, by program.
    const QStringView valued = name == u"install" ? QStringView(u"tSmog")
                               : name == u"touch" ? QStringView(u"drt")
                               : name == u"rsync" ? QStringView(u"efBTM")
                                                  : QStringView(u"tS");
    std::optional<std::size_t> target;
    QStringView targetText;
    bool directories = false;
    bool links = name == u"ln";
    const std::vector<std::size_t> operands =
        options(args, valued, {}, {u"target-directory", u"rsh", u"rsync-path"}, [&](const LineOption &option) {
            // rsync runs its remote shell on this machine.
            if (name == u"rsync" && (option.is(u'e', u"rsh") || option.is(u"rsync-path")))
                line.opaque = true;
            // install -d makes each folder it names.
            if (name == u"install" && option.is(u'd', u"directory"))
                directories = true;
            if (name == u"cp" && (option.is(u's', u"symbolic-link") || option.is(u'l', u"link")))
                links = true;
            if (option.value && name != u"touch" && option.is(u't', u"target-directory")) {
                target = option.valueWord;
                targetText = *option.value;
            }
        });
    if (links) {
        // Later writes through a link reach what it links to.
        const std::size_t sources = target || operands.size() < 2 ? operands.size() : operands.size() - 1;
        for (std::size_t i = 0; i < sources; ++i)
            writesFile(word(args, operands[i]), literal(args, operands[i]));
    }
    if (target)
        writesFile(targetText, literal(args, *target));
    const bool all = name == u"touch" || name == u"mv" || directories;
    if (all || target) {
        if (all)
            for (const std::size_t k : operands)
                writesFile(word(args, k), literal(args, k));
        return;
    }
    if (operands.size() >= 2) {
        writesFile(word(args, operands.back()), literal(args, operands.back()));
    } else if (operands.size() == 1 && name == u"ln") {
        // ln makes the link in the working folder.
        const QStringView text = word(args, operands.back());
        writesFile(text.mid(text.lastIndexOf(u'/') + 1), literal(args, operands.back()));
    }
}

namespace {

// Reads a sed script; false when it runs a command (e, s///e) or is not read through.
// The files its w commands write are added to writes.
bool sedScriptRead(QStringView s, std::vector<QStringView> &writes) {
    qsizetype k = 0;
    const auto toLineEnd = [&] {
        const qsizetype start = k;
        while (k < s.size() && s[k] != u'\n')
            ++k;
        return s.mid(start, k - start);
    };
    const auto skipDelimited = [&](QChar delimiter) {
        // Up to the next unescaped delimiter; false when there is none.
        for (; k < s.size(); ++k) {
            if (s[k] == u'\\') {
                ++k;
                continue;
            }
            if (s[k] == delimiter) {
                ++k;
                return true;
            }
        }
        return false;
    };
    const auto fileName = [&] {
        while (k < s.size() && (s[k] == u' ' || s[k] == u'\t'))
            ++k;
        writes.push_back(toLineEnd());
    };
    while (k < s.size()) {
        const QChar c = s[k];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u';' || c == u'{' || c == u'}' || c == u'!' ||
            c == u',' || c == u'$' || c == u'~' || c == u'+' || c.isDigit()) {
            ++k;
            continue;
        }
        ++k;
        switch (c.unicode()) {
        case u'/':
            if (!skipDelimited(c))
                return false;
            break;
        case u'\\':
            if (k >= s.size())
                return false;
            ++k;
            if (!skipDelimited(s[k - 1]))
                return false;
            break;
        case u'#':
        case u'a':
        case u'i':
        case u'c':
        case u'r':
        case u'R':
            // Text or a file read, to the end of the line.
            while (k < s.size() && s[k] != u'\n')
                k += s[k] == u'\\' ? 2 : 1;
            break;
        case u':':
        case u'b':
        case u't':
        case u'T':
            while (k < s.size() && s[k] != u'\n' && s[k] != u';')
                ++k;
            break;
        case u'w':
        case u'W':
            fileName();
            break;
        case u's':
        case u'y': {
            if (k >= s.size() || s[k] == u'\n' || s[k] == u'\\')
                return false;
            const QChar delimiter = s[k++];
            if (!skipDelimited(delimiter) || !skipDelimited(delimiter))
                return false;
            if (c == u'y')
                break;
            for (; k < s.size(); ++k) {
                const QChar flag = s[k];
                if (flag == u'e')
                    return false;
                if (flag == u'w') {
                    ++k;
                    fileName();
                    break;
                }
                if (!(flag.isDigit() || flag == u'g' || flag == u'p' || flag == u'i' || flag == u'I' ||
                      flag == u'm' || flag == u'M'))
                    break;
            }
            break;
        }
        case u'=': case u'd': case u'D': case u'F': case u'g': case u'G': case u'h': case u'H':
        case u'l': case u'L': case u'n': case u'N': case u'p': case u'P': case u'q': case u'Q':
        case u'v': case u'x': case u'z':
            break;
        default:
            // e, and whatever is not read here.
            return false;
        }
    }
    return true;
}

} // namespace

void LineJudge::sed(const LineRun &args) {
    // Scripts, each with the word it is in.
    std::vector<std::pair<std::size_t, QStringView>> scripts;
    bool inPlace = false;
    bool sandbox = false;
    std::vector<std::size_t> files =
        options(args, u"efl", u"i", {u"expression", u"file", u"line-length"}, [&](const LineOption &option) {
            if (option.is(u'e', u"expression") && option.value)
                scripts.push_back({option.valueWord, *option.value});
            // A script in a file is not read here.
            if (option.is(u'f', u"file"))
                line.opaque = true;
            inPlace = inPlace || option.is(u'i', u"in-place");
            sandbox = sandbox || option.is(u"sandbox");
        });
    if (scripts.empty() && !files.empty()) {
        scripts.push_back({files.front(), word(args, files.front())});
        files.erase(files.begin());
    }
    for (const auto &[k, text] : scripts) {
        std::vector<QStringView> writes;
        if (!literal(args, k) || (!sedScriptRead(text, writes) && !sandbox)) {
            line.opaque = true;
            continue;
        }
        if (!sandbox)
            for (const QStringView file : writes)
                if (file != u"/dev/stdout" && file != u"/dev/stderr")
                    writesFile(file, true);
    }
    if (inPlace)
        for (const std::size_t k : files)
            writesFile(word(args, k), literal(args, k));
}

namespace {

// Whether a long option of git's command `sub`, as written (without "--" and "=value"), may
// be one that runs a program it names (an upload or receive program, a command to run, the
// hooks of a template folder, a setting, a pager): git takes any beginning of a long option
// that no other option of the command has, and refuses one that several have, so every
// beginning of such an option is read as that option.
bool lineGitRunningOption(QStringView sub, QStringView name) {
    if (name.isEmpty())
        return false;
    const auto begins = [&](QStringView full) { return full.startsWith(name); };
    if (begins(u"exec") || begins(u"upload-pack") || begins(u"receive-pack") || begins(u"template"))
        return true;
    if (sub == u"clone" && begins(u"config"))
        return true;
    return sub == u"grep" && begins(u"open-files-in-pager");
}

} // namespace

void LineJudge::git(const LineRun &args) {
    // Commands of git's own whose words say what they run; an alias or a git-NAME
    // program elsewhere runs what no rule reads.
    static const std::unordered_set<std::u16string_view> own = {
        u"add", u"am", u"apply", u"archive", u"bisect", u"blame", u"branch", u"bundle", u"cat-file",
        u"check-ignore", u"checkout", u"cherry", u"cherry-pick", u"clean", u"clone", u"commit",
        u"count-objects", u"describe", u"diff", u"fetch", u"for-each-ref", u"format-patch", u"fsck", u"gc",
        u"grep", u"hash-object", u"help", u"init", u"log", u"ls-files", u"ls-remote", u"ls-tree", u"merge",
        u"merge-base", u"mv", u"name-rev", u"notes", u"pull", u"push", u"range-diff", u"rebase", u"reflog",
        u"remote", u"repack", u"reset", u"restore", u"rev-list", u"rev-parse", u"revert", u"rm", u"shortlog",
        u"show", u"show-ref", u"stash", u"status", u"submodule", u"switch", u"symbolic-ref", u"tag",
        u"update-index", u"update-ref", u"var", u"version", u"whatchanged", u"worktree", u"config", u"diff-files",
        u"diff-index", u"diff-tree", u"show-branch", u"check-attr", u"check-ref-format", u"column", u"stripspace",
        u"annotate", u"interpret-trailers", u"verify-commit", u"verify-tag", u"write-tree", u"mktree", u"mktag",
        u"commit-tree", u"pack-refs", u"prune", u"prune-packed", u"commit-graph", u"multi-pack-index", u"verify-pack",
        u"merge-tree", u"fast-export"};
    runsGit = true;
    // Where it works: -C folders, one in another, and the work tree.
    QString place;
    bool placeLiteral = true;
    const auto moveTo = [&](QStringView folder, std::size_t at) {
        // Grown in place: many -C options cost their length, not its square.
        if (folder.startsWith(u'/') || place.isEmpty()) {
            place = folder.toString();
        } else {
            place += u'/';
            place += folder;
        }
        placeLiteral = placeLiteral && literal(args, at);
    };
    std::size_t k = 0;
    for (; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (!text.startsWith(u'-'))
            break;
        // Settings given here (core.pager, core.sshCommand, alias.NAME) run commands.
        if (text.startsWith(u"-c") || text.startsWith(u"--config-env") || text.startsWith(u"--exec-path=")) {
            line.opaque = true;
            return;
        }
        // Another repository's own folder, found by no name.
        if (text.startsWith(u"--git-dir")) {
            line.opaque = true;
            return;
        }
        if (text.startsWith(u"--work-tree="))
            moveTo(text.mid(12), k);
        if ((text == u"-C" || text == u"--work-tree") && k + 1 < args.size())
            moveTo(word(args, k + 1), k + 1);
        if (text == u"-C" || text == u"--git-dir" || text == u"--work-tree" || text == u"--namespace" ||
            text == u"--super-prefix")
            ++k;
    }
    // Commands that check files out of the repository where they run: a hook or a
    // configuration file the repository tracks may change.
    static const std::unordered_set<std::u16string_view> checksOut = {
        u"checkout", u"switch", u"reset", u"restore", u"merge", u"pull", u"rebase", u"cherry-pick", u"revert",
        u"stash", u"am", u"submodule", u"worktree", u"bisect"};
    const bool checks = k < args.size() && checksOut.count(lineKey(word(args, k))) > 0;
    // Where it starts, from each folder a cd before it went to.
    const auto startsIn = [&](const QString &folder, bool known) {
        if (line.gitFolders.size() < kLineWrites)
            line.gitFolders.append({folder, known, checks});
        else
            line.opaque = true;
    };
    const QString start = place.isEmpty() ? QStringLiteral(".") : place;
    startsIn(start, placeLiteral && !cdUnknown);
    if (!start.startsWith(u'/') && !start.startsWith(u'~'))
        for (const QString &cd : std::as_const(cdPlaces))
            startsIn(cd + u'/' + start, placeLiteral && !cdUnknown);
    if (k >= args.size())
        return;
    const QStringView sub = word(args, k);
    // Commands that run the programs their options or the configuration name; and the
    // configuration set, which names what later git commands run.
    static const std::unordered_set<std::u16string_view> running = {
        u"difftool", u"mergetool", u"filter-branch", u"send-email", u"instaweb", u"web--browse", u"maintenance"};
    if (running.count(lineKey(sub)) > 0) {
        line.opaque = true;
        return;
    }
    if (sub == u"config") {
        bool reads = false;
        for (std::size_t j = k + 1; j < args.size(); ++j) {
            const QStringView text = word(args, j);
            if (text == u"-e" || text.startsWith(u"--edit")) {
                reads = false;
                break;
            }
            reads = reads || text.startsWith(u"--get") || text == u"--list" || text == u"-l" || text == u"get" ||
                    text == u"list";
        }
        if (!reads) {
            line.opaque = true;
            return;
        }
    }
    if (!literal(args, k) || !own.contains(std::u16string_view(reinterpret_cast<const char16_t *>(sub.utf16()),
                                                                std::size_t(sub.size())))) {
        line.argumentsExpand = true;
        // An alias or a git-NAME program: admitted only by a rule that names it.
        const std::size_t base = args.command->offsets;
        if (!literal(args, k) || args.from == 0 || line.commands.empty() ||
            line.commands.back().start != _offsets[base + 2 * (args.from - 1)]) {
            line.opaque = true;
            return;
        }
        line.namedWords.push_back(
            {line.commands.size() - 1, _offsets[base + 2 * (args.from + k)], _offsets[base + 2 * (args.from + k) + 1]});
        return;
    }
    for (std::size_t j = k + 1; j < args.size(); ++j) {
        const QStringView text = word(args, j);
        const bool longOption = text.startsWith(u"--") && text.size() > 2;
        const bool shortOptions = text.startsWith(u'-') && !text.startsWith(u"--") && text.size() > 1;
        const QStringView letters = shortOptions ? text.mid(1) : QStringView();
        if ((longOption && lineGitRunningOption(sub, text.mid(2, text.indexOf(u'=') < 0 ? -1 : text.indexOf(u'=') - 2))) ||
            // A bundle of short options: rebase's -x, clone's -c and -u, grep's -O.
            (sub == u"rebase" && letters.contains(u'x')) ||
            (sub == u"clone" && (letters.contains(u'c') || letters.contains(u'u'))) ||
            (sub == u"grep" && letters.contains(u'O')) || (sub == u"bisect" && text == u"run") ||
            (sub == u"submodule" && text == u"foreach")) {
            line.opaque = true;
            return;
        }
    }
    gitWrites(sub, args.rest(k + 1), place, placeLiteral);
}

void LineJudge::gitWrites(QStringView sub, const LineRun &args, const QString &place, bool placeLiteral) {
    const auto at = [&](QStringView path) {
        return place.isEmpty() || path.startsWith(u'/') ? path.toString() : place + u'/' + path.toString();
    };
    const auto write = [&](QStringView path, std::size_t k, bool folder) {
        writesFile(at(path), placeLiteral && literal(args, k), folder);
    };
    const QString here = place.isEmpty() ? QStringLiteral(".") : place;
    const qsizetype before = line.writes.size();
    // Commands that change the files of the repository they work in.
    static const std::unordered_set<std::u16string_view> changing = {
        u"add", u"checkout", u"cherry-pick", u"clean", u"commit", u"merge", u"mv", u"pull", u"rebase", u"reset",
        u"restore", u"revert", u"rm", u"stash", u"submodule", u"switch"};
    if (changing.count(lineKey(sub)) > 0) {
        if (!place.isEmpty())
            writesFile(here, placeLiteral, true);
        // A checkout makes the links the repository holds.
        if (sub != u"add" && sub != u"clean" && sub != u"commit" && sub != u"rm")
            makesLinksIn(here, placeLiteral);
    }
    if (sub == u"apply" || sub == u"am") {
        // The files a patch names, below the folder it works in unless told otherwise.
        bool writes = sub == u"am";
        bool reports = false;
        bool unsafe = false;
        for (std::size_t j = 0; j < args.size(); ++j) {
            const QStringView text = word(args, j);
            unsafe = unsafe || text == u"--unsafe-paths";
            writes = writes || text == u"--apply";
            reports = reports || text == u"--check" || text == u"--stat" || text == u"--numstat" || text == u"--summary";
        }
        if (!writes && reports)
            return;
        if (unsafe)
            writesAnywhere();
        else
            writesUnder(here, placeLiteral, true);
        return;
    }
    // The folder a repository is made in (by its address's name when not given), the
    // work tree added, and the files and folders of -o, --output and bundle create.
    const std::vector<std::size_t> operands =
        options(args, u"obju", {},
                {u"output-directory", u"output", u"origin", u"branch", u"depth", u"reference", u"jobs", u"filter",
                 u"separate-git-dir", u"server-option", u"shallow-since", u"shallow-exclude", u"bundle-uri",
                 u"object-format", u"initial-branch", u"shared", u"export-marks", u"import-marks"},
                [&](const LineOption &option) {
                    if (!option.value)
                        return;
                    if (sub == u"format-patch" && option.is(u'o', u"output-directory"))
                        write(*option.value, option.valueWord, true);
                    else if ((sub == u"archive" || sub == u"diff" || sub == u"log" || sub == u"show" ||
                              sub == u"format-patch" || sub == u"diff-tree" || sub == u"diff-index" ||
                              sub == u"diff-files" || sub == u"range-diff" || sub == u"whatchanged") &&
                             option.is(u'o', u"output"))
                        write(*option.value, option.valueWord, false);
                    else if (sub == u"fast-export" && option.is(u"export-marks"))
                        write(*option.value, option.valueWord, false);
                    else if ((sub == u"init" || sub == u"clone") && option.is(u"separate-git-dir"))
                        write(*option.value, option.valueWord, true);
                });
    if (sub == u"init") {
        if (operands.empty())
            writesFile(here, placeLiteral, true);
        else
            write(word(args, operands.front()), operands.front(), true);
    } else if (sub == u"clone") {
        if (operands.size() >= 2)
            write(word(args, operands.back()), operands.back(), true);
        else
            writesFile(here, placeLiteral, true);
    } else if (sub == u"worktree" && operands.size() >= 2 && word(args, operands.front()) == u"add") {
        write(word(args, operands[1]), operands[1], true);
    } else if (sub == u"bundle" && operands.size() >= 2 && word(args, operands.front()) == u"create") {
        write(word(args, operands[1]), operands[1], false);
    }
    // A clone or a work tree checks out the links the repository holds.
    if (sub == u"clone" || sub == u"worktree")
        makesLinks(before);
}

void LineJudge::typescript(const LineRun &args) {
    const std::vector<std::size_t> operands =
        options(args, u"cTIOBmEo", u"t",
                {u"command", u"log-timing", u"log-in", u"log-out", u"log-io", u"logging-format", u"echo",
                 u"output-limit"},
                [&](const LineOption &option) {
                    if (option.value && (option.is(u'T', u"log-timing") || option.is(u'I', u"log-in") ||
                                         option.is(u'O', u"log-out") || option.is(u'B', u"log-io") ||
                                         option.is(u't', u"timing")))
                        writesFile(*option.value, literal(args, option.valueWord));
                });
    if (operands.empty())
        writesFile(u"typescript", true);
    else
        writesFile(word(args, operands.front()), literal(args, operands.front()));
}

void LineJudge::byName(const LineRun &run, QStringView name) {
    const std::size_t base = run.command->offsets;
    const std::int32_t nameEnd = _offsets[base + 2 * run.from + 1];
    const std::int32_t end = run.toEnd ? run.command->end : std::max(nameEnd, _offsets[base + 2 * (run.to - 1) + 1]);
    const QString rest = line.buffer.mid(nameEnd, end - nameEnd);
    const std::int32_t start = std::int32_t(line.buffer.size());
    line.buffer += name;
    line.buffer += rest;
    line.handedOn.push_back({start, std::int32_t(line.buffer.size()) - start, false, false});
}

void LineJudge::tar(const LineRun &args) {
    static constexpr QStringView valued = u"bCfFgHIKLNTVX";
    bool extracts = false;
    bool writesArchive = false;
    bool anywhere = false;
    bool toOutput = false;
    std::optional<std::pair<std::size_t, QStringView>> archive;
    std::vector<std::pair<std::size_t, QStringView>> folders;
    // Where the words read by `options` start in `args`.
    std::size_t offset = 0;
    const auto onOption = [&](const LineOption &option) {
        const std::size_t at = offset + option.valueWord;
        extracts = extracts || option.is(u'x', u"extract") || option.is(u"get");
        writesArchive = writesArchive || option.is(u'c', u"create") || option.is(u'r', u"append") ||
                        option.is(u'u', u"update") || option.is(u'A', u"catenate") || option.is(u"concatenate");
        // Members written where their names say, or through links already there.
        anywhere = anywhere || option.is(u'P', u"absolute-names") || option.is(u"keep-directory-symlink");
        toOutput = toOutput || option.letter == u'O' || option.name == u"to-stdout";
        if (option.value && option.is(u'f', u"file"))
            archive = {at, *option.value};
        if (option.value && option.is(u'C', u"directory"))
            folders.push_back({at, *option.value});
        // Files it writes besides the archive: a snapshot, an index, a volume number.
        if (option.value && (option.is(u'g', u"listed-incremental") || option.is(u"index-file") || option.is(u"volno-file")))
            writesFile(*option.value, literal(args, at));
        // Programs it runs.
        if (option.is(u'I', u"use-compress-program") || option.is(u'F', u"info-script") ||
            option.is(u"new-volume-script") || option.is(u"to-command") || option.is(u"checkpoint-action") ||
            option.is(u"rsh-command") || option.is(u"rmt-command"))
            line.opaque = true;
    };
    // The old form: the first word's letters are options, and their values the next words.
    if (!args.empty() && !word(args, 0).startsWith(u'-')) {
        std::size_t next = 1;
        for (const QChar letter : word(args, 0)) {
            LineOption option;
            option.letter = letter.unicode();
            if (valued.contains(letter) && next < args.size()) {
                option.value = word(args, next);
                option.valueWord = next++;
            }
            onOption(option);
        }
        offset = next;
    }
    options(args.rest(offset), valued, {},
            {u"file", u"directory", u"to-command", u"use-compress-program", u"checkpoint-action", u"info-script",
             u"new-volume-script", u"rsh-command", u"rmt-command", u"exclude", u"exclude-from", u"files-from",
             u"transform", u"xform", u"owner", u"group", u"mode", u"mtime", u"newer", u"after-date", u"newer-mtime",
             u"label", u"format", u"blocking-factor", u"record-size", u"tape-length", u"starting-file",
             u"strip-components", u"suffix", u"index-file", u"listed-incremental", u"volno-file", u"pax-option",
             u"warning"},
            onOption);
    if (archive && archive->second != u"-") {
        // "HOST:FILE" is reached through a remote shell.
        const qsizetype colon = archive->second.indexOf(u':');
        if (colon > 0 && !archive->second.left(colon).contains(u'/'))
            line.opaque = true;
        if (writesArchive)
            writesFile(archive->second, literal(args, archive->first));
    }
    if (!extracts || toOutput)
        return;
    if (anywhere)
        writesAnywhere();
    else if (folders.empty())
        writesUnder(u".", true);
    for (const auto &[k, folder] : folders)
        writesUnder(folder, literal(args, k));
}

void LineJudge::unpacks(QStringView name, const LineRun &args) {
    if (name == u"cpio") {
        bool extracts = false;
        std::vector<std::pair<std::size_t, QStringView>> archives;
        options(args, u"CDEFHIMOR", {},
                {u"directory", u"file", u"format", u"pattern-file", u"message", u"owner", u"io-size", u"block-size",
                 u"rsh-command"},
                [&](const LineOption &option) {
                    extracts = extracts || option.is(u'i', u"extract") || option.is(u'p', u"pass-through");
                    if (option.value && (option.is(u'O') || option.is(u'F', u"file")))
                        archives.push_back({option.valueWord, *option.value});
                    if (option.is(u"rsh-command"))
                        line.opaque = true;
                });
        // The names an archive holds may be absolute.
        if (extracts) {
            writesAnywhere();
            return;
        }
        for (const auto &[k, archive] : archives)
            writesFile(archive, literal(args, k));
        return;
    }
    // unzip: options may follow the archive's name; "-d" names the folder.
    std::optional<std::size_t> folderWord;
    QStringView folder;
    bool writes = true;
    bool anywhere = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (!text.startsWith(u'-') || text.size() < 2)
            continue;
        for (qsizetype c = 1; c < text.size(); ++c) {
            const QChar letter = text[c];
            if (letter == u'd') {
                folderWord = k;
                folder = text.mid(c + 1);
                if (folder.isEmpty() && k + 1 < args.size())
                    folder = word(args, *folderWord = ++k);
                break;
            }
            // Lists, tests or prints instead.
            if (QStringView(u"cltpvzZ").contains(letter))
                writes = false;
            // Keeps "../" in names.
            if (letter == u':')
                anywhere = true;
        }
    }
    if (!writes)
        return;
    if (anywhere)
        writesAnywhere();
    else
        writesUnder(folder, !folderWord || literal(args, *folderWord));
}

void LineJudge::patch(const LineRun &args) {
    std::optional<std::pair<std::size_t, QStringView>> folder;
    // Files written besides the ones the patch names.
    std::vector<std::pair<std::size_t, QStringView>> files;
    bool output = false;
    const std::vector<std::size_t> operands =
        options(args, u"BdDFgiopVrYz", {},
                {u"directory", u"output", u"reject-file", u"input", u"prefix", u"basename-prefix", u"suffix",
                 u"strip", u"fuzz", u"get", u"ifdef", u"version-control", u"quoting-style", u"reject-format"},
                [&](const LineOption &option) {
                    if (!option.value)
                        return;
                    if (option.is(u'd', u"directory")) {
                        folder = {option.valueWord, *option.value};
                        return;
                    }
                    const bool out = option.is(u'o', u"output");
                    output = output || out;
                    if ((out || option.is(u'r', u"reject-file") || option.is(u'B', u"prefix") ||
                         option.is(u'Y', u"basename-prefix")) &&
                        *option.value != u"-")
                        files.push_back({option.valueWord, *option.value});
                });
    // The file to patch, when it is named.
    if (!operands.empty() && !output)
        files.push_back({operands.front(), word(args, operands.front())});
    for (const auto &[k, file] : files) {
        if (folder && !file.startsWith(u'/')) {
            const QString path = folder->second.toString() + u'/' + file.toString();
            writesFile(path, literal(args, folder->first) && literal(args, k));
        } else {
            writesFile(file, literal(args, k));
        }
    }
    if (operands.empty() && !output)
        writesUnder(folder ? folder->second : QStringView(u"."), !folder || literal(args, folder->first));
}

void LineJudge::downloads(QStringView name, const LineRun &args) {
    std::optional<std::pair<std::size_t, QStringView>> folder;
    // A file named by -o (curl) or -O (wget).
    bool named = false;
    // Files named after the addresses: wget's way, curl's with -O.
    bool byAddress = name != u"curl";
    // Files named by the server or by the pages found.
    bool unnamed = false;
    const auto write = [&](const LineOption &option) {
        if (option.value && *option.value != u"-")
            writesFile(*option.value, literal(args, option.valueWord));
    };
    if (name == u"curl") {
        options(args, u"AbcCdDeEFHKmoPQrtTuUwxXyYz", {},
                {u"output", u"output-dir", u"dump-header", u"cookie-jar", u"trace", u"trace-ascii", u"stderr",
                 u"etag-save", u"hsts", u"alt-svc", u"libcurl", u"config", u"header", u"data", u"data-raw",
                 u"data-binary", u"data-urlencode", u"request", u"user-agent", u"user", u"url", u"proxy", u"max-time",
                 u"connect-timeout", u"retry", u"form", u"cookie", u"referer", u"cacert", u"cert", u"key", u"resolve",
                 u"connect-to", u"write-out", u"upload-file", u"range", u"continue-at", u"limit-rate", u"interface",
                 u"max-redirs", u"oauth2-bearer", u"unix-socket"},
                [&](const LineOption &option) {
                    if (option.is(u'o', u"output")) {
                        named = true;
                        write(option);
                    } else if (option.is(u'D', u"dump-header") || option.is(u'c', u"cookie-jar") ||
                               option.is(u"trace") || option.is(u"trace-ascii") || option.is(u"stderr") ||
                               option.is(u"etag-save") || option.is(u"hsts") || option.is(u"alt-svc") ||
                               option.is(u"libcurl")) {
                        write(option);
                    } else if (option.is(u'O', u"remote-name") || option.is(u"remote-name-all")) {
                        byAddress = true;
                    } else if (option.is(u'J', u"remote-header-name")) {
                        unnamed = true;
                    } else if (option.value && option.is(u"output-dir")) {
                        folder = {option.valueWord, *option.value};
                    } else if (option.is(u'K', u"config")) {
                        // Options read from a file.
                        line.opaque = true;
                    }
                });
    } else {
        options(args, u"oaeiBtOTwQPlARDXIU", {},
                {u"output-document", u"output-file", u"append-output", u"execute", u"input-file",
                 u"directory-prefix", u"use-askpass", u"config", u"base", u"tries", u"timeout", u"wait", u"quota",
                 u"level", u"accept", u"reject", u"domains", u"exclude-directories", u"include-directories",
                 u"user-agent", u"header", u"post-data", u"post-file", u"user", u"password", u"load-cookies",
                 u"save-cookies", u"cut-dirs", u"default-page", u"referer", u"http-user", u"http-password"},
                [&](const LineOption &option) {
                    if (option.is(u'O', u"output-document")) {
                        named = true;
                        write(option);
                    } else if (option.is(u'o', u"output-file") || option.is(u'a', u"append-output") ||
                               option.is(u"save-cookies")) {
                        write(option);
                    } else if (option.value && option.is(u'P', u"directory-prefix")) {
                        folder = {option.valueWord, *option.value};
                    } else if (option.is(u'r', u"recursive") || option.is(u'm', u"mirror") ||
                               option.is(u'p', u"page-requisites") || option.is(u'x', u"force-directories")) {
                        unnamed = true;
                    } else if (option.is(u'e', u"execute") || option.is(u"use-askpass") || option.is(u"config")) {
                        // Settings read as its configuration file's, and a program it runs.
                        line.opaque = true;
                    }
                });
    }
    const QStringView where = folder ? folder->second : QStringView(u".");
    const bool whereLiteral = !folder || literal(args, folder->first);
    if (unnamed)
        writesUnder(where, whereLiteral);
    else if (byAddress && !named)
        writesFile(where, whereLiteral, true);
}

void LineJudge::changesFiles(QStringView name, const LineRun &args, int depth) {
    const auto writeValue = [&](const LineOption &option) {
        if (option.value && *option.value != u"-")
            writesFile(*option.value, literal(args, option.valueWord));
    };
    if (name == u"sort") {
        options(args, u"kotST", {},
                {u"output", u"key", u"field-separator", u"buffer-size", u"temporary-directory", u"compress-program",
                 u"parallel", u"batch-size", u"files0-from", u"random-source", u"sort"},
                [&](const LineOption &option) {
                    if (option.is(u'o', u"output"))
                        writeValue(option);
                    // Compresses its temporary files with a program it runs.
                    if (option.is(u"compress-program"))
                        line.opaque = true;
                });
        return;
    }
    if (name == u"split") {
        bool filtered = false;
        const std::vector<std::size_t> operands =
            options(args, u"abClnt", {},
                    {u"suffix-length", u"additional-suffix", u"bytes", u"line-bytes", u"lines", u"number",
                     u"separator", u"filter"},
                    [&](const LineOption &option) {
                        // Each piece goes to a command run by the shell.
                        if (option.is(u"filter") && option.value) {
                            filtered = true;
                            script(*option.value, literal(args, option.valueWord), depth);
                        }
                    });
        // The pieces are named by the prefix and a suffix.
        if (filtered)
            return;
        if (operands.size() >= 2)
            writesFile(word(args, operands[1]), literal(args, operands[1]));
        else
            writesFile(u"x", true);
        return;
    }
    if (name == u"scp") {
        const std::vector<std::size_t> operands =
            options(args, u"cDFiJloPSX", {}, {}, [&](const LineOption &option) {
                // Programs it runs here, and ssh's configuration.
                if (option.is(u'S') || option.is(u'D') || option.is(u'F'))
                    line.opaque = true;
                if (option.is(u'o') && option.value)
                    sshSetting(*option.value, literal(args, option.valueWord));
            });
        // The last operand is written when it is on this machine.
        if (operands.size() >= 2) {
            const QStringView target = word(args, operands.back());
            const qsizetype colon = target.indexOf(u':');
            if (colon < 0 || target.left(colon).contains(u'/'))
                writesFile(target, literal(args, operands.back()));
        }
        return;
    }
    if (name == u"uniq" || name == u"xxd") {
        // [INPUT [OUTPUT]]
        const std::vector<std::size_t> operands =
            options(args, name == u"uniq" ? QStringView(u"fsw") : QStringView(u"cglosn"), {},
                    {u"skip-fields", u"skip-chars", u"check-chars"}, [](const LineOption &) {});
        if (operands.size() >= 2 && word(args, operands[1]) != u"-")
            writesFile(word(args, operands[1]), literal(args, operands[1]));
        return;
    }
    if (name == u"gpg" || name == u"gpg2") {
        // -o FILE; else what it makes beside each file it is given (FILE.gpg, .asc, .sig,
        // or FILE without them); the keys' folder.
        bool output = false;
        const std::vector<std::size_t> operands = options(
            args, u"oruzfN", {},
            {u"output", u"recipient", u"local-user", u"homedir", u"default-key", u"hidden-recipient", u"encrypt-to",
             u"keyring", u"secret-keyring", u"trustdb-name", u"passphrase-file", u"passphrase-fd", u"status-file",
             u"logger-file", u"log-file", u"attribute-file", u"compress-level", u"cipher-algo", u"digest-algo",
             u"compress-algo", u"cert-digest-algo", u"keyserver", u"keyserver-options", u"import-options",
             u"export-options", u"list-options", u"verify-options", u"photo-viewer", u"exec-path", u"agent-program",
             u"dirmngr-program", u"set-filename", u"comment", u"trust-model", u"pinentry-mode", u"options"},
            [&](const LineOption &option) {
                if (option.is(u'o', u"output")) {
                    output = true;
                    writeValue(option);
                }
                if (option.is(u"homedir") && option.value)
                    writesFile(*option.value, literal(args, option.valueWord), true);
                if (option.is(u"status-file") || option.is(u"logger-file") || option.is(u"log-file") ||
                    option.is(u"attribute-file") || option.is(u"keyring") || option.is(u"secret-keyring") ||
                    option.is(u"trustdb-name"))
                    writeValue(option);
                // Programs it runs, and options read from a file.
                if (option.is(u"photo-viewer") || option.is(u"exec-path") || option.is(u"agent-program") ||
                    option.is(u"dirmngr-program") || option.is(u"keyserver-options") || option.is(u"list-options") ||
                    option.is(u"options"))
                    line.opaque = true;
            });
        if (output)
            return;
        for (const std::size_t k : operands) {
            const QStringView file = word(args, k);
            if (file == u"-")
                continue;
            for (const QStringView suffix : {u".gpg", u".asc", u".sig"}) {
                writesFile(file.toString() + suffix.toString(), literal(args, k));
                if (file.endsWith(suffix) && file.size() > suffix.size())
                    writesFile(file.chopped(suffix.size()), literal(args, k));
            }
        }
        return;
    }
    if (name == u"ar") {
        // "ar KEY [RELPOS] [COUNT] ARCHIVE MEMBERS": the archive is changed by d, m, q, r and
        // s; x puts its members in the folder (or --output's).
        QStringView outputFolder;
        bool outputLiteral = true;
        std::vector<std::size_t> operands;
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            if (text.startsWith(u"--")) {
                const qsizetype equals = text.indexOf(u'=');
                const bool valued = text.startsWith(u"--plugin") || text.startsWith(u"--target") ||
                                    text.startsWith(u"--output");
                if (text.startsWith(u"--plugin"))
                    line.opaque = true;
                if (text.startsWith(u"--output")) {
                    if (equals >= 0) {
                        outputFolder = text.mid(equals + 1);
                        outputLiteral = literal(args, k);
                    } else if (k + 1 < args.size()) {
                        outputFolder = word(args, k + 1);
                        outputLiteral = literal(args, k + 1);
                    }
                }
                if (valued && equals < 0)
                    ++k;
                continue;
            }
            if (text.startsWith(u'@'))
                line.opaque = true;
            operands.push_back(k);
        }
        if (operands.empty())
            return;
        const QStringView key = word(args, operands.front()).startsWith(u'-') ? word(args, operands.front()).mid(1)
                                                                               : word(args, operands.front());
        std::size_t archive = 1;
        if (key.contains(u'a') || key.contains(u'b') || key.contains(u'i'))
            ++archive;
        if (key.contains(u'N'))
            ++archive;
        if (key.contains(u'x'))
            writesUnder(outputFolder, outputLiteral);
        if (archive < operands.size() && (key.contains(u'd') || key.contains(u'm') || key.contains(u'q') ||
                                          key.contains(u'r') || key.contains(u's')))
            writesFile(word(args, operands[archive]), literal(args, operands[archive]));
        return;
    }
    if (name == u"objcopy" || name == u"strip") {
        // objcopy IN [OUT]; strip's FILEs, each changed where it is; -o FILE; the sections
        // objcopy --dump-section writes.
        bool output = false;
        const std::vector<std::size_t> operands =
            options(args, name == u"strip" ? QStringView(u"oRKNFIO") : QStringView(u"IOBFjRKNGWLbi"), {},
                    {u"output-file", u"input-target", u"output-target", u"target", u"remove-section", u"keep-symbol",
                     u"strip-symbol", u"only-section", u"binary-architecture", u"byte", u"interleave",
                     u"keep-global-symbol", u"weaken-symbol", u"localize-symbol", u"plugin", u"dump-section",
                     u"add-section", u"update-section"},
                    [&](const LineOption &option) {
                        if (name == u"strip" && option.is(u'o', u"output-file")) {
                            output = true;
                            writeValue(option);
                        }
                        if (option.is(u"plugin"))
                            line.opaque = true;
                        if (option.is(u"dump-section") && option.value) {
                            const qsizetype equals = option.value->indexOf(u'=');
                            if (equals >= 0)
                                writesFile(option.value->mid(equals + 1), literal(args, option.valueWord));
                        }
                    });
        if (output)
            return;
        if (name == u"objcopy") {
            if (!operands.empty())
                writesFile(word(args, operands.back()), literal(args, operands.back()));
            return;
        }
        for (const std::size_t k : operands)
            writesFile(word(args, k), literal(args, k));
        return;
    }
    if (name == u"iconv" || name == u"csplit") {
        // iconv -o FILE; csplit's pieces are named by -f's prefix ("xx").
        bool prefixed = false;
        options(args, name == u"iconv" ? QStringView(u"fto") : QStringView(u"bfn"), {},
                {u"from-code", u"to-code", u"output", u"prefix", u"suffix-format", u"digits"},
                [&](const LineOption &option) {
                    if (name == u"iconv" ? option.is(u'o', u"output") : option.is(u'f', u"prefix")) {
                        prefixed = true;
                        writeValue(option);
                    }
                });
        if (name == u"csplit" && !prefixed)
            writesFile(u"xx", true);
        return;
    }
    if (name == u"openssl") {
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            if ((text == u"-out" || text == u"-keyout") && k + 1 < args.size()) {
                ++k;
                if (word(args, k) != u"-")
                    writesFile(word(args, k), literal(args, k));
            }
            // Code it loads.
            if (text == u"-engine" || text == u"-provider" || text == u"-provider-path")
                line.opaque = true;
        }
        return;
    }
    if (name == u"zip") {
        // The archive; -x and -i lists; -TT runs a command to test it.
        bool archive = false;
        bool list = false;
        for (std::size_t k = 0; k < args.size(); ++k) {
            const QStringView text = word(args, k);
            if (text.startsWith(u'-') && text.size() > 1) {
                list = text == u"-x" || text == u"-i" || text == u"--exclude" || text == u"--include";
                if (text.startsWith(u"-TT") || text.startsWith(u"--unzip-command"))
                    line.opaque = true;
                if ((text == u"-O" || text == u"--output-file") && k + 1 < args.size()) {
                    ++k;
                    writesFile(word(args, k), literal(args, k));
                }
                if (text == u"-b" || text == u"-n" || text == u"-t" || text == u"-P" || text == u"-Z" || text == u"-s")
                    ++k;
                continue;
            }
            if (!archive && !list) {
                archive = true;
                writesFile(text, literal(args, k));
            }
        }
        return;
    }
    if (name == u"rm" || name == u"rmdir" || name == u"unlink") {
        // Removing a file changes its folder as writing one does.
        for (const std::size_t k : options(args, {}, {}, {}, [](const LineOption &) {}))
            writesFile(word(args, k), literal(args, k));
        return;
    }
    if (name == u"mktemp") {
        // The file made from a template, in -p's folder when given; by default in the
        // temporary folder.
        std::optional<std::pair<std::size_t, QStringView>> folder;
        const std::vector<std::size_t> operands =
            options(args, u"p", {}, {u"suffix"}, [&](const LineOption &option) {
                if (option.value && option.is(u'p', u"tmpdir"))
                    folder = {option.valueWord, *option.value};
            });
        const bool folderLiteral = !folder || literal(args, folder->first);
        if (!operands.empty()) {
            const QStringView name = word(args, operands.front());
            if (folder && !name.contains(u'/'))
                writesFile(folder->second.toString() + u'/' + name.toString(),
                           folderLiteral && literal(args, operands.front()));
            else
                writesFile(name, literal(args, operands.front()));
        } else if (folder) {
            writesFile(folder->second, folderLiteral, true);
        }
        return;
    }
    if (name == u"ssh-keygen") {
        // The key file -f names, and its public half; -D and -w load a library.
        options(args, u"abCDEFfGIJjKMmNnOPRrSstVwYZz", {}, {}, [&](const LineOption &option) {
            if (option.is(u'D') || option.is(u'w'))
                line.opaque = true;
            if (option.is(u'f') && option.value) {
                writeValue(option);
                writesFile(option.value->toString() + QStringLiteral(".pub"), literal(args, option.valueWord));
            }
        });
        return;
    }
    if (name != u"truncate" && name != u"shred" && name != u"mkfifo" && name != u"mknod" && name != u"mkdir" &&
        name != u"fallocate") {
        // Compressors write beside each file they name, or -o's file; nothing with -c, -t or -l.
        bool toOutput = false;
        bool output = false;
        const std::vector<std::size_t> operands =
            options(args, u"So", {}, {u"suffix", u"output"}, [&](const LineOption &option) {
                toOutput = toOutput || option.is(u'c', u"stdout") || option.is(u"to-stdout") ||
                           option.is(u't', u"test") || option.is(u'l', u"list");
                if (option.is(u'o', u"output")) {
                    output = true;
                    writeValue(option);
                }
            });
        if (!toOutput && !output)
            for (const std::size_t k : operands)
                writesFile(word(args, k), literal(args, k));
        return;
    }
    // truncate, shred, mkfifo, mknod and mkdir write, make or change the files they name;
    // mknod only its first operand.
    const QStringView valued = name == u"truncate"    ? QStringView(u"rs")
                               : name == u"shred"     ? QStringView(u"ns")
                               : name == u"fallocate" ? QStringView(u"lo")
                                                      : QStringView(u"m");
    std::vector<std::size_t> operands =
        options(args, valued, {}, {u"reference", u"size", u"iterations", u"random-source", u"mode", u"length", u"offset"},
                [](const LineOption &) {});
    if (name == u"mknod" && operands.size() > 1)
        operands.resize(1);
    for (const std::size_t k : operands)
        writesFile(word(args, k), literal(args, k));
}

void LineJudge::compiles(const LineRun &args) {
    // Options whose value is the next word.
    static const std::unordered_set<std::u16string_view> valued = {
        u"-o", u"-I", u"-L", u"-D", u"-U", u"-x", u"-l", u"-include", u"-imacros", u"-isystem", u"-iquote",
        u"-idirafter", u"-MF", u"-MT", u"-MQ", u"-Xlinker", u"-Xassembler", u"-Xpreprocessor", u"-T", u"-u",
        u"-z", u"-e", u"-B", u"-wrapper", u"-aux-info", u"-dumpdir", u"-dumpbase"};
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (!text.startsWith(u'-') || text.size() < 2) {
            // Options read from a file.
            if (text.startsWith(u'@'))
                line.opaque = true;
            continue;
        }
        // Programs and plugins it runs: from a folder of its own, a wrapper, a plugin, specs.
        if (text.startsWith(u"-B") || text == u"-wrapper" || text.startsWith(u"-fplugin") ||
            text.startsWith(u"-specs") || text.startsWith(u"--specs"))
            line.opaque = true;
        // A linker's plugin.
        if (text == u"-plugin" || text.startsWith(u"--plugin"))
            line.opaque = true;
        if (text.startsWith(u"--output="))
            writesFile(text.mid(9), literal(args, k));
        if (text == u"--output" && k + 1 < args.size()) {
            writesFile(word(args, k + 1), literal(args, k + 1));
            ++k;
            continue;
        }
        const bool writes = text == u"-o" || text == u"-MF";
        if (valued.count(lineKey(text)) > 0) {
            if (k + 1 < args.size() && writes)
                writesFile(word(args, k + 1), literal(args, k + 1));
            ++k;
            continue;
        }
        if (text.startsWith(u"-o"))
            writesFile(text.mid(2), literal(args, k));
    }
}

void LineJudge::changesModes(QStringView name, const LineRun &args) {
    // chmod takes modes such as "-w" where options stand: a word that is none of its
    // options is an operand. The first operand is the mode or the owner, unless a
    // reference file gives it.
    const QStringView flags = name == u"chmod" ? QStringView(u"cfvR") : QStringView(u"cfvRhHLP");
    bool reading = true;
    bool reference = false;
    bool first = true;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const QStringView text = word(args, k);
        if (reading && text == u"--") {
            reading = false;
            continue;
        }
        if (reading && text.startsWith(u"--")) {
            const qsizetype equals = text.indexOf(u'=');
            const QStringView option = text.mid(2, equals < 0 ? -1 : equals - 2);
            const bool isReference = !option.isEmpty() && QStringView(u"reference").startsWith(option);
            reference = reference || isReference;
            if ((isReference || (name != u"chmod" && !option.isEmpty() && QStringView(u"from").startsWith(option))) &&
                equals < 0)
                ++k;
            continue;
        }
        if (reading && text.size() > 1 && text.startsWith(u'-') &&
            std::all_of(text.begin() + 1, text.end(), [&](QChar c) { return flags.contains(c); }))
            continue;
        if (first && !reference) {
            first = false;
            continue;
        }
        writesFile(text, literal(args, k));
    }
}

namespace {

// Settings of ssh that run and load nothing on this machine.
bool lineHarmlessSshSetting(QStringView setting) {
    static const std::unordered_set<std::u16string_view> harmless = {
        u"addkeystoagent", u"addressfamily", u"batchmode", u"bindaddress", u"canonicalizehostname",
        u"checkhostip", u"ciphers", u"clearallforwardings", u"compression", u"connectionattempts",
        u"connecttimeout", u"controlmaster", u"controlpath", u"controlpersist", u"dynamicforward",
        u"escapechar", u"exitonforwardfailure", u"fingerprinthash", u"forwardagent", u"forwardx11",
        u"forwardx11trusted", u"gatewayports", u"globalknownhostsfile", u"gssapiauthentication",
        u"hashknownhosts", u"hostkeyalgorithms", u"hostkeyalias", u"hostname", u"identitiesonly",
        u"identityfile", u"ipqos", u"kbdinteractiveauthentication", u"kexalgorithms", u"localforward",
        u"loglevel", u"macs", u"numberofpasswordprompts", u"passwordauthentication", u"port",
        u"preferredauthentications", u"proxyjump", u"pubkeyacceptedalgorithms", u"pubkeyacceptedkeytypes",
        u"pubkeyauthentication", u"remoteforward", u"requesttty", u"sendenv", u"serveralivecountmax",
        u"serveraliveinterval", u"stricthostkeychecking", u"tcpkeepalive", u"updatehostkeys", u"user",
        u"userknownhostsfile", u"verifyhostkeydns", u"visualhostkey"};
    qsizetype end = 0;
    while (end < setting.size() && setting[end] != u'=' && !setting[end].isSpace())
        ++end;
    const QString key = setting.left(end).toString().toLower();
    return harmless.count(lineKey(key)) > 0;
}

} // namespace

void LineJudge::sshSetting(QStringView setting, bool literal) {
    if (!literal || !lineHarmlessSshSetting(setting))
        line.opaque = true;
}

void LineJudge::remoteShell(const LineRun &args, int depth) {
    static constexpr QStringView valued = u"BbcDEeFIiJLlmOopQRSWw";
    bool command = true;
    std::size_t k = 0;
    // Options come before the host and again after it.
    const auto readOptions = [&] {
        while (k < args.size()) {
            const QStringView text = word(args, k);
            if (text == u"--") {
                ++k;
                return;
            }
            if (!text.startsWith(u'-') || text.size() < 2)
                return;
            const std::size_t at = k++;
            for (qsizetype c = 1; c < text.size(); ++c) {
                const QChar letter = text[c];
                // No command, or a command of another kind (-W forwards, -O controls).
                if (letter == u'N' || letter == u'W' || letter == u'O' || letter == u'G' || letter == u'V')
                    command = false;
                if (!valued.contains(letter))
                    continue;
                QStringView value = text.mid(c + 1);
                std::size_t valueWord = at;
                if (value.isEmpty() && k < args.size())
                    value = word(args, valueWord = k++);
                if (letter == u'o')
                    sshSetting(value, literal(args, valueWord));
                // A configuration file, and a library it loads.
                else if (letter == u'F' || letter == u'I')
                    line.opaque = true;
                else if (letter == u'E')
                    writesFile(value, literal(args, valueWord));
                break;
            }
        }
    };
    readOptions();
    if (k >= args.size())
        return;
    ++k;
    readOptions();
    const LineRun remote = args.rest(k);
    if (remote.empty()) {
        // The remote shell reads its commands from the input.
        if (command)
            line.opaque = true;
        return;
    }
    // The words joined by blanks, for the remote user's shell. That shell may be one of
    // another grammar: quotes, escapes, expansions, groups and comments may read there
    // otherwise than here.
    static constexpr QStringView plain = u" -_./=:,+@%~&|;<>*?";
    for (std::size_t j = 0; j < remote.size(); ++j)
        for (const QChar c : word(remote, j))
            if (c.unicode() >= 128 || !(c.isLetterOrNumber() || plain.contains(c)))
                line.opaque = true;
    joinedScript(remote, depth);
}

} // namespace

bool shellStartupVariable(QStringView name) {
    static const std::unordered_set<std::u16string_view> names = {
        // The shells: the search path, files they read and code they run at start, what they
        // expand, where cd and "~" go.
        u"PATH", u"ENV", u"BASH_ENV", u"IFS",
        u"CDPATH", u"HOME", u"SHELL", u"PS0",
        u"PS1", u"PS2", u"PS3", u"PS4",
        u"PROMPT_COMMAND", u"SHELLOPTS", u"BASHOPTS",
        u"BASH_XTRACEFD", u"BASH_LOADABLES_PATH", u"BASH_COMPAT",
        u"GLOBIGNORE", u"EXECIGNORE", u"HISTFILE",
        u"INPUTRC", u"FPATH", u"ZDOTDIR", u"FCEDIT",
        u"POSIXLY_CORRECT",
        // The C library and the dynamic loader.
        u"GCONV_PATH", u"GLIBC_TUNABLES", u"LOCPATH",
        u"NLSPATH", u"HOSTALIASES", u"RESOLV_HOST_CONF",
        // Programs that other programs start.
        u"EDITOR", u"VISUAL", u"PAGER", u"MANPAGER",
        u"MANOPT", u"BROWSER", u"LESS", u"LESSOPEN",
        u"LESSCLOSE", u"LESSKEY", u"LESSKEYIN",
        u"LESSSECURE", u"SYSTEMD_PAGER", u"SYSTEMD_EDITOR",
        u"SUDO_EDITOR", u"SUDO_ASKPASS", u"SSH_ASKPASS",
        // Where programs find their configuration.
        u"XDG_CONFIG_HOME", u"XDG_CONFIG_DIRS", u"XDG_DATA_HOME",
        u"XDG_DATA_DIRS",
        // Code the interpreters load at start.
        u"PYTHONPATH", u"PYTHONHOME", u"PYTHONSTARTUP",
        u"PYTHONUSERBASE", u"PYTHONBREAKPOINT", u"PYTHONWARNINGS",
        u"PYTHONINSPECT", u"PYTHONEXECUTABLE", u"PYTHONPLATLIBDIR",
        u"PERL5LIB", u"PERLLIB", u"PERL5OPT", u"PERL5DB",
        u"PERL_MB_OPT", u"PERL_MM_OPT", u"RUBYOPT",
        u"RUBYLIB", u"NODE_OPTIONS", u"NODE_PATH",
        u"JAVA_TOOL_OPTIONS", u"_JAVA_OPTIONS", u"JDK_JAVA_OPTIONS",
        u"CLASSPATH", u"PHPRC", u"PHP_INI_SCAN_DIR",
        u"TCLLIBPATH", u"R_PROFILE", u"R_PROFILE_USER",
        u"R_ENVIRON", u"R_ENVIRON_USER", u"GEM_HOME",
        u"GEM_PATH", u"GOROOT", u"GOFLAGS", u"GOTOOLCHAIN",
        // The programs and options build tools run.
        u"MAKEFLAGS", u"MAKEFILES", u"MFLAGS",
        u"GNUMAKEFLAGS", u"CC", u"CXX", u"CPP",
        u"LD", u"AR", u"AS", u"NM", u"RANLIB",
        u"STRIP", u"CFLAGS", u"CXXFLAGS", u"CPPFLAGS",
        u"LDFLAGS", u"RUSTC", u"RUSTC_WRAPPER",
        u"RUSTC_WORKSPACE_WRAPPER", u"RUSTDOC", u"RUSTFLAGS",
        // Options and programs of tar, zip, rsync, curl, wget, xz and OpenSSL.
        u"TAR_OPTIONS", u"UNZIP", u"UNZIPOPT", u"ZIPOPT", u"GZIP", u"XZ_OPT", u"XZ_DEFAULTS",
        u"RSYNC_RSH", u"RSYNC_CONNECT_PROG", u"CURL_HOME", u"WGETRC", u"OPENSSL_CONF",
        u"OPENSSL_ENGINES", u"OPENSSL_MODULES", u"COMPILER_PATH", u"GCC_EXEC_PREFIX"};
    // Families: the loader's, git's (its programs, hooks and configuration), functions
    // exported to bash, Lua's start code, and the configuration of npm, pip, cargo, CMake
    // and ccache.
    static const QStringView prefixes[] = {u"LD_",     u"DYLD_",       u"GIT_",        u"BASH_FUNC_", u"LUA_",
                                           u"CARGO_",  u"npm_config_", u"NPM_CONFIG_", u"PIP_",       u"CMAKE_",
                                           u"CCACHE_"};
    if (name.isEmpty())
        return false;
    for (const QStringView prefix : prefixes)
        if (name.startsWith(prefix))
            return true;
    return names.count(lineKey(name)) > 0;
}

ShellLine ShellLine::of(QStringView line) {
    LineJudge judge(line.size());
    judge.readLine(line, 0);
    // Files the line writes unseen may be git's configuration or hooks.
    if (judge.writesUnnamed && judge.runsGit)
        judge.line.opaque = true;
    // A write that reaches, as written, where files were made before it in the line.
    const auto reaches = [](const ShellWrite &write, const LineJudge::LinkPlace &made) {
        if (!made.literal)
            return true;
        const QString place = QDir::cleanPath(made.place);
        const QString target = QDir::cleanPath(write.target);
        if (target.contains(QStringLiteral("..")) || place.startsWith(u'/') != target.startsWith(u'/'))
            return true;
        return place == u"." || place == u"/" || target == place || target.startsWith(place + u'/');
    };
    for (qsizetype k = 0; k < judge.line.writes.size(); ++k) {
        ShellWrite &write = judge.line.writes[k];
        if (!write.literal)
            continue;
        for (const LineJudge::LinkPlace &made : judge.linkPlaces)
            if (made.after <= k && reaches(write, made)) {
                write.literal = false;
                judge.line.opaque = true;
                break;
            }
    }
    // A repository's own files written where git starts, or above it, make one git finds
    // there by its contents.
    const auto under = [](const QString &folder, const QString &parent) {
        if (parent == u"." || parent == u"/" || folder.startsWith(u'/') != parent.startsWith(u'/'))
            return true;
        return folder == parent || folder.startsWith(parent + u'/');
    };
    // A folder copied whole where git starts, or above it, may hold the repository's own
    // files.
    for (const LineJudge::LinkPlace &copied : judge.treePlaces)
        for (const ShellWrite &folder : std::as_const(judge.line.gitFolders))
            if (!copied.literal || under(QDir::cleanPath(folder.target), QDir::cleanPath(copied.place)))
                judge.line.opaque = true;
    for (const ShellWrite &write : std::as_const(judge.line.writes)) {
        if (!write.literal || judge.line.opaque)
            break;
        const QStringList parts = QDir::cleanPath(write.target).split(u'/');
        const qsizetype n = parts.size();
        qsizetype top = -1;
        if (parts.back() == u"HEAD" || parts.back() == u"config" || parts.back() == u"commondir")
            top = n - 1;
        else if (n >= 2 && (parts[n - 2] == u"objects" || parts[n - 2] == u"refs" || parts[n - 2] == u"hooks"))
            top = n - 2;
        else if (parts.back() == u"objects" || parts.back() == u"refs")
            top = n - 1;
        if (top < 0)
            continue;
        const QString parent = top == 0 ? (write.target.startsWith(u'/') ? QStringLiteral("/") : QStringLiteral("."))
                                        : QStringList(parts.mid(0, top)).join(u'/');
        for (const ShellWrite &folder : std::as_const(judge.line.gitFolders))
            if (under(QDir::cleanPath(folder.target), parent))
                judge.line.opaque = true;
    }
    if (judge.movesDirectory)
        for (ShellWrite &write : judge.line.writes)
            if (write.literal && !write.target.startsWith(u'/') && !write.target.startsWith(u'~')) {
                write.literal = false;
                judge.line.opaque = true;
            }
    return std::move(judge.line);
}

} // namespace zorv::pilot
