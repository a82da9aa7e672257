// The permission records: their JSON in and out, the kinds' texts and mappings,
// and the one decision a request gives.
#include "features/ai/service/entity/permission_request.h"
#include "testsupport/test_support.h"

#include <gtest/gtest.h>

using namespace zorv;

// Builds one request with a project but no session, pattern or reason, and reads it back as JSON.
// Absent optional values must stay in the object as null members, because the key list below is
// compared whole.
TEST(PermissionRecords, RequestJsonHoldsEveryFieldInOrderWithNullsForAbsentValues) {
    Json args = Json::object();
    args["path"] = "/w/笔记 🚀.md";
    PermissionRequest request(QStringLiteral("read_file"), args, PermissionType::fileRead, QStringLiteral("读取文件: x"),
                              QStringLiteral("perm_1_2"), QStringLiteral("p1"));
    const Json json = request.toJson();
    QStringList keys;
    // Walks the members in the order the Json value holds them. The expected list is not
    // alphabetical (id comes before args), so a Json type that sorted its keys would fail here, as
    // would a missing, extra or moved member.
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, (QStringList{"id", "functionName", "args", "permissionType", "description", "status", "projectUuid",
                                 "sessionId", "permissionPattern", "createdAt", "denyReason"}));
    EXPECT_EQ(json.at("args"), args);
    EXPECT_EQ(json.at("permissionType"), "fileRead");
    EXPECT_EQ(json.at("status"), "pending");
    EXPECT_EQ(json.at("projectUuid"), "p1");
    EXPECT_TRUE(json.at("sessionId").is_null());
    EXPECT_TRUE(json.at("permissionPattern").is_null());
    EXPECT_TRUE(json.at("denyReason").is_null());
    const QString created = json.at("createdAt").get<QString>();
    // The time is written without a trailing Z, and Moment::tryParse must still accept that form.
    EXPECT_FALSE(created.endsWith(u'Z')) << created.toStdString();
    EXPECT_TRUE(Moment::tryParse(created).has_value());
    EXPECT_EQ(request.toString(),
              QStringLiteral("PermissionRequest(id: perm_1_2, functionName: read_file, status: PermissionRequestStatus.pending)"));
}

// Each case gives one decision and then contradicts it. The waiter, the status and the stored
// pattern or reason must all follow the first call.
TEST(PermissionRecords, ARequestTakesOneDecisionOnlyAndTellsItToTheWaiter) {
    struct Case {
        const char *name;
        bool approveFirst;
        // Tells whether the coroutine waits before the decision or starts only after it. In the
        // second case waitForDecision must hand over a decision already made, or the waiter would
        // hang.
        bool waitBefore;
        PermissionDecision expected;
        PermissionRequestStatus status;
    } cases[] = {
        {"approve then deny", true, true, PermissionDecision::allowAndRememberPattern, PermissionRequestStatus::approved},
        {"deny then approve", false, true, PermissionDecision::deny, PermissionRequestStatus::denied},
        {"decided before anybody waited", true, false, PermissionDecision::allowAndRememberPattern,
         PermissionRequestStatus::approved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PermissionRequest request(QStringLiteral("bash"), Json::object(), PermissionType::bashCommand, QString(),
                                  PermissionRequest::generateId());
        std::optional<PermissionDecision> got;
        // The closure is kept in a named variable because the coroutine reaches got and request
        // through its captures. It must outlive the task, and running, declared after it, is
        // destroyed first.
        auto waiter = [&]() -> QCoro::Task<> { got = co_await request.waitForDecision(); };
        std::optional<QCoro::Task<>> running;
        if (c.waitBefore)
            running.emplace(waiter());
        if (c.approveFirst) {
            request.approve(PermissionDecision::allowAndRememberPattern, QStringLiteral("^git(\\s.*)?$"));
            // With approveFirst, these two late calls must change nothing. If they did, denyReason
            // would hold "late" or the pattern would become ".*" in place of the git prefix.
            request.deny(QStringLiteral("late"));
            request.approve(PermissionDecision::allowAll, QStringLiteral(".*"));
        } else {
            request.deny(QStringLiteral("no"));
            request.approve(PermissionDecision::allowAll, QStringLiteral(".*"));
        }
        if (!c.waitBefore)
            running.emplace(waiter());
        // ASSERT and not EXPECT, because the next line dereferences got, which stays empty until
        // the waiter has resumed.
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.expected);
        EXPECT_EQ(request.status, c.status);
        if (c.approveFirst) {
            // Only the field that belongs to the decision is filled, although the late calls
            // supplied a value for the other one.
            EXPECT_EQ(request.permissionPattern, QStringLiteral("^git(\\s.*)?$"));
            EXPECT_FALSE(request.denyReason.has_value());
        } else {
            EXPECT_EQ(request.denyReason, QStringLiteral("no"));
            EXPECT_FALSE(request.permissionPattern.has_value());
        }
    }
}

// A loop this short gives many ids nearly the same time, so a time stamp alone could not keep them
// apart. The set drops duplicates, so a size of 200 means that no two were equal.
TEST(PermissionRecords, IdsOfOneMillisecondStillDiffer) {
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i)
        ids.insert(PermissionRequest::generateId());
    EXPECT_EQ(ids.size(), 200);
    EXPECT_TRUE(PermissionRequest::generateId().startsWith(QStringLiteral("perm_")));
}

TEST(PermissionRecords, SessionRulesReadTheirTypeByNameAndRoundTrip) {
    struct Case {
        const char *json;
        PermissionType type;
        bool allowed;
        // When set, fromJson must throw; type and allowed are then fillers that are not compared.
        bool fails;
    } cases[] = {
        {R"({"id":"r1","pattern":"^ls","permissionType":"bashCommand"})", PermissionType::bashCommand, true, false},
        {R"({"id":"r1","pattern":"x","permissionType":"commandExecute","isAllowed":false})", PermissionType::other, false,
         false},
        {R"({"id":"r1","pattern":"x","permissionType":""})", PermissionType::other, true, false},
        {R"({"id":"r1","pattern":"x"})", PermissionType::other, true, false},
        {R"({"pattern":"x"})", PermissionType::other, true, true},
        {R"({"id":"r1","pattern":7})", PermissionType::other, true, true},
        {R"({"id":"r1","pattern":"x","isAllowed":"yes"})", PermissionType::other, true, true},
    };
    // The rows fix the defaults. A missing, empty or unknown type name reads as other
    // ("commandExecute" is no name of a PermissionType), and a missing isAllowed reads as true. A
    // missing id, a numeric pattern or an isAllowed given as text throws.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        if (c.fails) {
            EXPECT_ANY_THROW(PermissionRule::fromJson(json));
            continue;
        }
        const PermissionRule rule = PermissionRule::fromJson(json);
        EXPECT_EQ(rule.permissionType, c.type);
        EXPECT_EQ(rule.isAllowed, c.allowed);
        // Compares the JSON of the first and second reading, so defaults filled in by the first
        // must be written in a form that reads back the same.
        const PermissionRule back = PermissionRule::fromJson(rule.toJson());
        EXPECT_EQ(back.toJson(), rule.toJson());
    }
    PermissionRule rule;
    rule.pattern = QStringLiteral("^git(\\s.*)?$");
    EXPECT_TRUE(rule.matches(QStringLiteral("git status")));
    EXPECT_FALSE(rule.matches(QStringLiteral("Git status")));
    // The dot does not cross a line break, so ".*" stops after "status" and "$" would have to hold
    // before the final "\n". Many engines allow that by default; here it must not match.
    EXPECT_FALSE(rule.matches(QStringLiteral("git status\n"))) << "\"$\" holds at the very end only";
    // An invalid expression matches nothing, not even its own text, and matches must not throw for
    // it.
    rule.pattern = QStringLiteral("(unclosed");
    EXPECT_FALSE(rule.matches(QStringLiteral("(unclosed")));
}

TEST(PermissionRecords, ConfigurationsReadWithDefaultsAndCopyAsTheKindRequires) {
    const GlobalPermissionConfig empty = GlobalPermissionConfig::fromJson(Json::object());
    // The defaults point in opposite ways: a configuration without enabled is off, while a rule
    // without isAllowed allows, as one.rules[0] shows below.
    EXPECT_FALSE(empty.enabled);
    EXPECT_TRUE(empty.rules.isEmpty());
    const GlobalPermissionConfig one = GlobalPermissionConfig::fromJson(Json::parse(R"({"rules":[{}]})"));
    ASSERT_EQ(one.rules.size(), 1);
    EXPECT_EQ(one.rules[0], (GlobalPermissionRule{QString(), QString(), true}));
    // one was read without enabled and so is off, yet a global copyWith without arguments gives a
    // copy that is on and keeps the rules.
    const GlobalPermissionConfig copied = one.copyWith();
    EXPECT_TRUE(copied.enabled);
    EXPECT_EQ(copied.rules, one.rules);
    EXPECT_EQ(copied.toJson().dump(), R"({"enabled":true,"rules":[{"pattern":"","description":"","isAllowed":true}]})");

    const ProjectPermissionConfig project =
        ProjectPermissionConfig::fromJson(Json::parse(R"({"options":{"k":[1,2]},"rules":[{"pattern":"a"}]})"));
    EXPECT_FALSE(project.enabled);
    // The empty list passed in replaces the rule "a", while the flag and the nested options [1,2]
    // are carried over. The dump compares text, so member order counts too.
    const ProjectPermissionConfig projectCopy = project.copyWith(QList<ProjectPermissionRule>{});
    EXPECT_FALSE(projectCopy.enabled) << "a project configuration keeps its flag";
    EXPECT_TRUE(projectCopy.rules.isEmpty());
    EXPECT_EQ(projectCopy.toJson().dump(), R"({"enabled":false,"options":{"k":[1,2]},"rules":[]})");

    // Wrong shapes throw in both kinds instead of falling back to defaults: a flag given as text,
    // a rule that is no object, rules that are no array, and a root that is no object.
    for (const char *bad : {R"({"enabled":"true"})", R"({"rules":[1]})", R"({"rules":{}})", R"([])"}) {
        EXPECT_ANY_THROW(GlobalPermissionConfig::fromJson(Json::parse(bad))) << bad;
        EXPECT_ANY_THROW(ProjectPermissionConfig::fromJson(Json::parse(bad))) << bad;
    }
    EXPECT_ANY_THROW(ProjectPermissionConfig::fromJson(Json::parse(R"({"options":[]})")));
}

TEST(PermissionRecords, KindsCarryTheirCodesTextsAndTheOneMapping) {
    EXPECT_EQ(GlobalPermissionTypes::all().size(), 14);
    EXPECT_EQ(ProjectPermissionTypes::all().size(), 13);
    EXPECT_EQ(GlobalPermissionTypes::code(GlobalPermissionType::commandExecute), QStringLiteral("command_execute"));
    EXPECT_EQ(GlobalPermissionTypes::displayName(GlobalPermissionType::gitOperations), QStringLiteral("Git操作"));
    EXPECT_EQ(GlobalPermissionTypes::description(GlobalPermissionType::bgCommand), QStringLiteral("允许执行后台命令"));
    EXPECT_EQ(ProjectPermissionTypes::description(ProjectPermissionType::taskWrite), QStringLiteral("允许修改任务数据"));
    // Several request types share one configuration kind: directoryList uses file_read, and
    // noteDelete uses note_write. A rule stored under such a code therefore governs both types,
    // and the global and project lists must agree on it.
    struct Row {
        PermissionType type;
        const char *code;
    } rows[] = {
        {PermissionType::fileRead, "file_read"},          {PermissionType::directoryList, "file_read"},
        {PermissionType::fileWrite, "file_write"},        {PermissionType::fileDelete, "file_delete"},
        {PermissionType::filePatch, "file_patch"},        {PermissionType::bashCommand, "command_execute"},
        {PermissionType::directoryCreate, "directory_create"}, {PermissionType::noteRead, "note_read"},
        {PermissionType::noteWrite, "note_write"},        {PermissionType::noteDelete, "note_write"},
        {PermissionType::taskRead, "task_read"},          {PermissionType::taskWrite, "task_write"},
        {PermissionType::taskDelete, "task_write"},       {PermissionType::docRead, "document_read"},
        {PermissionType::docWrite, "document_write"},     {PermissionType::docDelete, "document_write"},
        {PermissionType::gitOperations, "git_operations"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        ASSERT_TRUE(GlobalPermissionTypes::forPermissionType(row.type));
        ASSERT_TRUE(ProjectPermissionTypes::forPermissionType(row.type));
        EXPECT_EQ(GlobalPermissionTypes::code(*GlobalPermissionTypes::forPermissionType(row.type)),
                  QString::fromLatin1(row.code));
        EXPECT_EQ(ProjectPermissionTypes::code(*ProjectPermissionTypes::forPermissionType(row.type)),
                  QString::fromLatin1(row.code));
    }
    // The type other maps to no kind in either list, so callers must test the optional before
    // using it.
    EXPECT_FALSE(GlobalPermissionTypes::forPermissionType(PermissionType::other));
    EXPECT_FALSE(ProjectPermissionTypes::forPermissionType(PermissionType::other));
    // toString puts the enum's name in front of the value, whereas permissionTypeFromName takes
    // the bare value name, the form that session rules store.
    EXPECT_EQ(toString(PermissionDecision::allowAndRememberExact), QStringLiteral("PermissionDecision.allowAndRememberExact"));
    EXPECT_EQ(toString(ApprovalMode::rememberFolder), QStringLiteral("ApprovalMode.rememberFolder"));
    EXPECT_EQ(toString(PermissionStatus::none), QStringLiteral("PermissionStatus.none"));
    EXPECT_EQ(permissionTypeFromName(QStringLiteral("gitOperations")), PermissionType::gitOperations);
}
