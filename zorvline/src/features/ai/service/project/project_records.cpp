/*
 * Copies project records and prints them as one-line text. Each toString turns its fields into
 * strings with the shownProjectValue overloads and passes them to projectText, which joins them in
 * the order given.
 */
#include "features/ai/service/project/project_records.h"

namespace zorv {
namespace {

// An absent value prints as the word null and an empty string as nothing, so the two stay
// distinguishable in the output.
QString shownProjectValue(const std::optional<QString> &v) { return v.value_or(QStringLiteral("null")); }
QString shownProjectValue(const std::optional<std::int64_t> &v) {
    return v ? QString::number(*v) : QStringLiteral("null");
}
QString shownProjectValue(const QString &v) { return v; }

// "Name{key: value, ...}" of the given pairs.
QString projectText(const char *name, std::initializer_list<std::pair<const char *, QString>> pairs) {
    // Values go in unescaped, so a title with a comma or brace makes the text ambiguous: it is for
    // reading, not parsing. The pairs id 7 and uuid ab under the name X give "X{id: 7, uuid: ab}".
    QString out = QString::fromLatin1(name) + u'{';
    bool first = true;
    for (const auto &[key, value] : pairs) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QString::fromLatin1(key) + QStringLiteral(": ") + value;
    }
    return out + u'}';
}

} // namespace

// An absent argument means keep, so this cannot clear a field back to null; an empty string is a
// value and does replace the old one.
ZorvProject ZorvProject::copyWith(std::optional<QString> title, std::optional<QString> description,
                                  std::optional<QString> workPath, std::optional<QString> gitUrl) const {
    // The times come along unchanged, so an edited copy looks no newer to mergeRows until its
    // update time is set. Equality and hash read only the uuid, so the copy also equals its
    // source.
    ZorvProject copy = *this;
    if (title)
        copy.title = std::move(title);
    if (description)
        copy.description = std::move(description);
    if (workPath)
        copy.workPath = std::move(workPath);
    if (gitUrl)
        copy.gitUrl = std::move(gitUrl);
    return copy;
}

// Times and the deletion state are left out, so a deleted project prints like a live one.
QString ZorvProject::toString() const {
    return projectText("ZorvProject", {{"id", shownProjectValue(id)},
                                       {"uuid", uuid},
                                       {"title", shownProjectValue(title)},
                                       {"description", shownProjectValue(description)},
                                       {"workPath", shownProjectValue(workPath)},
                                       {"gitUrl", shownProjectValue(gitUrl)}});
}

QString ZorvProjectModule::toString() const {
    return projectText("ZorvProjectModule", {{"id", shownProjectValue(id)},
                                             {"uuid", uuid},
                                             {"title", shownProjectValue(title)},
                                             {"projectUuid", shownProjectValue(projectUuid)}});
}

QString ZorvProjectIssue::toString() const {
    return projectText("ZorvProjectIssue", {{"id", shownProjectValue(id)},
                                            {"uuid", uuid},
                                            {"title", shownProjectValue(title)},
                                            {"status", shownProjectValue(status)},
                                            {"projectUuid", shownProjectValue(projectUuid)}});
}

QString ZorvProjectSkill::toString() const {
    return projectText("ZorvProjectSkill", {{"id", shownProjectValue(id)},
                                            {"uuid", uuid},
                                            {"title", shownProjectValue(title)},
                                            {"skillType", shownProjectValue(skillType)},
                                            {"projectUuid", shownProjectValue(projectUuid)}});
}

// The permission configuration is not printed, so rows that differ only there look alike.
QString ZorvProjectPermission::toString() const {
    return projectText("ZorvProjectPermission", {{"id", shownProjectValue(id)},
                                                 {"uuid", uuid},
                                                 {"permissionType", shownProjectValue(permissionType)},
                                                 {"projectUuid", shownProjectValue(projectUuid)}});
}

} // namespace zorv
