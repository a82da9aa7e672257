/*
 * Loads a skill from a folder on disk and offers its tools, each of which sends a prompt to the
 * language model. Initialization finds the entry file, parses it into a configuration and builds
 * one adapter per tool definition. On a call the adapter takes its prompt from a file in the
 * folder or from the skill's instructions, fills in the arguments, adds an optional resource text
 * and awaits the reply. File paths are resolved through links and compared with the folder before
 * a file is opened.
 */
#include "zorvpilot/skill/folder/folder_skill.h"

#include "../skill_prompt.h"
#include "zorvline_shared/error_report.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zorv::pilot {
namespace {

const Logger &folderToolLog() {
    static const Logger logger(QStringLiteral("FolderToolAdapter"));
    return logger;
}

[[noreturn]] void folderWrongType(const char *key, const char *expected) {
    throw std::invalid_argument(std::string("folder skill \"") + key + "\" must be " + expected);
}

// The text of the first key present (not null); a value that is no text fails.
std::optional<QString> folderText(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            continue;
        if (!it->is_string())
            folderWrongType(key, "a text");
        return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

// The same search as folderText, for booleans. An empty result means that no key was set, which
// the caller can tell from an explicit false.
std::optional<bool> folderFlag(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            continue;
        if (!it->is_boolean())
            folderWrongType(key, "true or false");
        return it->get<bool>();
    }
    return std::nullopt;
}

QString folderNameOf(QString folderPath) {
    // Backslashes are turned first, so "C:\skills\demo" and "C:/skills/demo" both give "demo".
    folderPath.replace(u'\\', u'/');
    return folderPath.section(u'/', -1);
}

// Whether `path` (resolved, links followed) lies inside the folder `base` (resolved).
bool folderContains(const QString &base, const QString &path) {
    // The added slash keeps siblings apart: "/s/demo" does not contain "/s/demo2/a.md". Qt returns
    // an empty canonical path for a file that does not exist, and the empty checks turn that into
    // false.
    return !base.isEmpty() && !path.isEmpty() && path.startsWith(base + u'/');
}

// A file that cannot be opened throws with its path and the system's message; an empty file is no
// error and gives an empty text.
QString readFolderText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SkillFileError(QStringLiteral("文件读取失败: ") + path + QStringLiteral(", ") + file.errorString(), path);
    return QString::fromUtf8(file.readAll());
}

} // namespace

FolderToolDef FolderToolDef::fromMap(const Json &map) {
    if (!map.is_object())
        throw std::invalid_argument("folder skill tool must be a map");
    FolderToolDef def;
    def.name = folderText(map, {"name"}).value_or(QString());
    def.description = folderText(map, {"description"}).value_or(QString());
    // Both spellings are accepted and the first one wins. The value stays unset when neither is
    // present, which resolvePrompt takes as the sign to use the instructions.
    def.promptFile = folderText(map, {"prompt_file", "prompt"});
    def.resourceFile = folderText(map, {"resource_file", "resource"});
    def.requiresPermission = folderFlag(map, {"requires_permission", "requiresPermission"}).value_or(false);
    if (const auto it = map.find("parameters"); it != map.end() && !it->is_null()) {
        if (!it->is_object())
            folderWrongType("parameters", "a map");
        def.parameters = *it;
    }
    return def;
}

FolderToolDef FolderToolDef::defaultTool(QString name, QString description) {
    FolderToolDef def;
    def.name = std::move(name);
    def.description = std::move(description);
    // A JSON schema with one required string, so a caller without a definition of its own can
    // still pass free text as "content".
    def.parameters = Json{{"type", "object"},
                          {"properties", Json{{"content", Json{{"type", "string"}}}}},
                          {"required", Json::array({"content"})}};
    return def;
}

// Plain Markdown has no settings, so name, description and the single tool are derived from the
// folder name and the text. With front matter the values are read from there, and the body serves
// as instructions in both cases.
FolderSkillConfig FolderSkillConfig::fromDocument(const SkillMdDocument &document, const QString &folderPath) {
    FolderSkillConfig config;
    const QString folderName = folderNameOf(folderPath);
    config.instructions = document.body;
    if (document.isRawMarkdown()) {
        config.name = folderName;
        // Strips the marks and the spaces around them: "  ## Title " becomes "Title" after the
        // trim.
        static const QRegularExpression heading(QStringLiteral("^\\s*#+\\s*"));
        const QStringList lines = document.body.split(u'\n');
        QString description;
        bool found = false;
        for (const QString &line : lines) {
            QString rest = line;
            while (!rest.isEmpty() && rest.front().isSpace())
                rest.remove(0, 1);
            // The first line that starts with "#" after leading white space supplies the
            // description, wherever it stands in the text.
            if (rest.startsWith(u'#')) {
                description = QString(line).remove(heading).trimmed();
                found = true;
                break;
            }
        }
        // Without a heading the first line is used; value(0) gives an empty string if there is no
        // such line.
        if (!found)
            description = lines.value(0).trimmed();
        config.description = description;
        config.tools = {FolderToolDef::defaultTool(config.name, description)};
        return config;
    }
    const Json &front = document.frontMatter;
    config.name = folderText(front, {"name"}).value_or(folderName);
    config.description = folderText(front, {"description"}).value_or(QString());
    // An empty array is taken at its word and yields a skill without tools. The default tool is
    // made when "tools" is missing or is not an array.
    if (const auto tools = front.find("tools"); tools != front.end() && tools->is_array()) {
        for (const Json &tool : *tools)
            config.tools.append(FolderToolDef::fromMap(tool));
    } else {
        config.tools = {FolderToolDef::defaultTool(config.name,
                                                   config.description.isEmpty() ? config.name : config.description)};
    }
    return config;
}

// ---- the tool ------------------------------------------------------------------------

FolderToolAdapter::FolderToolAdapter(QString skillPath, FolderToolDef def, QString instructions,
                                     std::function<QCoro::Task<QString>(QString)> llmCall,
                                     std::shared_ptr<AgentClock> clock)
    : _skillPath(std::move(skillPath)), _def(std::move(def)), _instructions(std::move(instructions)),
      _llmCall(std::move(llmCall)), _clock(clock ? std::move(clock) : AgentClock::system()) {}

QString FolderToolAdapter::name() const {
    // Blank names, including those made of spaces, get a substitute built from the object's
    // address. It stays the same for the adapter's lifetime and differs between adapters that live
    // at the same time.
    if (!_def.name.trimmed().isEmpty())
        return _def.name;
    folderToolLog().warn(QStringLiteral("Folder Skill 工具名称为空 (skillPath=") + _skillPath + QStringLiteral("), 使用 fallback"));
    return QStringLiteral("folder_unnamed_") + QString::number(quintptr(this), 36);
}

QString FolderToolAdapter::description() const {
    return _def.description.isEmpty() ? QStringLiteral("Folder skill tool: ") + _def.name : _def.description;
}

Json FolderToolAdapter::inputJsonSchema() const { return skillInputSchema(_def.parameters); }

QString FolderToolAdapter::readSkillFile(const QString &folder, const QString &fileName) {
    const QString base = _skillPath + u'/' + folder;
    const QString path = base + u'/' + fileName;
    // Only a file inside the skill's own sub-folder is read: a name from a shop package
    // or a synced folder must not reach "../../.ssh/id_rsa", by ".." or by a link.
    const auto outside = [&] {
        folderToolLog().warn(QStringLiteral("Folder Skill 文件不在技能目录内, 按缺失处理: ") + folder + u'/' + fileName +
                             QStringLiteral(" (skillPath=") + _skillPath + u')');
        return QString();
    };
    // These tests look at the name alone, before the disk is touched. ".." counts as a whole path
    // segment, so "a..b.md" passes and "x/../y.md" does not.
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName) || fileName.split(u'/').contains(QStringLiteral("..")))
        return outside();
    const QFileInfo info(path);
    // A missing file gives an empty text without a warning, unlike a file that lies outside.
    if (!info.exists())
        return {};
    // Both levels are resolved, because the sub-folder may itself be a link: it has to lie in the
    // skill folder, and the file has to lie in the resolved sub-folder. A directory is turned away
    // too.
    const QString skillRoot = QFileInfo(_skillPath).canonicalFilePath();
    const QString baseRoot = QFileInfo(base).canonicalFilePath();
    if (!info.isFile() || !folderContains(skillRoot, baseRoot) || !folderContains(baseRoot, info.canonicalFilePath()))
        return outside();
    const std::int64_t now = _clock->now().microsecondsSinceEpoch();
    // One entry is kept, for the last file read, and it is consulted after the path checks, so a
    // cached text does not bypass them. Integer division drops the fraction: an age of 1,900,000
    // microseconds counts as 1 second.
    if (_cachedPath == path && (now - _cachedAtMicros) / 1000000 < kCacheSeconds)
        return _cachedText;
    // The resolved path is read, the same one that was compared above.
    QString text = readFolderText(info.canonicalFilePath());
    _cachedPath = path;
    _cachedText = text;
    _cachedAtMicros = now;
    return text;
}

QString FolderToolAdapter::resolvePrompt(const Json &arguments) {
    QString prompt;
    if (_def.promptFile)
        prompt = readSkillFile(QStringLiteral("prompt"), *_def.promptFile);
    else
        prompt = _instructions.isEmpty() ? _def.description : _instructions;
    // Arguments are filled in before the resource is appended, so placeholder-like text inside a
    // resource file reaches the model as it stands.
    prompt = fillSkillPrompt(prompt, arguments);
    if (_def.resourceFile) {
        const QString resource = readSkillFile(QStringLiteral("resources"), *_def.resourceFile);
        if (!resource.isEmpty())
            prompt += QStringLiteral("\n\n---\n参考资料:\n") + resource;
    }
    return prompt;
}

QCoro::Task<tool::ToolResult> FolderToolAdapter::execute(Json arguments) {
    std::exception_ptr failure;
    QString reply;
    try {
        // Resolved inside the try block, so an unreadable prompt or resource file becomes an error
        // result like a failed model call.
        const QString prompt = resolvePrompt(arguments);
        if (!_llmCall)
            throw std::runtime_error("LLM 调用未配置");
        // A copy in the coroutine keeps the callable alive while the reply is pending, even if the
        // adapter is released meanwhile.
        auto call = _llmCall;
        reply = co_await call(prompt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return tool::ToolResult::error(QStringLiteral("技能执行失败: ") + describeException(failure).text);
    co_return tool::ToolResult::success(reply);
}

// ---- the skill -----------------------------------------------------------------------

FolderSkill::FolderSkill(QString folderPath, QString id, std::optional<QString> name, SkillContext context,
                         std::shared_ptr<AgentClock> clock)
    : _folderPath(std::move(folderPath)), _id(std::move(id)), _name(std::move(name)), _context(std::move(context)),
      _clock(std::move(clock)) {}

// The loaded configuration wins over the name given at construction; the folder name is the last
// resort before initialization.
QString FolderSkill::name() const {
    if (_config)
        return _config->name;
    if (_name)
        return *_name;
    return _folderPath.section(u'/', -1);
}

QString FolderSkill::description() const { return _config ? _config->description : QString(); }

QList<std::shared_ptr<AgentTool>> FolderSkill::tools() const {
    QList<std::shared_ptr<AgentTool>> list;
    for (const auto &tool : _tools)
        list.append(tool);
    return list;
}

QCoro::Task<> FolderSkill::initialize() {
    const QString root = QFileInfo(_folderPath).canonicalFilePath();
    QString entry;
    // The order sets the preference: if both files are present, SKILL.md is used and skill.yaml is
    // not looked at.
    for (const QString &candidate : {QStringLiteral("SKILL.md"), QStringLiteral("skill.yaml")}) {
        const QFileInfo info(_folderPath + u'/' + candidate);
        // An entry file that is a link out of the folder counts as missing.
        if (info.isFile() && folderContains(root, info.canonicalFilePath())) {
            entry = info.canonicalFilePath();
            break;
        }
    }
    // Also reached when the folder itself does not exist, since its canonical path is then empty
    // and contains nothing.
    if (entry.isEmpty())
        throw SkillFileError(QStringLiteral("缺少入口文件（SKILL.md 或 skill.yaml）"), _folderPath);
    const SkillMdDocument document = SkillMdParser::parse(readFolderText(entry));
    FolderSkillConfig config = FolderSkillConfig::fromDocument(document, _folderPath);
    QList<std::shared_ptr<FolderToolAdapter>> tools;
    for (const FolderToolDef &def : config.tools)
        tools.append(std::make_shared<FolderToolAdapter>(_folderPath, def, config.instructions, _context.invokeLlm, _clock));
    // The members are set after everything that can fail on a bad file, so a failed reload leaves
    // the previous configuration and tools in place.
    _config = std::move(config);
    _tools = std::move(tools);
    co_return;
}

QCoro::Task<> FolderSkill::dispose() {
    // The configuration stays, so name and description still answer afterwards. Tools that a
    // caller still holds live on through their shared pointers.
    _tools.clear();
    co_return;
}

} // namespace zorv::pilot
