// Files attached on the phone chat page, with real files: the 500 MiB limit on a sparse file,
// the limit of ten through the picker, a duplicate reported first, the bar above the composer
// and the send-file badge, hashing that leaves the event loop running, and the files sent
// before the text.
#include "mobile_chat_fixture.h"

#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "zorvline_shared/json.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

class MobileChatPendingFilesTest : public MobileChatTest {
protected:
    void SetUp() override {
        MobileChatTest::SetUp();
        // Every refusal is kept: a toast on screen goes while a long hash runs.
        PendingFiles::toast() = [this](ChatViewControllerBase &, const QString &text) { refusals << text; };
    }
    void TearDown() override {
        PendingFiles::toast() = previousToast;
        MobileChatTest::TearDown();
    }
    QStringList refusals;
    PendingFiles::Toast previousToast = PendingFiles::toast();
    // A file of `size` bytes that takes no disk space.
    QString sparseFile(const QString &name, qint64 size) {
        const QString path = workDir.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    // The picker hands these paths over once.
    void picks(QStringList paths) {
        DesktopEmployeeChatSlots::instance().pickFiles = [paths](QWidget *) -> QCoro::Task<QStringList> { co_return paths; };
    }
    int pending() const { return int(chat()->pendingFiles.size()); }
};

TEST_F(MobileChatPendingFilesTest, AFileOfExactly500MiBIsTakenAndOneByteMoreIsRefusedWhileTheEventLoopRuns) {
    const auto e = employee(ccText("大文件助手"));
    open(e.uuid);
    const QString limit = sparseFile(QStringLiteral("limit.bin"), PendingFiles::kMaxFileSize);
    const QString over = sparseFile(QStringLiteral("over.bin"), PendingFiles::kMaxFileSize + 1);
    picks({over, limit});
    // The digest streams on a worker: the UI thread's timers fire while it runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    run(page()->handlePickFile());
    ticker.stop();
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(pending(), 1);
    EXPECT_EQ(chat()->pendingFiles[0].at("filePath").get<QString>(), limit);
    EXPECT_EQ(chat()->pendingFiles[0].at("fileSize").get<qint64>(), 524288000);
    EXPECT_EQ(chat()->pendingFiles[0].at("sha256").get<QString>().size(), 64);
    EXPECT_TRUE(refusals.contains(ccText("文件大小超过500MB限制"))) << refusals.join(u',').toStdString();
    window->settle();
    EXPECT_EQ(page()->sendFileBadge(), 1);
    EXPECT_EQ(page()->pendingBarLines(), (QStringList{ccText("1个文件待发送"), QStringLiteral("limit.bin  (500.0 MB)")}));
}

TEST_F(MobileChatPendingFilesTest, TheTenthFileIsTakenTheEleventhRefusedAndADuplicateIsReportedFirst) {
    const auto e = employee(ccText("十个文件"));
    open(e.uuid);
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << writeFile(QStringLiteral("f%1.txt").arg(i), 1000 + i);
    picks(nine);
    run(page()->handlePickFile());
    ASSERT_EQ(pending(), 9);

    // Three at once with nine pending: the first is taken, the two others refused by count.
    picks({writeFile(QStringLiteral("ten.txt"), 10), writeFile(QStringLiteral("eleven.txt"), 11), writeFile(QStringLiteral("twelve.txt"), 12)});
    run(page()->handlePickFile());
    EXPECT_EQ(pending(), 10);
    EXPECT_EQ(chat()->pendingFiles.last().at("fileName").get<QString>(), QStringLiteral("ten.txt"));
    EXPECT_EQ(refusals.count(ccText("待发送文件数量已达上限（10个）")), 2) << refusals.join(u',').toStdString();
    // A path already pending, picked while ten are: the duplicate is what is reported.
    picks({nine[0]});
    run(page()->handlePickFile());
    EXPECT_EQ(pending(), 10);
    EXPECT_TRUE(refusals.contains(ccText("文件已在发送列表中")));
    EXPECT_EQ(refusals.count(ccText("待发送文件数量已达上限（10个）")), 2);
}

// Fault: two picks started together each checked the list before the other appended.
TEST_F(MobileChatPendingFilesTest, TwoPicksAtOnceKeepTheLimitAndOneRecordPerPath) {
    const auto e = employee(ccText("并发选取"));
    open(e.uuid);
    QStringList eight;
    for (int i = 1; i <= 9; ++i)
        eight << writeFile(QStringLiteral("g%1.txt").arg(i), 2000 + i);
    picks(eight);
    run(page()->handlePickFile());
    ASSERT_EQ(pending(), 9);
    const QString a = sparseFile(QStringLiteral("a.bin"), 64 * 1024 * 1024);
    const QString b = writeFile(QStringLiteral("b.txt"), 5);
    picks({a});
    auto first = page()->handlePickFile();
    picks({b, a});
    auto second = page()->handlePickFile();
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(pending(), 10);
    int withA = 0;
    for (const Json &f : chat()->pendingFiles)
        withA += f.at("filePath").get<QString>() == a ? 1 : 0;
    EXPECT_EQ(withA, 1);
}

TEST_F(MobileChatPendingFilesTest, TheBarListsThreeFilesWithTheirSizesAndCountsTheRest) {
    const auto e = employee(ccText("文件栏"));
    open(e.uuid);
    picks({writeFile(QStringLiteral("small.txt"), 1023), writeFile(ccText("一千.txt"), 1024), writeFile(QStringLiteral("mega.bin"), 1048576),
           writeFile(QStringLiteral("d.txt"), 4), writeFile(QStringLiteral("e.txt"), 5)});
    run(page()->handlePickFile());
    window->settle();
    EXPECT_EQ(page()->pendingBarLines(),
              (QStringList{ccText("5个文件待发送"), QStringLiteral("small.txt  (1023 B)"), ccText("一千.txt  (1.0 KB)"),
                           QStringLiteral("mega.bin  (1.0 MB)"), ccText("...还有2个文件")}));
    EXPECT_EQ(page()->sendFileBadge(), 5);
    EXPECT_EQ(page()->messageList()->height(), page()->height() - MobileAiChatPage::kHeaderHeight - MobileAiChatPage::kComposerInsetWithFiles);
    PendingFiles::removePendingFile(*chat(), chat()->pendingFiles[4].at("fileId").get<QString>());
    PendingFiles::removePendingFile(*chat(), chat()->pendingFiles[3].at("fileId").get<QString>());
    window->settle();
    EXPECT_EQ(page()->pendingBarLines().size(), 4) << page()->pendingBarLines().join(u',').toStdString();
    EXPECT_FALSE(page()->pendingBarLines().last().startsWith(ccText("...还有")));
    // The bar's x clears them all.
    QWidget *clear = page()->pendingBar()->findChild<QWidget *>(QStringLiteral("mobileChatPendingClear"));
    ASSERT_TRUE(clear);
    ASSERT_EQ(window->window.childAt(window->centreOf(clear)), clear) << "the composer holds the whole bar";
    window->click(clear);
    window->settle();
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(page()->pendingBarLines().isEmpty());
    EXPECT_EQ(page()->sendFileBadge(), 0);
    EXPECT_EQ(page()->messageList()->height(), page()->height() - MobileAiChatPage::kHeaderHeight - MobileAiChatPage::kComposerInset);
}

TEST_F(MobileChatPendingFilesTest, FilesGoOutBeforeTheTextAndTheComposerEmpties) {
    const auto e = employee(ccText("发送顺序"));
    open(e.uuid);
    picks({writeFile(ccText("报告.md"), 40), writeFile(QStringLiteral("data.csv"), 30)});
    run(page()->handlePickFile());
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("收到文件")}));
    type(ccText("请看附件"));
    pressEnter();
    EXPECT_TRUE(page()->input()->toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !page()->isHandingOver() && pending() == 0 && userTexts().size() == 1; }, 20s));
    QStringList order;
    for (const ChatMessage &m : chat()->messages())
        if (m.role == ChatMessageRole::user)
            order << (m.type == ChatMessageType::file ? QStringLiteral("file:") + m.metadataText("fileName").value_or(QString())
                                                      : QStringLiteral("text:") + m.content);
    EXPECT_EQ(order, (QStringList{ccText("file:报告.md"), QStringLiteral("file:data.csv"), ccText("text:请看附件")}));
    // Each file message of this device counts as local.
    for (const ChatMessage &m : chat()->messages())
        if (m.type == ChatMessageType::file) {
            EXPECT_TRUE(chat()->isLocalFileMessage(m)) << m.content.toStdString();
        }
    window->settle();
    EXPECT_TRUE(page()->pendingBarLines().isEmpty());
    EXPECT_EQ(page()->inputHint(), ccText("输入消息，或粘贴文件路径"));
}

} // namespace
