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

TEST(BoxStore, UnreadableFileIsMovedAsideNotLost) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("config.box")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"half\": ");
    f.close();
    test::LogCapture log;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("config"));
    EXPECT_EQ(box->length(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("config.box.corrupt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("moved aside")));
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

// A writer killed at random moments never leaves a torn or half-written box.
TEST(BoxStore, SurvivesAKillDuringABurstOfWrites) {
    QTemporaryDir tmp;
    for (int round = 0; round < 6; ++round) {
        const QDir dir(tmp.filePath(QString::number(round)));
        QProcess child;
        child.start(QStringLiteral(BOX_WRITER_CHILD), {dir.path(), QString::number(round % 2 ? 200000 : 64)});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000));
        QThread::msleep(30 + QRandomGenerator::global()->bounded(120));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        BoxStore store;
        store.init(dir.path());
        auto box = store.openBoxSync(QStringLiteral("config"));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config.box.corrupt")))) << "round " << round;
        if (box->length() == 0)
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
