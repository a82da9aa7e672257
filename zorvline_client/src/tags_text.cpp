/*
 * Joins tag names with commas and splits stored tag texts again. The form for services also reads
 * JSON arrays and keeps repeats; the form for the view splits at commas only and drops repeats.
 */
#include "zorvline_client/tags_text.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

namespace zorv {

QString joinTagNames(const QStringList &names) { return names.join(u','); }

namespace {
void appendTrimmed(QStringList &out, const QString &name) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        out.append(trimmed);
}
} // namespace

QStringList tagNamesForServices(const std::optional<QString> &tags) {
    QStringList names;
    if (!tags)
        return names;
    const Json parsed = tryParseOutsideJson(tags->toUtf8()).value_or(Json());
    if (parsed.is_array()) {
        // The array [" a ", 7, null, ""] gives "a" and "7": other values are kept as their JSON
        // text, while null and blank names are skipped.
        for (const Json &element : parsed) {
            if (element.is_string())
                appendTrimmed(names, QString::fromStdString(element.get<std::string>()));
            else if (!element.is_null())
                appendTrimmed(names, QString::fromStdString(element.dump()));
        }
        return names;
    }
    for (const QString &part : tags->split(u','))
        appendTrimmed(names, part);
    return names;
}

QStringList tagNamesForView(const std::optional<QString> &tags) {
    QStringList names;
    if (!tags)
        return names;
    for (const QString &part : tags->split(u',')) {
        const QString trimmed = part.trimmed();
        // The first place counts: "b, a,b" gives b, a.
        if (!trimmed.isEmpty() && !names.contains(trimmed))
            names.append(trimmed);
    }
    return names;
}

} // namespace zorv
