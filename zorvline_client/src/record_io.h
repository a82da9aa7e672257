/*
 * Reading and writing both walk the record's forEachField table, and the kind given for a field
 * picks the IO specialization that handles it. Its read half decides what a missing, null or
 * wrongly typed value does; its write half returns false when there is no value. The record's
 * style then decides whether such a field becomes null or loses its key. Nested records go back
 * through their own fromJson and toJson, which ZORV_DEFINE_RECORD builds on the same two
 * templates.
 */
#pragma once
// JSON rules of the field kinds and the generic fromJson / toJson built on a
// record's field table.
#include "zorvline_client/record_fields.h"

#include <string>

namespace zorv::record_io {

[[noreturn]] void fail(const char *record, const char *key, const std::string &what);
std::string jsonTypeName(const Json &value);

// Says which field is being read, for the error messages. It holds bare pointers, so both texts
// must outlive it; read makes a new one for each field.
struct Ctx {
    const char *record;
    const char *key;
    [[noreturn]] void fail(const std::string &what) const { record_io::fail(record, key, what); }
    // Marked noreturn like fail, so a reader may use the value right after its check.
    [[noreturn]] void wrongType(const char *expected, const Json &got) const {
        fail(std::string("expected ") + expected + ", got " + jsonTypeName(got));
    }
};

// Value readers: the JSON value is present and not null.
std::int64_t readInt(const Ctx &ctx, const Json &v);
bool readBool(const Ctx &ctx, const Json &v);
QString readText(const Ctx &ctx, const Json &v);
Moment readMoment(const Ctx &ctx, const Json &v);
QString readUuid(const Ctx &ctx, const Json &v);

// Lowers the text but does not check it, so a uuid set in capitals is written in the form that
// readUuid returns.
inline Json writeUuid(const QString &uuid) { return uuid.toLower().toStdString(); }
inline Json writeMoment(const Moment &m) { return m.toRecordString().toStdString(); }

// Has no general definition, so a field kind without rules of its own stops the build instead of
// failing at run time.
template <class Kind>
struct IO;

// Nullable kinds: missing and null read as none.
template <class T, T (*Read)(const Ctx &, const Json &), Json (*Write)(const T &)>
struct NullableIO {
    // A null pointer means that the key is missing. Any old value in out is cleared, not kept.
    static void read(const Ctx &ctx, const Json *v, std::optional<T> &out) {
        if (!v || v->is_null())
            out.reset();
        else
            out = Read(ctx, *v);
    }
    // False means "no value" and leaves out untouched; the caller chooses between null and no key.
    static bool write(const std::optional<T> &value, Json &out) {
        if (!value)
            return false;
        out = Write(*value);
        return true;
    }
};
// Non-nullable kinds: the key must hold a value.
template <class T, T (*Read)(const Ctx &, const Json &), Json (*Write)(const T &)>
struct RequiredIO {
    static void read(const Ctx &ctx, const Json *v, T &out) {
        // Missing and null get separate messages. The order matters too: v may be dereferenced
        // only after the first test.
        if (!v)
            ctx.fail("missing");
        if (v->is_null())
            ctx.fail("null");
        out = Read(ctx, *v);
    }
    static bool write(const T &value, Json &out) {
        out = Write(value);
        return true;
    }
};

// These functions are passed as template arguments of type Json (*)(const T &), which must match
// exactly, so even integers and bools are taken by reference.
inline Json writeInt(const std::int64_t &v) { return v; }
inline Json writeBool(const bool &v) { return v; }
inline Json writeText(const QString &v) { return v.toStdString(); }
inline Json writeUuidRef(const QString &v) { return writeUuid(v); }
inline Json writeMomentRef(const Moment &v) { return writeMoment(v); }

template <> struct IO<field::OptInt> : NullableIO<std::int64_t, readInt, writeInt> {};
template <> struct IO<field::Int> : RequiredIO<std::int64_t, readInt, writeInt> {};
template <> struct IO<field::OptBool> : NullableIO<bool, readBool, writeBool> {};
template <> struct IO<field::Bool> : RequiredIO<bool, readBool, writeBool> {};
template <> struct IO<field::OptText> : NullableIO<QString, readText, writeText> {};
template <> struct IO<field::Text> : RequiredIO<QString, readText, writeText> {};
template <> struct IO<field::OptMoment> : NullableIO<Moment, readMoment, writeMomentRef> {};
// Reading doesn't make up a time or a uuid for this kind or for NewUuid: a missing key fails as it
// does for the other required kinds.
template <> struct IO<field::MomentNow> : RequiredIO<Moment, readMoment, writeMomentRef> {};
template <> struct IO<field::NewUuid> : RequiredIO<QString, readUuid, writeUuidRef> {};
template <> struct IO<field::Uuid> : RequiredIO<QString, readUuid, writeUuidRef> {};

// Kinds that reading defaults when the key is missing or null.
template <std::int64_t D>
struct IO<field::IntOr<D>> {
    static void read(const Ctx &ctx, const Json *v, std::int64_t &out) {
        // With D = 20, a missing key and null both give 20, while an explicit 0 stays 0. A value
        // of the wrong type still throws.
        out = (!v || v->is_null()) ? D : readInt(ctx, *v);
    }
    static bool write(const std::int64_t &value, Json &out) {
        // The value is written even when it equals the default, so the key is present in the
        // output.
        out = value;
        return true;
    }
};
template <>
struct IO<field::BoolOrFalse> {
    static void read(const Ctx &ctx, const Json *v, bool &out) {
        out = (!v || v->is_null()) ? false : readBool(ctx, *v);
    }
    static bool write(const bool &value, Json &out) {
        out = value;
        return true;
    }
};
template <>
struct IO<field::TextOrEmpty> {
    static void read(const Ctx &ctx, const Json *v, QString &out) {
        out = (!v || v->is_null()) ? QString() : readText(ctx, *v);
    }
    static bool write(const QString &value, Json &out) {
        out = value.toStdString();
        return true;
    }
};

template <class R>
struct IO<field::OptRecord<R>> {
    static void read(const Ctx &ctx, const Json *v, std::optional<R> &out) {
        if (!v || v->is_null()) {
            out.reset();
            return;
        }
        // Tested here so that the message names the outer record and key; R::fromJson would name
        // only the inner record.
        if (!v->is_object())
            ctx.wrongType("object", *v);
        out = R::fromJson(*v);
    }
    static bool write(const std::optional<R> &value, Json &out) {
        if (!value)
            return false;
        out = value->toJson();
        return true;
    }
};

template <class R>
struct IO<field::OptRecordList<R>> {
    static void read(const Ctx &ctx, const Json *v, std::optional<QList<R>> &out) {
        if (!v || v->is_null()) {
            out.reset();
            return;
        }
        if (!v->is_array())
            ctx.wrongType("array", *v);
        // Filled aside and moved at the end, so an element that fails leaves out as it was.
        QList<R> list;
        list.reserve(qsizetype(v->size()));
        for (const Json &element : *v) {
            // A null element fails too: the list has no way to hold a gap.
            if (!element.is_object())
                ctx.wrongType("object element", element);
            list.append(R::fromJson(element));
        }
        out = std::move(list);
    }
    static bool write(const std::optional<QList<R>> &value, Json &out) {
        if (!value)
            return false;
        // An empty list is written as [] and so stays distinct from no list.
        out = Json::array();
        for (const R &r : *value)
            out.push_back(r.toJson());
        return true;
    }
};

// Keeps a piece of JSON as it came. Only the outermost type is checked, object or array by the
// template argument; nothing inside is looked at.
template <bool Object>
struct JsonIO {
    static void read(const Ctx &ctx, const Json *v, std::optional<Json> &out) {
        if (!v || v->is_null()) {
            out.reset();
            return;
        }
        if (Object ? !v->is_object() : !v->is_array())
            ctx.wrongType(Object ? "object" : "array", *v);
        out = *v;
    }
    static bool write(const std::optional<Json> &value, Json &out) {
        if (!value)
            return false;
        out = *value;
        return true;
    }
};
template <> struct IO<field::OptJsonObject> : JsonIO<true> {};
template <> struct IO<field::OptJsonArray> : JsonIO<false> {};

template <class R>
R read(const Json &json) {
    if (!json.is_object())
        fail(R::className, "", "expected object, got " + jsonTypeName(json));
    R record;
    // kind is passed only for its type, and member is a pointer to the field. Keys of the JSON
    // that are not in the table are ignored.
    R::forEachField([&](const char *key, auto member, auto kind) {
        const auto it = json.find(key);
        // Missing becomes a null pointer and an explicit null a pointer to a null value, so a kind
        // can tell them apart.
        const Json *value = it == json.end() ? nullptr : &*it;
        IO<decltype(kind)>::read(Ctx{R::className, key}, value, record.*member);
    });
    return record;
}

template <class R>
Json write(const R &record) {
    Json out = Json::object();
    R::forEachField([&](const char *key, auto member, auto kind) {
        Json value;
        // For a field without a value, a Plain record writes "key": null, while other styles leave
        // the key out.
        if (IO<decltype(kind)>::write(record.*member, value))
            out[key] = std::move(value);
        else if constexpr (R::recordStyle == RecordStyle::Plain)
            out[key] = nullptr;
    });
    return out;
}

} // namespace zorv::record_io

// Defines ordinary, non-inline members, so it belongs in one source file, once for each record.
#define ZORV_DEFINE_RECORD(Name)                                                                 \
    Name Name::fromJson(const ::zorv::Json &json) { return ::zorv::record_io::read<Name>(json); } \
    ::zorv::Json Name::toJson() const { return ::zorv::record_io::write(*this); }
