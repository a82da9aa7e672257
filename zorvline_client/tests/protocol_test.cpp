// Decoding by type and by class name, with the hand-over to the authentication module.
#include "record_filler.h"

#include "zorvline_client/protocol.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

Protocol &protocol() { return Protocol::instance(); }

// A record type that only the authentication module knows.
struct AuthUser {
    QString name;
};

class FakeAuthTable : public AuthModuleTable {
public:
    QString moduleName() const override { return QStringLiteral("auth"); }
    std::optional<std::any> deserialize(const Json &data, const std::type_info &type) override {
        if (type == typeid(AuthUser))
            return std::any(AuthUser{QString::fromStdString(data.value("name", ""))});
        if (type == typeid(double))
            return std::any(QStringLiteral("wrong type on purpose"));
        return std::nullopt;
    }
    std::any deserializeByClassName(const Json &envelope) override {
        lastEnvelope = envelope;
        if (envelope["className"] == "UserInfo")
            return deserialize(envelope["data"], typeid(AuthUser)).value();
        throw TypeNotFoundError("auth: unknown");
    }
    Json lastEnvelope;
};

class AuthModuleScope {
public:
    explicit AuthModuleScope(std::shared_ptr<AuthModuleTable> table) : _previous(protocol().authModule()) {
        protocol().setAuthModule(std::move(table));
    }
    ~AuthModuleScope() { protocol().setAuthModule(_previous); }

private:
    std::shared_ptr<AuthModuleTable> _previous;
};

} // namespace

TEST(Protocol, RecordTargetsNeedObjects) {
    EXPECT_THROW(protocol().deserialize<ZorvNote>(Json()), RecordTypeError);
    EXPECT_THROW(protocol().deserialize<ZorvNote>(Json::array()), RecordTypeError);
    EXPECT_FALSE(protocol().deserialize<std::optional<ZorvNote>>(Json()));
    const ZorvNote note = test::filledRecord<ZorvNote>();
    EXPECT_TRUE(protocol().deserialize<ZorvNote>(note.toJson()) == note);
    EXPECT_TRUE(*protocol().deserialize<std::optional<ZorvNote>>(note.toJson()) == note);
    // A failing fromJson fails the decoding.
    Json broken = note.toJson();
    broken.erase("deleted");
    EXPECT_THROW(protocol().deserialize<ZorvNote>(broken), RecordTypeError);
}

TEST(Protocol, ListsAndTexts) {
    EXPECT_TRUE(protocol().deserialize<QList<ZorvTask>>(Json::array()).isEmpty());
    EXPECT_THROW(protocol().deserialize<QList<ZorvTask>>(Json::array({nullptr})), RecordTypeError);
    EXPECT_THROW(protocol().deserialize<QList<ZorvTask>>(Json::object()), RecordTypeError);
    const ZorvTask task = test::filledRecord<ZorvTask>();
    const auto tasks = protocol().deserialize<QList<ZorvTask>>(Json::array({task.toJson(), task.toJson()}));
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_TRUE(tasks[1] == task);

    EXPECT_EQ(protocol().deserialize<QStringList>(Json::array({"a", "b"})), QStringList({"a", "b"}));
    EXPECT_THROW(protocol().deserialize<QStringList>(Json::array({"a", 1})), RecordTypeError);
    EXPECT_FALSE(protocol().deserialize<std::optional<QStringList>>(Json()));
    EXPECT_THROW(protocol().deserialize<QStringList>(Json()), RecordTypeError);

    const Json map = Json{{"a", 1}, {"b", Json::array({true})}};
    EXPECT_EQ(protocol().deserialize<Json>(map), map);
    EXPECT_THROW(protocol().deserialize<Json>(Json::array()), RecordTypeError);
}

TEST(Protocol, PrimitivesGoToThePrimitiveDecoder) {
    EXPECT_TRUE(protocol().deserialize<bool>(Json(true)));
    EXPECT_THROW(protocol().deserialize<bool>(Json("true")), RecordTypeError);
    EXPECT_THROW(protocol().deserialize<bool>(Json()), RecordTypeError);
    EXPECT_FALSE(protocol().deserialize<std::optional<bool>>(Json()));
    EXPECT_EQ(protocol().deserialize<QString>(Json("x")), QStringLiteral("x"));
    EXPECT_EQ(protocol().deserialize<std::int64_t>(Json(42)), 42);
    EXPECT_THROW(protocol().deserialize<std::int64_t>(Json(4.2)), RecordTypeError);
    EXPECT_EQ(protocol().deserialize<double>(Json(4)), 4.0);
    EXPECT_EQ(protocol().deserialize<Moment>(Json("2024-03-05T09:07:01.250Z")), Moment::utc(2024, 3, 5, 9, 7, 1, 250));
    EXPECT_EQ(protocol().deserialize<QUuid>(Json("0F8FAD5B-D9CB-469F-A165-70867728950E")),
              QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    EXPECT_THROW(protocol().deserialize<QUuid>(Json("x")), RecordTypeError);
    EXPECT_EQ(protocol().deserialize<QByteArray>(Json("aGk=")), QByteArray("hi"));
    EXPECT_EQ(protocol().deserialize<std::chrono::milliseconds>(Json(1500)), std::chrono::milliseconds(1500));
    // ZorvPageFilter has no entry of its own and nothing else knows it.
    EXPECT_THROW(protocol().deserialize<ZorvPageFilter>(Json::object()), TypeNotFoundError);
    EXPECT_THROW(protocol().deserialize<AuthUser>(Json::object()), TypeNotFoundError);
}

TEST(Protocol, EveryClassNameDecodesItsRecord) {
    int count = 0;
    ClassNameRecords::forEach([&]<class R>() {
        SCOPED_TRACE(R::className);
        const R record = test::filledRecord<R>();
        const std::any value = protocol().deserializeByClassName(Json{{"className", R::className}, {"data", record.toJson()}});
        const R *decoded = std::any_cast<R>(&value);
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(*decoded == record);
        ++count;
    });
    EXPECT_EQ(count, 40);

    const ZorvNoteShare share = test::filledRecord<ZorvNoteShare>();
    const std::any byName = protocol().deserializeByClassName(Json{{"className", "ZorvNoteShare"}, {"data", share.toJson()}});
    EXPECT_TRUE(std::any_cast<ZorvNoteShare>(byName) == protocol().deserialize<ZorvNoteShare>(share.toJson()));
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", "ZorvNote"}, {"data", nullptr}}), RecordTypeError);
}

TEST(Protocol, ByNameFallsBackToPrimitivesAndFailsForUnknownNames) {
    EXPECT_FALSE(protocol().deserializeByClassName(Json{{"className", "null"}, {"data", nullptr}}).has_value());
    EXPECT_EQ(std::any_cast<std::int64_t>(protocol().deserializeByClassName(Json{{"className", "int"}, {"data", 7}})), 7);
    EXPECT_EQ(std::any_cast<QString>(protocol().deserializeByClassName(Json{{"className", "String"}, {"data", "s"}})),
              QStringLiteral("s"));
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", "ZorvPageFilter"}, {"data", Json::object()}}),
                 TypeNotFoundError);
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", "Nothing"}, {"data", 1}}), TypeNotFoundError);
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", 5}, {"data", 1}}), TypeNotFoundError);
    // Without a module, a prefixed name is just unknown.
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", "auth.UserInfo"}, {"data", Json::object()}}),
                 TypeNotFoundError);
}

TEST(Protocol, HandsOverToTheAuthenticationModule) {
    auto table = std::make_shared<FakeAuthTable>();
    AuthModuleScope scope(table);

    const std::any value = protocol().deserializeByClassName(Json{{"className", "auth.UserInfo"}, {"data", {{"name", "ann"}}}});
    EXPECT_EQ(std::any_cast<AuthUser>(value).name, QStringLiteral("ann"));
    EXPECT_EQ(table->lastEnvelope["className"], "UserInfo");
    EXPECT_EQ(table->lastEnvelope["data"]["name"], "ann");
    // The module's own failure passes through.
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", "auth.Other"}, {"data", 1}}), TypeNotFoundError);
    // A name merely starting with the module's name is not the module's.
    EXPECT_THROW(protocol().deserializeByClassName(Json{{"className", "authUser"}, {"data", 1}}), TypeNotFoundError);

    EXPECT_EQ(protocol().deserialize<AuthUser>(Json{{"name", "bo"}}).name, QStringLiteral("bo"));
    // The module does not know bool: the primitive decoder answers.
    EXPECT_TRUE(protocol().deserialize<bool>(Json(true)));
    // A module answer of the wrong type is a type error.
    EXPECT_THROW(protocol().deserialize<double>(Json(1.0)), RecordTypeError);
    // Record types never reach the module.
    EXPECT_THROW(protocol().deserialize<ZorvNote>(Json()), RecordTypeError);
}

TEST(Protocol, WritingUsesTheRecordsJson) {
    const ZorvNoteShare share = test::filledRecord<ZorvNoteShare>();
    const Json params{{"share", share}, {"uuidList", QStringList{"a", "b"}}, {"flag", true}};
    EXPECT_EQ(params["share"], share.toJson());
    EXPECT_EQ(Protocol::serialize(params), params.dump());
    EXPECT_EQ(Protocol::serialize(Json{{"uuidList", QStringList{"a"}}}), R"({"uuidList":["a"]})");
}
