/*
 * Makes and checks uuid texts and holds the readers that turn one JSON value into an integer,
 * bool, text, moment or uuid. A reader checks the JSON type first and reports trouble through its
 * Ctx, so the thrown RecordTypeError names the record and the key. Uuids made here pass the check
 * applied when they are read.
 */
#include "record_io.h"

#include <QRandomGenerator>
#include <QStringView>

namespace zorv {

QString newUuidText() {
    quint64 hi = QRandomGenerator::global()->generate64();
    quint64 lo = QRandomGenerator::global()->generate64();
    hi = (hi & ~quint64(0xF000)) | quint64(0x4000);             // version 4
    lo = (lo & ~(quint64(0xC) << 60)) | (quint64(0x8) << 60);   // variant 10xx
    static const char digits[] = "0123456789abcdef";
    char text[36];
    int pos = 0;
    // shiftFrom is the shift that brings the first wanted nibble to the bottom: put(hi, 4, 28)
    // writes bits 31 to 16 of hi, highest first. The version nibble thus lands at index 14 and the
    // variant nibble at index 19, where normalizedUuidText looks for them.
    auto put = [&](quint64 word, int nibbles, int shiftFrom) {
        for (int i = 0; i < nibbles; ++i)
            text[pos++] = digits[(word >> (shiftFrom - 4 * i)) & 0xF];
    };
    put(hi, 8, 60);
    text[pos++] = '-';
    put(hi, 4, 28);
    text[pos++] = '-';
    put(hi, 4, 12);
    text[pos++] = '-';
    put(lo, 4, 60);
    text[pos++] = '-';
    put(lo, 12, 44);
    return QString::fromLatin1(text, 36);
}

std::optional<QString> normalizedUuidText(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    // Lowered first, so the tests below need one case only and equal uuids come back as equal
    // texts.
    QString lower = text.toString().toLower();
    for (int i = 0; i < 36; ++i) {
        const QChar c = lower.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return std::nullopt;
        }
    }
    // The nil uuid is valid; otherwise version 1 to 8 and the RFC variant (10xx).
    if (lower == QLatin1String("00000000-0000-0000-0000-000000000000"))
        return lower;
    const QChar version = lower.at(14);
    const QChar variant = lower.at(19);
    if (version < u'1' || version > u'8')
        return std::nullopt;
    if (variant != u'8' && variant != u'9' && variant != u'a' && variant != u'b')
        return std::nullopt;
    return lower;
}

namespace record_io {

void fail(const char *record, const char *key, const std::string &what) {
    std::string where = record;
    // An empty key stands for the record as a whole: the message then starts with "ZorvNote: "
    // instead of "ZorvNote.uuid: ".
    if (key && *key)
        where += std::string(".") + key;
    throw RecordTypeError(where + ": " + what);
}

std::string jsonTypeName(const Json &value) {
    // type_name says just "number" for both kinds, which would make a message about a float in an
    // integer field useless.
    if (value.is_number_float())
        return "double";
    if (value.is_number_integer())
        return "integer";
    return value.type_name();
}

std::int64_t readInt(const Ctx &ctx, const Json &v) {
    // The JSON parser holds non-negative integers as unsigned, so the upper limit is tested here;
    // negative ones take the signed path below.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            ctx.fail("integer out of range");
        return std::int64_t(v.get<std::uint64_t>());
    }
    if (!v.is_number_integer())
        ctx.wrongType("integer", v);
    return v.get<std::int64_t>();
}

bool readBool(const Ctx &ctx, const Json &v) {
    if (!v.is_boolean())
        ctx.wrongType("boolean", v);
    return v.get<bool>();
}

QString readText(const Ctx &ctx, const Json &v) {
    if (!v.is_string())
        ctx.wrongType("text", v);
    return QString::fromStdString(v.get_ref<const std::string &>());
}

Moment readMoment(const Ctx &ctx, const Json &v) {
    if (!v.is_string())
        ctx.wrongType("moment text", v);
    const auto m = Moment::tryParse(QString::fromStdString(v.get_ref<const std::string &>()));
    // Quotes at most 64 bytes, so a huge value can't flood the message.
    if (!m)
        ctx.fail("not a moment: \"" + v.get_ref<const std::string &>().substr(0, 64) + "\"");
    return *m;
}

QString readUuid(const Ctx &ctx, const Json &v) {
    if (!v.is_string())
        ctx.wrongType("uuid text", v);
    const auto uuid = normalizedUuidText(QString::fromStdString(v.get_ref<const std::string &>()));
    if (!uuid)
        ctx.fail("not a uuid: \"" + v.get_ref<const std::string &>().substr(0, 64) + "\"");
    return *uuid;
}

} // namespace record_io
} // namespace zorv
