#pragma once
// Folder skills and zip skill packages: the folder name a skill gets, the test for a
// skill folder, the global skill record of a folder skill, its config, and the
// extraction of a package into the skills directory. A package is extracted into a
// private folder beside its target under size caps and swapped in by rename, so a
// failure keeps what was there; nothing a package holds is ever run, linked or made
// executable.
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv {

class SkillPackageError : public std::runtime_error {
public:
    explicit SkillPackageError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

struct SkillPackageLimits {
    std::int64_t maxPackageBytes = std::int64_t(100) << 20;
    int maxEntries = 10000;
    std::int64_t maxInflatedBytes = std::int64_t(500) << 20;
};

// A picked package once extracted: the skill folder name and the filled folder.
struct ExtractedSkill {
    QString name;
    QString path;
    friend bool operator==(const ExtractedSkill &, const ExtractedSkill &) = default;
};

class SkillPackage {
public:
    static inline const QString kSkillsDirNotReady = QStringLiteral("技能目录未就绪");
    static inline const QString kFolderPathKey = QStringLiteral("folder_path");
    static inline const QString kEntryFileName = QStringLiteral("SKILL.md");
    static inline const QString kShopSource = QStringLiteral("skill_shop");

    // The zip file's name without its directory and a final ".zip" or ".ZIP" (".Zip" stays);
    // none for an empty, "." or ".." name.
    static std::optional<QString> folderNameFromZipPath(const QString &zipPath);
    // The last non-empty segment at "/" and "\"; empty when there is none.
    static QString folderNameFromFolderPath(const QString &path);
    // A shop item's name as a folder name: one plain segment.
    static bool isAcceptedFolderName(const QString &name);
    // A package entry's stored name that may be written below the target: every segment
    // at "/" and "\" is non-empty, not "." or "..", without NUL or control characters, and
    // the first is no drive letter. A trailing separator marks a directory.
    static bool isSafeEntryName(const QString &name, bool *isDirectory = nullptr);

    // The skills directory, or SkillPackageError(kSkillsDirNotReady) while it is unknown.
    static QString skillsRoot(const QString &skillsDir);

    // Blocking: extracts the package into root/name and gives that folder. Throws
    // SkillPackageError; the old folder of that name stays unless the whole package is in.
    static QString extractInto(const QString &zipPath, const QString &root, const QString &name,
                               const SkillPackageLimits &limits = {});
    // The same on a worker thread.
    static QCoro::Task<QString> extract(QString zipPath, QString root, QString name,
                                        SkillPackageLimits limits = {});
    // A picked package into the skills directory under its file's name. None for a missing
    // file or a refused name (no message); any other failure calls onError with its text.
    static QCoro::Task<std::optional<ExtractedSkill>> extractPicked(QString zipPath, QString skillsDir,
                                                                    std::function<void(QString)> onError);

    // True when the folder's direct entries hold "SKILL.md" in any case.
    static bool isValidSkillFolder(const QString &folder);
    static bool namesHoldEntryFile(const QStringList &names);

    // The config object, none for an absent, empty, undecodable or non-object text.
    static std::optional<Json> parseSkillConfig(const std::optional<QString> &config);
    // "folder_path" of a config, empty when missing or not a text.
    static QString folderPathOf(const std::optional<QString> &config);
    // {"folder_path":"…"} without spaces; a shop install adds "source" and "shopId".
    static QString folderSkillConfig(const QString &folderPath, std::optional<std::int64_t> shopId = std::nullopt);
    // The shop id a config says installed the skill, none for any other skill.
    static std::optional<std::int64_t> shopIdOf(const std::optional<QString> &config);
    // The global skill record of a folder skill, with a new random uuid.
    static pilot::GlobalSkillEntity folderSkillRecord(const QString &name, const std::optional<QString> &description,
                                                      const QString &folderPath,
                                                      std::optional<std::int64_t> shopId = std::nullopt);
};

} // namespace zorv
