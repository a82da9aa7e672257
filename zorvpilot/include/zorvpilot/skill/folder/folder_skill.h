#pragma once
// A skill defined by the files of one folder: an entry file ("SKILL.md" with YAML front
// matter, or "skill.yaml") naming the skill and its tools, prompt templates in
// "prompt/" and reference texts in "resources/". Each tool fills its prompt with the
// call's arguments and asks the agent's model once.
#include "zorvline_shared/json.h"
#include "zorvpilot/skill/skill.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv::pilot {

class AgentClock;

// A failure of the file system; the path is the file or folder concerned.
class SkillFileError : public std::runtime_error {
public:
    SkillFileError(const QString &message, QString path)
        : std::runtime_error(message.toStdString()), _path(std::move(path)) {}
    const QString &path() const { return _path; }

private:
    QString _path;
};

struct SkillMdDocument {
    Json frontMatter = Json::object();
    QString body;
    // No front matter: {"_raw": true}.
    bool isRawMarkdown() const;
};

class SkillMdParser {
public:
    // YAML aliases are expanded to at most this depth and this many nodes; beyond, the
    // parse fails like a syntax error.
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxNodes = 100000;
    // Throws std::runtime_error for a YAML error.
    static SkillMdDocument parse(const QString &text);
};

struct FolderToolDef {
    QString name;
    QString description;
    std::optional<QString> promptFile;
    std::optional<QString> resourceFile;
    bool requiresPermission = false;
    Json parameters = Json::object();

    // Throws std::invalid_argument for a value of the wrong type.
    static FolderToolDef fromMap(const Json &map);
    // The tool of an entry file without a tool list: one required text "content".
    static FolderToolDef defaultTool(QString name, QString description);
};

struct FolderSkillConfig {
    QString name;
    QString description;
    QList<FolderToolDef> tools;
    QString instructions;

    // Throws std::invalid_argument for a front-matter value of the wrong type.
    static FolderSkillConfig fromDocument(const SkillMdDocument &document, const QString &folderPath);
};

class FolderToolAdapter : public AgentTool {
public:
    // Prompt and resource files are read again once their copy is this old.
    static constexpr std::int64_t kCacheSeconds = 30;

    FolderToolAdapter(QString skillPath, FolderToolDef def, QString instructions,
                      std::function<QCoro::Task<QString>(QString)> llmCall, std::shared_ptr<AgentClock> clock = {});

    QString name() const override;
    bool requiresPermission() const override { return _def.requiresPermission; }
    QString permissionType() const override { return QStringLiteral("folder_skill"); }
    QString description() const override;
    Json inputJsonSchema() const override;
    QCoro::Task<tool::ToolResult> execute(Json arguments) override;

    const FolderToolDef &def() const { return _def; }
    // The prompt a call with these arguments sends.
    QString resolvePrompt(const Json &arguments);

private:
    // A file of the sub-folder `folder` ("prompt" or "resources"): empty text when it does
    // not exist or lies outside that sub-folder (a warning then).
    QString readSkillFile(const QString &folder, const QString &fileName);

    QString _skillPath;
    FolderToolDef _def;
    QString _instructions;
    std::function<QCoro::Task<QString>(QString)> _llmCall;
    std::shared_ptr<AgentClock> _clock;
    QString _cachedPath;
    QString _cachedText;
    std::int64_t _cachedAtMicros = 0;
};

class FolderSkill : public Skill {
public:
    FolderSkill(QString folderPath, QString id, std::optional<QString> name, SkillContext context,
                std::shared_ptr<AgentClock> clock = {});

    QString id() const override { return _id; }
    QString name() const override;
    QString description() const override;
    SkillType type() const override { return SkillType::folder; }
    QList<std::shared_ptr<AgentTool>> tools() const override;
    const QString &folderPath() const { return _folderPath; }
    const std::optional<FolderSkillConfig> &config() const { return _config; }

    // Fails with SkillFileError "缺少入口文件（SKILL.md 或 skill.yaml）" without an entry file.
    QCoro::Task<> initialize() override;
    QCoro::Task<> dispose() override;

private:
    QString _folderPath;
    QString _id;
    std::optional<QString> _name;
    SkillContext _context;
    std::shared_ptr<AgentClock> _clock;
    std::optional<FolderSkillConfig> _config;
    QList<std::shared_ptr<FolderToolAdapter>> _tools;
};

} // namespace zorv::pilot
