// A sync's rows arriving while the note list is open, as at a program start: 10,000 notes of
// block lines through the row receiver, the list shown and rebuilt after each announced batch.
// A first sync into an empty space, one started again after a kill left 3,000 of them
// stored (the whole block comes again), and a first sync whose rows come by messages of 100
// rows as well, as a new copy gets them. Rows per second and the longest list the view built;
// a resumed sync should run at the speed of a first one.
#include "bench_space.h"
#include "features/note/service/note_sidebar_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_row_receiver.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

using namespace zorv;

namespace {

constexpr int kReceivedNotes = 10000;

Json receivedNote(int i) {
    ZorvNote n;
    n.uuid = QStringLiteral("00000155-0008-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    n.title = QStringLiteral("收到的笔记 %1 🙂").arg(i);
    n.noteContent = QStringLiteral("正文 ").repeated(20);
    n.createTime = Moment::fromMillisecondsSinceEpoch(1709280000000 + 1000LL * i);
    n.updateTime = n.createTime;
    return n.toJson();
}

QList<zorvkeep::ZorvkeepDataLine> receivedLines(int count) {
    QList<zorvkeep::ZorvkeepDataLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const zorvkeep::BackupDataRow row{QStringLiteral("note"), QString::fromStdString(receivedNote(i).dump())};
        lines.append({std::nullopt, QString::fromStdString(row.toJson().dump())});
    }
    return lines;
}

// Hands the lines to a row receiver in the block download's batches of 500, then ends the block.
void receiveLines(const QString &space, const QList<zorvkeep::ZorvkeepDataLine> &lines) {
    ZorvkeepRowReceiver receiver(space);
    for (qsizetype at = 0; at < lines.size(); at += 500)
        test::run(receiver.onReceive(lines.mid(at, 500)));
    test::run(receiver.onReceiveEnd());
}

// The same rows as the other device's messages of 100 rows each.
QList<zorvkeep::ZorvkeepMessage> receivedMessages(int count) {
    QList<zorvkeep::ZorvkeepMessage> messages;
    for (int at = 0; at < count; at += 100) {
        std::vector<Json> rows;
        QStringList uuids;
        for (int i = at; i < std::min(count, at + 100); ++i) {
            rows.push_back(receivedNote(i));
            uuids << QString::fromStdString(rows.back()["uuid"].get<std::string>());
        }
        const auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(rows), QStringLiteral("note"), uuids,
                                                                    QStringLiteral("other"));
        messages.append({QStringLiteral("m%1").arg(at), QString::fromStdString(sync.toJson().dump()), 1});
    }
    return messages;
}

// Both roads of a first sync, as a download brings them: each message read and ended as the
// facade does, between the block download's batches of lines (the two meet at the note
// service's lock, in turn).
void receiveBothRoads(const QString &space, const QList<zorvkeep::ZorvkeepMessage> &messages,
                      const QList<zorvkeep::ZorvkeepDataLine> &lines) {
    ZorvkeepMessageReceiver byMessages(space);
    ZorvkeepRowReceiver byLines(space);
    qsizetype message = 0, line = 0;
    while (message < messages.size() || line < lines.size()) {
        if (message < messages.size()) {
            test::run(byMessages.onMessage(messages[message++]));
            test::run(byMessages.onMessageEnd());
        }
        if (line < lines.size()) {
            test::run(byLines.onReceive(lines.mid(line, 500)));
            line += 500;
            if (line >= lines.size())
                test::run(byLines.onReceiveEnd());
        }
    }
}

struct QuietConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietConsole() { LogUtil::setSink(previous); }
};

// `stored` of the rows are in the space before the timed run (what a killed first run left);
// `bothRoads` brings every row by messages too.
void receivedWithTheListOpen(benchmark::State &state, int stored, bool bothRoads = false) {
    QuietConsole quiet;
    const QList<zorvkeep::ZorvkeepDataLine> lines = receivedLines(kReceivedNotes);
    const QList<zorvkeep::ZorvkeepMessage> messages = bothRoads ? receivedMessages(kReceivedNotes) : QList<zorvkeep::ZorvkeepMessage>();
    qsizetype longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<bench::BenchSpace>();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space->id);
        if (stored > 0)
            receiveLines(space->id, lines.mid(0, stored));
        auto window = std::make_unique<QWidget>();
        window->resize(320, 760);
        auto *controller = new NoteSidebarController(window.get(), space->id);
        auto *view = new NoteSidebarView(controller, window.get());
        view->setGeometry(0, 0, 320, 760);
        window->show();
        NoteSidebarServiceImpl &list = NoteSidebarServiceImpl::getInstance(space->id);
        bench::waitUntil([&] { return stored == 0 || !list.noteList.isEmpty(); });
        bench::settle(100);
        const QMetaObject::Connection watch = QObject::connect(
            &list, &NoteSidebarServiceImpl::changed, [&] { longest = std::max(longest, list.noteList.size()); });
        state.ResumeTiming();

        if (bothRoads)
            receiveBothRoads(space->id, messages, lines);
        else
            receiveLines(space->id, lines);
        // The last batch's list shown.
        bench::settle(20);

        state.PauseTiming();
        QObject::disconnect(watch);
        window.reset();
        test::run(ZorvkeepRowMergeHelper::getInstance(space->id).flush());
        space.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kReceivedNotes);
    state.counters["longest_list"] = double(longest);
}

void BM_FirstSyncOf10000NotesWithTheNoteListOpen(benchmark::State &state) { receivedWithTheListOpen(state, 0); }
BENCHMARK(BM_FirstSyncOf10000NotesWithTheNoteListOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResumedSyncOf10000NotesWithTheNoteListOpen(benchmark::State &state) { receivedWithTheListOpen(state, 3000); }
BENCHMARK(BM_ResumedSyncOf10000NotesWithTheNoteListOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

// A first sync as a new copy gets it: every row by messages and by block lines (the end-to-end
// case, engine and back end included, is first_sync_bench).
void BM_FirstSyncOf10000NotesByBothRoadsWithTheNoteListOpen(benchmark::State &state) {
    receivedWithTheListOpen(state, 0, true);
}
BENCHMARK(BM_FirstSyncOf10000NotesByBothRoadsWithTheNoteListOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
