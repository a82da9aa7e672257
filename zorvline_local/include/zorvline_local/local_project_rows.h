/*
 * Turns one field list per project table into a row class and into both directions of its JSON
 * map. Each list hands F pairs of a field name and a kind; ZORV_ROW_CLASS makes the class from
 * them, and toJson and fromJson walk its forEachField. The kind is an empty choice marker that
 * picks the write or read overload, so a new kind needs one of each. ProjectJsonRules travels in
 * Ctx and affects reading alone. A value of the wrong type ends the whole read with
 * RecordTypeError.
 */
#pragma once
// The project tables' row classes and their JSON maps. A map holds every
// column in field order, null for none; "deleted" is 1 or 0 and times are
// milliseconds since the epoch. The project service's records read and write
// the same maps, with their own reading rules (ProjectJsonRules).
#include "zorvline_local/row_fields.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <string>

namespace zorv {

namespace project_text {
// These are named arrays because a string literal cannot be a template argument, as TextOr needs.
// Being inline, each is one object across all sources, so TextOr of the same text is the same type
// everywhere.
inline constexpr char open[] = "open";
inline constexpr char medium[] = "medium";
inline constexpr char mcp[] = "mcp";
} // namespace project_text

// Opens every project list, so the five tables share these three fields. A new field added here
// reaches all of their classes and maps at once.
#define ZORV_PROJECT_HEAD_FIELDS(F)                                                             \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)

#define ZORV_PROJECT_TAIL_FIELDS(F)                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

#define ZORV_PROJECT_FIELDS(F)                                                                  \
    ZORV_PROJECT_HEAD_FIELDS(F)                                                                 \
    F(spaceId, OptText)                                                                         \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(workPath, OptText)                                                                        \
    F(gitUrl, OptText)                                                                          \
    ZORV_PROJECT_TAIL_FIELDS(F)

// sortOrder is never none: a missing or null value reads as 0. The other fields between head and
// tail stay none when missing and are written as null.
#define ZORV_PROJECT_MODULE_FIELDS(F)                                                           \
    ZORV_PROJECT_HEAD_FIELDS(F)                                                                 \
    F(projectUuid, OptText)                                                                     \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(noteUuid, OptText)                                                                        \
    F(sortOrder, IntOr<0>)                                                                      \
    ZORV_PROJECT_TAIL_FIELDS(F)

// The skill's type is the one field whose kind differs between the row class
// (no default) and the service's record ("mcp").
#define ZORV_PROJECT_SKILL_FIELDS_WITH(F, SkillTypeKind)                                       \
    ZORV_PROJECT_HEAD_FIELDS(F)                                                                 \
    F(projectUuid, OptText)                                                                     \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(skillType, SkillTypeKind)                                                                 \
    F(noteUuid, OptText)                                                                        \
    F(documentUuid, OptText)                                                                    \
    F(mcpConfig, OptText)                                                                       \
    F(fileConfig, OptText)                                                                      \
    F(sortOrder, IntOr<0>)                                                                      \
    ZORV_PROJECT_TAIL_FIELDS(F)
// With OptText a row without a skillType stays none and is written back as null, so the store does
// not turn a missing type into a default.
#define ZORV_LOCAL_PROJECT_SKILL_FIELDS(F) ZORV_PROJECT_SKILL_FIELDS_WITH(F, OptText)

// The default texts are named from the global namespace because the list is expanded wherever a
// class is declared. Any text is accepted for status and priority; the defaults "open" and
// "medium" stand in for a missing or null value, not for an empty text.
#define ZORV_PROJECT_ISSUE_FIELDS(F)                                                            \
    ZORV_PROJECT_HEAD_FIELDS(F)                                                                 \
    F(projectUuid, OptText)                                                                     \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(status, TextOr<::zorv::project_text::open>)                                               \
    F(priority, TextOr<::zorv::project_text::medium>)                                           \
    F(assignee, OptText)                                                                        \
    F(closeTime, OptMoment)                                                                     \
    ZORV_PROJECT_TAIL_FIELDS(F)

// permissionConfig is carried as a plain text; its content is not parsed or checked here.
#define ZORV_PROJECT_PERMISSION_FIELDS(F)                                                       \
    ZORV_PROJECT_HEAD_FIELDS(F)                                                                 \
    F(projectUuid, OptText)                                                                     \
    F(permissionType, OptText)                                                                  \
    F(permissionConfig, OptText)                                                                \
    ZORV_PROJECT_TAIL_FIELDS(F)

// How a project map is read: the store lower-cases uuids and reads a time of 0
// as none; the service's records take uuids as they are and 0 as the epoch.
struct ProjectJsonRules {
    // The defaults of both flags are the store's rules, which the row classes get by passing empty
    // braces. A caller with other rules has to set both.
    bool storeUuid = true;      // empty or missing: a new uuid; else lower case
    bool zeroTimeIsNone = true; // else 0 is the epoch
};

namespace project_json {

// The message names class, key and reason, as in "title: expected a text" after the class name and
// a dot. Since it never returns, the readers can call it as their last branch without setting a
// value.
[[noreturn]] inline void fail(const char *record, const char *key, const char *what) {
    throw RecordTypeError(std::string(record) + "." + key + ": " + what);
}

// The first parameter of each write only selects the overload. None becomes null instead of a
// left-out key, so a written map always has the full set of keys.
inline Json write(field::OptInt, const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(); }
template <std::int64_t D>
Json write(field::IntOr<D>, std::int64_t v) {
    return Json(v);
}
// The uuid is written as it stands; lower case is applied on reading alone.
inline Json write(field::NewUuid, const QString &v) { return Json(v); }
inline Json write(field::OptText, const std::optional<QString> &v) { return v ? Json(*v) : Json(); }
template <const char *D>
Json write(field::TextOr<D>, const QString &v) {
    return Json(v);
}
// Must stay a number: the reader below takes a JSON true for false, so writing the bool itself
// would lose the flag on the way back.
inline Json write(field::Bool, bool v) { return Json(v ? 1 : 0); }
// The part below a millisecond is dropped. The epoch itself, or a time 500 microseconds after it,
// is written as 0, which the store's rules then read back as none.
inline Json write(field::OptMoment, const std::optional<Moment> &v) {
    return v ? Json(Moment::floorDiv(v->microsecondsSinceEpoch(), 1000)) : Json();
}

// Holds borrowed pointers to the class name and key for the length of one read; they serve the
// error message.
struct Ctx {
    const char *record;
    const char *key;
    ProjectJsonRules rules;
};

// `v` is null when the key is missing.
inline void read(field::OptInt, const Json *v, std::optional<std::int64_t> &out, const Ctx &c) {
    if (!v || v->is_null())
        out.reset();
    else if (v->is_number_integer())
        out = v->get<std::int64_t>();
    else
        fail(c.record, c.key, "expected an integer");
}
// The default covers a missing or null value only; a value of another type throws and is not
// replaced by D.
template <std::int64_t D>
void read(field::IntOr<D>, const Json *v, std::int64_t &out, const Ctx &c) {
    if (!v || v->is_null())
        out = D;
    else if (v->is_number_integer())
        out = v->get<std::int64_t>();
    else
        fail(c.record, c.key, "expected an integer");
}
// Relies on the record being created with a fresh uuid. Under the store's rules "" keeps that uuid
// and "AB12" becomes "ab12"; with storeUuid off both are taken as they are, even the empty text.
// The shape of the uuid is not checked.
inline void read(field::NewUuid, const Json *v, QString &out, const Ctx &c) {
    if (!v || v->is_null())
        return; // keeps the fresh uuid
    if (!v->is_string())
        fail(c.record, c.key, "expected a text");
    const QString text = v->get<QString>();
    if (!c.rules.storeUuid)
        out = text;
    else if (!text.isEmpty())
        out = text.toLower();
}
// An empty text stays an empty text and is not turned into none.
inline void read(field::OptText, const Json *v, std::optional<QString> &out, const Ctx &c) {
    if (!v || v->is_null())
        out.reset();
    else if (v->is_string())
        out = v->get<QString>();
    else
        fail(c.record, c.key, "expected a text");
}
template <const char *D>
void read(field::TextOr<D>, const Json *v, QString &out, const Ctx &c) {
    if (!v || v->is_null())
        out = field::TextOr<D>::initial();
    else if (v->is_string())
        out = v->get<QString>();
    else
        fail(c.record, c.key, "expected a text");
}
// Only the number 1 is true; true itself is not.
inline void read(field::Bool, const Json *v, bool &out, const Ctx &) {
    // The only reader that never throws: a missing key, null, 2, 1.0 and the text "1" all give
    // false.
    out = v && v->is_number_integer() && v->get<std::int64_t>() == 1;
}
inline void read(field::OptMoment, const Json *v, std::optional<Moment> &out, const Ctx &c) {
    if (!v || v->is_null()) {
        out.reset();
        return;
    }
    if (!v->is_number_integer())
        fail(c.record, c.key, "expected milliseconds");
    const std::int64_t ms = v->get<std::int64_t>();
    // A stored 0 means that no time was set, so the store reads it as none; with the flag off it
    // is the epoch. 1 and negative numbers are times under either rule.
    if (ms == 0 && c.rules.zeroTimeIsNone)
        out.reset();
    else
        out = Moment::fromMillisecondsSinceEpoch(ms);
}

template <class R>
Json toJson(const R &record) {
    Json out = Json::object();
    // The generic lambda is compiled once per field with that field's member pointer and kind, so
    // a field whose kind has no write overload fails to compile.
    R::forEachField([&](const char *key, auto member, auto kind) { out[key] = write(kind, record.*member); });
    return out;
}

// Throws RecordTypeError for a value of the wrong type.
template <class R>
R fromJson(const Json &json, const ProjectJsonRules &rules) {
    if (!json.is_object())
        throw RecordTypeError(std::string(R::className) + ": expected a map");
    // Starts from a default record, which brings the fresh uuid that a map without one keeps. If a
    // later field throws, this local record is dropped and the caller never sees a half-read one.
    R record;
    R::forEachField([&](const char *key, auto member, auto kind) {
        // The lookup goes from fields to keys, so keys of the map that belong to no field are
        // ignored. A missing key is passed as a null pointer, which the readers treat like a JSON
        // null.
        const auto it = json.find(key);
        read(kind, it == json.end() ? nullptr : &*it, record.*member, Ctx{R::className, key, rules});
    });
    return record;
}

} // namespace project_json

// The rows of zorv_project and its four companion tables.
#define ZORV_LOCAL_PROJECT_ROW(Name, FIELDS)                                                    \
    struct Name {                                                                               \
        ZORV_ROW_CLASS(Name, FIELDS)                                                            \
        Json toJson() const { return project_json::toJson(*this); }                            \
        static Name fromJson(const Json &json) { return project_json::fromJson<Name>(json, {}); } \
    };

// Each line declares a full struct whose fromJson reads with the store's rules. The four companion
// rows refer to their project through projectUuid, an optional text; nothing here checks that such
// a project exists.
ZORV_LOCAL_PROJECT_ROW(LocalZorvProject, ZORV_PROJECT_FIELDS)
ZORV_LOCAL_PROJECT_ROW(LocalZorvProjectModule, ZORV_PROJECT_MODULE_FIELDS)
ZORV_LOCAL_PROJECT_ROW(LocalZorvProjectSkill, ZORV_LOCAL_PROJECT_SKILL_FIELDS)
ZORV_LOCAL_PROJECT_ROW(LocalZorvProjectIssue, ZORV_PROJECT_ISSUE_FIELDS)
ZORV_LOCAL_PROJECT_ROW(LocalZorvProjectPermission, ZORV_PROJECT_PERMISSION_FIELDS)

// The row maps of the project tables, named as the store's callers know them.
struct ProjectConverter {
    // The converters only forward, so a map that is no object or has a value of the wrong type
    // throws RecordTypeError from here too.
    static LocalZorvProject projectFromMap(const Json &map) { return LocalZorvProject::fromJson(map); }
    static LocalZorvProjectModule moduleFromMap(const Json &map) { return LocalZorvProjectModule::fromJson(map); }
    static LocalZorvProjectSkill skillFromMap(const Json &map) { return LocalZorvProjectSkill::fromJson(map); }
    static LocalZorvProjectIssue issueFromMap(const Json &map) { return LocalZorvProjectIssue::fromJson(map); }
    static LocalZorvProjectPermission permissionFromMap(const Json &map) {
        return LocalZorvProjectPermission::fromJson(map);
    }
    // The result has every column, with null for none, so a caller that writes the whole map also
    // clears the columns that are none in the row.
    static Json skillToMap(const LocalZorvProjectSkill &skill) { return skill.toJson(); }
    static Json issueToMap(const LocalZorvProjectIssue &issue) { return issue.toJson(); }
    static Json permissionToMap(const LocalZorvProjectPermission &permission) { return permission.toJson(); }
};

} // namespace zorv
