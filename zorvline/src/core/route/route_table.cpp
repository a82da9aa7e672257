/*
 * Resolves a location to the page that should be shown, with its arguments, identity key and
 * current params. RouteTable::resolve first follows redirects until the location settles, then
 * tries the built-in table and after it the added patterns, and lets the matched route's rule fill
 * the result through a RouteContext. A rule draws on path parameters, query parameters and the
 * caller's extra object. The table is fixed after first use, while the list of added patterns is
 * shared and can change, so a pattern must be added before a location that needs it is resolved.
 */
#include "core/route/route_table.h"
#include "core/route/route_table_for_tests.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

namespace zorv {
namespace {

// What a route's rule reads and fills while it is resolved.
struct RouteContext {
    // Both references lead into the same result, since resolve passes the state held inside out;
    // what a rule writes is therefore already in the value that is returned, and the context must
    // not outlive it.
    RouteResolution &out;
    RouteState &state;

    // An extra of another type, such as a bare string or bool, counts as no map. Rules that accept
    // such a value read state.extra themselves.
    std::optional<QVariantMap> extraMap() const {
        if (state.extra.typeId() == QMetaType::QVariantMap)
            return state.extra.toMap();
        return std::nullopt;
    }
    // extra.name: none when the extra object is not a map or has no such entry.
    std::optional<QVariant> ex(const QString &name) const {
        const auto map = extraMap();
        if (!map)
            return std::nullopt;
        const auto it = map->constFind(name);
        // An entry holding a null variant counts as absent, so a rule's default applies to it as
        // well.
        if (it == map->cend() || it->isNull())
            return std::nullopt;
        return *it;
    }
    std::optional<QString> exText(const QString &name) const {
        const auto v = ex(name);
        // The value is converted, not type-checked: the number 7 becomes "7", and a value with no
        // text form becomes an empty string rather than none.
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    bool exTrue(const QString &name) const {
        const auto v = ex(name);
        // Strict on purpose of type: the number 1 or the text "true" reads as false; only a real
        // bool that is true passes.
        return v && v->typeId() == QMetaType::Bool && v->toBool();
    }
    std::optional<QString> q(const QString &name) const {
        const auto it = state.queryParameters.constFind(name);
        // A parameter present without a value, as in "?p=", gives an empty string, not none, so
        // value_or defaults do not replace it.
        return it == state.queryParameters.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    // Gives an empty string for an unknown name, so the name a rule asks for must be spelled
    // exactly as after the colon in its pattern.
    QString p(const QString &name) const { return state.pathParameters.value(name); }

    void arg(const QString &name, const QVariant &value) { state.arguments.insert(name, value); }
    void argOpt(const QString &name, const std::optional<QVariant> &value) {
        // The argument is written even when there is no value, as an invalid QVariant, so its name
        // is present in the arguments either way. This differs from mergeOpt, which leaves a
        // missing name out.
        state.arguments.insert(name, value ? *value : QVariant());
    }
    void argOpt(const QString &name, const std::optional<QString> &value) {
        state.arguments.insert(name, value ? QVariant(*value) : QVariant());
    }
    // The page flag only records how the key is to be used; the key text itself is stored
    // unchanged. A second call replaces the first.
    void key(const QString &k, bool page = false) {
        out.identityKey = k;
        out.identityKeyIsPageKey = page;
    }
    void merge(const QString &name, const QVariant &value) { out.currentParams.insert(name, value); }
    void mergeOpt(const QString &name, const std::optional<QString> &value) {
        if (value)
            out.currentParams.insert(name, *value);
    }
};

using Rule = std::function<void(RouteContext &)>;
// Pairs a pattern, whose segments are literal or ":name", with the rule that runs once the pattern
// has matched.
struct Route {
    QString pattern;
    Rule rule;
};

// For pages that need nothing: the state with its path, query and extra is still filled by
// resolve, but no arguments, identity key or current params are added.
void none(RouteContext &) {}

// The argument is present in any case, empty when the extra has no email.
void emailFromExtra(RouteContext &c) { c.arg(QStringLiteral("email"), c.exText(QStringLiteral("email")).value_or(QString())); }
void optionalEmail(RouteContext &c) {
    // Here the argument is left out altogether when there is no email, unlike in emailFromExtra.
    if (auto e = c.exText(QStringLiteral("email")))
        c.arg(QStringLiteral("email"), *e);
}
void uuidFromExtra(RouteContext &c) { c.argOpt(QStringLiteral("uuid"), c.exText(QStringLiteral("uuid"))); }
// Extra entries handed through unchanged, none when absent.
void extras(RouteContext &c, std::initializer_list<const char *> names) {
    // Uses ex and not exText, so lists, objects and dates keep their own type.
    for (const char *n : names)
        c.argOpt(QString::fromLatin1(n), c.ex(QString::fromLatin1(n)));
}

const std::vector<Route> &routes() {
    // The first match wins, so a literal pattern must stand before a ":name" pattern with the same
    // number of segments: "/mobile/ai/chat/full-content" before "/mobile/ai/chat/:sessionId", and
    // the skill-edit and mcp-edit pages before "/mobile/ai/employee/detail/:employeeId". Otherwise
    // "full-content" would be taken for a session id. The vector is built on the first call and
    // not changed later, so pointers to its elements stay valid.
    static const std::vector<Route> table = {
        {QStringLiteral("/login"), none},
        {QStringLiteral("/sign"), none},
        {QStringLiteral("/verify"), emailFromExtra},
        {QStringLiteral("/forgotPassword"), none},
        {QStringLiteral("/resetPassword"), optionalEmail},
        {QStringLiteral("/user/info"), none},
        {QStringLiteral("/task"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("refresh"), c.exTrue(QStringLiteral("refresh")));
             c.argOpt(QStringLiteral("search"), c.exText(QStringLiteral("search")));
             c.argOpt(QStringLiteral("date"), c.exText(QStringLiteral("date")));
         }},
        {QStringLiteral("/task/statistic"), none},
        {QStringLiteral("/task/detail/:taskId"),
         [](RouteContext &c) {
             const QString taskId = c.p(QStringLiteral("taskId"));
             c.arg(QStringLiteral("taskId"), taskId);
             c.argOpt(QStringLiteral("initialTaskItemId"), c.q(QStringLiteral("taskItemId")));
             // The key is the task alone; opening the same task with another taskItemId changes
             // the arguments but not the identity.
             c.key(taskId, true);
             c.merge(QStringLiteral("taskId"), taskId);
             // Without the query parameter, currentParams has no taskItemId entry, while the
             // argument above exists with an invalid value.
             c.mergeOpt(QStringLiteral("taskItemId"), c.q(QStringLiteral("taskItemId")));
         }},
        {QStringLiteral("/tags/manage"), none},
        {QStringLiteral("/note"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("noteId"), QString());
             // A constant key gives every visit to "/note" the same identity, apart from the
             // detail pages, which are keyed by note id.
             c.key(QStringLiteral("desktop-note-detail-entry"));
         }},
        {QStringLiteral("/note/detail/:noteId"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("noteId"));
             c.arg(QStringLiteral("noteId"), id);
             // The bare note id is the key, so each note has its own identity. The mobile detail
             // route uses the same key for the same note.
             c.key(id);
             c.merge(QStringLiteral("noteId"), id);
         }},
        {QStringLiteral("/note/share/:shareId"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("shareId"), c.p(QStringLiteral("shareId")));
             c.argOpt(QStringLiteral("p"), c.q(QStringLiteral("p")));
         }},
        {QStringLiteral("/doc"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("mode"), QStringLiteral("doc"));
             c.key(QStringLiteral("desktop-doc-workspace-entry"));
         }},
        {QStringLiteral("/doc/list"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("mode"), QStringLiteral("doc"));
             // Same mode as "/doc" but another key, so the two locations are told apart by
             // identity only.
             c.key(QStringLiteral("desktop-doc-list-workspace-entry"));
         }},
        {QStringLiteral("/doc/repo/:docRepoId"),
         [](RouteContext &c) {
             const QString repo = c.p(QStringLiteral("docRepoId"));
             // Group and node come from the extra object, not from the path or query, so a bare
             // "/doc/repo/r1" opens the repository with neither.
             const auto group = c.exText(QStringLiteral("docGroupId"));
             const auto node = c.exText(QStringLiteral("docNodeId"));
             c.arg(QStringLiteral("docRepoId"), repo);
             c.argOpt(QStringLiteral("docGroupId"), group);
             c.argOpt(QStringLiteral("docNodeId"), node);
             // Only the repository goes into the key: moving to another group or node of "r1"
             // keeps "doc-repo-r1".
             c.key(QStringLiteral("doc-repo-") + repo);
             c.merge(QStringLiteral("docRepoId"), repo);
             c.mergeOpt(QStringLiteral("docGroupId"), group);
             c.mergeOpt(QStringLiteral("docNodeId"), node);
             // The node id is published under two names, docNodeId and docNodeContentId; both
             // carry the same value and are absent together.
             c.mergeOpt(QStringLiteral("docNodeContentId"), node);
         }},
        {QStringLiteral("/doc/group/:docGroupId"),
         [](RouteContext &c) {
             const QString group = c.p(QStringLiteral("docGroupId"));
             const auto node = c.exText(QStringLiteral("docNodeId"));
             c.arg(QStringLiteral("docGroupId"), group);
             c.argOpt(QStringLiteral("docNodeId"), node);
             // The prefix keeps a group apart from a repository with the same id:
             // "legacy-doc-group-7" against "doc-repo-7".
             c.key(QStringLiteral("legacy-doc-group-") + group);
             c.merge(QStringLiteral("docGroupId"), group);
             c.mergeOpt(QStringLiteral("docNodeId"), node);
             c.mergeOpt(QStringLiteral("docNodeContentId"), node);
         }},
        {QStringLiteral("/ai/chat"), none},
        {QStringLiteral("/ai/employee"),
         [](RouteContext &c) {
             // Query parameters go in first and the extra's entries second, so the extra wins on a
             // shared name: "?sessionId=a" with an extra sessionId of "b" restores "b". An extra
             // entry that is null also overwrites the query's value.
             QVariantMap params;
             for (auto it = c.state.queryParameters.cbegin(); it != c.state.queryParameters.cend(); ++it)
                 params.insert(it.key(), it.value());
             if (const auto map = c.extraMap()) {
                 for (auto it = map->cbegin(); it != map->cend(); ++it)
                     params.insert(it.key(), it.value());
                 const auto tab = c.ex(QStringLiteral("tab"));
                 // The tab is taken only from the extra and only as an integer. "?tab=2" is text,
                 // so it reaches currentParams but does not become an argument.
                 if (tab && (tab->typeId() == QMetaType::Int || tab->typeId() == QMetaType::LongLong))
                     c.arg(QStringLiteral("tab"), *tab);
                 const auto skill = c.ex(QStringLiteral("selectSkillId"));
                 // As with the tab, a value from the query or of another type is not turned into
                 // an argument.
                 if (skill && skill->typeId() == QMetaType::QString)
                     c.arg(QStringLiteral("selectSkillId"), *skill);
             }
             // A missing entry reads as an empty string here, so an absent and an empty session id
             // both leave restoreSessionId out.
             const QString session = params.value(QStringLiteral("sessionId")).toString();
             if (!session.isEmpty())
                 c.arg(QStringLiteral("restoreSessionId"), session);
             // Every collected entry is merged, including names this rule does not know.
             for (auto it = params.cbegin(); it != params.cend(); ++it)
                 c.merge(it.key(), it.value());
         }},
        {QStringLiteral("/ai/skill-shop"), none},
        {QStringLiteral("/desktop/terminal"),
         [](RouteContext &c) { c.arg(QStringLiteral("terminalId"), QStringLiteral("default")); }},
        {QStringLiteral("/terminal/list"), none},
        {QStringLiteral("/terminal/fullscreen/:terminalId"),
         [](RouteContext &c) { c.arg(QStringLiteral("terminalId"), c.p(QStringLiteral("terminalId"))); }},
        {QStringLiteral("/mobile"),
         [](RouteContext &c) { c.arg(QStringLiteral("import"), c.exTrue(QStringLiteral("import"))); }},
        {QStringLiteral("/mobile/note"), none},
        {QStringLiteral("/mobile/note/detail/:noteId"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("noteId"));
             c.arg(QStringLiteral("noteId"), id);
             c.key(id);
             c.merge(QStringLiteral("noteId"), id);
         }},
        {QStringLiteral("/mobile/note/share/:noteId"),
         [](RouteContext &c) { c.arg(QStringLiteral("noteId"), c.p(QStringLiteral("noteId"))); }},
        {QStringLiteral("/mobile/note/export/:noteId"),
         [](RouteContext &c) { c.arg(QStringLiteral("noteId"), c.p(QStringLiteral("noteId"))); }},
        {QStringLiteral("/mobile/doc"), none},
        {QStringLiteral("/mobile/doc/repo/:docRepoId"),
         [](RouteContext &c) {
             const QString repo = c.p(QStringLiteral("docRepoId"));
             c.arg(QStringLiteral("docRepoId"), repo);
             // The repository is published in currentParams, but no identity key is set, unlike on
             // the desktop route.
             c.merge(QStringLiteral("docRepoId"), repo);
         }},
        {QStringLiteral("/mobile/doc/repo/:docRepoId/search"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("docRepoId"), c.p(QStringLiteral("docRepoId")));
             // The date keeps the type the caller gave it, while the tag below is converted to
             // text.
             extras(c, {"date"});
             c.argOpt(QStringLiteral("tag"), c.exText(QStringLiteral("tag")));
             c.arg(QStringLiteral("replaceRoute"), c.exTrue(QStringLiteral("replaceRoute")));
         }},
        {QStringLiteral("/mobile/doc/group/:docGroupId"),
         [](RouteContext &c) {
             const QString group = c.p(QStringLiteral("docGroupId"));
             const auto node = c.exText(QStringLiteral("docNodeId"));
             c.arg(QStringLiteral("docGroupId"), group);
             c.argOpt(QStringLiteral("docNodeId"), node);
             // The bare group id is the key here, without the prefix that the desktop group route
             // adds.
             c.key(group);
             c.merge(QStringLiteral("docGroupId"), group);
             c.mergeOpt(QStringLiteral("docNodeId"), node);
             c.mergeOpt(QStringLiteral("docNodeContentId"), node);
         }},
        {QStringLiteral("/mobile/task"), none}, // redirected to "/mobile" by its own rule
        {QStringLiteral("/mobile/task/detail/:taskId"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("taskId"));
             c.arg(QStringLiteral("taskId"), id);
             // Same key as the desktop task page: the task id, marked as a page key.
             c.key(id, true);
             c.merge(QStringLiteral("taskId"), id);
         }},
        {QStringLiteral("/mobile/task/detail/:taskId/progress"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("taskId"));
             const auto node = c.q(QStringLiteral("nodeId"));
             c.arg(QStringLiteral("taskId"), id);
             c.argOpt(QStringLiteral("nodeId"), node);
             // The suffix separates this page from the task's detail page, and the node separates
             // progress pages of one task: task "t1" with node "n2" gives "t1-progress-n2",
             // without a node "t1-progress-".
             c.key(id + QStringLiteral("-progress-") + node.value_or(QString()), true);
             c.merge(QStringLiteral("taskId"), id);
             // The argument is called nodeId, but in currentParams the same value goes by
             // taskNodeId.
             c.mergeOpt(QStringLiteral("taskNodeId"), node);
         }},
        {QStringLiteral("/mobile/task/detail/:taskId/timer"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("taskId"));
             c.arg(QStringLiteral("taskId"), id);
             // Keeps the timer apart from the detail page of the same task, whose key is the bare
             // id. Nothing is merged into currentParams here.
             c.key(id + QStringLiteral("-timer"), true);
         }},
        {QStringLiteral("/mobile/user/info"), none},
        {QStringLiteral("/mobile/user/editProfile"), none},
        {QStringLiteral("/mobile/user/welcome"), none},
        {QStringLiteral("/mobile/search"),
         [](RouteContext &c) {
             // The date is passed through in its own type; keyword, tag and type are converted to
             // text. All four arguments exist even without an extra.
             extras(c, {"date"});
             c.argOpt(QStringLiteral("keyword"), c.exText(QStringLiteral("keyword")));
             c.argOpt(QStringLiteral("tag"), c.exText(QStringLiteral("tag")));
             c.argOpt(QStringLiteral("type"), c.exText(QStringLiteral("type")));
         }},
        {QStringLiteral("/mobile/login"),
         [](RouteContext &c) { c.arg(QStringLiteral("createSpace"), c.exTrue(QStringLiteral("createSpace"))); }},
        {QStringLiteral("/mobile/sign"), none},
        {QStringLiteral("/mobile/forgotPassword"), none},
        {QStringLiteral("/mobile/resetPassword"), optionalEmail},
        {QStringLiteral("/mobile/verify"), emailFromExtra},
        {QStringLiteral("/mobile/theme"), none},
        {QStringLiteral("/mobile/settings"), none},
        {QStringLiteral("/mobile/about"), none},
        {QStringLiteral("/mobile/privacy"), none},
        {QStringLiteral("/mobile/terms"), none},
        {QStringLiteral("/mobile/lan"), none},
        {QStringLiteral("/mobile/ai-team"), none},
        {QStringLiteral("/mobile/devices"), none},
        {QStringLiteral("/mobile/devices/file-explorer"),
         [](RouteContext &c) {
             // The fallback label applies only when the parameter is absent; "?deviceName=" keeps
             // the empty name.
             c.arg(QStringLiteral("deviceName"), c.q(QStringLiteral("deviceName")).value_or(QStringLiteral("设备")));
             c.arg(QStringLiteral("deviceId"), c.q(QStringLiteral("deviceId")).value_or(QString()));
         }},
        {QStringLiteral("/mobile/sync/list"), none},
        {QStringLiteral("/mobile/space/list"), none},
        {QStringLiteral("/mobile/space/create"), none},
        {QStringLiteral("/mobile/space/detail"), uuidFromExtra},
        {QStringLiteral("/mobile/space/key-detail"), uuidFromExtra},
        {QStringLiteral("/mobile/space/server-config"), uuidFromExtra},
        {QStringLiteral("/mobile/import/source"), none},
        {QStringLiteral("/mobile/import/account/config"),
         [](RouteContext &c) { c.argOpt(QStringLiteral("account"), c.q(QStringLiteral("account"))); }},
        {QStringLiteral("/mobile/import/progress/:taskId"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("taskId"));
             c.arg(QStringLiteral("taskId"), id);
             // Each import task has its own identity, so progress pages of two tasks are not taken
             // for one.
             c.key(id);
         }},
        {QStringLiteral("/mobile/ai/chat/full-content"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("content"), c.exText(QStringLiteral("content")).value_or(QString()));
             c.arg(QStringLiteral("isUser"), c.exTrue(QStringLiteral("isUser")));
             const auto created = c.ex(QStringLiteral("createdAt"));
             // Without a creation time the moment of resolving is used, so resolving the same
             // location twice can give different values. A given value is passed on unchanged.
             c.arg(QStringLiteral("createdAt"), created ? *created : QVariant(QDateTime::currentDateTime()));
             c.key(c.exText(QStringLiteral("messageId")).value_or(QString()), true);
         }},
        {QStringLiteral("/mobile/ai/spec-detail"),
         [](RouteContext &c) {
             const QString employeeId = c.exText(QStringLiteral("employeeId")).value_or(QString());
             // A missing list becomes an empty one, so the argument is not null; the type of a
             // given value is not checked.
             c.arg(QStringLiteral("activeSpecs"), c.ex(QStringLiteral("activeSpecs")).value_or(QVariantList()));
             c.arg(QStringLiteral("completedSpecs"), c.ex(QStringLiteral("completedSpecs")).value_or(QVariantList()));
             extras(c, {"agentProxy"});
             c.arg(QStringLiteral("employeeId"), employeeId);
             // The title is chosen in the order title, groupName, empty text. An extra with only
             // groupName "A" gives "A"; a title that is present but empty still wins over the
             // group name.
             c.arg(QStringLiteral("title"), c.exText(QStringLiteral("title"))
                                                .value_or(c.exText(QStringLiteral("groupName")).value_or(QString())));
             c.key(QStringLiteral("spec_detail_") + employeeId, true);
         }},
        {QStringLiteral("/mobile/ai/spec-read"),
         [](RouteContext &c) {
             const QString specId = c.exText(QStringLiteral("specId")).value_or(QString());
             c.arg(QStringLiteral("employeeId"), c.exText(QStringLiteral("employeeId")).value_or(QString()));
             c.arg(QStringLiteral("specId"), specId);
             extras(c, {"agentProxy"});
             // The prefix differs from the one on the edit route, so reading and editing spec "5"
             // have the keys "spec_read_5" and "spec_edit_5".
             c.key(QStringLiteral("spec_read_") + specId, true);
         }},
        {QStringLiteral("/mobile/ai/spec-edit"),
         [](RouteContext &c) {
             const QString specId = c.exText(QStringLiteral("specId")).value_or(QString());
             c.arg(QStringLiteral("employeeId"), c.exText(QStringLiteral("employeeId")).value_or(QString()));
             c.arg(QStringLiteral("specId"), specId);
             extras(c, {"agentProxy"});
             c.key(QStringLiteral("spec_edit_") + specId, true);
         }},
        {QStringLiteral("/mobile/ai/todo-detail"),
         [](RouteContext &c) {
             const QString topicId = c.exText(QStringLiteral("topicId")).value_or(QString());
             extras(c, {"agentProxy"});
             c.arg(QStringLiteral("employeeId"), c.exText(QStringLiteral("employeeId")).value_or(QString()));
             c.arg(QStringLiteral("topicId"), topicId);
             // Keyed by topic and not by employee, so the same topic keeps its identity whichever
             // employee id comes along.
             c.key(QStringLiteral("todo_detail_") + topicId, true);
         }},
        {QStringLiteral("/mobile/ai/employee/list"), none},
        {QStringLiteral("/mobile/ai/employee/create"),
         [](RouteContext &c) { c.arg(QStringLiteral("controller"), c.state.extra); }},
        {QStringLiteral("/mobile/ai/skill/list"), none},
        {QStringLiteral("/mobile/ai/skill/edit"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("isEdit"), c.exTrue(QStringLiteral("isEdit")));
             // Both entries are handed on as they are; with no extra map they exist as invalid
             // values.
             extras(c, {"skill", "controller"});
         }},
        {QStringLiteral("/mobile/ai/employee/detail/skill-edit"),
         [](RouteContext &c) {
             extras(c, {"skill", "controller"});
             // Only this route falls back to "folder" when no skill type is given.
             c.arg(QStringLiteral("skillType"), c.exText(QStringLiteral("skillType")).value_or(QStringLiteral("folder")));
         }},
        {QStringLiteral("/mobile/ai/employee/detail/mcp-edit"),
         [](RouteContext &c) { extras(c, {"server", "controller"}); }},
        {QStringLiteral("/mobile/ai/employee/detail/:employeeId"),
         [](RouteContext &c) {
             c.arg(QStringLiteral("employeeId"), c.p(QStringLiteral("employeeId")));
             // The extra is itself the flag: a bare true sets it, while a map with a "flag" entry
             // gives false.
             c.arg(QStringLiteral("flag"), c.state.extra.typeId() == QMetaType::Bool && c.state.extra.toBool());
         }},
        {QStringLiteral("/mobile/ai/model-config"), [](RouteContext &c) { extras(c, {"currentConfigUuid"}); }},
        {QStringLiteral("/mobile/ai/project-config"), [](RouteContext &c) { extras(c, {"currentProjectUuid"}); }},
        {QStringLiteral("/mobile/project/detail"),
         [](RouteContext &c) {
             // The project id travels as a bare string in the extra. An extra of another type
             // gives an invalid value instead of being converted.
             c.arg(QStringLiteral("projectId"),
                   c.state.extra.typeId() == QMetaType::QString ? c.state.extra : QVariant());
         }},
        {QStringLiteral("/mobile/project/list"), none},
        {QStringLiteral("/mobile/project/create"), none},
        {QStringLiteral("/mobile/ai/chat/:sessionId"),
         [](RouteContext &c) {
             const QString session = c.p(QStringLiteral("sessionId"));
             // The employee is looked for in three steps: an extra that is plain text, then the
             // map's employeeId, then the session id itself. "/mobile/ai/chat/s1" gives "e7" with
             // the extra "e7" or a map holding employeeId "e7", and "s1" without an extra.
             QString employee;
             if (c.state.extra.typeId() == QMetaType::QString)
                 employee = c.state.extra.toString();
             else
                 employee = c.exText(QStringLiteral("employeeId")).value_or(session);
             c.arg(QStringLiteral("employeeId"), employee);
             c.arg(QStringLiteral("sessionId"), session);
             // The session alone decides the identity, whichever employee was found.
             c.key(session);
         }},
        {QStringLiteral("/desktop/user/welcome"), none},
        {QStringLiteral("/desktop/space/create"), none},
        {QStringLiteral("/desktop/import"), none},
        {QStringLiteral("/desktop/import/progress/:taskId"),
         [](RouteContext &c) {
             const QString id = c.p(QStringLiteral("taskId"));
             c.arg(QStringLiteral("taskId"), id);
             c.key(id);
         }},
    };
    return table;
}

QString pathOf(const QString &location) {
    // Cutting at "?" and then at "#" handles both orders: "/note?x=1#a" and "/note#a?b" each give
    // "/note". A location with no path, such as "?x=1", counts as "/".
    QString path = location.section(u'?', 0, 0).section(u'#', 0, 0);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// Matches a pattern against a path; ":name" takes exactly one segment.
bool matchPattern(const QString &pattern, const QString &path, QMap<QString, QString> &params) {
    // Empty parts are skipped on both sides, so "/note/" and "//note" match "/note". Segments are
    // compared with case, and the counts must agree, so a pattern does not match a longer path by
    // its beginning.
    const QStringList want = pattern.split(u'/', Qt::SkipEmptyParts);
    const QStringList got = path.split(u'/', Qt::SkipEmptyParts);
    if (want.size() != got.size())
        return false;
    // Collected apart and handed over only on a full match, so a pattern that fails halfway leaves
    // nothing in the map that resolve reuses for the next one.
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        // Decoding happens after the split, so an encoded slash stays within its segment: "a%2Fb"
        // matches one ":name" and yields "a/b".
        if (want[i].startsWith(u':'))
            found.insert(want[i].mid(1), QUrl::fromPercentEncoding(got[i].toUtf8()));
        else if (want[i] != got[i])
            return false;
    }
    params = found;
    return true;
}

std::optional<QString> topLevelRedirect(const QString &path, const std::function<QString()> &currentSpaceId,
                                        QStringList &console) {
    // Must come before the space check: the welcome page is itself public, and without this exit a
    // user without a space would be redirected from it to itself. The comparison is with the exact
    // path, without the query.
    if (RouteTable::publicPaths().contains(path))
        return std::nullopt;
    // A missing callback counts as having no space.
    const QString space = currentSpaceId ? currentSpaceId() : QString();
    if (space.isEmpty()) {
        // Records the path that was turned away, once for each such redirect.
        console.append(path);
        return QStringLiteral("/desktop/user/welcome");
    }
    // Reached only with a space, so "/" leads to the welcome page for a user without one and to
    // "/note" otherwise.
    if (path == u"/")
        return QStringLiteral("/note");
    return std::nullopt;
}

} // namespace

const QStringList &RouteTable::patterns() {
    // Copied from the table once, on the first call; added patterns are not in it and come from
    // extraPatterns.
    static const QStringList list = [] {
        QStringList out;
        for (const auto &r : routes())
            out.append(r.pattern);
        return out;
    }();
    return list;
}

static QStringList &extraRoutePatterns() {
    // Being local to the function, the list exists before its first use, even when a pattern is
    // added during static initialisation.
    static QStringList list;
    return list;
}

void RouteTable::addExtraRoute(const QString &pattern) {
    // Adding a pattern twice has no effect, and the order of adding is the order of matching.
    if (!extraRoutePatterns().contains(pattern))
        extraRoutePatterns().append(pattern);
}

const QStringList &RouteTable::extraPatterns() { return extraRoutePatterns(); }

// Replaces the whole list rather than appending, so an empty argument removes the added routes.
void setExtraRoutePatternsForTests(const QStringList &patterns) { extraRoutePatterns() = patterns; }

const QStringList &RouteTable::publicPaths() {
    // Only paths that have a page: one without a page would leave a user without a space on the not-found page.
    static const QStringList list = {
        QStringLiteral("/mobile/user/welcome"), QStringLiteral("/mobile/space/create"), QStringLiteral("/mobile/login"),
        QStringLiteral("/login"), QStringLiteral("/desktop/user/welcome"), QStringLiteral("/desktop/space/create")};
    return list;
}

QString RouteTable::initialLocation(const QString &platformDefaultRoute) {
    // An empty route or one whose path is "/" becomes "/note", but "/?a=1" is kept because its
    // query would be lost. The result may still be redirected by resolve.
    return pathOf(platformDefaultRoute) == u"/" && !platformDefaultRoute.contains(u'?') ? QStringLiteral("/note")
                                                                                       : platformDefaultRoute;
}

RouteResolution RouteTable::resolve(const QString &location, const QVariant &extra,
                                    const std::function<QString()> &currentSpaceId) {
    RouteResolution out;
    QString current = location;
    int redirects = 0;
    // Moves on to the next location and returns false when the chain has to stop. The location
    // being left is recorded before the test, so a redirect to itself is caught at once, and "/a"
    // to "/b" and back reports "/a => /b => /a". Exactly kRedirectLimit redirects are allowed; one
    // more is an error.
    auto redirectTo = [&](const QString &next) {
        out.redirectedFrom.append(current);
        current = next;
        if (++redirects > kRedirectLimit || out.redirectedFrom.contains(next)) {
            out.error = QStringLiteral("too many redirects: ") + out.redirectedFrom.join(QStringLiteral(" => ")) +
                        QStringLiteral(" => ") + next;
            return false;
        }
        return true;
    };
    // Each redirect starts the rules over, so its target is checked like a location asked for
    // directly. Without a space "/mobile/task" therefore goes to the welcome page and not to
    // "/mobile".
    for (;;) {
        const QString path = pathOf(current);
        if (auto next = topLevelRedirect(path, currentSpaceId, out.consoleLines)) {
            if (!redirectTo(*next))
                break;
            continue;
        }
        if (path == u"/mobile/task") {
            // The target is a plain path, so a query on "/mobile/task" is dropped; the extra
            // object still reaches the target page.
            if (!redirectTo(QStringLiteral("/mobile")))
                break;
            continue;
        }
        break;
    }
    // Set before the error exit, so a failed chain also reports where it stopped, but with no
    // state filled.
    out.location = current;
    if (!out.error.isEmpty())
        return out;

    const QString path = pathOf(current);
    // The table's routes first, then the added ones.
    const Route *matched = nullptr;
    // Declared outside the loop because matched may point to it until the rule has run.
    Route added;
    QMap<QString, QString> params;
    for (const auto &route : routes())
        if (matchPattern(route.pattern, path, params)) {
            matched = &route;
            break;
        }
    // An added pattern is tried only when the whole table has failed, so it cannot replace a
    // built-in route.
    if (!matched)
        for (const QString &pattern : extraRoutePatterns())
            if (matchPattern(pattern, path, params)) {
                // Added routes get the empty rule; their path parameters are found in the state,
                // not in the arguments.
                added = {pattern, none};
                matched = &added;
                break;
            }
    if (matched) {
        const Route &route = *matched;
        RouteState state;
        state.location = current;
        state.path = path;
        state.pattern = route.pattern;
        state.pathParameters = params;
        const qsizetype q = current.indexOf(u'?');
        if (q >= 0) {
            // The fragment is cut off first, so "?p=1#top" gives "1" and not "1#top".
            const QUrlQuery query(current.mid(q + 1).section(u'#', 0, 0));
            // Names and values arrive decoded. When a name is repeated, the later value replaces
            // the earlier one.
            for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
                state.queryParameters.insert(k, v);
        }
        // This is the extra passed by the caller, even after redirects.
        state.extra = extra;
        // The copy must be made before the context is built: the rule writes to the state inside
        // out, and arguments written to the local one would not reach the caller.
        out.state = state;
        RouteContext context{out, *out.state};
        route.rule(context);
    }
    // When nothing matched, the state stays unset and error stays empty, which tells an unknown
    // location from a failed redirect chain.
    return out;
}

} // namespace zorv
