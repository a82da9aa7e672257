/*
 * Turns the loosely shaped JSON stored with a note card into a typed value and back. Reading takes
 * each field from the first usable one of several key spellings, converts it by its JSON type, and
 * settles the status last because that depends on the uuid. Writing trims the texts and emits one
 * fixed set of keys, which the reader understands again. New elements carry that written form, and
 * plain text is extracted through the same reader, so older key spellings work there too.
 */
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"

#include "zorv_draw/elements/widget_elements.h"
#include "zorvline_shared/json.h"

#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

namespace zorv {

namespace {

// The first key whose value is present and not null.
const Json *noteCardFirstPresent(const Json &data, std::initializer_list<const char *> keys) {
    // The order of the keys is their priority, and a present value stops the search even when it
    // is empty or false: {"title": "", "label": "A"} yields the empty title, {"title": null,
    // "label": "A"} yields A.
    for (const char *key : keys) {
        const auto it = data.find(key);
        if (it != data.end() && !it->is_null())
            return &*it;
    }
    // The result points into the given JSON, so it must not outlive it; null means that no key
    // matched.
    return nullptr;
}

// A value that is not a string becomes its JSON text, so a numeric id 42 reads as "42".
QString noteCardStringValue(const Json *value) {
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return value->get<QString>().trimmed();
    return QString::fromStdString(value->dump()).trimmed();
}

// Text counts as true unless it is blank, "false", "0" or "no", so {"error": "timeout"} marks an
// error. Null, arrays and objects are false.
bool noteCardBoolValue(const Json *value) {
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        const QString t = value->get<QString>().trimmed().toLower();
        return !(t.isEmpty() || t == u"false" || t == u"0" || t == u"no");
    }
    return false;
}

// The range is tested before rounding, because llround has no defined result for NaN or for values
// too large for its type.
std::optional<Moment> noteCardMomentFromMs(double ms) {
    // Beyond the representable range of dates: no time.
    if (!std::isfinite(ms) || std::abs(ms) > 8.64e15)
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(std::int64_t(std::llround(ms)));
}

// 1700000000 is taken as seconds and becomes 1700000000000 ms, while 1700000000000 is kept as it
// is. Floating-point arithmetic keeps the multiplication from overflowing an integer.
std::optional<Moment> noteCardIntegerTime(long double n) {
    // Up to ten thousand million it counts seconds, above that milliseconds.
    return noteCardMomentFromMs(double(n <= 10000000000.0L ? n * 1000 : n));
}

std::optional<Moment> noteCardDateValue(const Json *value) {
    if (!value)
        return std::nullopt;
    // Unsigned numbers are read as such, so a value above the signed 64-bit maximum does not turn
    // negative; it then fails the range check and gives no time.
    if (value->is_number_integer())
        return noteCardIntegerTime(value->is_number_unsigned() ? (long double)value->get<std::uint64_t>()
                                                               : (long double)value->get<std::int64_t>());
    if (value->is_number_float()) {
        const double x = value->get<double>();
        return noteCardMomentFromMs(x > 1e10 ? x : x * 1000);
    }
    if (!value->is_string())
        return std::nullopt;
    const QString text = value->get<QString>().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Text made of digits alone is treated as a number before any date parsing, so "1700000000"
    // means the same as the bare number.
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    if (whole.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // Digits that overflow 64 bits give no time and are not tried as a date.
        return ok ? noteCardIntegerTime(n) : std::nullopt;
    }
    return Moment::tryParse(text);
}

// The first match wins: boolean flags come before the status word, and among the flags loading
// precedes deleted, missing and error. {"loading": true, "status": "deleted"} is therefore
// loading.
ZorvDrawNoteCardStatus noteCardStatusValue(const Json &data, const QString &noteUuid) {
    if (noteCardBoolValue(noteCardFirstPresent(data, {"isLoading", "loading"})))
        return ZorvDrawNoteCardStatus::loading;
    if (noteCardBoolValue(noteCardFirstPresent(data, {"isDeleted", "deleted"})))
        return ZorvDrawNoteCardStatus::deleted;
    if (noteCardBoolValue(noteCardFirstPresent(data, {"isMissing", "missing", "notFound"})))
        return ZorvDrawNoteCardStatus::missing;
    if (noteCardBoolValue(noteCardFirstPresent(data, {"hasError", "error"})))
        return ZorvDrawNoteCardStatus::error;
    // Dropping blanks, underscores and hyphens lets "Not Found", "not_found" and "not-found" all
    // compare as "notfound".
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
    const QString status = noteCardStringValue(noteCardFirstPresent(data, {"status", "state"})).toLower().remove(separators);
    if (status == u"loading" || status == u"pending")
        return ZorvDrawNoteCardStatus::loading;
    if (status == u"deleted" || status == u"removed")
        return ZorvDrawNoteCardStatus::deleted;
    if (status == u"missing" || status == u"notfound")
        return ZorvDrawNoteCardStatus::missing;
    if (status == u"error" || status == u"failed" || status == u"failure")
        return ZorvDrawNoteCardStatus::error;
    // "ready", an unknown word and no status at all end here, where the uuid decides: a card
    // without one is missing even if it says "ready".
    return noteUuid.isEmpty() ? ZorvDrawNoteCardStatus::missing : ZorvDrawNoteCardStatus::ready;
}

} // namespace

ZorvDrawNoteCardData ZorvDrawNoteCardData::fromWidgetData(const Json &data) {
    ZorvDrawNoteCardData out;
    // The struct starts out as ready, so data that is not an object has to be marked missing
    // explicitly.
    if (!data.is_object()) {
        out.status = ZorvDrawNoteCardStatus::missing;
        return out;
    }
    out.noteUuid = noteCardStringValue(noteCardFirstPresent(data, {"noteUuid", "noteId", "uuid", "targetNoteUuid", "targetUuid"}));
    out.title = noteCardStringValue(noteCardFirstPresent(data, {"title", "label"}));
    out.previewContent = noteCardStringValue(noteCardFirstPresent(data, {"previewContent", "preview", "summary", "text"}));
    out.noteType = noteCardStringValue(noteCardFirstPresent(data, {"noteType", "note_type", "type"}));
    out.updateTime = noteCardDateValue(noteCardFirstPresent(data, {"updateTime", "updatedAt", "modifiedTime"}));
    // This must follow the reading of the uuid, which the status falls back on.
    out.status = noteCardStatusValue(data, out.noteUuid);
    return out;
}

QString zorvDrawNoteCardStatusName(ZorvDrawNoteCardStatus status) {
    switch (status) {
    case ZorvDrawNoteCardStatus::ready:
        return QStringLiteral("ready");
    case ZorvDrawNoteCardStatus::loading:
        return QStringLiteral("loading");
    case ZorvDrawNoteCardStatus::missing:
        return QStringLiteral("missing");
    case ZorvDrawNoteCardStatus::deleted:
        return QStringLiteral("deleted");
    case ZorvDrawNoteCardStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("ready");
}

Json ZorvDrawNoteCardData::toWidgetData() const {
    Json out = Json::object();
    const QString t = title.trimmed();
    const QString excerpt = previewContent.trimmed();
    out["noteUuid"] = noteUuid.trimmed();
    out["title"] = t;
    out["previewContent"] = excerpt;
    out["noteType"] = noteType.trimmed();
    // A missing time is written as null, which the reader skips like an absent key.
    out["updateTime"] = updateTime ? Json(updateTime->toIso8601String()) : Json(nullptr);
    out["status"] = zorvDrawNoteCardStatusName(status);
    // These copies use alternative keys that the reader also knows; it looks at "title" and
    // "previewContent" first.
    if (!t.isEmpty())
        out["label"] = t;
    if (!excerpt.isEmpty())
        out["text"] = excerpt;
    return out;
}

Json zorvDrawNoteCardWidgetData(const QString &noteType, const QString &noteUuid, const QString &excerpt,
                                const QString &title, const std::optional<Moment> &updateTime) {
    ZorvDrawNoteCardData data;
    data.noteType = noteType;
    data.noteUuid = noteUuid;
    data.previewContent = excerpt;
    data.title = title;
    data.updateTime = updateTime;
    // The status is ready whatever the uuid; with an empty uuid the written data reads back as
    // missing.
    data.status = ZorvDrawNoteCardStatus::ready;
    return data.toWidgetData();
}

std::shared_ptr<const draw::CanvasWidgetElement>
createZorvDrawNoteCardElement(QPointF center, const QString &elementId, const QString &noteType, const QString &noteUuid,
                              const QString &excerpt, const QString &title, const std::optional<Moment> &updateTime,
                              qint64 zIndex) {
    draw::CanvasWidgetElement::Fields fields;
    // For a centre of (400, 300) the card spans x 240 to 560 and y 206 to 394.
    fields.worldRect = draw::Rect::fromCenter(center, 320, 188);
    fields.widgetType = ZorvDrawNoteCardData::widgetType;
    fields.widgetData = std::make_shared<const Json>(zorvDrawNoteCardWidgetData(noteType, noteUuid, excerpt, title, updateTime));
    fields.isLocked = false;
    fields.interactive = true;
    fields.scaleMode = draw::CanvasWidgetScaleMode::layoutScale;
    fields.renderMode = draw::CanvasWidgetRenderMode::snapshot;
    fields.clipBehavior = draw::ClipBehavior::antiAlias;
    draw::ElementCommon common;
    common.zIndex = zIndex;
    return draw::CanvasWidgetElement::create(elementId, std::move(fields), std::move(common));
}

QString extractZorvDrawNoteCardPlainText(const Json &widgetData) {
    const ZorvDrawNoteCardData data = ZorvDrawNoteCardData::fromWidgetData(widgetData);
    QString buffer;
    // Empty parts are skipped, so a card with an excerpt alone gives no blank line. The status
    // plays no part: a deleted card still yields its words.
    for (const QString &part : {data.title.trimmed(), data.previewContent.trimmed()}) {
        if (part.isEmpty())
            continue;
        buffer += part;
        buffer += u'\n';
    }
    return buffer.trimmed();
}

} // namespace zorv
