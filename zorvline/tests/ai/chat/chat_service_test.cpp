// The assistant chat service on a real space database: loading, ordering, the current
// session, creation, deletion, the rows it writes, and the provider it chooses.
#include "chat_fixture.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "testsupport/x_journey.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/fire_and_forget.h"

#include <poll.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>

#include <memory>
#include <utility>

using namespace zorv;
using namespace zorv::test;

namespace {

Json chatSvcSessionRow(const char *uuid, const char *title, std::int64_t modifiedOn) {
    Json row = Json::object();
    row["uuid"] = uuid;
    row["title"] = title;
    row["model"] = "mock";
    row["createdOn"] = 1000;
    row["modifiedOn"] = modifiedOn;
    row["deleted"] = 0;
    return row;
}

Json chatSvcMessageRow(const char *uuid, const char *session, const char *role, const char *type, const char *content,
                       std::int64_t createdOn, Json metadata = Json()) {
    Json row = Json::object();
    row["uuid"] = uuid;
    row["sessionUuid"] = session;
    row["role"] = role;
    row["type"] = type;
    row["content"] = content;
    row["metadata"] = std::move(metadata);
    row["createdOn"] = createdOn;
    row["deleted"] = 0;
    return row;
}

class ChatServiceTest : public ChatTest {
protected:
    // Hands the space to a child program: its database closed, its configuration on disk, and the
    // child told where both are, with `more` set in its environment too.
    [[nodiscard]] bool handSpaceTo(QProcess &child, const QList<std::pair<QString, QString>> &more = {}) {
        run(LocalDatabase::close());
        if (!BoxStore::instance().flushAll())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_CHAT_CONFIG"), configDir.path());
        env.insert(QStringLiteral("ZORV_CHAT_SPACE"), spaceId);
        for (const auto &[name, value] : more)
            env.insert(name, value);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        return true;
    }
};

// The child programs' start: the parent's configuration and space, secrets kept in memory.
QString chatChildOpenSpace() {
    configService().resetForTests();
    run(configService().init(qEnvironmentVariable("ZORV_CHAT_CONFIG")));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    const QString space = qEnvironmentVariable("ZORV_CHAT_SPACE");
    run(SpaceConfigService::instance().updateCurrentSpace(space));
    return space;
}

// A new current session asking the model at modelUrl; its id goes to the parent on stdout.
ChatSessionPtr chatChildStartSession(ChatServiceImpl &chat, const QString &modelUrl) {
    AIProviderConfig config;
    config.providerType = AIProviderType::openai;
    config.apiKey = QStringLiteral("sk-test");
    config.baseUrl = modelUrl + QStringLiteral("/v1");
    config.model = QStringLiteral("gpt-test");
    run(chat.setProvider(config));
    const ChatSessionPtr session = run(chat.createSession());
    run(chat.setCurrentSession(session->id));
    std::printf("SESSION=%s\n", session->id.toUtf8().constData());
    std::fflush(stdout);
    return session;
}

// A program whose user sends a question in the chat pane and quits ZORV_CHAT_QUIT_AFTER_MS
// later (0: in the same turn), ending as the program's exit does; the space and its
// configuration are the parent's. 0 once its loop has ended, 3 when the question's save did
// not hold the exit as it began.
constexpr const char *kChatTurnAtQuitChild = "chat-turn-at-quit";
const ChildMode chatTurnAtQuitChild(kChatTurnAtQuitChild, [] {
    const QString space = chatChildOpenSpace();
    ChatService &chat = ChatService::forSpace(space);
    const ChatSessionPtr session = run(chat.createSession());
    run(chat.setCurrentSession(session->id));
    auto controller = std::make_unique<ChatSessionController>(session->id);
    const int quitAfter = qEnvironmentVariableIntValue("ZORV_CHAT_QUIT_AFTER_MS");
    const QString question = qEnvironmentVariable("ZORV_CHAT_QUESTION");
    QTimer::singleShot(0, [c = controller.get(), quitAfter, question] {
        const int held = PendingWrites::instance().running();
        fireAndForget(c->sendMessage(question));
        if (PendingWrites::instance().running() == held)
            QCoreApplication::exit(3);
        QTimer::singleShot(quitAfter, [] {
            fireAndForget([]() -> QCoro::Task<> {
                co_await finishWritesBeforeQuit();
                QCoreApplication::quit();
            });
        });
    });
    const int status = QCoreApplication::exec();
    controller.reset(); // the pane would have gone with the window
    return status;
});

// A program that asks the model at ZORV_CHAT_MODEL_URL and quits, ending as the program's exit
// does, while the reply is still coming: once its last piece before the model falls silent is in
// (a streamed reply), or once the reply has begun (ZORV_CHAT_FUNCTIONS=1: the assistant has a
// function, so the model is asked for its reply whole). 0 when the exit stopped the reply and
// it ended; 2 when the reply never came as far, 3 when it still ran after the exit.
constexpr const char *kChatReplyAtQuitChild = "chat-reply-at-quit";
const ChildMode chatReplyAtQuitChild(kChatReplyAtQuitChild, [] {
    const QString space = chatChildOpenSpace();
    const bool functions = qEnvironmentVariable("ZORV_CHAT_FUNCTIONS") == u"1";
    if (functions) {
        ChatFunctionGroup group;
        group.owns = [](const QString &name) { return name == u"find_note"; };
        group.definitions.append(FunctionDefinition{QStringLiteral("find_note"), QStringLiteral("finds a note"),
                                                    Json{{"type", "object"}, {"properties", Json::object()}}});
        group.execute = [](QString name, Json, std::optional<QString>, std::optional<QString>,
                           QString) -> QCoro::Task<FunctionResult> { co_return FunctionResult::success(name); };
        ChatFunctions::addGroup(std::move(group));
    }
    auto &chat = static_cast<ChatServiceImpl &>(ChatService::forSpace(space));
    const ChatSessionPtr session = chatChildStartSession(chat, qEnvironmentVariable("ZORV_CHAT_MODEL_URL"));
    auto controller = std::make_unique<ChatSessionController>(session->id);
    fireAndForget(controller->sendMessage(QStringLiteral("慢慢回答")));
    const bool begun = waitUntil([&] {
        if (functions)
            return session->isStreaming;
        return !session->messages.isEmpty() && session->messages.last().content == u"第二段";
    }, std::chrono::seconds(30));
    if (!begun)
        return 2;
    // The case says when its server has the request, so that the quit meets it under way.
    if (!waitUntil([] {
            pollfd in{0, POLLIN, 0};
            return ::poll(&in, 1, 0) > 0;
        }, std::chrono::seconds(30)))
        return 5;
    run(finishWritesBeforeQuit());
    // Nothing turns the loop after this: what still ran would never end.
    const bool ended = !controller->isStreaming && !session->isStreaming && chat.runningWork() == 0;
    controller.reset();
    return ended ? 0 : 3;
});

// A program whose reply has ended and whose session's title the model is still asked for when
// the program quits, ending as the program's exit does; the model is a server of its own that
// answers the reply and never the title. 0 when the exit aborted the title's request and the
// title's work had ended as the exit returned; 2 when no title was asked for, 3 when it still
// ran after the exit, 4 when its request stayed open.
constexpr const char *kChatTitleAtQuitChild = "chat-title-at-quit";
const ChildMode chatTitleAtQuitChild(kChatTitleAtQuitChild, [] {
    const QString space = chatChildOpenSpace();
    FakeLlmServer model;
    ScriptedReply answer;
    answer.text = {QStringLiteral("答案")};
    model.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(answer));
    model.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
    auto &chat = static_cast<ChatServiceImpl &>(ChatService::forSpace(space));
    const ChatSessionPtr session = chatChildStartSession(chat, model.baseUrl());
    auto controller = std::make_unique<ChatSessionController>(session->id);
    fireAndForget(controller->sendMessage(QStringLiteral("起个标题")));
    if (!waitUntil([&] { return model.requests().size() == 2 && !controller->isStreaming; }, std::chrono::seconds(30)))
        return 2;
    run(finishWritesBeforeQuit());
    // Nothing turns the loop after this in the program: what still ran would never end.
    const bool ended = chat.runningWork() == 0;
    controller.reset();
    if (!ended)
        return 3;
    return waitUntil([&] { return model.requests().last().clientClosed; }, std::chrono::seconds(10)) ? 0 : 4;
});

TEST_F(ChatServiceTest, AFreshSpaceHasNoSessionsAndNoCurrentSession) {
    EXPECT_TRUE(run(chat().getSessions()).isEmpty());
    EXPECT_FALSE(chat().currentSession());
    EXPECT_TRUE(chat().isInitialized());
}

TEST_F(ChatServiceTest, StoredSessionsLoadNewestFirstWithTheirMessagesAndRowsReadLeniently) {
    run(store().createSession(chatSvcSessionRow("B", "乙", 2000)));
    run(store().createSession(chatSvcSessionRow("A", "甲", 5000)));
    run(store().addMessages({
        chatSvcMessageRow("a2", "A", "assistant", "text", "答", 20),
        chatSvcMessageRow("a1", "A", "tool", "image", "问", 10),
        chatSvcMessageRow("a3", "A", "user", "text", "x", 30, "[1,2]"),
        chatSvcMessageRow("a4", "A", "user", "text", "y", 40, ""),
        chatSvcMessageRow("a5", "A", "user", "text", "z", 50, "{not json"),
        chatSvcMessageRow("a6", "A", "user", "functionResult", "Function result: f", 60, R"({"isError":false})"),
        chatSvcMessageRow("b1", "B", "user", "text", "乙的消息", 10),
    }));
    configService().writeConfig<QString>(ChatServiceImpl::currentSessionIdKey(spaceId), QStringLiteral("B"));

    const QList<ChatSessionPtr> sessions = run(chat().getSessions());
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0]->id, QStringLiteral("A"));
    EXPECT_EQ(sessions[1]->id, QStringLiteral("B"));
    EXPECT_EQ(sessions[0]->updatedAt.millisecondsSinceEpoch(), 5000);
    EXPECT_EQ(sessions[0]->spaceId, spaceId);
    EXPECT_EQ(chatMessageTexts(*sessions[0]),
              (QStringList{"user/text:问", "assistant/text:答", "user/text:x", "user/text:y", "user/text:z",
                           "user/functionResult:Function result: f"}));
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(sessions[0]->messages[i].metadata) << i;
    EXPECT_EQ(sessions[0]->messages[5].metadata->dump(), R"({"isError":false})");
    ASSERT_TRUE(chat().currentSession());
    EXPECT_EQ(chat().currentSession()->id, QStringLiteral("B"));
    EXPECT_EQ(chat().getSessionSync(QStringLiteral("A")), sessions[0]);
}

TEST_F(ChatServiceTest, AStoredCurrentIdOfADeletedSessionLeavesNoCurrentSession) {
    run(store().createSession(chatSvcSessionRow("gone", "旧", 2000)));
    run(store().deleteSession(QStringLiteral("gone")));
    configService().writeConfig<QString>(ChatServiceImpl::currentSessionIdKey(spaceId), QStringLiteral("gone"));
    EXPECT_TRUE(run(chat().getSessions()).isEmpty());
    EXPECT_FALSE(chat().currentSession());
}

TEST_F(ChatServiceTest, CreatedSessionsAreNewAndNotCurrentAndSwitchingStoresTheId) {
    const ChatSessionPtr one = run(chat().createSession());
    const ChatSessionPtr two = run(chat().createSession());
    EXPECT_EQ(one->title, QStringLiteral("新对话"));
    EXPECT_EQ(two->title, QStringLiteral("新对话"));
    EXPECT_NE(one->id, two->id);
    EXPECT_FALSE(chat().currentSession());
    EXPECT_EQ(sql(QStringLiteral("SELECT model FROM ai_chat_session")).size(), 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT model FROM ai_chat_session")).at(0).value(QStringLiteral("model")).toText(),
              QStringLiteral("mock"));

    run(chat().setCurrentSession(QStringLiteral("unknown")));
    EXPECT_FALSE(chat().currentSession());
    EXPECT_FALSE(configService().readConfig<QString>(ChatServiceImpl::currentSessionIdKey(spaceId)));
    run(chat().setCurrentSession(two->id));
    EXPECT_EQ(chat().currentSession(), two);
    EXPECT_EQ(ContextService::instance().currentSessionId(), two->id);
    EXPECT_EQ(configService().readConfig<QString>(ChatServiceImpl::currentSessionIdKey(spaceId)), two->id);

    ChatServiceImpl &again = restart();
    EXPECT_EQ(run(again.getSessions()).size(), 2);
    ASSERT_TRUE(again.currentSession());
    EXPECT_EQ(again.currentSession()->id, two->id);
}

TEST_F(ChatServiceTest, PermissionCardsAreNeverStored) {
    const ChatSessionPtr s = run(chat().createSession());
    s->addMessage(ChatMessage::user(QStringLiteral("删掉它")));
    s->addMessage(ChatMessage::permissionRequest(std::nullopt, QStringLiteral("删除笔记"), QStringLiteral("delete_note"),
                                                 QStringLiteral("note"), std::nullopt, QStringLiteral("r1")));
    s->addMessage(ChatMessage::functionResultMessage(QStringLiteral("delete_note"), QStringLiteral("{}"), std::nullopt,
                                                     QStringLiteral("1700000000000"), false));
    run(chat().saveSessionHistory(s));
    const ChatSessionPtr back = run(restart().getSession(s->id));
    ASSERT_TRUE(back);
    EXPECT_EQ(chatMessageTexts(*back),
              (QStringList{"user/text:删掉它", "user/functionResult:Function result: delete_note"}));
    EXPECT_EQ(back->messages[1].functionResult, QStringLiteral("{}"));
}

TEST_F(ChatServiceTest, DeletingTheCurrentSessionRemovesItEverywhereButTheStoredKey) {
    const ChatSessionPtr s = run(chat().createSession());
    s->addMessage(ChatMessage::user(QStringLiteral("你好")));
    run(chat().saveSessionHistory(s));
    run(chat().setCurrentSession(s->id));
    ContextService::instance().setContextForSession(s->id, ChatContext::task(QString(), QStringLiteral("t"), QStringLiteral("周报")));
    run(chat().deleteSession(s->id));
    EXPECT_FALSE(chat().currentSession());
    EXPECT_FALSE(chat().getSessionSync(s->id));
    EXPECT_FALSE(ContextService::instance().getContextForSession(s->id));
    EXPECT_EQ(configService().readConfig<QString>(ChatServiceImpl::currentSessionIdKey(spaceId)), s->id);
    EXPECT_TRUE(configService().readRaw(ChatServiceImpl::sessionProjectKey(spaceId, s->id)).has_value());
    EXPECT_EQ(sql(QStringLiteral("SELECT uuid FROM ai_chat_message WHERE deleted = 0")).size(), 0);
    EXPECT_TRUE(run(restart().getSessions()).isEmpty());
    EXPECT_FALSE(chat().currentSession());
}

TEST_F(ChatServiceTest, SavesWriteOnlyChangedRowsInOneTransactionAndInOrder) {
    const ChatSessionPtr s = run(chat().createSession());
    for (const char *text : {"一", "二", "三"})
        s->addMessage(ChatMessage::user(QString::fromUtf8(text)));
    run(chat().saveSessionHistory(s));
    const auto rowIds = [&] {
        QHash<QString, qint64> ids;
        for (const SqlRow &r : sql(QStringLiteral("SELECT id, uuid, content, deleted FROM ai_chat_message")))
            ids.insert(r.value(QStringLiteral("uuid")).toText() + u'|' + r.value(QStringLiteral("content")).toText() +
                           u'|' + QString::number(r.value(QStringLiteral("deleted")).toInt()),
                       r.value(QStringLiteral("id")).toInt());
        return ids;
    };
    const QHash<QString, qint64> before = rowIds();
    ASSERT_EQ(before.size(), 3);

    // The second message changes, the third goes: the first row is left alone.
    const QString firstId = s->messages[0].id, secondId = s->messages[1].id, thirdId = s->messages[2].id;
    s->messages[1].content = QStringLiteral("二（改）");
    s->messages.removeLast();
    run(chat().saveSessionHistory(s));
    const QHash<QString, qint64> after = rowIds();
    EXPECT_EQ(after.value(firstId + QStringLiteral("|一|0")), before.value(firstId + QStringLiteral("|一|0")));
    EXPECT_TRUE(after.contains(secondId + QStringLiteral("|二（改）|0")));
    EXPECT_TRUE(after.contains(thirdId + QStringLiteral("|三|1")));

    // A write that fails leaves the stored conversation as it was.
    auto db = run(LocalDatabase::getInstance(databasePath()));
    run(db->execute(QStringLiteral("CREATE TRIGGER chat_boom BEFORE INSERT ON ai_chat_message WHEN NEW.content = 'boom' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    s->messages.removeFirst();
    s->addMessage(ChatMessage::user(QStringLiteral("boom")));
    run(chat().saveSessionHistory(s));
    EXPECT_EQ(sql(QStringLiteral("SELECT uuid FROM ai_chat_message WHERE deleted = 0")).size(), 2);
    run(db->execute(QStringLiteral("DROP TRIGGER chat_boom")));

    // Two saves started together run in order; the stored rows are the session as it is last.
    s->messages.last().content = QStringLiteral("四");
    QCoro::Task<> first = chat().saveSessionHistory(s);
    s->addMessage(ChatMessage::user(QStringLiteral("五")));
    QCoro::Task<> second = chat().saveSessionHistory(s);
    run(std::move(first));
    run(std::move(second));
    QStringList present;
    for (const SqlRow &r : sql(QStringLiteral("SELECT content FROM ai_chat_message WHERE deleted = 0 ORDER BY createdOn, id")))
        present.append(r.value(QStringLiteral("content")).toText());
    EXPECT_EQ(present, (QStringList{"二（改）", "四", "五"}));
    EXPECT_EQ(chatMessageTexts(*run(restart().getSession(s->id))),
              (QStringList{"user/text:二（改）", "user/text:四", "user/text:五"}));
}

// The program's event loop ends while a save waits on its database steps (a question just
// asked, then the window closed): the quit drives the save to its commit.
TEST_F(ChatServiceTest, ASaveUnderWayWhenTheProgramQuitsIsCommittedBeforeItEnds) {
    const QString path = databasePath();
    const ChatSessionPtr s = run(chat().createSession());
    s->addMessage(ChatMessage::user(QStringLiteral("你好")));
    QCoro::Task<> saving = chat().saveSessionHistory(s);
    ASSERT_EQ(chat().runningSaves(), 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(chat().runningSaves(), 0);
    // Read by another process, as the next start reads it.
    EXPECT_EQ(journeyRows(path, QStringLiteral("SELECT content FROM ai_chat_message WHERE role = 'user' AND deleted = 0")),
              QStringList{QStringLiteral("你好")});
    run(std::move(saving));
}

// A save after appends walks the new messages only; edits told by notifyChanged, and a
// change of the last saved message, are still written.
TEST_F(ChatServiceTest, SavesAfterAppendsAndToldEditsKeepTheStoredRowsRight) {
    const ChatSessionPtr s = run(chat().createSession());
    for (const char *text : {"一", "二", "三"})
        s->addMessage(ChatMessage::user(QString::fromUtf8(text)));
    run(chat().saveSessionHistory(s));
    const auto stored = [&] {
        QStringList rows;
        for (const SqlRow &r : sql(QStringLiteral("SELECT content FROM ai_chat_message WHERE deleted = 0 ORDER BY createdOn, id")))
            rows.append(r.value(QStringLiteral("content")).toText());
        return rows;
    };
    const auto storedId = [&](const QString &content) {
        const auto rows = sql(QStringLiteral("SELECT id FROM ai_chat_message WHERE deleted = 0 AND content = '") + content +
                              QStringLiteral("'"));
        return rows.isEmpty() ? qint64(-1) : rows[0].value(QStringLiteral("id")).toInt();
    };
    const qint64 firstRow = storedId(QStringLiteral("一"));
    s->addMessage(ChatMessage::permissionRequest(std::nullopt, QStringLiteral("删除笔记"), QStringLiteral("delete_note"),
                                                 QStringLiteral("note"), std::nullopt, QStringLiteral("r1")));
    s->addMessage(ChatMessage::user(QStringLiteral("四")));
    run(chat().saveSessionHistory(s));
    EXPECT_EQ(stored(), (QStringList{"一", "二", "三", "四"}));
    EXPECT_EQ(storedId(QStringLiteral("一")), firstRow) << "an unchanged row is left alone";

    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList expected;
    } steps[] = {
        {"the last saved message changed in place", [&] { s->messages.last().content = QStringLiteral("四（改）"); },
         {"一", "二", "三", "四（改）"}},
        {"an earlier message changed and told",
         [&] {
             s->messages[0].content = QStringLiteral("一（改）");
             s->notifyChanged();
         },
         {"一（改）", "二", "三", "四（改）"}},
        {"a message removed and told",
         [&] {
             s->messages.removeAt(1);
             s->notifyChanged();
         },
         {"一（改）", "三", "四（改）"}},
        {"appends after the told edits", [&] { s->addMessage(ChatMessage::user(QStringLiteral("五 😀"))); },
         {"一（改）", "三", "四（改）", "五 😀"}},
        {"the list cut shorter", [&] { s->messages = s->messages.mid(0, 2); }, {"一（改）", "三"}},
    };
    for (const Step &step : steps) {
        step.change();
        run(chat().saveSessionHistory(s));
        EXPECT_EQ(stored(), step.expected) << step.what;
    }
    QStringList back;
    for (const ChatMessage &m : run(restart().getSession(s->id))->messages)
        back.append(m.content);
    EXPECT_EQ(back, (QStringList{"一（改）", "三"}));
}

TEST_F(ChatServiceTest, ProvidersFollowTheConfiguration) {
    run(chat().setProvider(serverConfig(AIProviderType::deepseek)));
    EXPECT_TRUE(dynamic_cast<OpenAIProvider *>(chat().currentProvider().get()));
    const auto before = chat().currentProvider();
    QString error;
    try {
        run(chat().setProvider(serverConfig(AIProviderType::ollama)));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(error, QStringLiteral("Ollama 请使用 AIConnectionTester"));
    EXPECT_EQ(chat().currentProvider(), before);

    // Selecting a configuration in the space reloads the provider.
    AIConfigInfo info;
    info.uuid = QStringLiteral("cfg-1");
    info.name = QStringLiteral("测试");
    info.providerType = AIProviderType::anthropic;
    info.apiKey = QStringLiteral("sk-a");
    info.baseUrl = server.baseUrl();
    info.model = QStringLiteral("claude-test");
    info.isSelected = true;
    run(AIConfigServiceImpl::instance(spaceId).saveConfig(info));
    EXPECT_TRUE(waitUntil([&] { return chat().currentProvider() != before && chat().currentProvider(); }));
    EXPECT_FALSE(dynamic_cast<OpenAIProvider *>(chat().currentProvider().get()));
}

} // namespace

TEST_F(ChatServiceTest, SavesOfALoadedSessionWriteItsChangesAndRemovalsOnly) {
    const ChatSessionPtr s = run(chat().createSession());
    for (const char *text : {"一", "二", "三", "四"})
        s->addMessage(ChatMessage::user(QString::fromUtf8(text)));
    run(chat().saveSessionHistory(s));
    ChatSessionPtr loaded = run(restart().getSession(s->id));
    ASSERT_TRUE(loaded);
    loaded->messages.removeAt(1);
    loaded->messages[2].content = QStringLiteral("四（改）");
    loaded->addMessage(ChatMessage::user(QStringLiteral("五 😀")));
    run(chat().saveSessionHistory(loaded));
    QStringList rows;
    for (const SqlRow &r : sql(QStringLiteral("SELECT content, deleted FROM ai_chat_message ORDER BY createdOn, id")))
        rows.append(r.value(QStringLiteral("content")).toText() + u'|' + QString::number(r.value(QStringLiteral("deleted")).toInt()));
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"一|0", "三|0", "二|1", "五 😀|0", "四（改）|0"}));
    EXPECT_EQ(chatMessageTexts(*run(restart().getSession(s->id))),
              (QStringList{"user/text:一", "user/text:三", "user/text:四（改）", "user/text:五 😀"}));
}

// A question sent just before the program quits is in the space at the next start, however
// soon after the send the quit comes.
TEST_F(ChatServiceTest, AQuestionSentAsTheProgramQuitsIsStored) {
    for (const int quitAfter : {0, 1, 5, 20}) {
        SCOPED_TRACE(quitAfter);
        const QString question = QStringLiteral("退出前的问题 %1").arg(quitAfter);
        QProcess child;
        ASSERT_TRUE(handSpaceTo(child, {{QStringLiteral("ZORV_CHAT_QUIT_AFTER_MS"), QString::number(quitAfter)},
                                        {QStringLiteral("ZORV_CHAT_QUESTION"), question}}));
        child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(kChatTurnAtQuitChild)});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string output = child.readAll().right(3000).toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        ASSERT_EQ(child.exitCode(), 0) << output;
        auto db = run(LocalDatabase::getInstance(databasePath()));
        const SqlRows rows = run(db->query(
            QStringLiteral("SELECT uuid FROM ai_chat_message WHERE role = 'user' AND deleted = 0 AND content = ?"), sqlArgs(question)));
        EXPECT_EQ(rows.size(), 1) << output;
    }
}


// A reply the model is still sending when the program quits is stopped as the user's stop stops
// it: the exit aborts the request and waits for the reply to end, and the next start finds the
// reply as far as it had come.
TEST_F(ChatServiceTest, AReplyStillComingAsTheProgramQuitsIsStoppedAndKeptAsFarAsItCame) {
    struct Case {
        const char *label;
        bool functions;
        QStringList stored; // after the question
    };
    const Case cases[] = {
        {"a streamed reply, silent after two pieces", false, {"第一段", "第二段"}},
        {"a reply asked for whole, never answered", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedReply reply;
        reply.text = {QStringLiteral("第一段"), QStringLiteral("第二段"), QStringLiteral("第三段")};
        server.enqueue(QStringLiteral("v1/chat/completions"),
                       c.functions ? FakeLlmReply::stalled() : FakeLlmReply::openAiStream(reply).stallingAfter(3));
        const int requestsBefore = int(server.requests().size());
        QProcess child;
        ASSERT_TRUE(handSpaceTo(child, {{QStringLiteral("ZORV_CHAT_MODEL_URL"), server.baseUrl()},
                                        {QStringLiteral("ZORV_CHAT_FUNCTIONS"), c.functions ? QStringLiteral("1") : QStringLiteral("0")}}));
        child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(kChatReplyAtQuitChild)});
        // The model server answers from this loop while the child runs; the child quits once told
        // that the server has its request.
        bool told = false;
        ASSERT_TRUE(waitUntil([&] {
            if (!told && int(server.requests().size()) > requestsBefore) {
                child.write("go\n");
                told = true;
            }
            return child.state() == QProcess::NotRunning;
        }, std::chrono::seconds(60)));
        const QByteArray said = child.readAll();
        const std::string output = said.right(3000).toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        ASSERT_EQ(child.exitCode(), 0) << output;
        ASSERT_EQ(int(server.requests().size()), requestsBefore + 1) << "the stopped reply was not asked again";
        EXPECT_TRUE(server.requests().last().clientClosed);
        const qsizetype at = said.indexOf("SESSION=");
        ASSERT_GE(at, 0) << output;
        const QString sessionId = QString::fromUtf8(said.mid(at + 8, said.indexOf('\n', at) - at - 8));
        const ChatSessionPtr stored = run(restart().getSession(sessionId));
        ASSERT_TRUE(stored) << sessionId.toStdString();
        QStringList expected{QStringLiteral("user/text:慢慢回答")};
        for (const QString &piece : c.stored)
            expected.append(QStringLiteral("assistant/text:") + piece);
        EXPECT_EQ(chatMessageTexts(*stored), expected);
    }
}

// A title the model is still asked for when the program quits is given up: the exit aborts its
// request rather than leave it waiting past the end of the loop, and the next start finds the
// reply whole and the session under its first title.
TEST_F(ChatServiceTest, ATitleStillAskedForAsTheProgramQuitsIsGivenUp) {
    QProcess child;
    ASSERT_TRUE(handSpaceTo(child));
    child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(kChatTitleAtQuitChild)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAll();
    const std::string output = said.right(3000).toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(child.exitCode(), 0) << output;
    const qsizetype at = said.indexOf("SESSION=");
    ASSERT_GE(at, 0) << output;
    const QString sessionId = QString::fromUtf8(said.mid(at + 8, said.indexOf('\n', at) - at - 8));
    const ChatSessionPtr stored = run(restart().getSession(sessionId));
    ASSERT_TRUE(stored) << sessionId.toStdString();
    EXPECT_EQ(stored->title, QStringLiteral("新对话"));
    // The reply as it ended: its text and the closing message.
    EXPECT_EQ(chatMessageTexts(*stored), (QStringList{QStringLiteral("user/text:起个标题"), QStringLiteral("assistant/text:答案"),
                                                      QStringLiteral("assistant/text:")}));
}
