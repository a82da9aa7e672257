// The real program's note search over 100,000 notes of 0.5-4 KB, on an X server of its own:
// "会议" typed key by key (then taken back with Backspace) through XTest, to the settled result
// list (no change for 400 ms): the server's damage reports say when and where the window was
// drawn on, and that part of the list is read back to see whether it changed; a change counts
// at the time its report came, once it is drawn on the server (ZORV_BENCH_SETTLE=poll reads the
// whole list every few milliseconds instead, as the harness did before).
// - BM_ProgramSidebarSearchKey: a key in the note sidebar's search field, to the settled list;
// - BM_ProgramDialogSearchKey: a key in the global search dialog (Ctrl+H), to the settled list;
// - BM_ProgramFirstSearchAfterStart/<where>: the program started on a space whose keyword index
//   was never built, and the first keys in the sidebar (0) or the dialog (1).
// Each reports the keys' p50/p90/max (target: every key under 50 ms) and the program's CPU
// time per key over all its threads (target: under 50 ms).
// - BM_ProgramIndexBuild/<searches>: the first build of the keyword index alone (0) and beside
//   the keys of "会议" typed and taken back (1; 2: the keys begin as the program logs the build's
//   start, so that more of them fall in it), with the program's resident growth after it against the file;
// - BM_ProgramIndexLoad: the index loaded from its file, the same growth against the file. The space is made once and kept in
// /tmp/zorv-search-program-bench (ZORV_BENCH_SPACE names another folder; ZORV_BENCH_NOTES another
// number of notes than 100,000, kept in a folder of its own, "-<notes>" after it); ZORV_BENCH_PROGRAM
// names another build of the program to measure; ZORV_BENCH_SHOTS a folder for the window as
// each case sees it first; ZORV_BENCH_FRAMES a folder for every change of the list a key made
// (f<n>-<ms>.png, the list as read <ms> after the key) and each key's settled list
// (<case>-key<k>.png; `settled_mismatches` counts keys whose settled list as the harness holds it
// differs from the list read back whole); ZORV_BENCH_DAMAGE_LOG prints each damage report.
#include "program_bench_x.h"
#include "testsupport/bench_main.h"
#include "testsupport/search_bench_notes.h"
#include "testsupport/x_journey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

using namespace zorv::test;

// The number of notes in the space.
int searchBenchNotes() {
    bool ok = false;
    const int notes = qEnvironmentVariableIntValue("ZORV_BENCH_NOTES", &ok);
    return ok && notes > 0 ? notes : kSearchBenchNotes;
}

// Adds the notes to the space's database (the program not running).
bool searchBenchFill(const QString &db, QString &error) {
    sqlite3 *handle = nullptr;
    if (sqlite3_open(db.toUtf8().constData(), &handle) != SQLITE_OK) {
        error = QStringLiteral("cannot open ") + db;
        sqlite3_close(handle);
        return false;
    }
    const auto closed = qScopeGuard([&] { sqlite3_close(handle); });
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(handle,
                       "INSERT INTO zorv_note (uuid, title, tags, noteType, textContent, previewContent, top, favorite, "
                       "deleted, createTime, updateTime) VALUES (?, ?, '', 'richtext', ?, ?, 0, 0, 0, ?, ?)",
                       -1, &insert, nullptr);
    if (!insert) {
        error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    const qint64 start = 1609459200000; // 2021-01-01, a note every 10 minutes
    for (int i = 0, notes = searchBenchNotes(); i < notes; ++i) {
        const QByteArray uuid = QStringLiteral("5eac%1-0000-4000-8000-%2").arg(i, 4, 16, QChar(u'0')).arg(i, 12, 10, QChar(u'0')).toUtf8();
        const QByteArray title = searchBenchNoteTitle(i).toUtf8();
        const QString text = searchBenchNoteText(i);
        const QByteArray body = text.toUtf8(), preview = text.left(120).toUtf8();
        const qint64 time = start + qint64(i) * 600000;
        sqlite3_bind_text(insert, 1, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, body.constData(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, preview.constData(), int(preview.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, time);
        sqlite3_bind_int64(insert, 6, time);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(insert);
            return false;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool searchBenchCopy(const QString &from, const QString &to) {
    QDir(to).removeRecursively();
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return cp.waitForFinished(300000) && cp.exitCode() == 0;
}

// Where the space is kept: a home made once ("made", the notes added, never searched) and the
// same after a search had the program build and save its keyword index ("indexed"); each run
// works on a copy at "run", the path the home was made at (its settings name the space's folder).
struct SearchBenchFolders {
    QString root = qEnvironmentVariable("ZORV_BENCH_SPACE", QStringLiteral("/tmp/zorv-search-program-bench")) +
                   (searchBenchNotes() == kSearchBenchNotes ? QString() : QStringLiteral("-%1").arg(searchBenchNotes()));
    QString run() const { return root + QStringLiteral("/run"); }
    QString made() const { return root + QStringLiteral("/made"); }
    QString indexed() const { return root + QStringLiteral("/indexed"); }
};

QString searchBenchProgram() {
    const QString named = qEnvironmentVariable("ZORV_BENCH_PROGRAM");
    return named.isEmpty() ? QStringLiteral(ZORVLINE_EXE) : named;
}

// Window areas (the window is 1200 x 800).
const QRect kSidebarField(40, 50, 180, 22);   // the sidebar's search field, clicked
const QRect kSidebarList(0, 120, 318, 640);   // its note list
const QRect kDialogList(140, 180, 920, 590);  // the global search dialog's result list
constexpr xcb_keysym_t kKeysymBackSpace = 0xff08, kKeysymControl = 0xffe3, kKeysymH = 0x68, kKeysymEscape = 0xff1b;

void searchBenchShot(JourneyProgram &app, const QString &name) {
    if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
        app.grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

// The program on a copy of a kept home, on a display of its own.
struct SearchBenchProgram {
    XJourneyDisplay display;
    std::unique_ptr<JourneyProgram> app;
    std::unique_ptr<ProgramBenchX> x;
    qint64 pid = 0;
    QString failure;
    xcb_keycode_t hui = 0, yi = 0, backspace = 0, control = 0, h = 0, escape = 0;

    explicit SearchBenchProgram(const QString &home) {
        SearchBenchFolders folders;
        if (!journeyToolsFound() || !display.start()) {
            failure = QStringLiteral("needs Xvfb, xdotool and sqlite3");
            return;
        }
        if (!searchBenchCopy(home, folders.run())) {
            failure = QStringLiteral("cannot copy ") + home;
            return;
        }
        journeyBindKeys(display.display, QStringLiteral("会议"));
        app = std::make_unique<JourneyProgram>(display.environment(folders.run()));
        if (!app->start(searchBenchProgram())) {
            failure = QStringLiteral("the program did not start: ") + app->output();
            return;
        }
        x = std::make_unique<ProgramBenchX>(display.display);
        x->attach(app->window().toUInt());
        if (qEnvironmentVariable("ZORV_BENCH_SETTLE") != QStringLiteral("poll") && !x->watchDamage())
            failure = QStringLiteral("the display reports no damage");
        pid = app->xdotool({QStringLiteral("getwindowpid"), app->window()}).toLongLong();
        hui = x->keycodeOf(0x01000000u | 0x4f1a);
        yi = x->keycodeOf(0x01000000u | 0x8bae);
        backspace = x->keycodeOf(kKeysymBackSpace);
        control = x->keycodeOf(kKeysymControl);
        h = x->keycodeOf(kKeysymH);
        escape = x->keycodeOf(kKeysymEscape);
        if (!hui || !yi || !backspace || !control || !h || !escape)
            failure = QStringLiteral("keys not found on the display");
    }
    ~SearchBenchProgram() {
        if (app)
            app->quit();
    }
    // Waits until the sidebar lists notes.
    bool listShown() {
        return app->waitForLook([](const QImage &shown) { return journeyDarkPixels(shown, kSidebarList, 120) > 2000; }, 30000);
    }
    void clickSidebarField() {
        x->move(kSidebarField.center().x(), kSidebarField.center().y());
        QThread::msleep(50);
        x->button(1, true);
        x->button(1, false);
        // The pointer off the lists, so no hover changes them.
        QThread::msleep(50);
        x->move(1150, 780);
        QThread::msleep(300);
    }
    void openDialog() {
        x->key(control, true);
        x->tap(h);
        x->key(control, false);
    }
};

struct SearchBenchKey {
    double ms = 0;
    double cpuMs = 0;
    double uiCpuMs = 0; // of the UI thread
    int changes = 0;
    bool mismatch = false; // the settled list as the harness holds it is not the list as shown
    int reads = 0;         // of the list, while it settled
};

// A key pressed and released, then the list followed until it settles; with ZORV_BENCH_FRAMES,
// the settled list kept as <name>-key<n>.png.
SearchBenchKey searchBenchKey(SearchBenchProgram &p, xcb_keycode_t code, const QRect &list, const QString &name = {}) {
    static int keys = 0;
    const QImage before = p.x->shown(list);
    const double cpu = processCpuMilliseconds(p.pid), uiCpu = threadCpuMilliseconds(p.pid, p.pid);
    QElapsedTimer pressed;
    pressed.start();
    p.x->tap(code);
    const int looks = p.x->looks;
    SearchBenchKey out;
    const ProgramBenchX::Settled settled = p.x->settleShown(pressed, list, before);
    out.reads = p.x->looks - looks;
    out.ms = settled.lastChangeMs;
    out.changes = settled.changes;
    // The CPU to the settled list and the quiet after it (the caret's blink aside, nothing runs then).
    out.cpuMs = processCpuMilliseconds(p.pid) - cpu;
    out.uiCpuMs = threadCpuMilliseconds(p.pid, p.pid) - uiCpu;
    if (!settled.frame.isNull()) {
        out.mismatch = settled.frame != p.x->read(list);
        if (p.x->keepRaw)
            settled.frame.save(p.x->framesFolder + QStringLiteral("/%1-key%2.png").arg(name.isEmpty() ? QStringLiteral("key") : name).arg(keys++, 3, 10, QChar(u'0')));
    }
    return out;
}

// The space made once: a new user's home, the notes added; then the same with the index built.
QString searchBenchEnsureSpace() {
    SearchBenchFolders folders;
    if (QFileInfo::exists(folders.indexed() + QStringLiteral("/.complete")))
        return {};
    QDir(folders.root).removeRecursively();
    QDir().mkpath(folders.root);
    {
        XJourneyDisplay display;
        if (!journeyToolsFound() || !display.start())
            return QStringLiteral("needs Xvfb, xdotool and sqlite3");
        QDir().mkpath(folders.run());
        JourneyProgram first(display.environment(folders.run()));
        if (!first.start(searchBenchProgram()))
            return QStringLiteral("the program did not start: ") + first.output();
        first.quit();
    }
    const QString db = journeyFile(folders.run(), QStringLiteral("zorvline_local.db"));
    if (db.isEmpty())
        return QStringLiteral("no space database was made");
    QString error;
    if (!searchBenchFill(db, error))
        return QStringLiteral("the notes were not added: ") + error;
    if (!searchBenchCopy(folders.run(), folders.made()))
        return QStringLiteral("cannot keep the space");
    // A search has the program build its index, which it keeps in the space's ".cache" folder.
    {
        SearchBenchProgram p(folders.made());
        if (!p.failure.isEmpty())
            return p.failure;
        if (!p.listShown())
            return QStringLiteral("the note list did not show");
        p.clickSidebarField();
        p.x->tap(p.hui);
        // The program logs the end of the build, then writes the index; its end (which saves
        // an index not written yet) is waited for.
        if (!journeyWait([&] { return p.app->output().contains(QStringLiteral("Built the keyword index")); }, 300000))
            return QStringLiteral("the keyword index was not built");
        p.app->quit();
    }
    if (!QFileInfo::exists(QFileInfo(db).absolutePath() + QStringLiteral("/.cache/search-index.bin")))
        return QStringLiteral("the keyword index was not written");
    if (!searchBenchCopy(folders.run(), folders.indexed()))
        return QStringLiteral("cannot keep the indexed space");
    QFile done(folders.indexed() + QStringLiteral("/.complete"));
    done.open(QIODevice::WriteOnly);
    return {};
}

void searchBenchReport(benchmark::State &state, std::vector<SearchBenchKey> keys) {
    if (keys.empty())
        return;
    std::vector<double> ms, cpu, ui;
    for (const SearchBenchKey &k : keys) {
        ms.push_back(k.ms);
        cpu.push_back(k.cpuMs);
        ui.push_back(k.uiCpuMs);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(ui.begin(), ui.end());
    state.counters["ui_cpu_p50_ms"] = ui[ui.size() / 2];
    state.counters["ui_cpu_max_ms"] = ui.back();
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    state.counters["max_ms"] = ms.back();
    state.counters["cpu_p50_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_max_ms"] = cpu.back();
}

// One program for the sidebar and the dialog cases, on the indexed space.
struct SearchBenchSession {
    std::unique_ptr<SearchBenchProgram> program;
    QString failure;
    SearchBenchSession() {
        failure = searchBenchEnsureSpace();
        if (!failure.isEmpty())
            return;
        program = std::make_unique<SearchBenchProgram>(SearchBenchFolders().indexed());
        failure = program->failure;
        if (failure.isEmpty() && !program->listShown())
            failure = QStringLiteral("the note list did not show");
    }
    static std::unique_ptr<SearchBenchSession> &held() {
        static std::unique_ptr<SearchBenchSession> session;
        return session;
    }
    static SearchBenchSession &instance() {
        if (!held())
            held() = std::make_unique<SearchBenchSession>();
        return *held();
    }
};

// `perf record` of the program while the keys are typed (or the index builds), when ZORV_BENCH_PERF names its output.
struct SearchBenchPerf {
    QProcess perf;
    explicit SearchBenchPerf(qint64 pid) {
        const QString out = qEnvironmentVariable("ZORV_BENCH_PERF");
        if (out.isEmpty())
            return;
        perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-e"), QStringLiteral("cpu-clock"),
                                            QStringLiteral("--call-graph"), QStringLiteral("dwarf,32768"), QStringLiteral("-o"),
                                            out, QStringLiteral("-p"), QString::number(pid)});
        perf.waitForStarted();
        QThread::sleep(1);
    }
    ~SearchBenchPerf() {
        if (perf.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(perf.processId()), SIGINT);
        perf.waitForFinished(60000);
    }
};

// The keys "会", "议", Backspace, Backspace in turn, an iteration a key.
void searchBenchTypeInTurn(benchmark::State &state, SearchBenchProgram &p, const QRect &list, const QString &name) {
    const SearchBenchPerf perf(p.pid);
    const xcb_keycode_t keys[] = {p.hui, p.yi, p.backspace, p.backspace};
    std::vector<SearchBenchKey> typed;
    int unchanged = 0, mismatches = 0, reads = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        const SearchBenchKey key = searchBenchKey(p, keys[k++ % 4], list, name);
        if (key.changes == 0)
            ++unchanged;
        if (key.mismatch)
            ++mismatches;
        reads += key.reads;
        state.SetIterationTime(key.ms / 1000);
        typed.push_back(key);
        if (qEnvironmentVariableIsSet("ZORV_BENCH_VERBOSE"))
            qInfo("key %d: %.1f ms, %d changes, cpu %.1f ms (ui %.1f)", int(k - 1) % 4, key.ms, key.changes, key.cpuMs, key.uiCpuMs);
    }
    searchBenchReport(state, typed);
    state.counters["unchanged_keys"] = unchanged;
    state.counters["settled_mismatches"] = mismatches;
    // Polling, how late the harness may see a frame: a read of the list and the pause between
    // reads; by damage, the time of a read (after the change has counted) and the reads a key.
    if (p.x->looks > 0) {
        state.counters["read_ms"] = double(p.x->lookNanoseconds) / p.x->looks / 1e6 + (p.x->damage ? 0 : 1.5);
        state.counters["reads_per_key"] = double(reads) / double(std::max<std::size_t>(k, 1));
    }
}

void BM_ProgramSidebarSearchKey(benchmark::State &state) {
    SearchBenchSession &s = SearchBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    SearchBenchProgram &p = *s.program;
    p.clickSidebarField();
    searchBenchShot(*p.app, QStringLiteral("search-program-bench-sidebar"));
    searchBenchTypeInTurn(state, p, kSidebarList, QStringLiteral("sidebar"));
}
BENCHMARK(BM_ProgramSidebarSearchKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

void BM_ProgramDialogSearchKey(benchmark::State &state) {
    SearchBenchSession &s = SearchBenchSession::instance();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    SearchBenchProgram &p = *s.program;
    p.openDialog();
    if (!p.app->waitForLook([](const QImage &shown) { return journeyDarkPixels(shown, kDialogList, 120) > 2000; }, 20000)) {
        searchBenchShot(*p.app, QStringLiteral("search-program-bench-dialog-failed"));
        state.SkipWithError("the dialog did not list notes");
        return;
    }
    QThread::msleep(500);
    searchBenchShot(*p.app, QStringLiteral("search-program-bench-dialog"));
    searchBenchTypeInTurn(state, p, kDialogList, QStringLiteral("dialog"));
    p.x->tap(p.escape);
}
BENCHMARK(BM_ProgramDialogSearchKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

// A start on the space as made (no index yet), then "会" and "议" in the sidebar (0) or the dialog (1).
void BM_ProgramFirstSearchAfterStart(benchmark::State &state) {
    if (const QString failure = searchBenchEnsureSpace(); !failure.isEmpty()) {
        state.SkipWithError(failure.toUtf8().constData());
        return;
    }
    const bool dialog = state.range(0) == 1;
    const QRect list = dialog ? kDialogList : kSidebarList;
    std::vector<SearchBenchKey> first, second;
    for (auto _ : state) {
        SearchBenchProgram p(SearchBenchFolders().made());
        if (!p.failure.isEmpty() || !p.listShown()) {
            state.SkipWithError(p.failure.isEmpty() ? "the note list did not show" : p.failure.toUtf8().constData());
            return;
        }
        if (dialog) {
            p.openDialog();
            p.app->waitForLook([](const QImage &shown) { return journeyDarkPixels(shown, kDialogList, 120) > 2000; }, 20000);
            QThread::msleep(500);
        } else {
            p.clickSidebarField();
        }
        const SearchBenchPerf perf(p.pid);
        const SearchBenchKey a = searchBenchKey(p, p.hui, list);
        const SearchBenchKey b = searchBenchKey(p, p.yi, list);
        state.SetIterationTime(a.ms / 1000);
        first.push_back(a);
        second.push_back(b);
    }
    searchBenchReport(state, first);
    std::vector<double> seconds;
    for (const SearchBenchKey &k : second)
        seconds.push_back(k.ms);
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) {
        state.counters["second_key_p50_ms"] = seconds[seconds.size() / 2];
        state.counters["second_key_max_ms"] = seconds.back();
    }
}
BENCHMARK(BM_ProgramFirstSearchAfterStart)->Arg(0)->Arg(1)->ArgName("dialog")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the keyword index of the real program: its first build beside searches, and its memory

// The program's resident size in MiB.
double searchBenchResidentMiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// The build's time as the program logs it ("Built the keyword index of ... in N ms"), or -1.
double searchBenchBuildMs(const QString &output) {
    const qsizetype at = output.indexOf(QStringLiteral("Built the keyword index"));
    const qsizetype in = at < 0 ? -1 : output.indexOf(QStringLiteral(" in "), at);
    const qsizetype ms = in < 0 ? -1 : output.indexOf(QStringLiteral(" ms"), in);
    return ms < 0 ? -1 : output.mid(in + 4, ms - in - 4).toDouble();
}

// Whether the program's log shows no step of its keyword index yet.
bool searchBenchIndexUntouched(const QString &output) {
    return !output.contains(QStringLiteral("[SearchIndex] Loaded")) && !output.contains(QStringLiteral("[SearchIndex] Index")) &&
           !output.contains(QStringLiteral("[SearchIndex] The keyword index file is stale")) &&
           !output.contains(QStringLiteral("[SearchIndex] Loading")) && !output.contains(QStringLiteral("[SearchIndex] Building"));
}

// The resident size the program logged as its keyword index began to load or build
// ("... the keyword index of <path> (resident N MiB)"), or -1.
double searchBenchResidentAtIndexStart(const QString &output) {
    for (const QString &line : output.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("[SearchIndex] Loading the keyword index")) &&
            !line.startsWith(QStringLiteral("[SearchIndex] Building the keyword index")))
            continue;
        const qsizetype at = line.lastIndexOf(QStringLiteral("(resident "));
        const qsizetype end = at < 0 ? -1 : line.indexOf(QStringLiteral(" MiB)"), at);
        if (end > at)
            return line.mid(at + 10, end - at - 10).toDouble();
    }
    return -1;
}

double searchBenchIndexFileMiB() {
    const QString db = journeyFile(SearchBenchFolders().run(), QStringLiteral("zorvline_local.db"));
    return double(QFileInfo(QFileInfo(db).absolutePath() + QStringLiteral("/.cache/search-index.bin")).size()) / (1 << 20);
}

// A start on the space as made (no index): the program builds its index once searches have been
// quiet for a while after the list showed, or "会" typed in the sidebar meanwhile has it build; with
// searches (1), "会", "议", Backspace, Backspace (a common word, its hits in the newest notes) are
// typed meanwhile, each key to its settled list, until the build has ended (1.5 s after the field
// was clicked, as a user who stopped to think; with 2, as soon as the build has begun). Reports the build's
// time as the program logs it (`build_s`, to hold against the run without searches), the keys
// meanwhile, and the resident growth to 4 s after the build against the index file: from the
// window's first showing (`built_to_file`; the first screen's own growth counts too) and from the
// resident size the program logged as the build began (`built_from_index_to_file`);
// `before_index` is 1 when the log showed no step of the index once the list showed; `build_ui_cpu_ms`
// is the UI thread's CPU from the first key to the build's end.
void BM_ProgramIndexBuild(benchmark::State &state) {
    if (const QString failure = searchBenchEnsureSpace(); !failure.isEmpty()) {
        state.SkipWithError(failure.toUtf8().constData());
        return;
    }
    const bool searching = state.range(0) >= 1;
    const bool fromTheStart = state.range(0) == 2;
    for (auto _ : state) {
        SearchBenchProgram p(SearchBenchFolders().made());
        const double before = p.failure.isEmpty() ? searchBenchResidentMiB(p.pid) : 0;
        if (!p.failure.isEmpty() || !p.listShown()) {
            state.SkipWithError(p.failure.isEmpty() ? "the note list did not show" : p.failure.toUtf8().constData());
            return;
        }
        state.counters["before_index"] = searchBenchIndexUntouched(p.app->output()) ? 1 : 0;
        p.clickSidebarField();
        if (!fromTheStart)
            QThread::msleep(1500);
        else if (!journeyWait([&] { return p.app->output().contains(QStringLiteral("[SearchIndex] Building")); }, 30000)) {
            state.SkipWithError("the program did not start its keyword index's build");
            return;
        }
        const SearchBenchPerf perf(p.pid); // while the keys are typed and the index builds
        QElapsedTimer since;
        since.start();
        const double uiCpuBefore = threadCpuMilliseconds(p.pid, p.pid);
        std::vector<SearchBenchKey> keys;
        keys.push_back(searchBenchKey(p, p.hui, kSidebarList));
        // Taken back, and its list let settle, so that each key measured starts from a settled list
        // (the whole list's cards made while the next key came counted as that key's changes).
        searchBenchKey(p, p.backspace, kSidebarList);
        const xcb_keycode_t inTurn[] = {p.hui, p.yi, p.backspace, p.backspace};
        const char *const inTurnNames[] = {"会", "议", "Backspace", "Backspace"};
        std::vector<const char *> names{"会 (first)"};
        int typed = 0;
        while (!p.app->output().contains(QStringLiteral("Built the keyword index")) && since.elapsed() < 300000) {
            if (!searching) {
                QThread::msleep(20);
                continue;
            }
            names.push_back(inTurnNames[typed % 4]);
            keys.push_back(searchBenchKey(p, inTurn[typed++ % 4], kSidebarList));
        }
        state.SetIterationTime(double(since.elapsed()) / 1000);
        state.counters["build_s"] = searchBenchBuildMs(p.app->output()) / 1000;
        // The UI thread's CPU from the first key to the build's end (with searches: theirs too).
        state.counters["build_ui_cpu_ms"] = threadCpuMilliseconds(p.pid, p.pid) - uiCpuBefore;
        if (qEnvironmentVariableIsSet("ZORV_BENCH_VERBOSE")) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                qInfo("key %s: %.1f ms, %d changes, cpu %.1f ms (ui %.1f)", names[i], keys[i].ms, keys[i].changes,
                      keys[i].cpuMs, keys[i].uiCpuMs);
            for (const QString &line : p.app->output().split(u'\n'))
                if (line.startsWith(QStringLiteral("[SearchIndex]")))
                    qInfo("%s", qPrintable(line));
        }
        QThread::msleep(4000);
        const double after = searchBenchResidentMiB(p.pid), grown = after - before;
        const double atIndex = searchBenchResidentAtIndexStart(p.app->output());
        p.app->quit();
        const double file = searchBenchIndexFileMiB();
        state.counters["built_MiB"] = grown;
        state.counters["file_MiB"] = file;
        state.counters["built_to_file"] = file > 0 ? grown / file : 0;
        state.counters["built_from_index_MiB"] = atIndex > 0 ? after - atIndex : 0;
        state.counters["built_from_index_to_file"] = atIndex > 0 && file > 0 ? (after - atIndex) / file : 0;
        if (searching) {
            searchBenchReport(state, std::vector<SearchBenchKey>(keys.begin() + 1, keys.end()));
            state.counters["keys"] = double(keys.size() - 1);
        }
    }
}
BENCHMARK(BM_ProgramIndexBuild)->Arg(0)->Arg(1)->Arg(2)->ArgName("searches")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A start on the indexed space: the index is loaded from its file (in the background once the
// list shows, or by "会"); the resident growth to 4 s after the key against the file, from the
// window's first showing and from the resident size logged as the load began, `before_index` as above.
void BM_ProgramIndexLoad(benchmark::State &state) {
    if (const QString failure = searchBenchEnsureSpace(); !failure.isEmpty()) {
        state.SkipWithError(failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        SearchBenchProgram p(SearchBenchFolders().indexed());
        const double before = p.failure.isEmpty() ? searchBenchResidentMiB(p.pid) : 0;
        if (!p.failure.isEmpty() || !p.listShown()) {
            state.SkipWithError(p.failure.isEmpty() ? "the note list did not show" : p.failure.toUtf8().constData());
            return;
        }
        state.counters["before_index"] = searchBenchIndexUntouched(p.app->output()) ? 1 : 0;
        p.clickSidebarField();
        QThread::msleep(1500);
        const SearchBenchKey key = searchBenchKey(p, p.hui, kSidebarList);
        state.SetIterationTime(key.ms / 1000);
        QThread::msleep(4000);
        const double after = searchBenchResidentMiB(p.pid), grown = after - before;
        const double atIndex = searchBenchResidentAtIndexStart(p.app->output());
        const double file = searchBenchIndexFileMiB();
        state.counters["loaded_MiB"] = grown;
        state.counters["file_MiB"] = file;
        state.counters["loaded_to_file"] = file > 0 ? grown / file : 0;
        state.counters["loaded_from_index_MiB"] = atIndex > 0 ? after - atIndex : 0;
        state.counters["loaded_from_index_to_file"] = atIndex > 0 && file > 0 ? (after - atIndex) / file : 0;
        state.counters["loaded"] = p.app->output().contains(QStringLiteral("Loaded the keyword index")) ? 1 : 0;
    }
}
BENCHMARK(BM_ProgramIndexLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    return zorv::test::runBenchmarks<QGuiApplication>(argc, argv, [] { SearchBenchSession::held().reset(); });
}
