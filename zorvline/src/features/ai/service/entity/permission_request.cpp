/*
 * Models permission requests and permission rules, with their names, display texts and JSON forms.
 * A caller of waitForDecision suspends on a completion shared with the request; approve or deny
 * moves the request out of pending once, stores the decision there and wakes the waiters through
 * the event loop. Permission types map by name onto the coarser global and project kinds, whose
 * tables are indexed by enum value. The field helpers treat null like a missing key and throw
 * PermissionFormatError for a value of the wrong kind.
 */
#include "features/ai/service/entity/permission_request.h"

#include "zorvpilot/agent/tool/rule_pattern.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QRandomGenerator>

namespace zorv {

namespace {

// The position is the PermissionType value, and "other" must stay last because the loops below end
// at it. The names are also the stored form: after a rename, rules saved under the old name would
// read back as "other".
const char *const kPermissionTypeNames[] = {
    "fileRead",  "fileWrite",  "fileDelete", "filePatch", "bashCommand", "directoryList",
    "directoryCreate", "noteRead", "noteWrite", "noteDelete", "taskRead",  "taskWrite",
    "taskDelete", "docRead",   "docWrite",   "docDelete", "gitOperations", "other"};
const char *const kStatusNames[] = {"pending", "approved", "denied"};
const char *const kDecisionNames[] = {"deny", "allowOnce", "allowAndRememberExact", "allowAndRememberPattern",
                                      "allowAll"};
const char *const kApprovalModeNames[] = {"once", "rememberPath", "rememberFolder", "allowAllForSession"};

// name links a row to sharedKindName, and code is the key that fromCode looks up. Both are read as
// Latin-1, so they must stay ASCII, while the two display texts are read as UTF-8.
struct KindTexts {
    const char *name;
    const char *code;
    const char *displayName;
    const char *description;
};
// Row i describes the GlobalPermissionType of value i, so rows and enum must change together.
// sharedKindName does not return bgCommand, so no PermissionType leads to that row; it is reached
// through all() and fromCode.
const KindTexts kGlobalKinds[] = {
    {"fileRead", "file_read", "文件读取", "允许读取任何文件"},
    {"fileWrite", "file_write", "文件写入", "允许修改任何文件"},
    {"fileDelete", "file_delete", "文件删除", "允许删除任何文件"},
    {"filePatch", "file_patch", "文件补丁", "允许对文件进行补丁修改"},
    {"directoryCreate", "directory_create", "目录创建", "允许创建任何目录"},
    {"commandExecute", "command_execute", "命令执行", "允许执行任何命令"},
    {"bgCommand", "bg_command", "后台命令", "允许执行后台命令"},
    {"gitOperations", "git_operations", "Git操作", "允许执行Git相关操作"},
    {"noteRead", "note_read", "笔记读取", "允许读取任何笔记"},
    {"noteWrite", "note_write", "笔记写入", "允许修改任何笔记"},
    {"documentRead", "document_read", "文档读取", "允许读取任何文档"},
    {"documentWrite", "document_write", "文档写入", "允许修改任何文档"},
    {"taskRead", "task_read", "任务读取", "允许读取任何任务"},
    {"taskWrite", "task_write", "任务写入", "允许修改任何任务"},
};
// There is no bgCommand row, so positions differ from the global table from there on:
// gitOperations is 7 there and 6 here. An index of one table must not be used in the other.
const KindTexts kProjectKinds[] = {
    {"fileRead", "file_read", "文件读取", "允许读取项目相关文件"},
    {"fileWrite", "file_write", "文件写入", "允许修改项目相关文件"},
    {"fileDelete", "file_delete", "文件删除", "允许删除项目相关文件"},
    {"filePatch", "file_patch", "文件补丁", "允许对文件进行补丁修改"},
    {"directoryCreate", "directory_create", "目录创建", "允许创建目录"},
    {"commandExecute", "command_execute", "命令执行", "允许执行命令"},
    {"gitOperations", "git_operations", "Git操作", "允许执行Git操作"},
    {"noteRead", "note_read", "笔记读取", "允许读取笔记内容"},
    {"noteWrite", "note_write", "笔记写入", "允许修改笔记内容"},
    {"documentRead", "document_read", "文档读取", "允许读取文档内容"},
    {"documentWrite", "document_write", "文档写入", "允许修改文档内容"},
    {"taskRead", "task_read", "任务读取", "允许读取任务数据"},
    {"taskWrite", "task_write", "任务写入", "允许修改任务数据"},
};

QString dotted(const char *type, const char *value) {
    return QString::fromLatin1(type) + u'.' + QString::fromLatin1(value);
}

// The kind name shared by the global and the project kinds.
const char *sharedKindName(PermissionType type) {
    // The kinds are coarser than the types: listing a directory counts as reading files, and
    // deleting a note, task or document counts as writing it. Only files have a separate delete
    // kind. Without a default label a compiler can warn about a new value that is not handled.
    switch (type) {
    case PermissionType::fileRead:
    case PermissionType::directoryList:
        return "fileRead";
    case PermissionType::fileWrite:
        return "fileWrite";
    case PermissionType::fileDelete:
        return "fileDelete";
    case PermissionType::filePatch:
        return "filePatch";
    case PermissionType::bashCommand:
        return "commandExecute";
    case PermissionType::directoryCreate:
        return "directoryCreate";
    case PermissionType::noteRead:
        return "noteRead";
    case PermissionType::noteWrite:
    case PermissionType::noteDelete:
        return "noteWrite";
    case PermissionType::taskRead:
        return "taskRead";
    case PermissionType::taskWrite:
    case PermissionType::taskDelete:
        return "taskWrite";
    case PermissionType::docRead:
        return "documentRead";
    case PermissionType::docWrite:
    case PermissionType::docDelete:
        return "documentWrite";
    case PermissionType::gitOperations:
        return "gitOperations";
    case PermissionType::other:
        return nullptr;
    }
    return nullptr;
}

// The row position becomes the enum value. For taskDelete the name is "taskWrite", which is row 13
// in the global table and row 12 in the project one. A null name, or one without a row, gives
// none.
template <typename Kind, std::size_t N>
std::optional<Kind> kindByName(const KindTexts (&table)[N], const char *name) {
    if (!name)
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (qstrcmp(table[i].name, name) == 0)
            return Kind(i);
    return std::nullopt;
}

// The table serves only for its length N. The list is built on the first call and shared by
// reference afterwards, one for each pair of Kind and N.
template <typename Kind, std::size_t N>
const QList<Kind> &kindList(const KindTexts (&)[N]) {
    static const QList<Kind> all = [] {
        QList<Kind> list;
        for (std::size_t i = 0; i < N; ++i)
            list.append(Kind(i));
        return list;
    }();
    return all;
}

QString text(const Json &map, const char *key, const QString &fallback) {
    if (!map.contains(key) || map.at(key).is_null())
        return fallback;
    if (!map.at(key).is_string())
        throw PermissionFormatError(std::string("\"") + key + "\" is not a text");
    return map.at(key).get<QString>();
}

bool flag(const Json &map, const char *key, bool fallback) {
    if (!map.contains(key) || map.at(key).is_null())
        return fallback;
    if (!map.at(key).is_boolean())
        throw PermissionFormatError(std::string("\"") + key + "\" is not a boolean");
    return map.at(key).get<bool>();
}

std::optional<QString> optionalText(const Json &map, const char *key) {
    if (!map.contains(key) || map.at(key).is_null())
        return std::nullopt;
    return text(map, key, QString());
}

// Returns its argument and not a copy, so the caller's JSON must outlive the result. The fromJson
// methods call it first, so that keys are looked up only in an object.
const Json &objectOf(const Json &map) {
    if (!map.is_object())
        throw PermissionFormatError("not a JSON object");
    return map;
}

// A missing or null list means no rules, but a single bad element throws and the whole
// configuration fails to load, so a rule is not dropped silently. The order is kept.
template <typename Rule>
QList<Rule> rulesOf(const Json &map) {
    QList<Rule> rules;
    if (!map.contains("rules") || map.at("rules").is_null())
        return rules;
    if (!map.at("rules").is_array())
        throw PermissionFormatError("\"rules\" is not a list");
    for (const Json &element : map.at("rules")) {
        if (!element.is_object())
            throw PermissionFormatError("a rule is not a JSON object");
        rules.append(Rule::fromJson(element));
    }
    return rules;
}

template <typename Rule>
Json rulesJson(const QList<Rule> &rules) {
    Json list = Json::array();
    for (const Rule &rule : rules)
        list.push_back(rule.toJson());
    return list;
}

// An absent text becomes JSON null, so the key is still written, and optionalText reads that null
// back as absent.
Json optionalJson(const std::optional<QString> &value) { return value ? Json(*value) : Json(); }

} // namespace

QString permissionTypeName(PermissionType type) { return QString::fromLatin1(kPermissionTypeNames[int(type)]); }
QString toString(PermissionType type) { return dotted("PermissionType", kPermissionTypeNames[int(type)]); }
QString permissionRequestStatusName(PermissionRequestStatus status) {
    return QString::fromLatin1(kStatusNames[int(status)]);
}
QString toString(PermissionRequestStatus status) { return dotted("PermissionRequestStatus", kStatusNames[int(status)]); }
QString permissionDecisionName(PermissionDecision decision) {
    return QString::fromLatin1(kDecisionNames[int(decision)]);
}
QString toString(PermissionDecision decision) { return dotted("PermissionDecision", kDecisionNames[int(decision)]); }
QString approvalModeName(ApprovalMode mode) { return QString::fromLatin1(kApprovalModeNames[int(mode)]); }
QString toString(ApprovalMode mode) { return dotted("ApprovalMode", kApprovalModeNames[int(mode)]); }
QString toString(PermissionStatus) { return QStringLiteral("PermissionStatus.none"); }
QString toString(GlobalPermissionType type) { return dotted("GlobalPermissionType", kGlobalKinds[int(type)].name); }
QString toString(ProjectPermissionType type) { return dotted("ProjectPermissionType", kProjectKinds[int(type)].name); }

// The comparison is exact, and an unknown name is not an error: it becomes "other", which has no
// global or project kind.
PermissionType permissionTypeFromName(const QString &name) {
    for (int i = 0; i <= int(PermissionType::other); ++i)
        if (name == QLatin1String(kPermissionTypeNames[i]))
            return PermissionType(i);
    return PermissionType::other;
}

const QList<PermissionType> &allPermissionTypes() {
    static const QList<PermissionType> all = [] {
        QList<PermissionType> list;
        for (int i = 0; i <= int(PermissionType::other); ++i)
            list.append(PermissionType(i));
        return list;
    }();
    return all;
}

const QList<GlobalPermissionType> &GlobalPermissionTypes::all() { return kindList<GlobalPermissionType>(kGlobalKinds); }
QString GlobalPermissionTypes::code(GlobalPermissionType type) { return QString::fromLatin1(kGlobalKinds[int(type)].code); }
QString GlobalPermissionTypes::displayName(GlobalPermissionType type) {
    return QString::fromUtf8(kGlobalKinds[int(type)].displayName);
}
QString GlobalPermissionTypes::description(GlobalPermissionType type) {
    return QString::fromUtf8(kGlobalKinds[int(type)].description);
}
std::optional<GlobalPermissionType> GlobalPermissionTypes::fromCode(const QString &code) {
    for (GlobalPermissionType type : all())
        if (GlobalPermissionTypes::code(type) == code)
            return type;
    return std::nullopt;
}
// Goes through the shared name and not the numeric value, because the enums number their members
// differently: directoryList is 5 as a PermissionType, while its kind fileRead is 0.
std::optional<GlobalPermissionType> GlobalPermissionTypes::forPermissionType(PermissionType type) {
    return kindByName<GlobalPermissionType>(kGlobalKinds, sharedKindName(type));
}

const QList<ProjectPermissionType> &ProjectPermissionTypes::all() {
    return kindList<ProjectPermissionType>(kProjectKinds);
}
QString ProjectPermissionTypes::code(ProjectPermissionType type) {
    return QString::fromLatin1(kProjectKinds[int(type)].code);
}
QString ProjectPermissionTypes::displayName(ProjectPermissionType type) {
    return QString::fromUtf8(kProjectKinds[int(type)].displayName);
}
QString ProjectPermissionTypes::description(ProjectPermissionType type) {
    return QString::fromUtf8(kProjectKinds[int(type)].description);
}
std::optional<ProjectPermissionType> ProjectPermissionTypes::forPermissionType(PermissionType type) {
    return kindByName<ProjectPermissionType>(kProjectKinds, sharedKindName(type));
}

// --- the one-shot decision ---

struct PermissionDecisionCompletion::Awaiter {
    // A plain pointer that keeps nothing alive, so the completion must exist until the waiter has
    // resumed; waitForDecision sees to that with its own shared pointer.
    PermissionDecisionCompletion *completion;
    bool await_ready() const noexcept { return completion->isCompleted(); }
    void await_suspend(std::coroutine_handle<> handle) { completion->_waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

// The first decision stands and later ones are ignored. Call this and wait on the application
// object's thread: the value and the waiter list are shared without a lock, and waiters resume on
// that thread.
void PermissionDecisionCompletion::complete(PermissionDecision decision) {
    if (_value)
        return;
    // Must be set before the waiters are queued, since wait reads it after resuming. Taking the
    // list out with exchange means that each handle is resumed once.
    _value = decision;
    // Waiters go on from the event loop, not inside the call that decided.
    for (std::coroutine_handle<> handle : std::exchange(_waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<PermissionDecision> PermissionDecisionCompletion::wait() {
    Awaiter awaiter{this};
    co_await awaiter;
    co_return *_value;
}

// --- requests ---

PermissionRequest::PermissionRequest(QString functionName, Json args, PermissionType permissionType,
                                     QString description, QString id, std::optional<QString> projectUuid,
                                     std::optional<QString> sessionId)
    : id(std::move(id)), functionName(std::move(functionName)), args(std::move(args)), permissionType(permissionType),
      description(std::move(description)), projectUuid(std::move(projectUuid)), sessionId(std::move(sessionId)),
      createdAt(Moment::now()) {}

QString PermissionRequest::generateId() {
    return QStringLiteral("perm_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_' +
           QString::number(QRandomGenerator::global()->bounded(1 << 30));
}

QCoro::Task<PermissionDecision> PermissionRequest::waitForDecision() {
    // The completion is made by whichever comes first, the wait or the decision. If approve ran
    // earlier, the completion already holds the value and the wait does not suspend.
    if (!_completion) {
        _completion = std::make_shared<PermissionDecisionCompletion>();
        // deny() leaves a completed completion behind, so this covers a request whose status
        // became denied in another way; without it the wait would not end.
        if (status == PermissionRequestStatus::denied)
            _completion->complete(PermissionDecision::deny);
    }
    // The completion outlives this request while a call waits on it.
    const std::shared_ptr<PermissionDecisionCompletion> completion = _completion;
    // Use no member after this point, as the request may be gone when the coroutine resumes.
    const PermissionDecision decision = co_await completion->wait();
    co_return decision;
}

// Works only on a pending request, so a second approve, or one after a deny, changes neither the
// status nor the pattern. Both are set before the decision is handed to the waiters.
void PermissionRequest::approve(PermissionDecision decision, const QString &pattern) {
    if (status != PermissionRequestStatus::pending)
        return;
    status = PermissionRequestStatus::approved;
    permissionPattern = pattern;
    if (!_completion)
        _completion = std::make_shared<PermissionDecisionCompletion>();
    _completion->complete(decision);
}

void PermissionRequest::deny(const QString &reason) {
    if (status != PermissionRequestStatus::pending)
        return;
    status = PermissionRequestStatus::denied;
    denyReason = reason;
    if (!_completion)
        _completion = std::make_shared<PermissionDecisionCompletion>();
    _completion->complete(PermissionDecision::deny);
}

// The decision itself is not written: allowOnce and allowAll both show as status "approved".
Json PermissionRequest::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["functionName"] = functionName;
    map["args"] = args;
    map["permissionType"] = permissionTypeName(permissionType);
    map["description"] = description;
    map["status"] = permissionRequestStatusName(status);
    map["projectUuid"] = optionalJson(projectUuid);
    map["sessionId"] = optionalJson(sessionId);
    map["permissionPattern"] = optionalJson(permissionPattern);
    map["createdAt"] = createdAt.toLocal().toIso8601String();
    map["denyReason"] = optionalJson(denyReason);
    return map;
}

QString PermissionRequest::toString() const {
    // The member toString hides the free functions of that name, so the status needs the zorv::
    // qualifier.
    return QStringLiteral("PermissionRequest(id: ") + id + QStringLiteral(", functionName: ") + functionName +
           QStringLiteral(", status: ") + zorv::toString(status) + u')';
}

// --- session rules ---

PermissionRule PermissionRule::fromJson(const Json &json) {
    // id and pattern are required. A missing, non-text or unknown permissionType becomes "other"
    // without an error, and a missing isAllowed means true, but a wrong kind in the remaining
    // fields throws.
    const Json &map = objectOf(json);
    PermissionRule rule;
    if (!map.contains("id") || !map.at("id").is_string())
        throw PermissionFormatError("\"id\" is missing or not a text");
    if (!map.contains("pattern") || !map.at("pattern").is_string())
        throw PermissionFormatError("\"pattern\" is missing or not a text");
    rule.id = map.at("id").get<QString>();
    rule.pattern = map.at("pattern").get<QString>();
    rule.permissionType = map.contains("permissionType") && map.at("permissionType").is_string()
                              ? permissionTypeFromName(map.at("permissionType").get<QString>())
                              : PermissionType::other;
    rule.isAllowed = flag(map, "isAllowed", true);
    rule.projectUuid = optionalText(map, "projectUuid");
    rule.sessionId = optionalText(map, "sessionId");
    const std::optional<QString> created = optionalText(map, "createdAt");
    // A record without a time gets the moment of reading, so the value differs from one load to
    // the next until the rule is saved.
    rule.createdAt = created ? Moment::parse(*created) : Moment::now();
    return rule;
}

Json PermissionRule::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["permissionType"] = permissionTypeName(permissionType);
    map["pattern"] = pattern;
    map["isAllowed"] = isAllowed;
    map["projectUuid"] = optionalJson(projectUuid);
    map["sessionId"] = optionalJson(sessionId);
    map["createdAt"] = createdAt.toLocal().toIso8601String();
    return map;
}

// Looks at the pattern alone; the caller must check the permission type, the project or session
// and isAllowed. A search result other than matched counts as no match.
bool PermissionRule::matches(const QString &key) const {
    return pilot::RulePattern::shared(pattern)->search(key) == pilot::RulePattern::Result::matched;
}

// --- global and project configurations ---

GlobalPermissionRule GlobalPermissionRule::fromJson(const Json &json) {
    const Json &map = objectOf(json);
    // The values go in by position, so they must follow the member order. A missing pattern gives
    // an empty text here, where PermissionRule throws.
    return {text(map, "pattern", QString()), text(map, "description", QString()), flag(map, "isAllowed", true)};
}

Json GlobalPermissionRule::toJson() const {
    Json map = Json::object();
    map["pattern"] = pattern;
    map["description"] = description;
    map["isAllowed"] = isAllowed;
    return map;
}

// An empty object reads as a disabled configuration without rules, and {"rules": [{"pattern":
// "x"}]} as a disabled one with a single allowing rule.
GlobalPermissionConfig GlobalPermissionConfig::fromJson(const Json &json) {
    const Json &map = objectOf(json);
    GlobalPermissionConfig config;
    config.enabled = flag(map, "enabled", false);
    config.rules = rulesOf<GlobalPermissionRule>(map);
    return config;
}

Json GlobalPermissionConfig::toJson() const {
    Json map = Json::object();
    map["enabled"] = enabled;
    map["rules"] = rulesJson(rules);
    return map;
}

// The copy is enabled even if this configuration is not, unlike the project version, which keeps
// its flag.
GlobalPermissionConfig GlobalPermissionConfig::copyWith(std::optional<QList<GlobalPermissionRule>> newRules) const {
    GlobalPermissionConfig copy;
    copy.enabled = true;
    copy.rules = newRules ? *newRules : rules;
    return copy;
}

ProjectPermissionRule ProjectPermissionRule::fromJson(const Json &json) {
    const Json &map = objectOf(json);
    return {text(map, "pattern", QString()), text(map, "description", QString()), flag(map, "isAllowed", true)};
}

Json ProjectPermissionRule::toJson() const {
    Json map = Json::object();
    map["pattern"] = pattern;
    map["description"] = description;
    map["isAllowed"] = isAllowed;
    return map;
}

ProjectPermissionConfig ProjectPermissionConfig::fromJson(const Json &json) {
    const Json &map = objectOf(json);
    ProjectPermissionConfig config;
    config.enabled = flag(map, "enabled", false);
    if (map.contains("options") && !map.at("options").is_null()) {
        if (!map.at("options").is_object())
            throw PermissionFormatError("\"options\" is not a map");
        config.options = map.at("options");
    }
    config.rules = rulesOf<ProjectPermissionRule>(map);
    return config;
}

Json ProjectPermissionConfig::toJson() const {
    Json map = Json::object();
    map["enabled"] = enabled;
    map["options"] = options;
    map["rules"] = rulesJson(rules);
    return map;
}

ProjectPermissionConfig ProjectPermissionConfig::copyWith(std::optional<QList<ProjectPermissionRule>> newRules) const {
    // Starting from a full copy keeps enabled and options as they are. An empty list given here
    // clears the rules, while no list keeps them.
    ProjectPermissionConfig copy = *this;
    if (newRules)
        copy.rules = *newRules;
    return copy;
}

} // namespace zorv
