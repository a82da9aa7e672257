#include "testsupport/test_support.h"
#include "zorvline_shared/box_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace zorv;

TEST(BoxStore, ValuesSurviveReopenWithTheirKinds) {
    QTemporaryDir dir;
    {
        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("config"));
        box->put(QStringLiteral("text"), "中文");
        box->put(QStringLiteral("int"), 42);
        box->put(QStringLiteral("double"), 1.0);
        box->put(QStringLiteral("bool"), false);
        box->put(QStringLiteral("list"), Json::array({1, "a", nullptr}));
        box->put(QStringLiteral("map"), Json{{"z", 1}, {"a", 2}});
        box->put(QStringLiteral("gone"), 1);
        box->remove(QStringLiteral("gone"));
        EXPECT_EQ(box->get(QStringLiteral("int")), Json(42)); // visible at once
    } // the store flushes when it goes away
    BoxStore store;
    store.init(dir.path());
    auto box = test::run(store.openBox(QStringLiteral("config")));
    EXPECT_EQ(box->get(QStringLiteral("text")), Json("中文"));
    EXPECT_TRUE(box->get(QStringLiteral("int"))->is_number_integer());
    EXPECT_TRUE(box->get(QStringLiteral("double"))->is_number_float());
    EXPECT_EQ(box->get(QStringLiteral("bool")), Json(false));
    EXPECT_EQ(box->get(QStringLiteral("list"))->dump(), R"([1,"a",null])");
    EXPECT_EQ(box->get(QStringLiteral("map"))->dump(), R"({"z":1,"a":2})");
    EXPECT_FALSE(box->containsKey(QStringLiteral("gone")));
    EXPECT_EQ(box->length(), 6);
}

TEST(BoxStore, BurstOfWritesCostsFewDiskWrites) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("burst"));
    for (int i = 0; i < 1000; ++i)
        box->put(QStringLiteral("k%1").arg(i % 50), i);
    box->flushSync();
    EXPECT_LE(box->diskWriteCount(), 5u);
    EXPECT_GE(box->diskWriteCount(), 1u);
}

TEST(BoxStore, ReplaceAllSwapsEveryValueInOneWrite) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("cache"));
    box->put(QStringLiteral("old"), 1);
    ASSERT_TRUE(box->flushSync());
    const std::uint64_t writes = box->diskWriteCount();
    std::map<QString, Json> values;
    for (int i = 0; i < 5000; ++i)
        values[QStringLiteral("data_%1").arg(i)] = Json("row");
    box->replaceAll(std::move(values));
    EXPECT_FALSE(box->containsKey(QStringLiteral("old")));
    EXPECT_EQ(box->length(), 5000);
    ASSERT_TRUE(box->flushSync());
    EXPECT_EQ(box->diskWriteCount(), writes + 1);
    BoxStore reader;
    reader.init(dir.path());
    EXPECT_EQ(reader.openBoxSync(QStringLiteral("cache"))->length(), 5000);

    // The exchange hands back what it replaced.
    const std::map<QString, Json> replaced = box->exchangeAll({{QStringLiteral("new"), Json(2)}});
    EXPECT_EQ(replaced.size(), 5000u);
    EXPECT_EQ(replaced.at(QStringLiteral("data_7")), Json("row"));
    EXPECT_EQ(box->keys(), QStringList{QStringLiteral("new")});
    ASSERT_TRUE(box->flushSync());
    EXPECT_EQ(box->diskWriteCount(), writes + 2);
}

// A shared value goes in and the replaced one comes back as they are (no copy either way),
// and the box's file is byte for byte the one that puts of the same values make.
TEST(BoxStore, ExchangedValuesAreNotCopiedAndWriteTheFileThatPutsWrite) {
    QTemporaryDir dir;
    const std::string text(2 << 20, 'x');
    const Json escaped(std::string("\"quoted\" 中文 \n") + text);
    QByteArray exchangedFile;
    {
        BoxStore store;
        store.init(dir.filePath(QStringLiteral("exchanged")));
        auto box = store.openBoxSync(QStringLiteral("config"));
        box->put(QStringLiteral("a"), 1);
        std::shared_ptr<const Json> first = std::make_shared<Json>(escaped);
        EXPECT_EQ(box->exchange(QStringLiteral("long"), first), nullptr); // a new key
        std::shared_ptr<const Json> second = std::make_shared<Json>(Json(text));
        const std::shared_ptr<const Json> replaced = box->exchange(QStringLiteral("long"), second);
        EXPECT_EQ(replaced.get(), first.get());
        EXPECT_EQ(*replaced, escaped);
        EXPECT_EQ(box->get(QStringLiteral("long")), Json(text));
        box->exchange(QStringLiteral("long"), first); // back to the first value
        ASSERT_TRUE(box->flushSync());
        QFile file(box->path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        exchangedFile = file.readAll();

        // Values shared outside the box are copied when the box hands its values back.
        const std::map<QString, Json> back = box->exchangeAll({{QStringLiteral("b"), Json(2)}});
        EXPECT_EQ(back.at(QStringLiteral("long")), escaped);
        EXPECT_EQ(*first, escaped);
        EXPECT_EQ(*second, Json(text));
    }
    BoxStore store;
    store.init(dir.filePath(QStringLiteral("put")));
    auto box = store.openBoxSync(QStringLiteral("config"));
    box->put(QStringLiteral("a"), 1);
    box->put(QStringLiteral("long"), escaped);
    ASSERT_TRUE(box->flushSync());
    QFile file(box->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), exchangedFile);

    BoxStore reader;
    reader.init(dir.filePath(QStringLiteral("exchanged")));
    auto read = reader.openBoxSync(QStringLiteral("config"));
    EXPECT_EQ(read->get(QStringLiteral("long")), std::nullopt); // replaced by the exchange of all
    EXPECT_EQ(read->get(QStringLiteral("b")), Json(2));
}

TEST(BoxStore, PutAllIsOneChangeAndTheLastValueOfAKeyCounts) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("many"));
    box->put(QStringLiteral("kept"), 1);
    ASSERT_TRUE(box->flushSync());
    const std::uint64_t writes = box->diskWriteCount();
    std::vector<std::pair<QString, Json>> values;
    for (int i = 0; i < 300; ++i)
        values.emplace_back(QStringLiteral("k%1").arg(i % 100), Json(i));
    box->putAll(std::move(values));
    EXPECT_EQ(box->get(QStringLiteral("k7")), Json(207));
    ASSERT_TRUE(box->flushSync());
    EXPECT_EQ(box->diskWriteCount(), writes + 1);
    BoxStore reader;
    reader.init(dir.path());
    auto read = reader.openBoxSync(QStringLiteral("many"));
    EXPECT_EQ(read->length(), 101);
    EXPECT_EQ(read->get(QStringLiteral("k99")), Json(299));
    EXPECT_EQ(read->get(QStringLiteral("kept")), Json(1));
}

// Writes keep the text of unchanged values; a value changed while a write runs
// must still reach the file with its new value, removed keys must leave it.
TEST(BoxStore, ValuesChangedDuringWritesReachTheFileWithTheirLastValue) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("busy"));
    const std::string filler(2000, 'x');
    for (int i = 0; i < 2000; ++i)
        box->put(QStringLiteral("big%1").arg(i), Json{{"i", i}, {"filler", filler}});
    std::map<QString, Json> expected;
    for (int round = 0; round < 1000; ++round) {
        const QString key = QStringLiteral("k%1").arg(round % 37);
        const Json value{{"round", round}};
        box->put(key, value);
        expected[key] = value;
        if (round % 50 == 0) {
            box->remove(QStringLiteral("big%1").arg(round));
            box->flushSync();
        }
        if (round % 7 == 0)
            QThread::usleep(300); // lets writes start between the puts
    }
    ASSERT_TRUE(box->flushSync());
    BoxStore reader;
    reader.init(dir.path());
    auto read = reader.openBoxSync(QStringLiteral("busy"));
    for (const auto &[key, value] : expected)
        EXPECT_EQ(read->get(key), value) << key.toStdString();
    EXPECT_FALSE(read->containsKey(QStringLiteral("big0")));
    EXPECT_FALSE(read->containsKey(QStringLiteral("big350")));
    EXPECT_EQ(read->get(QStringLiteral("big1999")), (Json{{"i", 1999}, {"filler", filler}}));
    EXPECT_EQ(read->length(), box->length());
}

TEST(BoxStore, UnreadableFileIsMovedAsideNotLost) {
    for (const char *text : {"{\"half\": ", "[1,2]", "42", "{\"a\":1} trailing", "", "{\"a\":{\"b\":[1,}}"}) {
        SCOPED_TRACE(text);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("config.box")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        test::LogCapture log;
        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("config"));
        EXPECT_EQ(box->length(), 0);
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("config.box.corrupt"))));
        EXPECT_TRUE(log.contains(QStringLiteral("moved aside")));
    }
}

TEST(BoxStore, NestedValuesKeepTheirOrderAndKindsWhenReadBack) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("b.box")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"m":{"z":1,"a":[true,null,{"y":"中","b":2.5}],"k":{}},"s":"x","n":-3,"u":18446744073709551615,"e":[],"m":"last"})");
    f.close();
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("b"));
    EXPECT_EQ(box->get(QStringLiteral("m")), Json("last")); // a repeated key: the last one counts
    EXPECT_EQ(box->get(QStringLiteral("n")), Json(-3));
    EXPECT_TRUE(box->get(QStringLiteral("u"))->is_number_unsigned());
    EXPECT_EQ(box->get(QStringLiteral("e"))->dump(), "[]");
    box->put(QStringLiteral("m"), Json::parse(R"({"z":1,"a":[true,null,{"y":"中","b":2.5}],"k":{}})"));
    ASSERT_TRUE(box->flushSync());
    BoxStore again;
    again.init(dir.path());
    EXPECT_EQ(again.openBoxSync(QStringLiteral("b"))->get(QStringLiteral("m"))->dump(),
              R"({"z":1,"a":[true,null,{"y":"中","b":2.5}],"k":{}})");
}

// A folder where the box file should be makes every write fail.
TEST(BoxStore, FailedWriteKeepsTheBoxDirtyUntilAFlushSucceeds) {
    QTemporaryDir dir;
    const QString obstacle = dir.filePath(QStringLiteral("config.box"));
    {
        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("config"));
        ASSERT_TRUE(QDir().mkpath(obstacle + QStringLiteral("/inside")));
        test::LogCapture log;
        box->put(QStringLiteral("key"), "值");
        EXPECT_FALSE(box->flushSync());
        EXPECT_TRUE(box->isDirty());
        EXPECT_FALSE(box->lastError().isEmpty());
        EXPECT_THROW(test::run(box->flush()), BoxWriteError);
        EXPECT_FALSE(store.closeBox(QStringLiteral("config"))); // kept open, not forgotten
        EXPECT_TRUE(store.isBoxOpen(QStringLiteral("config")));
        EXPECT_TRUE(log.contains(QStringLiteral("writing box \"config\" failed")));

        ASSERT_TRUE(QDir(obstacle).removeRecursively());
        EXPECT_TRUE(box->flushSync()); // no new change: the flush alone retries
        EXPECT_FALSE(box->isDirty());
        EXPECT_TRUE(box->lastError().isEmpty());
        EXPECT_NO_THROW(test::run(box->flush()));
    }
    BoxStore store;
    store.init(dir.path());
    EXPECT_EQ(store.openBoxSync(QStringLiteral("config"))->get(QStringLiteral("key")), Json("值"));
}

TEST(BoxStore, ShutdownFlushRetriesAFailedWrite) {
    QTemporaryDir dir;
    const QString obstacle = dir.filePath(QStringLiteral("state.box"));
    {
        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkpath(obstacle + QStringLiteral("/inside")));
        box->put(QStringLiteral("a"), 1);
        EXPECT_FALSE(store.flushAll());
        box->put(QStringLiteral("b"), 2);
        QThread::msleep(100); // the background write of "b" fails as well
        ASSERT_TRUE(QDir(obstacle).removeRecursively());
    } // the store's own flush writes the box now
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("state"));
    EXPECT_EQ(box->get(QStringLiteral("a")), Json(1));
    EXPECT_EQ(box->get(QStringLiteral("b")), Json(2));
}

// A box may outlive its store; the writer thread can then hold its last
// reference when its write ends, and must not try to join itself.
TEST(BoxStore, BoxOutlivingItsStoreCanBeReleasedDuringItsWrite) {
    QTemporaryDir dir;
    for (int round = 0; round < 30; ++round) {
        auto store = std::make_unique<BoxStore>();
        store->init(dir.path());
        auto box = store->openBoxSync(QStringLiteral("late%1").arg(round));
        store.reset();
        box->put(QStringLiteral("k"), Json(std::string(size_t(1) << 20, 'x')));
        QThread::usleep(8000 + 300 * unsigned(round)); // around the end of the writer's short wait
        box.reset();
    }
    BoxStore store;
    store.init(dir.path());
    EXPECT_LE(store.openBoxSync(QStringLiteral("late29"))->length(), 1);
}

TEST(BoxStore, RejectsNamesThatLeaveTheFolder) {
    for (const char *name : {"../x", "a/b", "", "..", ".hidden/../x"})
        EXPECT_FALSE(BoxStore::isValidBoxName(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(BoxStore::isValidBoxName(QStringLiteral("local_upload_cache")));
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    EXPECT_THROW(store.openBoxSync(QStringLiteral("../escape")), std::invalid_argument);
}

namespace {

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::map<QString, Json> boxValues(Box &box) {
    std::map<QString, Json> out;
    for (const QString &key : box.keys())
        out[key] = *box.get(key);
    return out;
}

// A box large enough to take its changes into a log, written whole once.
std::shared_ptr<Box> openLargeBox(BoxStore &store, const QString &name) {
    auto box = store.openBoxSync(name);
    std::vector<std::pair<QString, Json>> values;
    for (int i = 0; i < 400; ++i)
        values.emplace_back(QStringLiteral("row.%1").arg(i), Json{{"i", i}, {"text", std::string(1000, 'a' + i % 26)}});
    box->putAll(std::move(values));
    EXPECT_TRUE(box->flushSync());
    return box;
}

// Changes written in the background (not by a flush): they go to the log.
void changeAndWaitForTheWrite(Box &box, int round) {
    const std::uint64_t writes = box.diskWriteCount();
    box.put(QStringLiteral("row.%1").arg(round), Json{{"round", round}, {"中", "文"}});
    box.put(QStringLiteral("new.%1").arg(round), Json(round));
    box.remove(QStringLiteral("row.%1").arg(200 + round));
    ASSERT_TRUE(test::waitUntil([&] { return box.diskWriteCount() > writes && !box.isDirty(); }));
}

} // namespace

TEST(BoxStore, LargeBoxLogsItsChangesAndReadsBackEqual) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = openLargeBox(store, QStringLiteral("zorvkeep"));
    const QString file = dir.filePath(QStringLiteral("zorvkeep.box")), log = file + QStringLiteral(".log");
    const QByteArray whole = fileBytes(file);
    for (int round = 0; round < 5; ++round)
        changeAndWaitForTheWrite(*box, round);
    EXPECT_EQ(fileBytes(file), whole); // the file itself was not written again
    EXPECT_TRUE(QFile::exists(log));
    {
        BoxStore reader; // as after a crash: the file and its log
        reader.init(dir.path());
        EXPECT_EQ(boxValues(*reader.openBoxSync(QStringLiteral("zorvkeep"))), boxValues(*box));
    }
    // A flush leaves one file, the same as a box written whole from the start.
    ASSERT_TRUE(box->flushSync());
    EXPECT_FALSE(QFile::exists(log));
    QTemporaryDir other;
    BoxStore fresh;
    fresh.init(other.path());
    fresh.openBoxSync(QStringLiteral("zorvkeep"))->replaceAll(boxValues(*box));
    ASSERT_TRUE(fresh.flushAll());
    EXPECT_EQ(fileBytes(file), fileBytes(other.filePath(QStringLiteral("zorvkeep.box"))));
    BoxStore reader;
    reader.init(dir.path());
    EXPECT_EQ(boxValues(*reader.openBoxSync(QStringLiteral("zorvkeep"))), boxValues(*box));
}

// A flush leaves one file also when the box has no log yet: a change still waiting for its write
// goes into the whole file, not into a log begun by the flush (which left the file without the
// change, so a file compared or copied after a flush was not what the box held).
TEST(BoxStore, AFlushRightAfterAChangeOfALargeBoxLeavesOneFile) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = openLargeBox(store, QStringLiteral("zorvkeep"));
    const QString file = dir.filePath(QStringLiteral("zorvkeep.box")), log = file + QStringLiteral(".log");
    ASSERT_FALSE(QFile::exists(log));
    box->put(QStringLiteral("late"), Json("刚改的 ✍️"));
    ASSERT_TRUE(box->flushSync());
    EXPECT_FALSE(QFile::exists(log));
    BoxStore reader;
    reader.init(dir.path());
    EXPECT_EQ(reader.openBoxSync(QStringLiteral("zorvkeep"))->get(QStringLiteral("late")), Json("刚改的 ✍️"));
}

// What a crash can leave: a record cut short, a byte changed, or the log of the
// file that a whole write has just replaced. The records before the damage
// count; after it the box is written whole again.
TEST(BoxStore, DamagedOrStaleLogIsReadUpToTheDamage) {
    enum Damage { cutShort, changedByte, staleLog };
    for (const Damage damage : {cutShort, changedByte, staleLog}) {
        SCOPED_TRACE(int(damage));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zorvkeep.box")), log = file + QStringLiteral(".log");
        std::map<QString, Json> expected;
        QByteArray fileLeft, logLeft;
        {
            BoxStore store;
            store.init(dir.path());
            auto box = openLargeBox(store, QStringLiteral("zorvkeep"));
            changeAndWaitForTheWrite(*box, 0);
            expected = boxValues(*box);
            const qsizetype before = fileBytes(log).size();
            changeAndWaitForTheWrite(*box, 1);
            logLeft = fileBytes(log);
            ASSERT_GT(logLeft.size(), before + 60);
            if (damage == cutShort)
                logLeft.truncate(before + 30); // inside the first record of the second round
            else if (damage == changedByte)
                logLeft[before + 40] = char(logLeft[before + 40] ^ 1);
            if (damage == staleLog) {
                box->put(QStringLiteral("row.1"), Json("after"));
                ASSERT_TRUE(box->flushSync()); // the file written whole: the log now names the old one
                expected = boxValues(*box);
            }
            fileLeft = fileBytes(file);
        } // the store's flush drops the log; the files are put back as a crash left them
        for (const auto &[path, bytes] : {std::pair{file, fileLeft}, std::pair{log, logLeft}}) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("zorvkeep"));
        EXPECT_EQ(boxValues(*box), expected);
        box->put(QStringLiteral("after"), Json(1));
        ASSERT_TRUE(test::waitUntil([&] { return !box->isDirty(); }));
        expected[QStringLiteral("after")] = Json(1);
        BoxStore reader;
        reader.init(dir.path());
        EXPECT_EQ(boxValues(*reader.openBoxSync(QStringLiteral("zorvkeep"))), expected);
    }
}

// A log that cannot be written: the changes reach the file whole instead.
TEST(BoxStore, FailedLogWriteFallsBackToWholeWrites) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = openLargeBox(store, QStringLiteral("zorvkeep"));
    const QString log = dir.filePath(QStringLiteral("zorvkeep.box.log"));
    ASSERT_TRUE(QDir().mkpath(log + QStringLiteral("/inside")));
    test::LogCapture capture;
    box->put(QStringLiteral("row.3"), Json("changed"));
    box->remove(QStringLiteral("row.4"));
    ASSERT_TRUE(test::waitUntil([&] { return !box->isDirty(); }));
    EXPECT_TRUE(capture.contains(QStringLiteral("writing box \"zorvkeep\" failed")));
    BoxStore reader;
    reader.init(dir.path());
    EXPECT_EQ(boxValues(*reader.openBoxSync(QStringLiteral("zorvkeep"))), boxValues(*box));
}

// A writer killed at random moments never leaves a torn or half-written box.
TEST(BoxStore, SurvivesAKillDuringABurstOfWrites) {
    QTemporaryDir tmp;
    for (int round = 0; round < 8; ++round) {
        const QDir dir(tmp.filePath(QString::number(round)));
        QProcess child;
        // Rounds 4 to 7 fill the box first, so that its changes go to a log.
        child.start(QStringLiteral(BOX_WRITER_CHILD),
                    {dir.path(), QString::number(round % 2 ? 200000 : 64), QString::number(round >= 4 ? 600000 : 0)});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000));
        QThread::msleep(30 + QRandomGenerator::global()->bounded(120));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("config"));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config.box.corrupt")))) << "round " << round;
        if (!box->containsKey(QStringLiteral("counter")))
            continue; // killed before the first write finished
        // "counter" is written just before "payload": a snapshot may fall between the two.
        const auto counter = box->get(QStringLiteral("counter"))->get<long>();
        const auto stored = box->get(QStringLiteral("payload"));
        if (!stored) {
            EXPECT_EQ(counter, 1) << "round " << round;
            continue;
        }
        const Json payload = *stored;
        const auto inPayload = payload["counter"].get<long>();
        EXPECT_TRUE(inPayload == counter || inPayload == counter - 1) << "round " << round;
        EXPECT_EQ(payload["data"].get<std::string>().size(), size_t(round % 2 ? 200000 : 64));
    }
}
