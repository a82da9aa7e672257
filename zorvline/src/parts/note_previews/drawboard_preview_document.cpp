/*
 * Turns the stored texts of a note into the board text to draw, two state flags and a plain-text
 * summary. derivedState asks the shared cache and hands it derive to compute the result. derive
 * goes through the same three texts twice, in opposite orders: once for a drawable board, once for
 * readable text. Both passes share a memo, so a text is decoded at most once per derivation.
 * Malformed JSON ends as an empty optional instead of an exception.
 */
#include "parts/note_previews/drawboard_preview_document.h"

#include "parts/note_previews/structured_preview_parse_cache.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorvline_shared/json.h"

#include <QList>

#include <initializer_list>
#include <utility>

namespace zorv::drawboard_preview {

namespace {

// Numbers written as strings do not count. On failure *out is left untouched, which
// isVisibleElement relies on for its default opacity.
bool drawboardNumber(const Json &map, const char *key, double *out = nullptr) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return false;
    if (out)
        *out = it->get<double>();
    return true;
}

bool drawboardRectHasArea(const Json *rect) {
    if (!rect || !rect->is_object())
        return false;
    double l, t, r, b;
    // Four numeric edges decide alone: left 10 and right 10 mean no area even if a width of 50 is
    // also given. Width and height are read only when an edge is missing or not a number.
    if (drawboardNumber(*rect, "left", &l) && drawboardNumber(*rect, "top", &t) && drawboardNumber(*rect, "right", &r) &&
        drawboardNumber(*rect, "bottom", &b))
        return l < r && t < b;
    double w, h;
    return drawboardNumber(*rect, "width", &w) && drawboardNumber(*rect, "height", &h) && w > 0 && h > 0;
}

// The pointer leads into the map and is valid as long as the map is. A key holding JSON null gives
// a non-null pointer, so callers test for that separately.
const Json *drawboardMember(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

bool drawboardIsPoint(const Json *value) {
    if (!value || !value->is_object())
        return false;
    // The two axes are checked separately, so {"x": 1, "dy": 2} is a point as well.
    return (drawboardNumber(*value, "x") || drawboardNumber(*value, "dx")) &&
           (drawboardNumber(*value, "y") || drawboardNumber(*value, "dy"));
}

// Entries that are not points are skipped without spoiling the list: one point followed by the
// number 5 counts as 1.
int drawboardPointCount(const Json *list) {
    if (!list || !list->is_array())
        return 0;
    int n = 0;
    for (const Json &entry : *list)
        if (drawboardIsPoint(&entry))
            ++n;
    return n;
}

// An end may be given as a point object or as two separate numbers in the element itself.
bool drawboardHasEnd(const Json &element, const char *point, const char *x, const char *y) {
    return drawboardIsPoint(drawboardMember(element, point)) || (drawboardNumber(element, x) && drawboardNumber(element, y));
}

// A value's text form: a string as it is, anything else as JSON.
QString drawboardText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

// A missing or null type becomes an empty text, which matches none of the known types.
QString drawboardTypeOf(const Json &element) {
    const Json *type = drawboardMember(element, "type");
    return type && !type->is_null() ? drawboardText(*type) : QString();
}

void drawboardWrite(QString &buffer, const Json *value) {
    // Null is dropped here because drawboardText would turn it into the word "null".
    if (!value || value->is_null())
        return;
    const QString text = drawboardText(*value).trimmed();
    if (text.isEmpty())
        return;
    buffer += text;
    buffer += u'\n';
}

void drawboardWriteText(QString &buffer, const QString &text) {
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        buffer += t;
        buffer += u'\n';
    }
}

void drawboardWriteElementText(QString &buffer, const Json &element) {
    if (!isVisibleElement(element))
        return;
    const QString type = drawboardTypeOf(element);
    if (type == u"widget") {
        const Json *data = drawboardMember(element, "widgetData");
        if (!data || !data->is_object())
            return;
        const Json *widgetType = drawboardMember(element, "widgetType");
        if (widgetType && !widgetType->is_null() && drawboardText(*widgetType) == ZorvDrawNoteCardData::widgetType) {
            // The card is parsed completely before anything is written, so a parse failure leaves
            // the buffer as it was and the generic keys do not repeat half a card.
            try {
                const ZorvDrawNoteCardData card = ZorvDrawNoteCardData::fromWidgetData(*data);
                drawboardWriteText(buffer, card.title);
                drawboardWriteText(buffer, card.previewContent);
                return;
            } catch (...) {
                // Unreadable card data: the generic keys below.
            }
        }
        // Writes whichever of these keys are present, in this order, and does not stop at the
        // first.
        for (const char *key : {"title", "label", "text", "content", "previewContent", "summary"})
            drawboardWrite(buffer, drawboardMember(*data, key));
        return;
    }
    // Text elements carry their words in "text"; the other types contribute their label, if they
    // have one.
    drawboardWrite(buffer, drawboardMember(element, type == u"text" ? "text" : "label"));
}

// Each JSON text of one derivation is decoded once.
class DrawboardDecodeMemo {
public:
    // Compares the shared buffer first, then the content. Failed decodes are stored too and not
    // retried. The reference points into the list, and a later call may append and move the
    // entries, so use it before calling get again.
    const std::optional<DecodedDocument> &get(const QString &text) {
        for (const auto &[key, value] : _entries)
            if ((key.constData() == text.constData() && key.size() == text.size()) || key == text)
                return value;
        _entries.append({text, decode(text)});
        return _entries.last().second;
    }

private:
    QList<std::pair<QString, std::optional<DecodedDocument>>> _entries;
};

// The first candidate that is a drawable board within both limits wins, and the flags are then
// false. Otherwise the search goes on and remembers why candidates were passed over.
DocumentState drawboardResolveDocumentState(const QList<std::optional<QString>> &candidates, DrawboardDecodeMemo &memo) {
    bool tooLarge = false, undecodable = false, decodedAny = false;
    for (const std::optional<QString> &raw : candidates) {
        if (!raw)
            continue;
        const QString candidate = raw->trimmed();
        if (candidate.isEmpty() || !isJsonCandidate(candidate))
            continue;
        // Checked before decoding, so an oversized text costs no parse.
        if (candidate.size() > maxCandidateLength) {
            tooLarge = true;
            continue;
        }
        const std::optional<DecodedDocument> &document = memo.get(candidate);
        if (!document) {
            undecodable = true;
            continue;
        }
        decodedAny = true;
        if (document->hasRenderableElement) {
            // A drawable board with too many elements is treated like an oversized text, and a
            // later candidate may still be chosen.
            if (document->elementCount <= maxElementObjects)
                return DocumentState{candidate, false, false};
            tooLarge = true;
        }
    }
    // The last flag needs a text that failed to decode, none that was too large and none that
    // decoded. A broken first text followed by a valid board without elements therefore leaves it
    // false.
    return DocumentState{QString(), tooLarge, undecodable && !tooLarge && !decodedAny};
}

std::optional<QString> drawboardFirstNonEmptyText(const QList<std::optional<QString>> &candidates,
                                                  DrawboardDecodeMemo &memo) {
    for (const std::optional<QString> &raw : candidates) {
        if (!raw)
            continue;
        const QString candidate = raw->trimmed();
        if (candidate.isEmpty())
            continue;
        // Text that does not look like JSON is the summary itself. JSON is never returned raw: it
        // yields its extracted text or the search moves on.
        if (!isJsonCandidate(candidate))
            return candidate;
        if (candidate.size() > maxCandidateLength)
            continue;
        const std::optional<DecodedDocument> &document = memo.get(candidate);
        // A board without any words gives no text here, so the next candidate gets its turn.
        if (document && document->elementCount <= maxElementObjects)
            if (std::optional<QString> text = extractPlainText(*document->map))
                return text;
    }
    return std::nullopt;
}

} // namespace

bool isVisibleElement(const Json &element) {
    if (!element.is_object())
        return false;
    const Json *visible = drawboardMember(element, "visible");
    // Only a boolean false hides the element; other kinds of value, such as the number 0, are
    // ignored.
    if (visible && visible->is_boolean() && !visible->get<bool>())
        return false;
    // A missing or non-numeric opacity leaves the 1 in place, so the element stays visible. Zero
    // and negative values hide it.
    double opacity = 1;
    if (drawboardNumber(element, "opacity", &opacity) && !(opacity > 0))
        return false;
    return true;
}

// Checks whether the element has enough data to be drawn for its type. Types not listed here count
// as not renderable, so a board made only of them is not chosen for the canvas.
bool isRenderableElement(const Json &element) {
    if (!isVisibleElement(element))
        return false;
    const QString type = drawboardTypeOf(element);
    if (type == u"text") {
        const Json *text = drawboardMember(element, "text");
        return text && !text->is_null() && !drawboardText(*text).trimmed().isEmpty();
    }
    if (type == u"widget")
        return drawboardRectHasArea(drawboardMember(element, "worldRect")) ||
               drawboardRectHasArea(drawboardMember(element, "rect"));
    if (type == u"rect" || type == u"ellipse" || type == u"drawioShape" || type == u"drawio_shape" || type == u"image")
        return drawboardRectHasArea(drawboardMember(element, "rect"));
    // One point is enough for a path, while a polyline needs two.
    if (type == u"path")
        return drawboardPointCount(drawboardMember(element, "points")) >= 1;
    if (type == u"polyline")
        return drawboardPointCount(drawboardMember(element, "points")) >= 2;
    // Both ends must be present, but they may coincide: length is not checked.
    if (type == u"line" || type == u"arrow" || type == u"curve")
        return drawboardHasEnd(element, "start", "startX", "startY") && drawboardHasEnd(element, "end", "endX", "endY");
    return false;
}

// Looks at the first character only, so the text must be trimmed before the call.
bool isJsonCandidate(const QString &trimmed) { return trimmed.startsWith(u'{') || trimmed.startsWith(u'['); }

// Succeeds only for a JSON object with an "elements" array. An empty array is a valid document
// with a count of 0.
std::optional<DecodedDocument> decode(const QString &text) {
    try {
        // The bytes need a name of their own: the string view passed to the decoder points into
        // them.
        const QByteArray utf8 = text.toUtf8();
        auto map = std::make_shared<Json>(draw::CanvasSerializer::decodeText(std::string_view(utf8.constData(), utf8.size())));
        if (!map->is_object())
            return std::nullopt;
        const Json *elements = drawboardMember(*map, "elements");
        if (!elements || !elements->is_array())
            return std::nullopt;
        DecodedDocument out;
        for (const Json &element : *elements) {
            if (!element.is_object())
                continue;
            // Only objects are counted, so [{}, 3, {}] gives 2. The loop runs to the end for this
            // count even after a renderable element was found.
            ++out.elementCount;
            if (!out.hasRenderableElement && isRenderableElement(element))
                out.hasRenderableElement = true;
        }
        // The parsed tree is kept with the result so that the text pass can read it without
        // parsing again.
        out.map = std::move(map);
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> extractPlainText(const Json &map) {
    const Json *elements = drawboardMember(map, "elements");
    if (!elements || !elements->is_array())
        return std::nullopt;
    QString buffer;
    int written = 0;
    for (const Json &element : *elements) {
        if (!element.is_object())
            continue;
        // Object elements count towards the limit even when they write nothing, such as hidden
        // ones.
        if (written >= maxElementObjects)
            break;
        ++written;
        drawboardWriteElementText(buffer, element);
    }
    buffer = buffer.trimmed();
    // No text at all is reported as an empty optional, not as an empty string, so that the caller
    // can fall back to another source.
    if (buffer.isEmpty())
        return std::nullopt;
    return buffer;
}

DerivedState derive(const Inputs &in) {
    DrawboardDecodeMemo memo;
    DerivedState out;
    // The board search starts with the note content, while the text search below starts with the
    // text content. With "Plan" as text content and a drawable board as note content, the card
    // gets that board and the summary "Plan".
    out.document = drawboardResolveDocumentState({in.noteContent, in.previewContent, in.textContent}, memo);
    std::optional<QString> text = drawboardFirstNonEmptyText({in.textContent, in.previewContent, in.noteContent}, memo);
    // The trimmed title is the last resort; without a title the summary is empty.
    out.plainText = text ? *text : in.title.value_or(QString()).trimmed();
    return out;
}

std::shared_ptr<const DerivedState> derivedState(const Inputs &in) {
    // derive reads only the three contents and the title. The note's id, space and update time go
    // into the key as well, and a missing id is passed as an empty text.
    const StructuredPreviewCacheKey key = StructuredPreviewParseCache::key(
        {in.noteContent, in.previewContent, in.textContent, in.title, QStringLiteral("false")},
        QStringLiteral("drawboard"), in.noteUuid.value_or(QString()), in.spaceId, in.updateTime);
    // The state is shared and const, so callers copy out what they want to change.
    return StructuredPreviewParseCache::instance().getOrCreate<DerivedState>(key, [&] { return derive(in); });
}

} // namespace zorv::drawboard_preview
