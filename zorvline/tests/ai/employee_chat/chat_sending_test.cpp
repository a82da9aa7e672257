// Sending from a conversation: attached files go out before the text, each as a message of
// its own; the list a send takes is the one it started with; the phone keeps the input as a
// draft per session and names the device that runs the employee.
#include "chat_controller_fixture.h"
#include "core/config/config_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/message_store.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {

class ChatSendingTest : public ChatControllerTest {
protected:
    // The file is closed when f goes out of scope on return, so its content is on disk before a
    // caller reads the path.
    QString fileIn(const QString &name, const QByteArray &content) {
        const QString path = workPath + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Reads through the conversation's proxy, so it can be used only on a controller that has one.
    static QList<pilot::AgentMessage> stored(ChatControllerBase &c) { return test::run(c.agentProxy()->getMessages()); }
};

} // namespace

TEST_F(ChatSendingTest, FilesGoOutBeforeTheTextAndCarryNoSessionId) {
    LogCapture log;
    const auto e = employee(ccText("收件助手"));
    // One reply for each of the two texts sent below.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("收到两个文件")}));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("又收到")}));
    auto &c = loaded(e.uuid);
    c.pendingFiles << c.pendingFileEntry(fileIn(ccText("周报 📄.txt"), "第一份"))
                   << c.pendingFileEntry(fileIn(QStringLiteral("data.csv"), "a,b\n1,2\n"));
    // A SHA-256 written as hex has 64 digits, so the hash is already there when the file is
    // attached and not first made by the send.
    EXPECT_EQ(c.pendingFiles[0].value("sha256", Json()).get<QString>().size(), 64);
    EXPECT_EQ(c.pendingFiles[0].value("fromDeviceId", Json()), spaceId.toStdString());
    // One character more than the preview holds, the shortest text that has to be cut.
    const QString text = QString(51, QChar(u'字'));
    c.setInputText(text);
    test::run(c.sendMessage(text));
    EXPECT_TRUE(c.pendingFiles.isEmpty());
    EXPECT_TRUE(c.inputText().isEmpty());
    // The preview of a 51-character text is its first 50 and "...".
    EXPECT_TRUE(log.contains(QStringLiteral("\"contentPreview\":\"") + QString(50, QChar(u'字')) + QStringLiteral("...\"")));
    // A cut never splits an emoji.
    const QString emoji = QString(49, QChar(u'字')) + QStringLiteral("😀x");
    test::run(c.sendMessage(emoji));
    EXPECT_TRUE(log.contains(QStringLiteral("\"contentPreview\":\"") + QString(49, QChar(u'字')) + QStringLiteral("...\"")));

    const QList<pilot::AgentMessage> messages = stored(c);
    ASSERT_GE(messages.size(), 3);
    EXPECT_EQ(messages[0].type, QStringLiteral("file"));
    EXPECT_EQ(messages[0].content, ccText("周报 📄.txt"));
    // The size is in bytes: three characters of three UTF-8 bytes each make 9.
    EXPECT_EQ(messages[0].metadata->value("fileSize", Json()), 9);
    EXPECT_EQ(messages[1].type, QStringLiteral("file"));
    EXPECT_EQ(messages[1].content, QStringLiteral("data.csv"));
    for (int i : {0, 1}) {
        ASSERT_TRUE(messages[i].metadata);
        SCOPED_TRACE(messages[i].metadata->dump());
        ASSERT_TRUE(messages[i].metadata->contains("fileId"));
        EXPECT_FALSE(messages[i].metadata->contains("sessionId")) << i;
        // A file message's fileId is its own message id, so the file can be found from the message
        // and the other way round.
        EXPECT_EQ(messages[i].metadata->at("fileId"), messages[i].id.toStdString());
        EXPECT_EQ(messages[i].metadata->value("fileName", Json()), messages[i].content.value_or(QString()).toStdString());
    }
    EXPECT_EQ(messages[2].content, text);

    // As the store holds them: the text carries the conversation's session id, the files none.
    pilot::MessageStore store(pilot::DatabaseManager::getInstance(spaceId));
    for (int i = 0; i < 3; ++i) {
        const std::optional<pilot::ChatMessage> row = test::run(store.find(messages[i].id));
        ASSERT_TRUE(row) << i;
        const Json metadata = row->metadata.value_or(Json::object());
        SCOPED_TRACE(metadata.dump());
        if (i < 2)
            EXPECT_FALSE(metadata.contains("sessionId")) << i;
        else
            EXPECT_EQ(metadata.value("sessionId", Json()), c.sessionId().toStdString());
    }
    // The controller's own list must show each file once as well: a copy added while sending and
    // the one from the store must not both remain.
    int files = 0;
    for (const ChatMessage &m : c.messages())
        files += m.type == ChatMessageType::file ? 1 : 0;
    EXPECT_EQ(files, 2);
}

TEST_F(ChatSendingTest, BlankTextSendsOnlyTheFilesAndWithoutAProxyFilesStayAttached) {
    LogCapture log;
    const auto e = employee(ccText("文件助手"));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("好的")}));
    auto &c = loaded(e.uuid);
    // Blanks and no files: nothing but the log.
    c.setInputText(QStringLiteral("   "));
    test::run(c.sendMessage(QStringLiteral("   ")));
    // Nothing was sent, so the input is not cleared either.
    EXPECT_EQ(c.inputText(), QStringLiteral("   "));
    EXPECT_TRUE(log.contains(ccText("[文件发送] 内容为空且无待发送文件，直接返回")));
    EXPECT_TRUE(stored(c).isEmpty());

    c.pendingFiles << c.pendingFileEntry(fileIn(QStringLiteral("a.txt"), "a"));
    test::run(c.sendMessage(QStringLiteral(" \n ")));
    const QList<pilot::AgentMessage> messages = stored(c);
    // The one row is the file. The blank text next to it leaves no message of its own.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].type, QStringLiteral("file"));
    EXPECT_TRUE(log.contains(ccText("[文件发送] 仅文件无文本，刷新消息列表")));

    // A conversation without a proxy keeps the files and says which could not go.
    auto &lost = loaded(QStringLiteral("no-such-employee"));
    lost.pendingFiles << lost.pendingFileEntry(fileIn(ccText("留着.txt"), "x"));
    test::run(lost.sendMessage(ccText("带文件")));
    // The entry stays in the list, so the user can send it again without attaching the file anew.
    ASSERT_EQ(lost.pendingFiles.size(), 1);
    EXPECT_EQ(lost.pendingFiles[0].value("fileName", Json()), "留着.txt");
    // The whole list of toasts is compared, so the sends before this one must have raised none.
    EXPECT_EQ(toasts, QStringList{ccText("文件发送失败: 留着.txt")});
}

TEST_F(ChatSendingTest, AFileAttachedWhileASendRunsIsSentOnceByTheNextSend) {
    const auto e = employee(ccText("并发助手"));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("一")}));
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("二")}));
    auto &c = loaded(e.uuid);
    c.pendingFiles << c.pendingFileEntry(fileIn(QStringLiteral("first.txt"), "1"));
    // The task is started but not awaited: it runs up to its first suspension and has taken
    // first.txt by then. This is the window in which the next lines act.
    auto first = c.sendMessage(QString());
    // Attached after the first send took its list, and a second send started at once.
    c.pendingFiles << c.pendingFileEntry(fileIn(QStringLiteral("second.txt"), "2"));
    // Two mistakes would show here. If the first send cleared the whole list when it ended,
    // second.txt would be lost; if the second took the first one's entries again, first.txt would
    // go out twice.
    auto second = c.sendMessage(QString());
    test::run(std::move(first));
    test::run(std::move(second));
    EXPECT_TRUE(c.pendingFiles.isEmpty());
    QStringList names;
    for (const pilot::AgentMessage &m : stored(c))
        if (m.type == u"file")
            names << m.content.value_or(QString());
    // Sorted because the test is about how often each file goes out, not about which send stores
    // its message first.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")})) << "each file once";
}

TEST_F(ChatSendingTest, ThePhoneKeepsTheInputAsADraftPerSession) {
    const auto e = employee(ccText("草稿助手"));
    int writes = 0;
    auto &phone = controller<mobile::ChatViewController>(e.uuid);
    const QString key = QStringLiteral("chat_input_draft_") + phone.sessionId();
    EXPECT_EQ(phone.draftKey(), key);
    // Counts the changes of this key. The subscription is kept in a variable so that it lasts
    // until the end of the test.
    zorv::Subscription watching = configService().watchConfig(key, [&](const ConfigChangeEvent &) { ++writes; });
    phone.restoreDraft();
    EXPECT_TRUE(phone.inputText().isEmpty());
    phone.setInputText(ccText("写到一半 ✍️"));
    EXPECT_EQ(configService().readConfig<QString>(key), ccText("写到一半 ✍️"));
    phone.setInputText(QStringLiteral("  "));
    EXPECT_FALSE(configService().readConfig<QString>(key)) << "a blank input removes the draft";
    phone.setInputText(ccText("  明天再发  "));
    EXPECT_EQ(configService().readConfig<QString>(key), ccText("  明天再发  ")) << "stored untrimmed";
    // Three changes are expected: the first draft, its removal and the second draft. They may be
    // reported later than the write itself, so the test waits until all have arrived before it
    // takes the count below.
    ASSERT_TRUE(waitUntil([&] { return writes >= 3; }));
    phone.onDispose();

    // Opening the page again restores it without writing it back.
    const int before = writes;
    auto &again = controller<mobile::ChatViewController>(e.uuid);
    again.restoreDraft();
    EXPECT_EQ(again.inputText(), ccText("  明天再发  "));
    // Gives a change that is still on its way the chance to arrive; without this the unchanged
    // count would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, before);
    // Another session's draft is its own.
    auto &other = *new mobile::ChatViewController(e.uuid, QStringLiteral("another-session"));
    controllers << &other;
    other.restoreDraft();
    EXPECT_TRUE(other.inputText().isEmpty());

    // Sending the text clears the draft.
    server.enqueue(QStringLiteral("v1/chat/completions"), ccStream({ccText("收到")}));
    // The steps above needed only the draft; the session is loaded here before the first send of
    // this controller.
    test::run(again.loadSession());
    test::run(again.sendMessage(again.inputText()));
    // No draft may remain, or the text just sent would be back in the input the next time the page
    // opens.
    EXPECT_FALSE(configService().readConfig<QString>(key));
}

TEST_F(ChatSendingTest, ThePhoneNamesNoDeviceForAnEmployeeWithoutOne) {
    auto e = employee(ccText("无设备助手"));
    auto &phone = loaded<mobile::ChatViewController>(e.uuid);
    ASSERT_TRUE(phone.employee());
    // Runs here: this device is not among the other online devices, so no name is found.
    test::run(phone.resolveDeviceName(client));
    EXPECT_FALSE(phone.deviceName());
    // This is a copy, so clearing the device does not touch the entity that the open page holds.
    pilot::AiEmployeeEntity none = *phone.employee();
    none.currentDeviceId = QString();
    test::run(client->employeeManager().saveEmployee(none));
    // A new controller loads the saved employee; the first one still has the entity with its
    // device.
    auto &fresh = loaded<mobile::ChatViewController>(e.uuid);
    test::run(fresh.resolveDeviceName(client));
    EXPECT_FALSE(fresh.deviceName());
}
