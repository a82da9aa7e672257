#include "features/ai/service/skill_shop/skill_shop_records.h"

#include "zorvline_shared/json.h"

#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace zorv {

namespace {

// Any JSON value as its text form; none when absent or null.
std::optional<QString> skillShopTextForm(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return it->get<QString>();
    return QString::fromStdString(it->dump());
}

// An integer or nothing; any other kind fails the whole read.
std::optional<std::int64_t> skillShopInteger(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw std::invalid_argument(std::string("type '") + skillShopJsonKind(*it).toStdString() +
                                    "' is not a subtype of type 'int?' (" + key + ")");
    return it->get<std::int64_t>();
}

std::optional<QDateTime> skillShopTime(const Json &object, const char *key) {
    const std::optional<QString> text = skillShopTextForm(object, key);
    if (!text)
        return std::nullopt;
    return parseSkillShopTime(*text);
}

} // namespace

QString skillShopJsonKind(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("Null");
    case Json::value_t::object:
        return QStringLiteral("Map");
    case Json::value_t::array:
        return QStringLiteral("List");
    case Json::value_t::string:
        return QStringLiteral("String");
    case Json::value_t::boolean:
        return QStringLiteral("bool");
    case Json::value_t::number_float:
        return QStringLiteral("double");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("int");
    default:
        return QStringLiteral("unknown");
    }
}

std::optional<QDateTime> parseSkillShopTime(const QString &text) {
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString formatSkillShopTime(const QDateTime &time) {
    const QDateTime shown = time.timeSpec() == Qt::LocalTime ? time : time.toUTC();
    return shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

SkillShopAttachment SkillShopAttachment::fromJson(const Json &json) {
    SkillShopAttachment a;
    a.id = skillShopInteger(json, "id").value_or(0);
    a.fileName = skillShopTextForm(json, "file_name").value_or(QString());
    a.fileSize = skillShopInteger(json, "file_size");
    if (json.contains("download_url"))
        a.downloadUrl = skillShopTextForm(json, "download_url").value_or(QString());
    else
        a.downloadUrl = skillShopTextForm(json, "file_url").value_or(QString());
    a.downloadCount = skillShopInteger(json, "download_count").value_or(0);
    // Read and dropped, as the service sends them.
    (void)skillShopTextForm(json, "file_path");
    (void)skillShopTextForm(json, "file_type");
    (void)skillShopTime(json, "created_at");
    return a;
}

SkillShopItem SkillShopItem::fromJson(const Json &json) {
    SkillShopItem item;
    item.id = skillShopInteger(json, "id").value_or(0);
    item.name = skillShopTextForm(json, "name").value_or(QString());
    item.description = skillShopTextForm(json, "description");
    item.prompt = skillShopTextForm(json, "prompt");
    item.repoUrl = skillShopTextForm(json, "repo_url");
    item.author = skillShopTextForm(json, "author");
    if (!item.author || item.author->isEmpty()) {
        const auto user = json.find("user");
        if (user != json.end() && user->is_object()) {
            if (user->contains("nickname"))
                item.author = skillShopTextForm(*user, "nickname");
            else
                item.author = skillShopTextForm(*user, "username");
        }
    }
    item.status = skillShopTextForm(json, "status");
    item.icon = skillShopTextForm(json, "icon");
    const auto attachments = json.find("attachments");
    if (attachments != json.end() && attachments->is_array()) {
        for (const Json &a : *attachments) {
            if (a.is_object())
                item.attachments.append(SkillShopAttachment::fromJson(a));
        }
    }
    item.createdAt = skillShopTime(json, "created_at");
    item.updatedAt = skillShopTime(json, "updated_at");
    return item;
}

std::optional<SkillShopAttachment> SkillShopItem::firstAttachment() const {
    if (attachments.isEmpty())
        return std::nullopt;
    return attachments.first();
}

std::int64_t SkillShopItem::downloadCount() const {
    std::int64_t total = 0;
    for (const SkillShopAttachment &a : attachments)
        total += a.downloadCount;
    return total;
}

SkillShopItem SkillShopItem::withInstalled(bool value) const {
    SkillShopItem copy = *this;
    copy.installed = value;
    return copy;
}

SkillShopPageResult SkillShopPageResult::fromJson(const Json &json) {
    SkillShopPageResult page;
    const auto list = json.find("list");
    if (list != json.end() && list->is_array()) {
        for (const Json &item : *list) {
            if (item.is_object())
                page.items.append(SkillShopItem::fromJson(item));
        }
    }
    const std::int64_t total = skillShopInteger(json, "total").value_or(0);
    std::optional<std::int64_t> pageSize = skillShopInteger(json, "page_size");
    if (!json.contains("page_size"))
        pageSize = skillShopInteger(json, "pageSize");
    const std::int64_t size = pageSize.value_or(10);
    (void)skillShopInteger(json, "page");
    page.totalPages = total < 1 || size < 1 ? 1 : (total + size - 1) / size;
    return page;
}

SkillShopPageResult SkillShopPageResult::fromList(QList<SkillShopItem> items) {
    SkillShopPageResult page;
    page.items = std::move(items);
    page.totalPages = 1;
    return page;
}

} // namespace zorv
