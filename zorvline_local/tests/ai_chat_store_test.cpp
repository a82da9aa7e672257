#include "store_fixture.h"

#include "zorvline_client/record_fields.h"
#include "zorvline_local/ai_chat_daos.h"
#include "zorvline_local/local_ai_chat_service.h"

using namespace zorv;

namespace {
class AIChatStoreTest : public StoreTest {
protected:
    LocalAIChatService &chat() { return LocalAIChatService::getInstance(path); }
    QStringList messageUuids(const QString &session) {
        QStringList out;
        for (const Json &m : test::run(chat().getMessages(session)))
            out << m["uuid"].get<QString>();
        return out;
    }
    QStringList sessionUuids() {
        QStringList out;
        for (const Json &s : test::run(chat().getSessions()))
            out << s["uuid"].get<QString>();
        return out;
    }
};

Json chatMessage(const char *uuid, const char *session, std::int64_t createdOn) {
    return Json{{"uuid", uuid}, {"sessionUuid", session}, {"content", uuid}, {"createdOn", createdOn}};
}
} // namespace

TEST_F(AIChatStoreTest, MissingValuesAreStoredWithTheirDefaults) {
    test::run(chat().createSession(Json{{"uuid", "s1"}}));
    test::run(chat().addMessages({Json{{"uuid", "m1"}, {"sessionUuid", "s1"}}}));

    const auto session = test::run(chat().getSession(QStringLiteral("s1")));
    ASSERT_TRUE(session);
    EXPECT_EQ((*session)["title"], "");
    EXPECT_EQ((*session)["model"], "");
    EXPECT_EQ((*session)["createdOn"], 0);
    EXPECT_EQ((*session)["modifiedOn"], 0);
    // Columns, not only the maps: no NULL where the defaults belong.
    EXPECT_EQ(column(QStringLiteral("SELECT title || '|' || model || '|' || createdOn FROM ai_chat_session")),
              QStringList{"||0"});
    EXPECT_EQ(column(QStringLiteral("SELECT role || '|' || type || '|' || content || '|' || createdOn FROM ai_chat_message")),
              QStringList{"user|text||0"});

    // The map keys come back in column order, with NULL for the unset ones and no id of its own.
    const Json message = test::run(chat().getMessages(QStringLiteral("s1"))).at(0);
    std::vector<std::string> keys;
    for (auto it = message.begin(); it != message.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "uuid", "userId", "sessionUuid", "role", "type", "content",
                                              "functionName", "functionArguments", "functionResult", "metadata",
                                              "createdOn", "deleted"}));
    EXPECT_TRUE(message["functionName"].is_null());
    EXPECT_EQ(ChatMessageInfo::fromMap(message).toString(), QStringLiteral("ChatMessageInfo(uuid: m1, role: user, type: text)"));
    EXPECT_EQ(ChatSessionInfo::fromMap(Json{{"uuid", "s"}, {"title", "标题 🙂"}, {"model", "gpt"}}).toString(),
              QStringLiteral("ChatSessionInfo(uuid: s, title: 标题 🙂, model: gpt)"));
    EXPECT_FALSE(ChatSessionInfo::fromMap(Json{{"uuid", "s"}}).toMap().contains("id"));
}

TEST_F(AIChatStoreTest, MapsWithValuesOfTheWrongKindFailBeforeAnythingIsWritten) {
    struct Case {
        const char *name;
        Json map;
    };
    const Case cases[] = {
        {"no uuid", Json{{"sessionUuid", "s"}}},
        {"uuid not a text", Json{{"uuid", 7}, {"sessionUuid", "s"}}},
        {"no session", Json{{"uuid", "m"}}},
        {"text in an integer", Json{{"uuid", "m"}, {"sessionUuid", "s"}, {"createdOn", "yesterday"}}},
        {"real in an integer", Json{{"uuid", "m"}, {"sessionUuid", "s"}, {"createdOn", 1.5}}},
        {"integer in a text", Json{{"uuid", "m"}, {"sessionUuid", "s"}, {"role", 1}}},
        {"flag in an integer", Json{{"uuid", "m"}, {"sessionUuid", "s"}, {"deleted", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The good map before the bad one is not written either.
        EXPECT_THROW(test::run(chat().addMessages({chatMessage("ok", "s", 1), c.map})), RecordTypeError);
    }
    EXPECT_THROW(test::run(chat().createSession(Json{{"uuid", "s"}, {"title", 3}})), RecordTypeError);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ai_chat_message")), QStringList{"0"});
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ai_chat_session")), QStringList{"0"});
}

TEST_F(AIChatStoreTest, SessionsListNewestFirstAndDeletionHidesFromTheListOnly) {
    test::run(chat().createSession(Json{{"uuid", "old"}, {"modifiedOn", 100}}));
    test::run(chat().createSession(Json{{"uuid", "new"}, {"modifiedOn", 300}}));
    test::run(chat().createSession(Json{{"uuid", "mid"}, {"modifiedOn", 200}}));
    // A row whose deleted is NULL is present.
    test::run(db()->execute(QStringLiteral("UPDATE ai_chat_session SET deleted = NULL WHERE uuid = 'mid'")));
    EXPECT_EQ(sessionUuids(), (QStringList{"new", "mid", "old"}));

    test::run(chat().addMessages({chatMessage("m1", "new", 1)}));
    test::run(db()->execute(QStringLiteral(
        "INSERT INTO ai_generated_file (uuid, sessionUuid, fileName, createdOn) VALUES ('f1', 'new', 'a.txt', 1)")));
    test::run(chat().deleteSession(QStringLiteral("new")));
    EXPECT_EQ(sessionUuids(), (QStringList{"mid", "old"}));
    const auto deleted = test::run(chat().getSession(QStringLiteral("new")));
    ASSERT_TRUE(deleted);
    EXPECT_EQ((*deleted)["deleted"], 1);
    EXPECT_TRUE(messageUuids(QStringLiteral("new")).isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT deleted FROM ai_generated_file")), QStringList{"1"});
    // The soft deletions write nothing else.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ai_chat_session WHERE deleteTime IS NOT NULL")),
              QStringList{"0"});

    // A uuid no row has changes nothing and does not fail.
    test::run(chat().deleteSession(QStringLiteral("nobody")));
    test::run(chat().deleteMessages(QStringLiteral("nobody")));
    EXPECT_EQ(sessionUuids(), (QStringList{"mid", "old"}));
    EXPECT_FALSE(test::run(chat().getSession(QStringLiteral("nobody"))));
}

TEST_F(AIChatStoreTest, DeleteSessionIsOneTransaction) {
    test::run(chat().createSession(Json{{"uuid", "s"}}));
    test::run(chat().addMessages({chatMessage("m1", "s", 1)}));
    // The last of the three steps fails: the first two must not stay.
    test::run(db()->execute(QStringLiteral("DROP TABLE ai_generated_file")));
    EXPECT_THROW(test::run(chat().deleteSession(QStringLiteral("s"))), SqliteError);
    EXPECT_EQ(sessionUuids(), QStringList{"s"});
    EXPECT_EQ(messageUuids(QStringLiteral("s")), QStringList{"m1"});
}

TEST_F(AIChatStoreTest, MessagesReAddedOverDeletedRowsAreListedAgain) {
    test::run(chat().addMessages({chatMessage("b", "s", 2), chatMessage("a", "s", 1), chatMessage("x", "other", 1)}));
    EXPECT_EQ(messageUuids(QStringLiteral("s")), (QStringList{"a", "b"}));

    // A save: the session's messages marked deleted, then the conversation written again.
    test::run(chat().deleteMessages(QStringLiteral("s")));
    EXPECT_TRUE(messageUuids(QStringLiteral("s")).isEmpty());
    EXPECT_EQ(messageUuids(QStringLiteral("other")), QStringList{"x"});
    Json gone = chatMessage("c", "s", 3);
    gone["deleted"] = 1;
    test::run(chat().addMessages({chatMessage("a", "s", 1), gone}));
    EXPECT_EQ(messageUuids(QStringLiteral("s")), QStringList{"a"});
    // Replaced, not added: one row per uuid.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ai_chat_message WHERE uuid = 'a'")), QStringList{"1"});
    EXPECT_EQ(column(QStringLiteral("SELECT deleted FROM ai_chat_message WHERE uuid = 'a'")), QStringList{"<null>"});

    // An empty list writes nothing.
    test::run(chat().addMessages({}));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM ai_chat_message")), QStringList{"4"});
}

TEST_F(AIChatStoreTest, UpdateSessionClearsWhatTheMapDoesNotCarry) {
    test::run(chat().createSession(Json{{"uuid", "s"},
                                        {"userId", 5},
                                        {"title", "t"},
                                        {"createBy", "ann"},
                                        {"createTime", 10},
                                        {"modifiedOn", 10}}));
    test::run(chat().updateSession(Json{{"uuid", "s"}, {"title", "新标题"}, {"modifiedOn", 20}}));
    const Json s = *test::run(chat().getSession(QStringLiteral("s")));
    EXPECT_EQ(s["title"], "新标题");
    EXPECT_EQ(s["modifiedOn"], 20);
    EXPECT_TRUE(s["userId"].is_null());
    EXPECT_TRUE(s["createBy"].is_null());
    EXPECT_TRUE(s["createTime"].is_null());
    EXPECT_EQ(s["createdOn"], 0);
}

TEST_F(AIChatStoreTest, ServicesAndDataAccessObjectsAreSharedPerFile) {
    EXPECT_EQ(&LocalAIChatService::getInstance(path), &LocalAIChatService::getInstance(path));
    EXPECT_NE(&LocalAIChatService::getInstance(path), &LocalAIChatService::getInstance(std::nullopt));
    EXPECT_EQ(&LocalAIChatService::getInstance(std::nullopt), &LocalAIChatService::getInstance(QStringLiteral("default")));
    auto handle = db();
    EXPECT_EQ(&ChatSessionDao::getInstance(handle), &ChatSessionDao::getInstance(handle));
    EXPECT_EQ(&ChatMessageDao::getInstance(handle), &ChatMessageDao::getInstance(handle));

    // A handle closed since is opened again on the next call.
    test::run(chat().createSession(Json{{"uuid", "s"}}));
    test::run(LocalDatabase::close());
    EXPECT_EQ(sessionUuids(), QStringList{"s"});
}

TEST_F(AIChatStoreTest, SavedEditsMarkOnlyTheNamedMessagesOfTheirSessionDeleted) {
    test::run(chat().createSession(Json{{"uuid", "s1"}}));
    test::run(chat().createSession(Json{{"uuid", "s2"}}));
    test::run(chat().addMessages({chatMessage("a", "s1", 1), chatMessage("b", "s1", 2), chatMessage("c", "s2", 3)}));
    // "c" belongs to another session and "zz" to none: both are left as they are.
    test::run(chat().saveSessionEdits(Json{{"uuid", "s1"}, {"title", "改"}}, {chatMessage("d", "s1", 4)},
                                      QStringList{"b", "c", "zz"}));
    EXPECT_EQ(messageUuids(QStringLiteral("s1")), (QStringList{"a", "d"}));
    EXPECT_EQ(messageUuids(QStringLiteral("s2")), QStringList{"c"});
    EXPECT_EQ((*test::run(chat().getSession(QStringLiteral("s1"))))["title"], "改");
    // A session not stored yet is inserted.
    test::run(chat().saveSessionEdits(Json{{"uuid", "s3"}}, {chatMessage("e", "s3", 5)}, {}));
    EXPECT_EQ(messageUuids(QStringLiteral("s3")), QStringList{"e"});
}
