#pragma once
// What the skill shop service returns: its skills, their downloadable files and one page
// of skills. Readers take outside JSON and fail on a value of the wrong kind where an
// integer is required.
#include "zorvline_shared/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

struct SkillShopAttachment {
    std::int64_t id = 0;
    QString fileName;
    std::optional<std::int64_t> fileSize;
    QString downloadUrl;
    std::int64_t downloadCount = 0;

    static SkillShopAttachment fromJson(const Json &json);
    friend bool operator==(const SkillShopAttachment &, const SkillShopAttachment &) = default;
};

struct SkillShopItem {
    std::int64_t id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> prompt;
    std::optional<QString> repoUrl;
    std::optional<QString> author;
    std::optional<QString> status;
    std::optional<QString> icon;
    QList<SkillShopAttachment> attachments;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    // Set by the screen, never read from the service.
    bool installed = false;

    static SkillShopItem fromJson(const Json &json);
    std::optional<SkillShopAttachment> firstAttachment() const;
    std::int64_t downloadCount() const;
    SkillShopItem withInstalled(bool value) const;
    friend bool operator==(const SkillShopItem &, const SkillShopItem &) = default;
};

struct SkillShopPageResult {
    QList<SkillShopItem> items;
    std::int64_t totalPages = 1;

    static SkillShopPageResult fromJson(const Json &json);
    static SkillShopPageResult fromList(QList<SkillShopItem> items);
};

// The kind of a JSON value as the format errors name it ("Map", "List", "String", ...).
QString skillShopJsonKind(const Json &value);
// A service time: an ISO-8601 date-time, none when it does not parse.
std::optional<QDateTime> parseSkillShopTime(const QString &text);
// The first 19 characters of its standard form: a time given with a zone or offset in
// UTC, one without as written.
QString formatSkillShopTime(const QDateTime &time);

} // namespace zorv
