/*
 * Keeps what the user has open beside the chat, converts it to and from JSON, and writes the
 * system prompt from it. buildSystemPrompt starts with a fixed greeting, adds the common fields,
 * then lines that depend on the type, and last a project section when the data names a project.
 * Reading a stored record and reading the prompt's data use separate helpers with different
 * exception types. Helpers append to one local string, so an exception in the middle leaves no
 * partial prompt behind.
 */
#include "features/ai/service/entity/chat_context.h"
#include "features/ai/service/entity/ai_types.h"
#include "features/ai/service/entity/chat_message.h"

#include <QStringList>

#include <array>

namespace zorv {

namespace {

// Indexed by the enum's value, so the order must stay that of ChatContextType. These names are
// also what toJson stores, and renaming one would make older records read back as none.
constexpr std::array<const char *, 6> kChatContextTypeNames{"none", "note", "task", "document", "searchResult",
                                                            "custom"};

// Raised while a prompt is being built from data of the wrong kind; fromJson reports its own
// failures as ChatRecordError instead.
class ChatContextKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A present, non-null value under the key; none when missing or null.
const Json *chatContextValue(const Json &data, const char *key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Missing and null give no value, an empty text gives an empty one, and a number or other kind
// throws. Callers that want to skip empty texts test for that themselves.
std::optional<QString> chatContextText(const Json &data, const char *key) {
    const Json *v = chatContextValue(data, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw ChatContextKindError(std::string("\"") + key + "\" is not a text");
    return v->get<QString>();
}

// A null result means no list was given; callers test for it together with the empty list, since
// both add nothing to the prompt.
const Json *chatContextList(const Json &data, const char *key) {
    const Json *v = chatContextValue(data, key);
    if (v && !v->is_array())
        throw ChatContextKindError(std::string("\"") + key + "\" is not a list");
    return v;
}

// Follows the same rules as chatContextText but throws ChatRecordError, because it serves fromJson
// rather than the prompt.
std::optional<QString> chatContextOptionalField(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ChatRecordError(std::string("\"") + key + "\" is not a text");
    return it->get<QString>();
}

// Appends to the prompt that buildSystemPrompt has begun. Each block depends on its own key, so a
// project without a work path or repository just lacks those parts, while the closing lists of
// abilities and notes are written for every project.
void chatContextProjectSection(QString &out, const Json &data) {
    out += QStringLiteral("## 项目上下文\n\n");
    const std::optional<QString> title = chatContextText(data, "projectTitle");
    const std::optional<QString> description = chatContextText(data, "projectDescription");
    if (title || description) {
        out += QStringLiteral("**项目信息**\n");
        if (title)
            out += QStringLiteral("- 项目名称: ") + *title + u'\n';
        // An empty description is left out, whereas a title is written whenever it is present,
        // even when empty.
        if (description && !description->isEmpty())
            out += QStringLiteral("- 项目描述: ") + *description + u'\n';
        out += u'\n';
    }
    const std::optional<QString> workPath = chatContextText(data, "projectWorkPath");
    if (workPath && !workPath->isEmpty()) {
        out += QStringLiteral("**工作空间**\n");
        out += QStringLiteral("- 工作目录: `") + *workPath + QStringLiteral("`\n");
        out += QStringLiteral("- 项目路径: `") + *workPath + QStringLiteral("`\n");
        out += QStringLiteral("- 你可以在此目录下读取、创建和修改项目文件\n\n");
    }
    const std::optional<QString> gitUrl = chatContextText(data, "projectGitUrl");
    // Kept in a flag because the version control advice near the end depends on the same condition
    // as this block.
    const bool hasGit = gitUrl && !gitUrl->isEmpty();
    if (hasGit) {
        out += QStringLiteral("**代码仓库**\n");
        out += QStringLiteral("- Git 地址: ") + *gitUrl + u'\n';
        out += QStringLiteral("- 你可以执行 Git 命令来管理代码版本\n\n");
    }
    const Json *skills = chatContextList(data, "projectSkills");
    if (skills && !skills->empty()) {
        out += QStringLiteral("**项目技能**\n");
        out += QStringLiteral("此项目配置了以下技能和知识库，可以帮助你更好地理解项目:\n\n");
        for (const Json &skill : *skills) {
            // One entry of the wrong kind fails the whole prompt; it isn't skipped.
            if (!skill.is_object())
                throw ChatContextKindError("a project skill is not a map");
            // The title may be of any kind, as aiMapText turns it into text, and a missing one is
            // shown as "null". The type and description below must be texts or the build throws.
            const Json *skillTitle = chatContextValue(skill, "title");
            out += QStringLiteral("### ") + (skillTitle ? aiMapText(*skillTitle) : QStringLiteral("null")) +
                   QStringLiteral(" [") + ChatContext::_getSkillTypeLabel(chatContextText(skill, "type")) +
                   QStringLiteral("]\n");
            const std::optional<QString> skillDescription = chatContextText(skill, "description");
            if (skillDescription && !skillDescription->isEmpty()) {
                // Blank lines are dropped and the others keep their indentation, so "a", an empty
                // line and "  b" come out as two lines, "a" and "  b". This keeps a skill's entry
                // together until the blank line that ends it.
                for (const QString &line : skillDescription->split(u'\n'))
                    if (!line.trimmed().isEmpty())
                        out += line + u'\n';
            }
            out += u'\n';
        }
        out += QStringLiteral("**提示**: 你可以使用 `get_project_skill_detail` 获取技能的完整内容和配置信息。\n\n");
    }
    out += QStringLiteral("**你的能力**\n"
                          "1. **代码分析**: 读取和理解项目代码结构\n"
                          "2. **文件操作**: 创建、修改、删除项目文件\n"
                          "3. **Git 操作**: 执行 Git 命令（提交、拉取、推送等）\n"
                          "4. **代码生成**: 根据需求生成符合项目规范的代码\n"
                          "5. **问题排查**: 分析和修复项目中的问题\n"
                          "6. **技能调用**: 可以调用项目的技能来获取更多上下文信息\n\n");
    out += QStringLiteral("**注意事项**\n"
                          "- 在修改文件前，请先确认文件路径和工作目录\n"
                          "- 遵循项目的代码规范和最佳实践\n");
    if (hasGit)
        out += QStringLiteral("- 重要修改建议使用 Git 进行版本管理\n");
    out += QStringLiteral("- 如需执行危险操作（如删除文件），请先告知用户并确认\n"
                          "- 可以使用 `get_project_skills` 查看所有技能\n"
                          "- 可以使用 `get_project_skill_detail` 获取技能的详细内容\n");
}

} // namespace

QString chatContextTypeName(ChatContextType type) { return QLatin1String(kChatContextTypeNames[std::size_t(type)]); }
QString toString(ChatContextType type) { return QStringLiteral("ChatContextType.") + chatContextTypeName(type); }
// The match is exact and case-sensitive. Unknown names give no value, which leaves the choice of a
// default to the caller.
std::optional<ChatContextType> chatContextTypeFromName(const QString &name) {
    for (std::size_t i = 0; i < kChatContextTypeNames.size(); ++i)
        if (name == QLatin1String(kChatContextTypeNames[i]))
            return ChatContextType(i);
    return std::nullopt;
}

// Two descriptions are set: the context's own is a sentence around the title, used by summary, and
// the task's text goes into data, where the task case of buildSystemPrompt looks for it.
ChatContext ChatContext::task(const QString &taskDescription, const QString &taskId, const QString &title) {
    ChatContext c;
    c.type = ChatContextType::task;
    c.entityId = taskId;
    c.entityTitle = title;
    c.description = QStringLiteral("当前正在查看任务: ") + title;
    c.data = Json::object();
    c.data["description"] = taskDescription;
    return c;
}

// Absent optional fields are written as null keys rather than left out, and fromJson reads null as
// absent, so both forms load alike.
Json ChatContext::toJson() const {
    Json j = Json::object();
    j["type"] = chatContextTypeName(type);
    j["entityId"] = entityId ? Json(*entityId) : Json();
    j["entityTitle"] = entityTitle ? Json(*entityTitle) : Json();
    j["data"] = data;
    j["description"] = description ? Json(*description) : Json();
    j["createdAt"] = chatTimeText(createdAt);
    return j;
}

ChatContext ChatContext::fromJson(const Json &json) {
    if (!json.is_object())
        throw ChatRecordError("a context is not a map");
    ChatContext c;
    const std::optional<QString> typeName = chatContextOptionalField(json, "type");
    // An unknown type name loads as none instead of failing, while a "type" that is not a text
    // still throws.
    c.type = typeName ? chatContextTypeFromName(*typeName).value_or(ChatContextType::none) : ChatContextType::none;
    c.entityId = chatContextOptionalField(json, "entityId");
    c.entityTitle = chatContextOptionalField(json, "entityTitle");
    c.description = chatContextOptionalField(json, "description");
    const auto dataIt = json.find("data");
    if (dataIt != json.end() && !dataIt->is_null()) {
        if (!dataIt->is_object())
            throw ChatRecordError("\"data\" is not a map");
        c.data = *dataIt;
    }
    // Without a stored time, createdAt keeps the moment this object was made.
    if (const std::optional<QString> created = chatContextOptionalField(json, "createdAt"))
        c.createdAt = Moment::parse(*created).toLocal();
    return c;
}

QString ChatContext::summary() const {
    if (type == ChatContextType::none)
        return QStringLiteral("无上下文");
    // A description that is present but empty is returned as it is; the type's name stands in only
    // when there is none.
    return description ? *description : chatContextTypeName(type);
}

QString ChatContext::_truncate(const QString &text, int limit) { return chatTextCut(text, limit); }

// Labels the keys of a custom context; a key not in the table is shown unchanged.
QString ChatContext::_formatContextKey(const QString &key) {
    static const std::array<std::pair<const char *, const char *>, 6> labels{{
        {"projectUuid", "项目ID"},
        {"projectTitle", "项目标题"},
        {"projectDescription", "项目描述"},
        {"projectPath", "项目路径"},
        {"projectWorkPath", "工作空间路径"},
        {"projectGitUrl", "Git地址"},
    }};
    for (const auto &[name, label] : labels)
        if (key == QLatin1String(name))
            return QString::fromUtf8(label);
    return key;
}

// A type without a label of its own is shown as it came, and only an absent type gives the word
// for unknown.
QString ChatContext::_getSkillTypeLabel(const std::optional<QString> &skillType) {
    if (!skillType)
        return QStringLiteral("未知");
    if (*skillType == QLatin1String("note"))
        return QStringLiteral("笔记");
    if (*skillType == QLatin1String("document"))
        return QStringLiteral("文档");
    if (*skillType == QLatin1String("mcp"))
        return QStringLiteral("MCP配置");
    return *skillType;
}

QString ChatContext::buildSystemPrompt() const {
    QString out = QStringLiteral("你是ZorvLine智能助手，可以帮助用户管理笔记、任务和文档。\n\n");
    // This return comes before any look at data, so a context of type none gets no project section
    // even if its data holds a "projectUuid".
    if (type == ChatContextType::none) {
        out += QStringLiteral("当前没有特定上下文，请根据用户需求提供帮助。\n");
        return out;
    }
    // The conditional makes a temporary, and binding it to a const reference keeps it alive to the
    // end of the method. Data that is no map counts as an empty one.
    const Json &facts = data.is_object() ? data : Json::object();
    out += QStringLiteral("当前上下文:\n");
    out += QStringLiteral("- 类型: ") + chatContextTypeName(type) + u'\n';
    if (entityTitle)
        out += QStringLiteral("- 标题: ") + *entityTitle + u'\n';
    if (entityId)
        out += QStringLiteral("- ID: ") + *entityId + u'\n';
    if (description)
        out += QStringLiteral("- 描述: ") + *description + u'\n';
    switch (type) {
    case ChatContextType::note: {
        const std::optional<QString> content = chatContextText(facts, "content");
        // The preview is cut at 200 UTF-16 units plus three dots, so long notes don't fill the
        // prompt.
        if (content && !content->isEmpty())
            out += QStringLiteral("- 内容预览: ") + _truncate(*content, 200) + u'\n';
        const Json *tags = chatContextList(facts, "tags");
        if (tags && !tags->empty()) {
            // Tags may be of any kind, since aiMapText makes text of each one; only the list
            // itself is checked.
            QStringList names;
            for (const Json &tag : *tags)
                names.append(aiMapText(tag));
            out += QStringLiteral("- 标签: ") + names.join(QStringLiteral(", ")) + u'\n';
        }
        break;
    }
    case ChatContextType::task: {
        const std::optional<QString> taskDescription = chatContextText(facts, "description");
        if (taskDescription && !taskDescription->isEmpty())
            out += QStringLiteral("- 任务描述: ") + _truncate(*taskDescription, 200) + u'\n';
        break;
    }
    case ChatContextType::document:
        // Tests presence only, so an empty title still writes its line.
        if (const std::optional<QString> repo = chatContextText(facts, "repoTitle"))
            out += QStringLiteral("- 文档仓库: ") + *repo + u'\n';
        if (const std::optional<QString> group = chatContextText(facts, "groupTitle"))
            out += QStringLiteral("- 文档分组: ") + *group + u'\n';
        break;
    case ChatContextType::searchResult: {
        if (const std::optional<QString> keyword = chatContextText(facts, "keyword"))
            out += QStringLiteral("- 搜索关键词: ") + *keyword + u'\n';
        const Json *results = chatContextList(facts, "results");
        // Only the number of results goes into the prompt, not their content.
        if (results && !results->empty())
            out += QStringLiteral("- 结果数量: ") + QString::number(results->size()) + u'\n';
        break;
    }
    case ChatContextType::custom:
        if (!facts.empty()) {
            out += QStringLiteral("- 详细信息:\n");
            // Lists every non-null entry. Project keys shown here appear again in the project
            // section when "projectUuid" is set.
            for (auto it = facts.begin(); it != facts.end(); ++it) {
                if (it.value().is_null())
                    continue;
                out += QStringLiteral("  - ") + _formatContextKey(QString::fromStdString(it.key())) +
                       QStringLiteral(": ") + aiMapText(it.value()) + u'\n';
            }
        }
        break;
    // Not reached because of the early return above; it keeps the switch complete for the enum.
    case ChatContextType::none:
        break;
    }
    // Any type but none can carry a project. Presence decides, so even an empty id text adds the
    // section.
    if (chatContextValue(facts, "projectUuid")) {
        // Called only for its check: an id that is not a text throws here, before the section is
        // begun. The value itself isn't needed.
        chatContextText(facts, "projectUuid");
        chatContextProjectSection(out, facts);
    }
    return out;
}

QString ChatContext::toString() const {
    // The namespace must be spelled out, because inside the class the member toString hides the
    // free function.
    return QStringLiteral("ChatContext(type: ") + zorv::toString(type) + QStringLiteral(", entityTitle: ") +
           entityTitle.value_or(QStringLiteral("null")) + u')';
}

} // namespace zorv
