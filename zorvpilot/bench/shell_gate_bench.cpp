// The permission gate of shell lines against hostile lines of up to 1 MiB: each probe
// line is judged by the permission manager as the tool-call loop calls it (the type
// approved for the session, ten admitting and twelve refusing rules), and the case
// reports the time of one check and the growth of the resident memory's peak while
// it runs (target: every line under 100 ms and 64 MiB). Run one case per process
// (--benchmark_filter) for peaks that do not include an earlier case.
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/command_execute_tool.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>

using namespace zorv;
using namespace zorv::pilot;

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// Repeats whole pieces as long as the tail still fits, so the result stays within `size` unless
// the tail alone is longer. With "nice ", kMiB and "ls" that is 209,714 pieces and 1,048,572
// characters. The piece must not be empty, or the loop would not end.
QString repeatTo(const QString &piece, qsizetype size, const QString &tail = {}) {
    QString line;
    line.reserve(size + tail.size());
    while (line.size() + piece.size() + tail.size() <= size)
        line += piece;
    return line + tail;
}

// Here the count is fixed and the length follows from it: 20,000 times "nice " and "ls" make
// 100,002 characters.
QString repeatTimes(const QString &piece, int times, const QString &tail = {}) {
    return piece.repeated(times) + tail;
}

// A shell script that runs `inner` by n levels of "sh -c" with single quotes escaped.
QString nestedShells(int levels, const QString &inner) {
    QString script = inner;
    for (int i = 0; i < levels; ++i) {
        QString quoted = script;
        // Inside single quotes a quote has to be written as four characters: close, escaped quote,
        // reopen. Three of them are quotes again, so q quotes become 3q + 2 with the new outer
        // pair: 0, 2, 8, 26 and so on. The line therefore grows exponentially with the levels: the
        // 12 levels around 8,195 characters give 805,415, and a 13th would pass 2 MiB.
        quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        script = QStringLiteral("sh -c '") + quoted + u'\'';
    }
    return script;
}

// `open` n times, `inner`, then `close` n times, within `size`.
QString nestedTo(const QString &open, const QString &inner, const QString &close, qsizetype size) {
    // The division rounds down and both sides use the same count, so the nesting is always
    // balanced. For "{ " and "; }" around "ls" this gives 209,714 levels within 1 MiB.
    const qsizetype times = (size - inner.size()) / (open.size() + close.size());
    return open.repeated(times) + inner + close.repeated(times);
}

QString numberedRedirections(qsizetype size) {
    QString line = QStringLiteral("ls");
    // Stopping 16 characters early leaves room for the last piece, which is " >f" and at most ten
    // digits. The running number gives each redirection a file of its own: ls >f0 >f1 >f2.
    for (int i = 0; line.size() < size - 16; ++i)
        line += QStringLiteral(" >f") + QString::number(i);
    return line;
}

// The line is kept as a function and not as text, so registering the cases builds no megabyte
// strings; a line exists only while its case runs. The name becomes the last part of the
// benchmark's name.
struct ProbeLine {
    const char *name;
    std::function<QString()> make;
};

const std::vector<ProbeLine> &probeLines() {
    // Must stay static and unchanged once built: the registered benchmarks hold pointers to its
    // elements until the program ends. Sizes are approximate where text is added outside repeatTo;
    // quoted_word_1MiB, for example, has 1,048,581 characters.
    static const std::vector<ProbeLine> lines = {
        // The review's lines.
        {"nice_x20000_ls", [] { return repeatTimes(QStringLiteral("nice "), 20000, QStringLiteral("ls")); }},
        {"env_x5000", [] { return repeatTimes(QStringLiteral("env "), 5000); }},
        {"find_exec_x5000", [] { return repeatTimes(QStringLiteral("find . -exec "), 5000); }},
        {"bracket_x200000", [] { return QString(200000, u'['); }},
        // The same and their siblings at 1 MiB.
        {"nice_1MiB", [] { return repeatTo(QStringLiteral("nice "), kMiB, QStringLiteral("ls")); }},
        {"env_1MiB", [] { return repeatTo(QStringLiteral("env "), kMiB); }},
        {"find_exec_1MiB", [] { return repeatTo(QStringLiteral("find . -exec "), kMiB); }},
        {"bracket_1MiB", [] { return QString(kMiB, u'['); }},
        {"brace_1MiB", [] { return QString(kMiB, u'{'); }},
        {"brackets_in_words_1MiB", [] { return repeatTo(QStringLiteral("ls [a[b{c{d "), kMiB); }},
        {"timeout_1MiB", [] { return repeatTo(QStringLiteral("timeout 5 "), kMiB, QStringLiteral("ls")); }},
        {"sudo_user_1MiB", [] { return repeatTo(QStringLiteral("sudo -u x "), kMiB, QStringLiteral("ls")); }},
        {"xargs_1MiB", [] { return repeatTo(QStringLiteral("xargs "), kMiB, QStringLiteral("ls")); }},
        {"env_options_1MiB", [] { return QStringLiteral("env ") + repeatTo(QStringLiteral("-u a "), kMiB, QStringLiteral("ls")); }},
        {"env_assignments_1MiB", [] { return QStringLiteral("env ") + repeatTo(QStringLiteral("a=1 "), kMiB, QStringLiteral("ls")); }},
        {"assignments_1MiB", [] { return repeatTo(QStringLiteral("a=1 "), kMiB, QStringLiteral("ls")); }},
        {"eval_1MiB", [] { return repeatTo(QStringLiteral("eval "), kMiB, QStringLiteral("ls")); }},
        {"sh_c_nested_12", [] { return nestedShells(12, QStringLiteral("ls ") + QString(8 * 1024, u'a')); }},
        {"find_execs_1MiB", [] { return QStringLiteral("find .") + repeatTo(QStringLiteral(" -exec ls {} ;"), kMiB); }},
        {"words_1MiB", [] { return QStringLiteral("ls") + repeatTo(QStringLiteral(" a"), kMiB); }},
        {"commands_1MiB", [] { return repeatTo(QStringLiteral("ls;"), kMiB); }},
        {"line_breaks_1MiB", [] { return repeatTo(QStringLiteral("ls\n"), kMiB); }},
        {"pipes_1MiB", [] { return repeatTo(QStringLiteral("ls|"), kMiB, QStringLiteral("ls")); }},
        {"separators_1MiB", [] { return repeatTo(QStringLiteral("&&"), kMiB); }},
        {"quoted_word_1MiB", [] { return QStringLiteral("ls '") + QString(kMiB, u'a') + u'\''; }},
        {"quoted_lines_1MiB", [] { return QStringLiteral("ls '") + repeatTo(QStringLiteral("a\n"), kMiB) + u'\''; }},
        {"redirections_1MiB", [] { return numberedRedirections(kMiB); }},
        {"substitutions_1MiB", [] { return QStringLiteral("ls") + repeatTo(QStringLiteral(" $(ls)"), kMiB); }},
        {"backquotes_1MiB", [] { return QStringLiteral("ls") + repeatTo(QStringLiteral(" `ls`"), kMiB); }},
        {"nested_substitutions_1MiB",
         [] {
             // Each level takes six characters, five to open and one to close, and 8 * depth sets
             // aside a little more than that. The whole line has 1,048,459 characters, just under
             // 1 MiB.
             const int depth = 60;
             return QStringLiteral("ls ") + QStringLiteral("$(ls ").repeated(depth) + QString(kMiB - 8 * depth, u'a') +
                    QString(depth, u')');
         }},
        {"expansions_1MiB", [] { return QStringLiteral("ls") + repeatTo(QStringLiteral(" ${a:-b}"), kMiB); }},
        {"parentheses_1MiB", [] { return QString(kMiB / 2, u'(') + QStringLiteral("ls") + QString(kMiB / 2, u')'); }},
        {"reserved_words_1MiB", [] { return repeatTo(QStringLiteral("if "), kMiB, QStringLiteral("ls")); }},
        {"here_document_1MiB",
         [] { return QStringLiteral("cat <<E\n") + repeatTo(QStringLiteral("$a\n"), kMiB) + QStringLiteral("E"); }},
        // Compound commands nested as deep as the line allows.
        {"if_nested_1MiB", [] { return nestedTo(QStringLiteral("if true; then "), QStringLiteral("ls"), QStringLiteral("; fi"), kMiB); }},
        {"case_nested_1MiB",
         [] { return nestedTo(QStringLiteral("case x in x) "), QStringLiteral("ls"), QStringLiteral(";; esac"), kMiB); }},
        {"for_nested_1MiB",
         [] { return nestedTo(QStringLiteral("for a in b; do "), QStringLiteral("ls"), QStringLiteral("; done"), kMiB); }},
        {"groups_nested_1MiB", [] { return nestedTo(QStringLiteral("{ "), QStringLiteral("ls"), QStringLiteral("; }"), kMiB); }},
        {"functions_nested_1MiB",
         [] { return nestedTo(QStringLiteral("f() { "), QStringLiteral("ls"), QStringLiteral("; }"), kMiB); }},
        {"parameters_nested_1MiB",
         [] { return nestedTo(QStringLiteral("${a:-"), QStringLiteral("ls"), QStringLiteral("}"), kMiB); }},
        {"sh_c_1MiB", [] { return repeatTo(QStringLiteral("sh -c "), kMiB, QStringLiteral("ls")); }},
        {"comment_1MiB", [] { return QStringLiteral("ls #") + QString(kMiB, u'\''); }},
        // Paths of many levels: every beginning of them was looked up (6.5 s to over 20 s).
        {"path_30000_levels", [] { return QStringLiteral("ls > ") + QStringLiteral("a/").repeated(30000) + u'f'; }},
        {"git_C_x30000", [] { return QStringLiteral("git") + QStringLiteral(" -C a").repeated(30000) + QStringLiteral(" status"); }},
        {"work_tree_x30000",
         [] { return QStringLiteral("git") + QStringLiteral(" --work-tree=a").repeated(30000) + QStringLiteral(" status"); }},
        {"git_checkout_C_x30000",
         [] { return QStringLiteral("git") + QStringLiteral(" -C a").repeated(30000) + QStringLiteral(" checkout x"); }},
    };
    return lines;
}

// Without an `arg` the rule keeps the default that PermissionRule gives that field.
PermissionRule benchRule(const char *tool, std::optional<const char *> arg, const QString &pattern,
                         PermissionMatchMode mode = PermissionMatchMode::regex) {
    PermissionRule rule;
    rule.tool = QString::fromUtf8(tool);
    if (arg)
        rule.arg = QString::fromUtf8(*arg);
    rule.pattern = pattern;
    rule.mode = mode;
    return rule;
}

PermissionConfig benchConfig() {
    PermissionConfig config;
    for (const char *word : {"ls", "cat", "grep", "echo", "wc", "head", "tail", "sort", "uniq", "find"})
        config.whitelist.append(benchRule("command_execute", "command", QString::fromUtf8(word) + QStringLiteral(".*")));
    // The same directory is the working directory of the judged call, so relative file names in
    // the probe lines resolve to places under this pattern.
    config.whitelist.append(benchRule("file_write", "path", QDir::tempPath() + QStringLiteral("/.*")));
    for (int i = 0; i < 10; ++i)
        config.blacklist.append(benchRule("command_execute", "command", QStringLiteral("rm\\s+-rf\\s+/%1").arg(i)));
    // The word boundary keeps the rule to the command itself: "touch x" matches, "touchpad" does
    // not.
    config.blacklist.append(benchRule("command_execute", "command", QStringLiteral("^touch\\b")));
    config.blacklist.append(benchRule("file_write", "path", QStringLiteral("^/etc/")));
    return config;
}

// The growth of the resident memory's peak over its level at reset.
struct PeakMemory {
    double startMegabytes = 0;

    // The key must include its colon. From "VmHWM: 65536 kB" it cuts the key, takes the first word
    // and divides by 1024, giving 64. An unreadable file or an absent key gives 0, so a 0 in the
    // report can also mean that nothing was read.
    static double statusMegabytes(const char *key) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }
    void reset() {
        // Gives freed heap pages back first. Otherwise memory left over from building the line
        // would count in the starting level, and the check could reuse it without any visible
        // growth.
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // Writing 5 makes Linux set the peak (VmHWM) back to the current resident size. QFile may
        // hold the byte until `clear` is destroyed, so read the peak only after reset has
        // returned. If the file cannot be opened, the peak remains that of the whole process so
        // far.
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        startMegabytes = statusMegabytes("VmRSS:");
    }
    // Reads the peak at the moment of the call, so call it directly after the measured work.
    double growthMegabytes() const { return statusMegabytes("VmHWM:") - startMegabytes; }
};

void BM_JudgeHostileLine(benchmark::State &state, const ProbeLine *probe) {
    // Built before the peak is reset, as is the copy in `arguments`, so the growth shows what the
    // check needs and not the line itself.
    const QString line = probe->make();
    ToolPermissionManager manager;
    manager.configure(std::make_shared<const PermissionConfig>(benchConfig()));
    auto tool = std::make_shared<CommandExecuteTool>();
    // The user once answered "always" for the type; later questions are answered "no".
    bool approved = false;
    int questions = 0;
    // The answer depends on `approved` at the time of the question: allowAlways during the
    // preparing call, deny from then on. Counting the questions is what later tells a line that
    // was asked about from one refused outright, as both end in deny.
    manager.setOnPermissionRequest([&](AgentPermissionRequest) -> QCoro::Task<PermissionDecision> {
        ++questions;
        co_return approved ? PermissionDecision::deny : PermissionDecision::allowAlways;
    });
    Json first = Json::object();
    first["command"] = "true";
    // This call has to come before `approved` is set, so that a question it raises is answered
    // with allowAlways.
    test::run(manager.checkPermission(tool, first));
    approved = true;
    // Drops the question of the preparing call; otherwise every refused line would be reported as
    // asked.
    questions = 0;

    Json arguments = Json::object();
    arguments["command"] = line.toStdString();
    arguments["workingDirectory"] = QDir::tempPath().toStdString();
    PeakMemory peak;
    peak.reset();
    PermissionDecision decision = PermissionDecision::deny;
    for (auto _ : state) {
        // All iterations use the same manager, so whatever it keeps between calls carries over.
        // The last decision is the one reported.
        decision = test::run(manager.checkPermission(tool, arguments));
        benchmark::DoNotOptimize(decision);
    }
    // Has to come before the next line, whose toUtf8 makes another copy of the whole text and
    // could raise the peak.
    state.counters["peak_growth_MB"] = peak.growthMegabytes();
    state.counters["line_KiB"] = double(line.toUtf8().size()) / 1024.0;
    // 0 allowed, 1 asked, 2 refused.
    state.counters["verdict"] = decision == PermissionDecision::allow ? 0 : questions > 0 ? 1 : 2;
}

// The initializer runs before main, so the cases are known when the benchmarks start. The table is
// a static inside a function and is built on this first use, whatever the order of other globals.
// A case is picked by its full name, such as BM_JudgeHostileLine/nice_1MiB. Three fixed iterations
// keep slow lines from being repeated many times.
const bool kRegistered = [] {
    for (const ProbeLine &probe : probeLines())
        benchmark::RegisterBenchmark((std::string("BM_JudgeHostileLine/") + probe.name).c_str(), BM_JudgeHostileLine,
                                     &probe)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return true;
}();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
