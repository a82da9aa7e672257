// The file card's download between two device clients over a real hub on 127.0.0.1.
#include "file_message_fixture.h"

#include "features/ai/ui/employee_permission/employee_permission_parts.h"

#include "zorvpilot/entity/file_meta_message.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_event_stream.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::file_card_test;

TEST_F(FileCardTest, ADownloadOverTheHubReachesEveryCardOfTheFile) {
    startHub();
    const QByteArray bytes = patternBytes(300000);
    // A name sent with folders is stored directly in the cache folder under the file's id.
    const Json meta = offer(QStringLiteral("f-1"), QStringLiteral("docs/a.txt"), bytes);
    FileMessageCard *first = card(fileMessage(QStringLiteral("m-1"), meta));
    ASSERT_TRUE(waitState(first, FileDownloadState::idle));
    EXPECT_EQ(first->statusText(), QStringLiteral("点按从远程下载"));
    EXPECT_GE(first->height(), 72);
    EXPECT_LE(first->height(), 88);

    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_TRUE(waitState(first, FileDownloadState::downloading, 5s));
    // A second card of the file starts from the first one's snapshot; its own start is ignored.
    FileMessageCard *second = card(fileMessage(QStringLiteral("m-2"), meta));
    EXPECT_EQ(second->state(), FileDownloadState::downloading);
    test::run(second->_startDownload());
    ASSERT_TRUE(waitState(first, FileDownloadState::completed));
    ASSERT_TRUE(waitState(second, FileDownloadState::completed));

    const QString stored = cachePath(QStringLiteral("f-1_a.txt"));
    EXPECT_EQ(first->localPath(), stored);
    EXPECT_EQ(second->localPath(), stored);
    EXPECT_EQ(readBytes(stored), bytes);
    EXPECT_EQ(first->progress(), 1.0);
    EXPECT_EQ(first->statusText(), QStringLiteral("293.0 KB · 下载完成"));
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("fileName"))->toolTip(), QStringLiteral("docs/a.txt"));
    EXPECT_FALSE(QFile::permissions(stored) & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // A card built later, and one built after the process forgot the snapshot, find the copy.
    FileDownloadRegistry::instance().clearForTests();
    FileMessageCard *later = card(fileMessage(QStringLiteral("m-3"), meta));
    ASSERT_TRUE(waitState(later, FileDownloadState::completed));
    EXPECT_EQ(later->localPath(), stored);
}

TEST_F(FileCardTest, FailuresAreShownAsTheirTexts) {
    // Not connected: the card goes downloading, then failed at once.
    Json meta = Json::object();
    meta["fileId"] = "f-off";
    meta["fileName"] = "a.pdf";
    meta["filePath"] = "/x/a.pdf";
    meta["fromDeviceId"] = "dev-x";
    startedIds << "f-off";
    FileMessageCard *offline = card(fileMessage(QStringLiteral("m-off"), meta));
    ASSERT_TRUE(waitState(offline, FileDownloadState::idle));
    QList<FileDownloadState> seen;
    QObject::connect(offline, &FileMessageCard::changed, offline, [&] {
        if (seen.isEmpty() || seen.last() != offline->state())
            seen << offline->state();
    });
    test::run(offline->_startDownload());
    EXPECT_EQ(seen, (QList<FileDownloadState>{FileDownloadState::downloading, FileDownloadState::failed}));
    EXPECT_EQ(offline->errorMessage(), QStringLiteral("设备未连接，请检查网络"));
    EXPECT_EQ(offline->statusText(), QStringLiteral("设备未连接，请检查网络"));

    startHub();
    // A wrong digest leaves no file behind.
    const QByteArray bytes = patternBytes(70000);
    Json wrong = offer(QStringLiteral("f-sha"), QStringLiteral("报告.pdf"), bytes);
    wrong["sha256"] = QString(64, u'0');
    FileMessageCard *mismatch = card(fileMessage(QStringLiteral("m-sha"), wrong));
    test::run(mismatch->_startDownload());
    EXPECT_EQ(mismatch->state(), FileDownloadState::failed);
    EXPECT_EQ(mismatch->errorMessage(), QStringLiteral("文件校验失败: SHA256 不匹配"));
    EXPECT_FALSE(QFileInfo::exists(cachePath(QStringLiteral("f-sha_报告.pdf"))));

    // No source path; and an error text with "Exception: " twice loses only the first.
    Json noPath = offer(QStringLiteral("f-np"), QStringLiteral("b.txt"), "b");
    noPath.erase("filePath");
    FileMessageCard *pathless = card(fileMessage(QStringLiteral("m-np"), noPath));
    test::run(pathless->_startDownload());
    EXPECT_EQ(pathless->errorMessage(), QStringLiteral("源文件路径为空"));
    FileDownloadRegistry::instance().setDownloader(
        [](QString, pilot::FileMetaMessage, std::function<void(double)>, QString,
           std::shared_ptr<pilot::FileTransferHandle>) -> QCoro::Task<QString> {
            throw std::runtime_error("Exception: Exception: 对方拒绝");
            co_return QString();
        });
    FileMessageCard *refused = card(fileMessage(QStringLiteral("m-ex"), offer(QStringLiteral("f-ex"), QStringLiteral("c.txt"), "c")));
    test::run(refused->_startDownload());
    EXPECT_EQ(refused->errorMessage(), QStringLiteral("Exception: 对方拒绝"));
    // Retrying is the recovery: the same card downloads once the sender answers.
    FileDownloadRegistry::instance().setDownloader({});
    test::run(refused->_startDownload());
    EXPECT_EQ(refused->state(), FileDownloadState::completed);
    EXPECT_EQ(readBytes(*refused->localPath()), QByteArray("c"));
}

TEST_F(FileCardTest, AMessageWithoutMetadataFailsOnItsMissingSender) {
    // This space's device client has no device list (it never joined a hub); the transfer is
    // replaced so that the connection is not what fails.
    int transfers = 0;
    FileDownloadRegistry::instance().setDownloader(
        [&transfers](QString, pilot::FileMetaMessage, std::function<void(double)>, QString,
                     std::shared_ptr<pilot::FileTransferHandle>) -> QCoro::Task<QString> {
            ++transfers;
            co_return QString();
        });
    FileMessageCard *bare = card(fileMessage(QStringLiteral("m-bare"), Json(), QStringLiteral("说明.txt")));
    startedIds << "m-bare";
    EXPECT_EQ(bare->facts().fileId, QStringLiteral("m-bare"));
    EXPECT_EQ(bare->facts().fileName, QStringLiteral("说明.txt"));
    ASSERT_TRUE(waitState(bare, FileDownloadState::idle));
    EXPECT_EQ(bare->statusText(), QStringLiteral("点按从远程下载"));
    EXPECT_TRUE(bare->findChildren<QLabel *>().size() >= 3);
    ASSERT_TRUE(pilot::DeviceClient::getInstance(spaceId).cachedDevices().isEmpty());
    test::run(bare->_startDownload());
    EXPECT_EQ(bare->errorMessage(), QStringLiteral("文件来源设备 ID 为空，无法下载。请重新发送文件。"));
    EXPECT_EQ(transfers, 0);
    // On a hub, an empty sender is the first other device of the list.
    FileDownloadRegistry::instance().setDownloader({});
    startHub();
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    ASSERT_TRUE(test::waitUntil([&] { return client.cachedDevices().size() >= 2; })); // the hub sends its list on joining
    Json meta = offer(QStringLiteral("f-any"), QStringLiteral("d.txt"), "ddd");
    meta.erase("fromDeviceId");
    FileMessageCard *resolved = card(fileMessage(QStringLiteral("m-any"), meta));
    test::run(resolved->_startDownload());
    EXPECT_EQ(resolved->state(), FileDownloadState::completed) << resolved->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(readBytes(*resolved->localPath()), QByteArray("ddd"));
}

TEST_F(FileCardTest, ASenderThatStopsSendingTimesOutAndLeavesNoFile) {
    startHub();
    // The other device answers the read but never sends a byte.
    pilot::RemoteCallServer *server = pilot::DeviceConnectionManager::getInstance(other).rpcServer();
    ASSERT_TRUE(server);
    auto stalled = std::make_shared<std::vector<std::shared_ptr<pilot::RpcStreamController>>>();
    server->registerStream(QStringLiteral("agentReadFileStream"), [stalled](Json) {
        auto controller = std::make_shared<pilot::RpcStreamController>();
        stalled->push_back(controller);
        return controller->stream();
    });
    const Json meta = offer(QStringLiteral("f-stall"), QStringLiteral("big.bin"), patternBytes(1000));
    FileMessageCard *waiting = card(fileMessage(QStringLiteral("m-stall"), meta));
    fireAndForget(waiting->_startDownload());
    ASSERT_TRUE(test::waitUntil([&] { return !stalled->empty(); }));
    EXPECT_EQ(waiting->state(), FileDownloadState::downloading);
    // The card goes while the download waits: the end is recorded all the same.
    delete waiting;
    clock->advance(59s);
    EXPECT_TRUE(FileDownloadRegistry::instance().isRunning(QStringLiteral("f-stall")));
    clock->advance(1s);
    ASSERT_TRUE(test::waitUntil([] { return !FileDownloadRegistry::instance().isRunning(QStringLiteral("f-stall")); }));
    const std::optional<FileCardSnapshot> after = FileDownloadRegistry::instance().snapshot(QStringLiteral("f-stall"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, FileDownloadState::failed);
    EXPECT_EQ(after->errorMessage, QStringLiteral("下载超时"));
    EXPECT_FALSE(QFileInfo::exists(cachePath(QStringLiteral("f-stall_big.bin"))));
    // A new card starts from the failure and can start again.
    FileMessageCard *again = card(fileMessage(QStringLiteral("m-stall-2"), meta));
    EXPECT_EQ(again->state(), FileDownloadState::failed);
    fireAndForget(again->_startDownload());
    ASSERT_TRUE(test::waitUntil([&] { return stalled->size() == 2; }));
    EXPECT_EQ(again->state(), FileDownloadState::downloading);
}

TEST_F(FileCardTest, ACacheCopyCountsOnlyWithItsSizeAndDigest) {
    const QByteArray bytes = patternBytes(4096);
    struct Case {
        const char *what;
        QByteArray onDisk;
        bool withDigest;
        FileDownloadState expected;
    };
    const Case cases[] = {
        {"cut short by a killed process", bytes.left(1000), true, FileDownloadState::idle},
        {"cut short, no digest", bytes.left(1000), false, FileDownloadState::idle},
        {"same size, other bytes", patternBytes(4097).right(4096), true, FileDownloadState::idle},
        {"whole", bytes, true, FileDownloadState::completed},
        {"whole, no digest", bytes, false, FileDownloadState::completed},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString id = QStringLiteral("f-cache-%1").arg(++n);
        Json meta = Json::object();
        meta["fileId"] = id;
        meta["fileName"] = "数据.csv";
        meta["fileSize"] = std::int64_t(bytes.size());
        meta["filePath"] = "/elsewhere/数据.csv";
        meta["fromDeviceId"] = "dev-x";
        if (c.withDigest)
            meta["sha256"] = sha256Of(bytes);
        writeBytes(cachePath(id + QStringLiteral("_数据.csv")), c.onDisk);
        FileMessageCard *cached = card(fileMessage(QStringLiteral("m-") + id, meta));
        ASSERT_TRUE(test::waitUntil([&] { return FileDownloadRegistry::instance().snapshot(id).has_value(); })) << c.what;
        EXPECT_EQ(cached->state(), c.expected) << c.what;
    }
    // A file sent from this device opens as completed with its source path, found or not.
    Json local = Json::object();
    local["fileName"] = "gone.txt";
    local["filePath"] = "/nowhere/gone.txt";
    FileMessageCard *mine = card(fileMessage(QStringLiteral("m-local"), local), true);
    EXPECT_EQ(mine->state(), FileDownloadState::completed);
    EXPECT_EQ(mine->localPath(), QStringLiteral("/nowhere/gone.txt"));
    EXPECT_EQ(mine->statusText(), QStringLiteral("0 B · 本地文件"));
}

TEST_F(FileCardTest, ProgressRepaintsAreThrottledOnTheInjectedClock) {
    Json meta = Json::object();
    meta["fileId"] = "f-throttle";
    meta["fileName"] = "t.zip";
    FileMessageCard *c = card(fileMessage(QStringLiteral("m-throttle"), meta));
    struct Step {
        std::chrono::milliseconds after;
        double reported;
        bool accepted;
    };
    const Step steps[] = {
        {0ms, 0.001, true},    // the first report a card gets
        {10ms, 0.005, false},  // a small step within 120 ms
        {100ms, 0.019, false}, // still within 120 ms of the last repaint
        {10ms, 0.021, true},   // 120 ms since the last repaint
        {1ms, 0.041, true},    // a step of 0.02 or more
        {1ms, 0.05, false},
        {1ms, 1.3, true},      // the end (clamped to 1.0) always
    };
    double shown = 0;
    for (const Step &s : steps) {
        clock->advance(s.after);
        EXPECT_EQ(c->_shouldUpdateProgress(s.reported), s.accepted) << s.reported;
        if (s.accepted)
            shown = s.reported; // what the card then shows
        // The card compares with the progress it shows: keep it in step as the download would.
        FileCardSnapshot snapshot;
        snapshot.state = FileDownloadState::downloading;
        snapshot.progress = shown;
        FileDownloadRegistry::instance().writeSnapshot(QStringLiteral("f-throttle"), snapshot);
    }
}

// Audio and video not yet on this device: the name beside the download button (and over the
// retry button) wraps onto a second line where it needs the room, broken inside a long word
// too, and that line is cut with "…" when even two are not enough.
TEST_F(FileCardTest, AMediaPlaceholderWrapsItsNameBesideItsButton) {
    struct Case {
        const char *name;
        FileDownloadState state;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {"会议录音.m4a", FileDownloadState::idle, 1, false},
        {"演示视频.mp4", FileDownloadState::idle, 1, false},
        {"第四季度全员大会录音.m4a", FileDownloadState::idle, 2, false},
        {"quarterly_all_hands_meeting_recording.m4a", FileDownloadState::idle, 2, true},
        {"二〇二五年第四季度全体员工大会现场录音（完整版，含问答环节）.m4a", FileDownloadState::idle, 2, true},
        {"产品发布会的完整现场录像与问答环节（剪辑前）.mov", FileDownloadState::failed, 2, false},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString name = QString::fromUtf8(k.name);
        const QString id = QStringLiteral("f-media-%1").arg(++n);
        Json meta = Json::object();
        meta["fileId"] = id;
        meta["fileName"] = name;
        meta["fileSize"] = 12'400'000;
        meta["fromDeviceId"] = "dev-x";
        FileCardSnapshot snapshot;
        snapshot.state = k.state;
        snapshot.errorMessage = QStringLiteral("下载超时");
        FileDownloadRegistry::instance().writeSnapshot(id, snapshot);
        FileMessageCard *c = card(fileMessage(QStringLiteral("m-") + id, meta));
        // In a column 280 wide, as the conversations hold it.
        auto *host = new QWidget(&window->window);
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(c);
        column->addStretch(1);
        c->setMinimumWidth(0);
        c->setMaximumWidth(QWIDGETSIZE_MAX);
        host->setGeometry(0, 0, 280, 400);
        host->show();
        window->settle();
        ASSERT_EQ(c->state(), k.state);
        auto *label = c->findChild<ClampedText *>(QStringLiteral("fileName"));
        ASSERT_TRUE(label);
        EXPECT_TRUE(c->findChild<QWidget *>(k.state == FileDownloadState::idle ? QStringLiteral("fileDownload") : QStringLiteral("fileRetry")));
        const QStringList lines = label->linesFor(label->width());
        EXPECT_EQ(lines.size(), k.lines) << lines.join(u'|').toStdString();
        const QFontMetrics metrics(label->font());
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
        EXPECT_GE(label->height(), k.lines * metrics.lineSpacing());
        EXPECT_EQ(lines.last().endsWith(u'…'), k.cut) << lines.join(u'|').toStdString();
        if (!k.cut) {
            EXPECT_EQ(lines.join(QString()).remove(u' '), QString(name).remove(u' '));
        }
        EXPECT_EQ(label->text(), name);
        EXPECT_EQ(label->toolTip(), name);
    }
}
