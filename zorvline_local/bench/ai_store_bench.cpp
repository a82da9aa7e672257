// AI store speed: a conversation of 1,000 messages saved in one batch, and the
// list of 100 provider configurations read with every API key decrypted.
#include "testsupport/run_task.h"
#include "zorvline_local/ai_provider_config_dao.h"
#include "zorvline_local/local_ai_chat_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/secret_column_cipher.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

// The library may call this function several times with growing iteration counts. Every call gets
// its own folder, so round can start at 0 again without meeting old rows.
static void BM_AddMessages1000(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zorvline_local.db"));
    auto &chat = LocalAIChatService::getInstance(path);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Json> messages;
        // A new session per round keeps the message uuids apart: "s0-m0" in the first, "s1-m0" in
        // the second. All rounds therefore insert new rows.
        const std::string session = "s" + std::to_string(round++);
        for (int i = 0; i < 1000; ++i)
            messages.append(Json{{"uuid", session + "-m" + std::to_string(i)},
                                 {"sessionUuid", session},
                                 {"role", i % 2 ? "assistant" : "user"},
                                 {"content", "消息内容 message content " + std::string(200, 'x')},
                                 {"createdOn", 1700000000000LL + i}});
        // Building the 1,000 JSON objects stays outside the measured time; the batch save is what
        // counts.
        state.ResumeTiming();
        run(chat.addMessages(std::move(messages)));
    }
    // Closes the database before dir goes out of scope and deletes the folder with the file.
    run(LocalDatabase::close());
}
BENCHMARK(BM_AddMessages1000)->Unit(benchmark::kMillisecond);

static void BM_GetAllConfigs100Decrypted(benchmark::State &state) {
    QTemporaryDir dir;
    // Swaps in a memory store before any configuration is written, then drops the cached key, so
    // that no key from an earlier store is used with the new one.
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    SecretColumnCipher::instance().forgetKey();
    auto db = run(LocalDatabase::getInstance(dir.filePath(QStringLiteral("zorvline_local.db"))));
    auto &configs = AIProviderConfigDao::getInstance(db);
    for (int i = 0; i < 100; ++i) {
        AIProviderConfigInfo c;
        c.uuid = QStringLiteral("config-%1").arg(i);
        // Gives each configuration its own key text: for i = 7 it is "sk-7-" and 48 letters, 53
        // characters to decrypt.
        c.apiKey = QStringLiteral("sk-%1-").arg(i) + QString(48, u'k');
        c.model = QStringLiteral("gpt-4o");
        c.extraConfig = QStringLiteral(R"({"temperature":0.7})");
        c.modifiedOn = i;
        run(configs.insert(c));
    }
    for (auto _ : state) {
        const auto all = run(configs.getAllConfigs());
        // Marks the run as failed if rows or the first key are missing, so a quick but empty read
        // can't pass for a good time.
        if (all.size() != 100 || all.first().apiKey.isEmpty())
            state.SkipWithError("configurations not read back");
    }
    run(LocalDatabase::close());
}
BENCHMARK(BM_GetAllConfigs100Decrypted)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // The application object has to exist before the benchmarks run tasks that depend on Qt's
    // event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
