// The composer on the UI thread: a keystroke into a composer holding 5,000 characters up to the
// painted frame, the first paint of the file-operations popup with 50 entries, and the loads that
// reach other devices over a LAN hub on 127.0.0.1: the to-do tray of 50 topics with 20 items each
// from an agent on another device (the longest pause of the UI thread during it), and the model
// selector with three other devices offering 20 configurations each (UI-thread CPU time and wall).
#include "bench_space.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "testsupport/bench_main.h"
#include "features/ai/ui/chat_input_editor.h"
#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorv;

namespace {

// Discards log output for as long as it lives and puts the earlier sink back when it goes. The
// benchmarks declare it as their first local, so it is destroyed last and also silences what the
// devices and widgets log while they are torn down.
struct ComposerBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~ComposerBenchQuiet() { LogUtil::setSink(previous); }
};

// Counts the paint events that reach a widget or any of its children.
class ComposerBenchPaints : public QObject {
public:
    int paints = 0;
    // Reaches only the children that exist at the moment of the call; a widget made later is not
    // counted. Call it once the watched window has settled.
    void watch(QWidget *root) {
        root->installEventFilter(this);
        for (QWidget *w : root->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to its widget, so counting does not suppress the painting.
        // The count rises just before the widget paints, and a single frame can add several
        // counts, one for each watched widget that is repainted.
        return false;
    }
};

// sendEvent delivers at once and takes no ownership, so the events can live on the stack and the
// target's handlers have run by the time this returns. Only work that the handlers post or
// schedule is left for the event loop.
void composerBenchKey(QWidget *target, int key, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void BM_KeystrokeIntoAFiveThousandCharacterComposerToThePaintedFrame(benchmark::State &state) {
    ComposerBenchQuiet quiet;
    ChatInputEditorSettings settings;
    settings.onSend = [](QString) -> QCoro::Task<> { co_return; };
    settings.maxHeight = 220;
    ChatInputEditor composer(settings);
    composer.resize(720, 300);
    composer.show();
    // Argument 1: a colour emoji in every sentence (about 100 in all).
    const bool emoji = state.range(0) == 1;
    QString text;
    while (text.size() < 5000)
        text += emoji ? QStringLiteral("请帮我整理本周的项目进展，列出风险与下周的三件要事。Weekly notes 📋 ")
                      : QStringLiteral("请帮我整理本周的项目进展，列出风险与下周的三件要事。Weekly notes. ");
    // size() counts UTF-16 units, of which the emoji takes two. The sentence with it is 42 units
    // long, so 120 copies make 5,040 and the cut leaves 119 whole sentences and two characters,
    // splitting no emoji. The plain sentence is 40 units long and 125 copies give exactly 5,000.
    text.truncate(5000);
    // The text goes in at the caret, which the editor has once it is focused.
    composer.activateWindow();
    composer.editView()->setFocus(Qt::OtherFocusReason);
    composer.controller()->requestFocus();
    bench::waitUntil([&] { return composer.editView()->hasFocus(); }, 5000);
    composer.controller()->insertContent({}, text);
    bench::settle();
    // Keystrokes into an empty composer would give a fast but meaningless figure, so the run ends
    // with an error before the timed loop is entered.
    if (composer.isEditorEmpty()) {
        state.SkipWithError("the composer holds no text");
        return;
    }
    // The length is read back from the editor, so the counter reports what the composer really
    // holds and not what was meant to go in.
    const qsizetype held = composer.controller()->getMarkdown().size();
    ComposerBenchPaints paints;
    // Watching starts after the insertion has settled, so that the child widgets made by then are
    // included.
    paints.watch(&composer);
    bool typed = false;
    for (auto _ : state) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : composer.editView();
        // Taken before the key is sent, so that a paint made synchronously inside the key handler
        // also ends the wait below.
        const int before = paints.paints;
        QElapsedTimer clock;
        clock.start();
        // Type a letter, then take it back, so the text keeps its length.
        if (!typed)
            composerBenchKey(target, Qt::Key_A, QStringLiteral("a"));
        else
            composerBenchKey(target, Qt::Key_Backspace, QString());
        typed = !typed;
        // Turns the event loop without sleeping until a watched widget is painted, so no idle wait
        // is added to the figure. processEvents returns after the paint handler has run, which
        // puts the painting inside the time. If nothing is painted, the iteration gives up after a
        // second and does not hang.
        while (paints.paints == before && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Manual time is given in seconds: 8,000,000 ns becomes 0.008 and is shown as 8 ms.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["markdown_chars"] = double(held);
    state.counters["paints"] = double(paints.paints);
}
// The count is even, so the 200 iterations are 100 letters and 100 backspaces, and the reported
// mean covers both kinds of key.
BENCHMARK(BM_KeystrokeIntoAFiveThousandCharacterComposerToThePaintedFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(200);

// Builds entries that vary by index alone, apart from the current time. Entry 5, for example, is
// "modified" (5 % 4 = 1), lies in module 5, has 5 × 3917 + 200 = 19,785 bytes and is 8,500 seconds
// old. With 50 entries the oldest is 83,300 seconds back, a little over 23 hours.
QList<FileOperationItem> composerBenchOperations(int count) {
    QList<FileOperationItem> out;
    const char *types[] = {"created", "modified", "deleted", "read"};
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        FileOperationItem e;
        e.id = QString::number(i);
        e.operationType = QString::fromUtf8(types[i % 4]);
        e.path = QStringLiteral("/home/用户/项目/知识库/模块%1/子目录/很长的文件名称_%2_说明.md").arg(i % 7).arg(i);
        e.fileSize = std::int64_t(i) * 3917 + 200;
        e.operatedAt = now.addSecs(-qint64(i) * 1700);
        out.append(e);
    }
    return out;
}

void BM_FirstPaintOfTheFileOperationsPopupWithFiftyEntries(benchmark::State &state) {
    ComposerBenchQuiet quiet;
    const QList<FileOperationItem> entries = composerBenchOperations(50);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // A new panel in each iteration makes every paint a first one, so construction and layout
        // are part of the time. The panel is destroyed after the time has been set, which keeps
        // its teardown out.
        FileOperationsPopupPanel panel(entries, {}, {});
        panel.resize(480, 400);
        panel.show();
        // grab() renders the panel synchronously into a pixmap, so the painted result is there
        // without waiting for the event loop to deliver a paint.
        QPixmap frame = panel.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FirstPaintOfTheFileOperationsPopupWithFiftyEntries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// This device (the current space) and others on a LAN hub on 127.0.0.1.
struct ComposerBenchDevices {
    bench::BenchSpace space;
    QTemporaryDir hubFiles;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    std::vector<pilot::DeviceClient *> clients;
    pilot::DeviceClient *here = nullptr;

    // The order matters: the space becomes current and its database is opened first, and the hub
    // must be running before join(), which reads the hub's key and port.
    ComposerBenchDevices() {
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space.id))));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 leaves the choice of a free port to the system; join() asks the hub for the port
        // it got.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        here = &join(space.id);
    }
    // Clients leave before the hub stops. The temporary directories are members, so they are
    // removed only after this body has finished and nothing here is still connected.
    ~ComposerBenchDevices() {
        for (pilot::DeviceClient *c : clients)
            test::run(c->disconnect());
        test::run(hub->stop());
        AIConfigServiceImpl::resetForTests();
    }
    // Starts a device client and connects it to the hub. The hub's key goes into the secret store
    // under this client's key name before the client is initialised and connected. The directory
    // is kept in dirs so that it outlives the client's use of it, while clients holds plain
    // pointers to instances that getInstance() hands out and this struct does not delete.
    pilot::DeviceClient &join(const QString &id) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(
            pilot::DeviceClientConfig{dirs.back()->path(), QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("基准")}));
        test::run(client.connect());
        clients.push_back(&client);
        return client;
    }
    // Asks from this device's side whether the other is online. The benchmarks wait for this after
    // join() before they rely on the other device.
    bool sees(const QString &id) {
        for (const pilot::LanDeviceInfo &d : test::run(here->getOnlineDevices()))
            if (d.id == id)
                return true;
        return false;
    }
};

// The longest gap between two turns of the UI thread's event loop while it runs.
class ComposerBenchPauses {
public:
    // A tick every millisecond measures the time since the one before. While the thread is busy no
    // tick can arrive, so the next one shows the whole blockage: with ticks at 10 ms and then at
    // 47 ms, the gap is 37 ms. An idle loop therefore reads about 1 ms, not 0.
    ComposerBenchPauses() {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longest = std::max(_longest, _gap.restart());
        });
        _gap.start();
        _timer.start();
    }
    qint64 longestMs() const { return _longest; }

private:
    QTimer _timer;
    QElapsedTimer _gap;
    qint64 _longest = 0;
};

void BM_TodoTrayOfFiftyTopicsWithTwentyItemsFromAnotherDevice(benchmark::State &state) {
    ComposerBenchQuiet quiet;
    ComposerBenchDevices devices;
    const QString otherId = QStringLiteral("bench-other-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    pilot::DeviceClient &other = devices.join(otherId);
    bench::waitUntil([&] { return devices.sees(otherId); });
    pilot::AiEmployeeEntity e;
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = QStringLiteral("远端待办");
    e.provider = QStringLiteral("openai");
    e.model = QStringLiteral("gpt-4o");
    e.apiKey = QStringLiteral("KEY");
    e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    // Both devices save the same employee, and this field names the other device as the one it is
    // on.
    e.currentDeviceId = otherId;
    test::run(devices.here->employeeManager().saveEmployee(e));
    test::run(other.employeeManager().saveEmployee(e));
    // The topics and items are written straight into the other device's database and not into this
    // one's.
    pilot::TodoStore store(pilot::DatabaseManager::getInstance(otherId));
    for (int t = 0; t < 50; ++t) {
        pilot::TodoTopicEntity topic;
        topic.id = QStringLiteral("topic-%1").arg(t);
        topic.employeeId = e.uuid;
        topic.title = QStringLiteral("主题 %1：整理客户反馈").arg(t);
        topic.status = t < 10 ? QStringLiteral("in_progress") : QStringLiteral("pending");
        topic.sortOrder = t;
        topic.createTime = Moment::now();
        topic.updateTime = topic.createTime;
        test::run(store.saveTopic(topic));
        for (int i = 0; i < 20; ++i) {
            pilot::TodoTaskItemEntity item;
            // The topic's id is part of the item's id, as in topic-3-7, so the 1,000 items stay
            // distinct although each topic numbers its own from 0.
            item.id = topic.id + QStringLiteral("-") + QString::number(i);
            item.employeeId = e.uuid;
            item.topicId = topic.id;
            item.title = QStringLiteral("任务 %1：核对数据来源").arg(i);
            item.status = QStringLiteral("pending");
            item.sortOrder = i;
            test::run(store.saveTaskItem(item));
        }
    }
    // Made once before the loop, so creating the proxy is not part of any measured load and all
    // the iterations share it.
    std::shared_ptr<pilot::CachedAgentProxy> proxy = test::run(devices.here->getOrCreateAgentProxy(e.uuid));
    qint64 longestPause = 0;
    double uiSeconds = 0;
    int items = 0;
    for (auto _ : state) {
        // A new meter for each load keeps the time between iterations out of the gaps. The maximum
        // over the loads is kept below, whereas the CPU time is summed and averaged.
        ComposerBenchPauses pauses;
        const double cpu = bench::threadSeconds();
        TodoTrayData data = test::run(loadTodoTray(proxy, false));
        uiSeconds += bench::threadSeconds() - cpu;
        longestPause = std::max(longestPause, pauses.longestMs());
        // Reset for each load, so the counter shows the size of the last tray and not a sum; a
        // complete one has 50 × 20 = 1,000 items.
        items = 0;
        for (const QList<TodoItemData> &list : data.taskItemsMap)
            items += int(list.size());
    }
    state.counters["topics"] = 50;
    state.counters["items"] = items;
    state.counters["longest_ui_pause_ms"] = double(longestPause);
    // The other device serves from this process and thread: its share is in the CPU time.
    state.counters["thread_cpu_ms"] = uiSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_TodoTrayOfFiftyTopicsWithTwentyItemsFromAnotherDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ModelSelectorLoadWithThreeDevicesOfTwentyConfigurations(benchmark::State &state) {
    ComposerBenchQuiet quiet;
    ComposerBenchDevices devices;
    for (int d = 0; d < 3; ++d) {
        const QString id = QStringLiteral("bench-models-%1-").arg(d) + QUuid::createUuid().toString(QUuid::WithoutBraces);
        pilot::DeviceClient &other = devices.join(id);
        // Shared ownership keeps the list alive in the provider's capture after this pass of the
        // loop ends. Each request is answered with a copy of it.
        auto maps = std::make_shared<QList<Json>>();
        for (int i = 0; i < 20; ++i) {
            Json m = Json::object();
            // The device number is part of the id, as in cfg-2-7, so the three lists share no id
            // and add up to 60 entries. The model names do repeat across devices.
            m["uuid"] = QStringLiteral("cfg-%1-%2").arg(d).arg(i).toStdString();
            m["name"] = QStringLiteral("设备%1 配置%2").arg(d).arg(i).toStdString();
            m["type"] = "openai";
            m["apiKey"] = QStringLiteral("KEY-%1-%2").arg(d).arg(i).toStdString();
            m["baseUrl"] = "https://models.example/v1";
            m["model"] = QStringLiteral("model-%1").arg(i).toStdString();
            m["maxTokens"] = 4096;
            maps->append(m);
        }
        other.setLocalModelConfigsProvider([maps]() -> QCoro::Task<QList<Json>> { co_return *maps; });
        bench::waitUntil([&] { return devices.sees(id); });
    }
    double uiSeconds = 0;
    int listed = 0;
    int incomplete = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ModelSelectorController controller({.simplified = true});
        controller.ensureInitialised();
        // Timed only once every device has answered a first load.
        while (!bench::waitUntil([&] { return !controller.isLoading() && controller.configs.size() == 60; }, 2000))
            test::run(controller.refresh());
        state.ResumeTiming();
        const double cpu = bench::threadSeconds();
        test::run(controller.refresh());
        uiSeconds += bench::threadSeconds() - cpu;
        listed = int(controller.configs.size());
        // A timed load that lists fewer than 60 entries is counted and not rejected, so that a
        // short time resting on a partial list can be recognised in the results.
        if (listed != 60)
            ++incomplete;
    }
    state.counters["incomplete_loads"] = incomplete;
    // The other devices serve from this process and thread: their share is in the CPU time.
    state.counters["listed"] = listed;
    state.counters["thread_cpu_ms"] = uiSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_ModelSelectorLoadWithThreeDevicesOfTwentyConfigurations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
