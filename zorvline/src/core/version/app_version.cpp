/*
 * Converts release records between the update server's JSON and the structs, and makes the texts
 * shown for channels and sizes. Reading goes through versionField, which separates an absent value
 * from a wrongly typed one; AppVersion::fromJson hands its attachment objects to
 * VersionAttachment::fromJson. Writing mirrors this through orNullJson, so a record written by
 * toJson can be read back by fromJson. Nothing here keeps state, and errors leave as
 * std::invalid_argument for the caller to catch.
 */
#include "core/version/app_version.h"

#include <stdexcept>

namespace zorv {
namespace {

// A missing key and a null both give nullopt, so callers choose the default with value_or or keep
// the absence. A present value of the wrong type throws and names the key. Any T other than
// QString and bool takes the integer branch.
template <typename T>
std::optional<T> versionField(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if constexpr (std::is_same_v<T, QString>) {
        if (!it->is_string())
            throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            throw std::invalid_argument(std::string("\"") + key + "\" is not a boolean");
    } else {
        // A number written with a fraction is refused, even 12.0, because the JSON library stores
        // it as a floating-point value.
        if (!it->is_number_integer())
            throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
    }
    return it->get<T>();
}

// An absent value is written as null rather than left out, so the key is present in the output and
// versionField reads it back as nullopt.
template <typename T>
Json orNullJson(const std::optional<T> &v) {
    return v ? Json(*v) : Json();
}

} // namespace

QString versionChannelText(VersionChannel channel) {
    return channel == VersionChannel::beta ? QStringLiteral("beta") : QStringLiteral("stable");
}

QString formatFileSize(std::int64_t bytes) {
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int index = 0;
    // The index limit keeps the lookup inside units: 1536 bytes become 1.5 KB, while 2 TiB stop at
    // the last unit as 2048.0 GB.
    while (value >= 1024 && index < 3) {
        value /= 1024;
        ++index;
    }
    // Plain bytes are printed from the integer, without a decimal: 1023 gives "1023 B".
    const QString number = index == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return number + u' ' + QString::fromLatin1(units[index]);
}

// An empty text counts as absent here, though toJson still writes it as an empty text. The result
// is itself empty when fileUrl is the last choice and holds nothing.
QString VersionAttachment::bestDownloadUrl() const {
    if (downloadUrl && !downloadUrl->isEmpty())
        return *downloadUrl;
    if (pushedFileUrl && !pushedFileUrl->isEmpty())
        return *pushedFileUrl;
    return fileUrl;
}

Json VersionAttachment::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["version_id"] = versionId;
    out["file_name"] = fileName;
    out["file_size"] = fileSize;
    out["file_type"] = fileType;
    out["file_url"] = fileUrl;
    out["push_status"] = pushStatus;
    out["pushed_file_url"] = orNullJson(pushedFileUrl);
    out["download_url"] = orNullJson(downloadUrl);
    out["created_at"] = orNullJson(createdAt);
    return out;
}

VersionAttachment VersionAttachment::fromJson(const Json &json) {
    if (!json.is_object())
        throw std::invalid_argument("an attachment is not an object");
    VersionAttachment a;
    a.id = versionField<std::int64_t>(json, "id").value_or(0);
    a.versionId = versionField<std::int64_t>(json, "version_id").value_or(0);
    a.fileName = versionField<QString>(json, "file_name").value_or(QString());
    a.fileSize = versionField<std::int64_t>(json, "file_size").value_or(0);
    a.fileType = versionField<QString>(json, "file_type").value_or(QString());
    a.fileUrl = versionField<QString>(json, "file_url").value_or(QString());
    a.pushStatus = versionField<std::int64_t>(json, "push_status").value_or(0);
    a.pushedFileUrl = versionField<QString>(json, "pushed_file_url");
    a.downloadUrl = versionField<QString>(json, "download_url");
    a.createdAt = versionField<QString>(json, "created_at");
    return a;
}

QString VersionAttachment::toString() const {
    // Passing all values to one arg call fills the places in a single pass, so a file name that
    // contains "%3" is not taken for a placeholder.
    return QStringLiteral("VersionAttachment(id: %1, fileName: %2, fileSize: %3)")
        .arg(QString::number(id), fileName, formattedFileSize());
}

Json AppVersion::toJson() const {
    Json list = Json::array();
    for (const VersionAttachment &a : attachments)
        list.push_back(a.toJson());
    Json out = Json::object();
    out["id"] = id;
    out["title"] = title;
    out["version_code"] = versionCode;
    out["channel"] = versionChannelText(channel);
    out["content"] = content;
    out["is_latest"] = isLatest;
    out["user_id"] = orNullJson(userId);
    out["created_at"] = orNullJson(createdAt);
    out["updated_at"] = orNullJson(updatedAt);
    out["attachments"] = list;
    return out;
}

AppVersion AppVersion::fromJson(const Json &json) {
    if (!json.is_object())
        throw std::invalid_argument("a release is not an object");
    AppVersion v;
    v.id = versionField<std::int64_t>(json, "id").value_or(0);
    v.title = versionField<QString>(json, "title").value_or(QString());
    v.versionCode = versionField<QString>(json, "version_code").value_or(QString());
    // A missing or null channel compares unequal to "beta" and so gives stable; a channel that is
    // not a text throws in versionField.
    v.channel = versionField<QString>(json, "channel") == QStringLiteral("beta") ? VersionChannel::beta
                                                                                 : VersionChannel::stable;
    v.content = versionField<QString>(json, "content").value_or(QString());
    v.isLatest = versionField<bool>(json, "is_latest").value_or(false);
    v.userId = versionField<std::int64_t>(json, "user_id");
    v.createdAt = versionField<QString>(json, "created_at");
    v.updatedAt = versionField<QString>(json, "updated_at");
    const auto attachments = json.find("attachments");
    // Anything but an array leaves the list empty without an error. An object inside the array
    // that has a wrongly typed field still throws, and then the whole release is rejected.
    if (attachments != json.end() && attachments->is_array()) {
        for (const Json &element : *attachments)
            if (element.is_object())
                v.attachments.append(VersionAttachment::fromJson(element));
    }
    return v;
}

QString AppVersion::toString() const {
    return QStringLiteral("AppVersion(id: %1, versionCode: %2, channel: %3, title: %4)")
        .arg(QString::number(id), versionCode, versionChannelText(channel), title);
}

} // namespace zorv
