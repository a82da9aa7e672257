/*
 * Updates a 1.0 or 1.1 document to the 2.0 layout in place, with migrate choosing the step from
 * what readVersion finds.
 */
#include "zorv_draw/serialization/document_migrator.h"

namespace zorv::draw {

// "schemaVersion" wins over "version". A value that is empty or not a string is passed over, and
// with neither usable the document counts as "2.0".
QString DocumentMigrator::readVersion(const Json &document) {
    for (const char *key : {"schemaVersion", "version"}) {
        const auto it = document.find(key);
        if (it != document.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
            return QString::fromStdString(it->get_ref<const std::string &>());
    }
    return QStringLiteral("2.0");
}

void DocumentMigrator::migrate1xTo2(Json &document) {
    document.erase("version");
    document["schemaVersion"] = "2.0";
    // Sections already present are kept; just the missing ones get an empty value.
    if (!document.contains("metadata"))
        document["metadata"] = Json::object();
    if (!document.contains("viewport"))
        document["viewport"] = Json::object();
    if (!document.contains("assets"))
        document["assets"] = Json::array();
}

Json &DocumentMigrator::migrate(Json &document) {
    if (!document.is_object())
        return document;
    const QString version = readVersion(document);
    if (version == QLatin1String("1.0") || version == QLatin1String("1.1"))
        migrate1xTo2(document);
    else if (version == QLatin1String("2.0"))
        document["schemaVersion"] = "2.0";
    return document;
}

} // namespace zorv::draw
