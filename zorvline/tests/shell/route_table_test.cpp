/*
 * Checks how a location, an extra object and the current space are resolved to a route. The cases
 * call the table directly and read the result: the location after redirects, the matched pattern
 * with its controller arguments, the identity key that decides whether a shown page is reused, and
 * the params merged into the history. No widget or router takes part, and the space comes from a
 * function passed in, so the cases share no state. The order of the patterns matters, since the
 * first match wins.
 */
#include "core/route/route_table.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
QString space() { return QStringLiteral("space-1"); }
// Stands for no open space, which makes the table redirect pages that need one to the welcome
// page.
QString noSpace() { return QString(); }
// Resolves with a space open, so the redirect to the welcome page stays out of the way. Cases
// about a missing space call RouteTable::resolve with noSpace themselves.
RouteResolution resolve(const QString &location, const QVariant &extra = QVariant()) {
    return RouteTable::resolve(location, extra, space);
}
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap m;
    for (const auto &[k, v] : entries)
        m.insert(k, v);
    return m;
}
} // namespace

// Turns a pattern into a location that fits it, /doc/repo/:docRepoId into /doc/repo/v1, and
// expects the same pattern back. This fails if an earlier pattern in the table catches the
// location first.
TEST(RouteTable, EveryPatternIsReachedByItsOwnLocation) {
    const QStringList patterns = RouteTable::patterns();
    // Adding or removing a route has to change this number. The loop alone would still pass if a
    // pattern were lost from the table.
    EXPECT_EQ(patterns.size(), 85);
    for (const QString &pattern : patterns) {
        QString location = pattern;
        location.replace(QRegularExpression(QStringLiteral(":[A-Za-z]+")), QStringLiteral("v1"));
        const RouteResolution r = resolve(location);
        ASSERT_TRUE(r.state) << location.toStdString();
        // This pattern is not its own destination: it redirects, so the location and the pattern
        // are those of /mobile.
        if (pattern == u"/mobile/task") {
            EXPECT_EQ(r.location, QStringLiteral("/mobile"));
            EXPECT_EQ(r.state->pattern, QStringLiteral("/mobile"));
        } else {
            EXPECT_EQ(r.state->pattern, pattern) << location.toStdString();
            EXPECT_EQ(r.location, location);
        }
    }
}

// full-content also fits the pattern that takes a chat id, and mcp-edit and skill-edit fit the one
// that takes an employee id. The fixed paths must stand before those two in the table, or they
// would be read as ids.
TEST(RouteTable, FirstMatchInTableOrderWins) {
    EXPECT_EQ(resolve(QStringLiteral("/mobile/ai/chat/full-content")).state->pattern,
              QStringLiteral("/mobile/ai/chat/full-content"));
    EXPECT_EQ(resolve(QStringLiteral("/mobile/ai/employee/detail/mcp-edit")).state->pattern,
              QStringLiteral("/mobile/ai/employee/detail/mcp-edit"));
    EXPECT_EQ(resolve(QStringLiteral("/mobile/ai/employee/detail/skill-edit")).state->pattern,
              QStringLiteral("/mobile/ai/employee/detail/skill-edit"));
    const RouteResolution e = resolve(QStringLiteral("/mobile/ai/employee/detail/e9"));
    EXPECT_EQ(e.state->arguments.value(QStringLiteral("employeeId")), QStringLiteral("e9"));
    // No route: the not-found page.
    for (const char *loc : {"/settings", "/note/detail", "/note/detail/a/b", "/nope"}) {
        // A pattern has to match the whole path: /note/detail lacks its id, and /note/detail/a/b
        // has a segment too many. The empty error below shows that an unmatched location counts as
        // a result, not a failure.
        const RouteResolution r = resolve(QString::fromLatin1(loc));
        EXPECT_FALSE(r.state) << loc;
        EXPECT_TRUE(r.error.isEmpty());
    }
}

// The same location can end in two places: / leads to /note with a space open and to the welcome
// page without one.
TEST(RouteTable, RedirectsWithoutAndWithASpace) {
    EXPECT_EQ(RouteTable::initialLocation(QStringLiteral("/")), QStringLiteral("/note"));
    EXPECT_EQ(RouteTable::initialLocation(QString()), QStringLiteral("/note"));
    EXPECT_EQ(RouteTable::initialLocation(QStringLiteral("/task")), QStringLiteral("/task"));
    EXPECT_EQ(resolve(QStringLiteral("/")).location, QStringLiteral("/note"));
    EXPECT_TRUE(resolve(QStringLiteral("/note")).redirectedFrom.isEmpty());

    const RouteResolution r = RouteTable::resolve(QStringLiteral("/note"), QVariant(), noSpace);
    EXPECT_EQ(r.location, QStringLiteral("/desktop/user/welcome"));
    EXPECT_EQ(r.consoleLines, QStringList({QStringLiteral("/note")}));
    EXPECT_EQ(r.state->pattern, QStringLiteral("/desktop/user/welcome"));
    // Signing in, creating a space and the welcome page have to work before a space exists. If the
    // welcome page were redirected as well, it would lead to itself.
    for (const char *loc : {"/login", "/mobile/login", "/desktop/space/create", "/mobile/user/welcome",
                            "/mobile/space/create", "/desktop/user/welcome"})
        EXPECT_EQ(RouteTable::resolve(QString::fromLatin1(loc), QVariant(), noSpace).location, QString::fromLatin1(loc));
    // "/user/welcome" and "/space/create" have no page of their own: without a space they lead to the welcome page.
    for (const char *loc : {"/sign", "/verify", "/forgotPassword", "/", "/mobile/task", "/user/welcome", "/space/create"})
        EXPECT_EQ(RouteTable::resolve(QString::fromLatin1(loc), QVariant(), noSpace).location,
                  QStringLiteral("/desktop/user/welcome"))
            << loc;
    // The query is not part of the redirect's location.
    EXPECT_EQ(RouteTable::resolve(QStringLiteral("/login?x=1"), QVariant(), noSpace).location, QStringLiteral("/login?x=1"));
    EXPECT_EQ(resolve(QStringLiteral("/mobile/task")).redirectedFrom, QStringList({QStringLiteral("/mobile/task")}));
}

// The id in the path is used unless the extra object gives one, either as a bare string or as
// employeeId in a map. The number 7 is expected back as text.
TEST(RouteTable, ChatEmployeeFromTheExtraObject) {
    auto employee = [](const QVariant &extra) {
        return resolve(QStringLiteral("/mobile/ai/chat/abc"), extra).state->arguments.value(QStringLiteral("employeeId"));
    };
    EXPECT_EQ(employee(QVariant()), QStringLiteral("abc"));
    EXPECT_EQ(employee(QStringLiteral("e1")), QStringLiteral("e1"));
    EXPECT_EQ(employee(map({{QStringLiteral("employeeId"), 7}})), QStringLiteral("7"));
    const RouteResolution r = resolve(QStringLiteral("/mobile/ai/chat/abc"));
    EXPECT_EQ(r.identityKey, QStringLiteral("abc"));
    EXPECT_FALSE(r.identityKeyIsPageKey);
}

TEST(RouteTable, IdentityKeysAndMergedParams) {
    struct Case {
        const char *location;
        QVariant extra;
        // nullopt means the route gives no identity. An empty string is a key that is there but
        // blank, as for full-content without a messageId.
        std::optional<QString> key;
        bool pageKey;
        QVariantMap params;
    };
    const QString r = QStringLiteral("r");
    // Rows to note: docNodeId is repeated as docNodeContentId, docGroupId 5 becomes text while tab
    // stays the number 2, and the nodeId query arrives as taskNodeId. A key is built even if an
    // optional id is missing: task t with node n gives t-progress-n, and without a node
    // t-progress-.
    const std::vector<Case> cases = {
        {"/note", {}, QStringLiteral("desktop-note-detail-entry"), false, {}},
        {"/note/detail/a", {}, QStringLiteral("a"), false, map({{QStringLiteral("noteId"), QStringLiteral("a")}})},
        {"/doc", {}, QStringLiteral("desktop-doc-workspace-entry"), false, {}},
        {"/doc/list", {}, QStringLiteral("desktop-doc-list-workspace-entry"), false, {}},
        {"/doc/repo/r", map({{QStringLiteral("docNodeId"), QStringLiteral("n")}}), QStringLiteral("doc-repo-r"), false,
         map({{QStringLiteral("docRepoId"), r}, {QStringLiteral("docNodeId"), QStringLiteral("n")},
              {QStringLiteral("docNodeContentId"), QStringLiteral("n")}})},
        {"/doc/repo/r", map({{QStringLiteral("docGroupId"), 5}}), QStringLiteral("doc-repo-r"), false,
         map({{QStringLiteral("docRepoId"), r}, {QStringLiteral("docGroupId"), QStringLiteral("5")}})},
        {"/doc/group/g", map({{QStringLiteral("docNodeId"), QStringLiteral("n")}}), QStringLiteral("legacy-doc-group-g"),
         false,
         map({{QStringLiteral("docGroupId"), QStringLiteral("g")}, {QStringLiteral("docNodeId"), QStringLiteral("n")},
              {QStringLiteral("docNodeContentId"), QStringLiteral("n")}})},
        {"/task/detail/t?taskItemId=i", {}, QStringLiteral("t"), true,
         map({{QStringLiteral("taskId"), QStringLiteral("t")}, {QStringLiteral("taskItemId"), QStringLiteral("i")}})},
        {"/task/detail/t", {}, QStringLiteral("t"), true, map({{QStringLiteral("taskId"), QStringLiteral("t")}})},
        {"/mobile/note/detail/m", {}, QStringLiteral("m"), false, map({{QStringLiteral("noteId"), QStringLiteral("m")}})},
        {"/mobile/doc/repo/r", {}, std::nullopt, false, map({{QStringLiteral("docRepoId"), r}})},
        {"/mobile/doc/group/g", {}, QStringLiteral("g"), false, map({{QStringLiteral("docGroupId"), QStringLiteral("g")}})},
        {"/mobile/task/detail/t", {}, QStringLiteral("t"), true, map({{QStringLiteral("taskId"), QStringLiteral("t")}})},
        {"/mobile/task/detail/t/progress", {}, QStringLiteral("t-progress-"), true,
         map({{QStringLiteral("taskId"), QStringLiteral("t")}})},
        {"/mobile/task/detail/t/progress?nodeId=n", {}, QStringLiteral("t-progress-n"), true,
         map({{QStringLiteral("taskId"), QStringLiteral("t")}, {QStringLiteral("taskNodeId"), QStringLiteral("n")}})},
        {"/mobile/task/detail/t/timer", {}, QStringLiteral("t-timer"), true, {}},
        {"/mobile/import/progress/k", {}, QStringLiteral("k"), false, {}},
        {"/desktop/import/progress/k", {}, QStringLiteral("k"), false, {}},
        {"/mobile/ai/chat/full-content", map({{QStringLiteral("messageId"), 12}}), QStringLiteral("12"), true, {}},
        {"/mobile/ai/chat/full-content", {}, QString(), true, {}},
        {"/mobile/ai/spec-detail", map({{QStringLiteral("employeeId"), QStringLiteral("e")}}),
         QStringLiteral("spec_detail_e"), true, {}},
        {"/mobile/ai/spec-read", map({{QStringLiteral("specId"), QStringLiteral("s")}}), QStringLiteral("spec_read_s"), true, {}},
        {"/mobile/ai/spec-edit", {}, QStringLiteral("spec_edit_"), true, {}},
        {"/mobile/ai/todo-detail", map({{QStringLiteral("topicId"), QStringLiteral("p")}}), QStringLiteral("todo_detail_p"),
         true, {}},
        {"/ai/employee?sessionId=s1", map({{QStringLiteral("tab"), 2}}), std::nullopt, false,
         map({{QStringLiteral("sessionId"), QStringLiteral("s1")}, {QStringLiteral("tab"), 2}})},
        {"/login", {}, std::nullopt, false, {}},
    };
    for (const auto &c : cases) {
        const RouteResolution res = resolve(QString::fromLatin1(c.location), c.extra);
        ASSERT_TRUE(res.state) << c.location;
        EXPECT_EQ(res.identityKey, c.key) << c.location;
        EXPECT_EQ(res.identityKeyIsPageKey, c.pageKey) << c.location;
        EXPECT_EQ(res.currentParams, c.params) << c.location;
    }
    // Same key: the view is updated in place; another key: built anew.
    EXPECT_NE(resolve(QStringLiteral("/note/detail/a")).identityKey, resolve(QStringLiteral("/note/detail/b")).identityKey);
    // The group is not part of the key, so both give doc-repo-r and switching groups keeps the
    // repository's page.
    EXPECT_EQ(resolve(QStringLiteral("/doc/repo/r"), map({{QStringLiteral("docGroupId"), QStringLiteral("g1")}})).identityKey,
              resolve(QStringLiteral("/doc/repo/r"), map({{QStringLiteral("docGroupId"), QStringLiteral("g2")}})).identityKey);
}

TEST(RouteTable, ControllerArguments) {
    // Reads the state without checking it, so it may be given only locations that match a route.
    auto args = [](const char *loc, const QVariant &extra = QVariant()) {
        return resolve(QString::fromLatin1(loc), extra).state->arguments;
    };
    EXPECT_EQ(args("/mobile/devices/file-explorer").value(QStringLiteral("deviceName")), QStringLiteral("设备"));
    EXPECT_EQ(args("/mobile/devices/file-explorer").value(QStringLiteral("deviceId")), QString());
    EXPECT_EQ(args("/mobile/devices/file-explorer?deviceName=Mac%20mini&deviceId=d").value(QStringLiteral("deviceName")),
              QStringLiteral("Mac mini"));
    EXPECT_EQ(args("/verify").value(QStringLiteral("email")), QString());
    EXPECT_EQ(args("/verify", map({{QStringLiteral("email"), QStringLiteral("a@b")}})).value(QStringLiteral("email")),
              QStringLiteral("a@b"));
    // Without an email this route leaves the argument out, so a controller can tell that none was
    // given by looking for the key.
    EXPECT_FALSE(args("/resetPassword").contains(QStringLiteral("email")));
    EXPECT_EQ(args("/mobile").value(QStringLiteral("import")), false);
    EXPECT_EQ(args("/mobile", map({{QStringLiteral("import"), true}})).value(QStringLiteral("import")), true);
    // Only a real boolean counts here; the text true is not converted.
    EXPECT_EQ(args("/mobile", map({{QStringLiteral("import"), QStringLiteral("true")}})).value(QStringLiteral("import")), false);
    EXPECT_EQ(args("/mobile/login", map({{QStringLiteral("createSpace"), true}})).value(QStringLiteral("createSpace")), true);
    EXPECT_EQ(args("/mobile/ai/employee/detail/skill-edit").value(QStringLiteral("skillType")), QStringLiteral("folder"));
    EXPECT_EQ(args("/mobile/ai/employee/detail/e", true).value(QStringLiteral("flag")), true);
    EXPECT_EQ(args("/mobile/ai/spec-detail", map({{QStringLiteral("groupName"), QStringLiteral("G")}})).value(QStringLiteral("title")),
              QStringLiteral("G"));
    EXPECT_EQ(args("/mobile/project/detail", QStringLiteral("p1")).value(QStringLiteral("projectId")), QStringLiteral("p1"));
    EXPECT_EQ(args("/note/share/s?p=pw").value(QStringLiteral("p")), QStringLiteral("pw"));
    // One query value goes out under two names: initialTaskItemId for the controller here, and
    // taskItemId in the params merged into the history.
    EXPECT_EQ(args("/task/detail/t?taskItemId=i").value(QStringLiteral("initialTaskItemId")), QStringLiteral("i"));
    EXPECT_EQ(args("/task", map({{QStringLiteral("refresh"), true}})).value(QStringLiteral("refresh")), true);
    EXPECT_EQ(args("/desktop/terminal").value(QStringLiteral("terminalId")), QStringLiteral("default"));
    // No createdAt is passed in, so the route has to supply a valid time itself.
    EXPECT_TRUE(args("/mobile/ai/chat/full-content").value(QStringLiteral("createdAt")).toDateTime().isValid());
    EXPECT_EQ(args("/ai/employee?sessionId=s1").value(QStringLiteral("restoreSessionId")), QStringLiteral("s1"));
    // A blank sessionId counts as none: the key is left out instead of being passed on empty.
    EXPECT_FALSE(args("/ai/employee?sessionId=").contains(QStringLiteral("restoreSessionId")));
    EXPECT_EQ(args("/note/detail/a%20b").value(QStringLiteral("noteId")), QStringLiteral("a b"));
}
