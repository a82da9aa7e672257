/*
 * Converts a space configuration to and from JSON, keeping unset apart from empty text: unset is
 * written as null, and null or a missing key reads back as unset. The reader throws on a wrong
 * type, which the reader of the space list catches per entry.
 */
#include "core/space/space_config.h"

namespace zorv {
namespace {
Json nullable(const std::optional<QString> &v) { return v ? Json(*v) : Json(); }

std::optional<QString> readText(const Json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw SpaceConfigFormatError(std::string("space configuration key \"") + key + "\" is not a text");
    return it->get<QString>();
}
} // namespace

Json SpaceConfig::toJson() const {
    Json j = Json::object();
    j["uuid"] = nullable(uuid);
    j["name"] = nullable(name);
    j["storagePath"] = nullable(storagePath);
    j["serverType"] = nullable(serverType);
    j["serverConfig"] = nullable(serverConfig);
    j["keyConfig"] = nullable(keyConfig);
    j["createTime"] = createTime ? Json(createTime->toLocal().toIso8601String()) : Json();
    return j;
}

SpaceConfig SpaceConfig::fromJson(const Json &json) {
    if (!json.is_object())
        throw SpaceConfigFormatError("space configuration is not a map");
    SpaceConfig c;
    c.uuid = readText(json, "uuid");
    c.name = readText(json, "name");
    c.storagePath = readText(json, "storagePath");
    c.serverType = readText(json, "serverType");
    c.serverConfig = readText(json, "serverConfig");
    c.keyConfig = readText(json, "keyConfig");
    if (auto t = readText(json, "createTime")) {
        // A text that is no valid time leaves the field unset instead of failing the entry; a
        // non-text value still throws in readText.
        if (auto m = Moment::tryParse(*t))
            c.createTime = m->toLocal();
    }
    return c;
}

} // namespace zorv
