/*
 * Converts notes between three forms: JSON, a list of ZovElement objects, and a CRDT document
 * whose "blocks" array holds one map per block. Towards the document, each element supplies its
 * own map and the maps are inserted together. Back from it, createZovElementFromYMap picks the
 * element class by the map's "type", and the applyTo helpers fill in the fields through typed
 * reads. applyYMapToElement uses the same helpers to refresh an element that already exists. A
 * value of the wrong kind throws, while a block that yields no element is dropped.
 */
#include "zorv_editor/doc_utils.h"

#include "commons/entity/element_json_read.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"
#include "crdt/utils/y_doc.h"

#include <cmath>
#include <limits>

namespace zorv::editor {

using detail::throwWrongKind;

namespace {

// Writing and reading must use the same name, or a stored note would read back as empty.
const QString kBlocksName = QStringLiteral("blocks");

// These three kinds share ZovTextElement; which one it is lives on in the element's type field.
bool isTextBlockType(const QString &type) {
    return type == QLatin1String("text") || type == QLatin1String("quote") || type == QLatin1String("title");
}

// Typed reads of block map values and run attributes: null reads as none, another
// kind is an ElementJsonError naming the key.
std::optional<QString> mapString(const crdt::YValue &value, const char *key) {
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throwWrongKind(key, "a string");
    return value.toString();
}

std::optional<bool> mapBool(const crdt::YValue &value, const char *key) {
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != crdt::YValue::Kind::Bool)
        throwWrongKind(key, "a boolean");
    return value.toBool();
}

// An integer, or a real truncated towards zero.
std::optional<qint64> mapInt64(const crdt::YValue &value, const char *key) {
    if (value.isNull())
        return std::nullopt;
    if (value.kind() == crdt::YValue::Kind::Int)
        return value.toInt();
    if (value.kind() == crdt::YValue::Kind::Double) {
        const double d = std::trunc(value.toDouble());
        // The upper bound is exclusive because 2^63 itself does not fit in qint64, and converting
        // it would be undefined. NaN and the infinities fail isfinite and end in the throw below;
        // -2.7 becomes -2.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
    }
    throwWrongKind(key, "an integer");
}

std::optional<int> mapInt(const crdt::YValue &value, const char *key) {
    const auto n = mapInt64(value, key);
    // Checked before narrowing, so 2147483648 throws instead of wrapping to a negative int.
    if (n && (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()))
        throwWrongKind(key, "an integer in range");
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

std::optional<double> mapReal(const crdt::YValue &value, const char *key) {
    if (value.isNull())
        return std::nullopt;
    // Integers are accepted too, since a size such as 300 may be stored without a fraction.
    if (value.kind() != crdt::YValue::Kind::Int && value.kind() != crdt::YValue::Kind::Double)
        throwWrongKind(key, "a number");
    return value.toDouble();
}

// A colour of a run attribute: an integer only.
std::optional<qint64> mapColor(const crdt::YValue &value, const char *key) {
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != crdt::YValue::Kind::Int)
        throwWrongKind(key, "an integer");
    return value.toInt();
}

crdt::YValue attributeValue(const crdt::AttributeMap &attributes, const QString &key) { return attributes.value(key); }

// An image block or cell map: id (both id and file), natural and shown size.
std::unique_ptr<ZovImageElement> imageFromBlockMap(const crdt::YMap &map) {
    // id, width and height are required, and null counts as missing; showWidth and showHeight may
    // be absent.
    const auto id = mapString(map.get(QStringLiteral("id")), "id");
    if (!id)
        throwWrongKind("id", "a string");
    const auto width = mapInt64(map.get(QStringLiteral("width")), "width");
    if (!width)
        throwWrongKind("width", "an integer");
    const auto height = mapInt64(map.get(QStringLiteral("height")), "height");
    if (!height)
        throwWrongKind("height", "an integer");
    // The file is not read: the image view finds it from the id.
    return std::make_unique<ZovImageElement>(*id, *id, *width, *height, mapReal(map.get(QStringLiteral("showWidth")), "showWidth"),
                                             mapReal(map.get(QStringLiteral("showHeight")), "showHeight"));
}

// The whole entries of a block map as one JSON object.
Json blockMapToJson(const crdt::YMap &map) {
    Json out = Json::object();
    // Map keys are unique: appended without a search, so many keys cost linear time.
    auto &members = static_cast<Json::object_t::Container &>(out.get_ref<Json::object_t &>());
    const auto entries = map.typeMapEnumerateValues();
    members.reserve(entries.size());
    for (const auto &[key, value] : entries)
        members.emplace_back(key.toStdString(), value.toJson());
    return out;
}

void applyToCodeElement(const crdt::YMap &map, ZovCodeElement &element) {
    // Without a CRDT text under "code" the element is left wholly untouched, language and indent
    // included. createZovElementFromYMap throws in the same case, as it has no earlier element to
    // keep.
    const auto code = map.get(QStringLiteral("code")).as<crdt::YText>();
    if (!code)
        return;
    element.code = code->toString();
    element.language = mapString(map.get(QStringLiteral("language")), "language").value_or(QStringLiteral("text"));
    element.indent = mapInt(map.get(QStringLiteral("indent")), "indent");
}

// Overwrites rather than merges: a key missing from the map clears its optional field, level falls
// back to 0 and type to "text". The exception is "text": when that key is absent, the runs already
// in the element stay.
void applyToTextElement(const crdt::YMap &map, ZovTextElement &element) {
    element.level = mapInt(map.get(QStringLiteral("level")), "level").value_or(0);
    element.checked = mapBool(map.get(QStringLiteral("checked")), "checked");
    element.itemType = mapString(map.get(QStringLiteral("itemType")), "itemType");
    element.alignment = mapString(map.get(QStringLiteral("alignment")), "alignment");
    element.indent = mapInt(map.get(QStringLiteral("indent")), "indent");
    element.type = mapString(map.get(QStringLiteral("type")), "type").value_or(QStringLiteral("text"));
    // Not run formatting: kept with the block, or one edit and save would lose them.
    element.childNote = mapString(map.get(QStringLiteral("childNote")), "childNote");
    element.remark = mapBool(map.get(QStringLiteral("remark")), "remark");
    if (map.containsKey(QStringLiteral("text"))) {
        const auto text = map.get(QStringLiteral("text")).as<crdt::YText>();
        if (!text)
            throwWrongKind("text", "a CRDT text");
        applyYTextToTextElement(*text, element);
    }
}

void applyToTableElement(const crdt::YMap &map, ZovTableElement &element) {
    element.indent = mapInt(map.get(QStringLiteral("indent")), "indent");
    if (map.containsKey(QStringLiteral("alignments"))) {
        const auto alignmentMap = map.get(QStringLiteral("alignments")).as<crdt::YMap>();
        if (!alignmentMap)
            throwWrongKind("alignments", "a CRDT map");
        // Starts from the alignments the element already has, so columns the map does not mention
        // keep theirs. A null value removes its column's entry: with columns 0 and 1 set, a map of
        // just "1" to null leaves column 0 alone.
        ColumnAlignments alignments = element.alignments.value_or(ColumnAlignments());
        for (const auto &[key, value] : alignmentMap->typeMapEnumerateValues()) {
            bool ok = false;
            // Keys are strings in a CRDT map, so the column number is parsed back; "2" passes,
            // while "b" or an empty key throws.
            const int column = key.toInt(&ok, 10);
            if (!ok)
                throwWrongKind("alignments", "keyed by decimal column indexes");
            if (value.isNull())
                alignments.remove(column);
            else if (value.isString())
                alignments.set(column, value.toString());
            else
                throwWrongKind("alignments", "a map of strings");
        }
        element.alignments = std::move(alignments);
    } else {
        // With no "alignments" key the result is an empty set, not an unset optional, and earlier
        // alignments are discarded.
        element.alignments = ColumnAlignments();
    }

    // Rows are gathered aside and assigned at the end, so a throw on a bad cell leaves the
    // element's previous rows in place. A map without "rows" ends with none.
    std::vector<TableRow> rows;
    if (map.containsKey(QStringLiteral("rows"))) {
        const auto rowArray = map.get(QStringLiteral("rows")).as<crdt::YArray>();
        if (!rowArray)
            throwWrongKind("rows", "a CRDT array");
        for (const auto &rowValue : rowArray->enumerateList()) {
            const auto row = rowValue.as<crdt::YArray>();
            if (!row)
                throwWrongKind("rows", "a CRDT array of arrays");
            TableRow cells;
            for (const auto &cellValue : row->enumerateList()) {
                const auto cellMap = cellValue.as<crdt::YMap>();
                if (!cellMap)
                    throwWrongKind("rows", "arrays of CRDT maps");
                const auto cellType = mapString(cellMap->get(QStringLiteral("type")), "type");
                if (!cellType)
                    throwWrongKind("type", "a string");
                if (*cellType == QLatin1String("image")) {
                    // Only the id and the sizes are read for an image cell; alignment and indent
                    // are read for image blocks.
                    cells.push_back(imageFromBlockMap(*cellMap));
                } else if (isTextBlockType(*cellType)) {
                    auto cell = std::make_unique<ZovTextElement>();
                    applyToTextElement(*cellMap, *cell);
                    cells.push_back(std::move(cell));
                } else {
                    // A cell of another kind (only stored JSON makes one) keeps its kind:
                    // read as a text cell, a code cell lost its code and an unknown one
                    // failed, and the saved note could not be read again.
                    auto cell = createZovElementFromYMap(*cellMap);
                    // An unreadable cell becomes an empty text cell instead of being skipped, so
                    // the cells after it keep their column.
                    cells.push_back(cell ? std::move(cell) : std::make_unique<ZovTextElement>());
                }
            }
            rows.push_back(std::move(cells));
        }
    }
    element.rows = std::move(rows);
}

std::shared_ptr<crdt::YDoc> insertBlockMaps(std::shared_ptr<crdt::YDoc> doc, crdt::YValueList maps) {
    // Fetched even when there is nothing to insert, so an empty note still has its array.
    auto blocks = doc->getArray(kBlocksName);
    if (!maps.empty())
        blocks->insert(0, maps);
    return doc;
}

} // namespace

std::shared_ptr<crdt::YDoc> jsonToYDoc(std::string_view utf8) {
    auto doc = std::make_shared<crdt::YDoc>();
    // Set before anything is inserted, because CRDT items take their id from the client id in
    // force when they are created.
    doc->clientId = 1;
    doc->getArray(kBlocksName);
    const ElementList elements = parseElementsJson(utf8);
    crdt::YValueList maps;
    maps.reserve(elements.size());
    for (const auto &element : elements)
        maps.push_back(crdt::YValue(element->getYMap()));
    return insertBlockMaps(std::move(doc), std::move(maps));
}

std::shared_ptr<crdt::YDoc> jsonToYDoc(const QString &json) {
    // The bytes need a named owner: the string_view below only points into them and must not
    // outlive them.
    const QByteArray utf8 = json.toUtf8();
    return jsonToYDoc(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Unlike jsonToYDoc, this leaves the client id the new document came with, and it skips null
// elements.
std::shared_ptr<crdt::YDoc> elementsToYDoc(const ElementList &elements) {
    auto doc = std::make_shared<crdt::YDoc>();
    crdt::YValueList maps;
    maps.reserve(elements.size());
    for (const auto &element : elements)
        if (element)
            maps.push_back(crdt::YValue(element->getYMap()));
    return insertBlockMaps(std::move(doc), std::move(maps));
}

// Blocks that yield no element are left out, so the result can be shorter than the array and
// positions in the two need not match. An entry that is not a map throws and ends the whole
// conversion.
ElementList yDocToZovElements(crdt::YDoc &doc) {
    ElementList elements;
    const auto values = doc.getArray(kBlocksName)->enumerateList();
    elements.reserve(values.size());
    for (const auto &value : values) {
        const auto map = value.as<crdt::YMap>();
        if (!map)
            throwWrongKind("block", "a CRDT map");
        if (auto element = createZovElementFromYMap(*map))
            elements.push_back(std::move(element));
    }
    return elements;
}

// Goes through the elements, so a block dropped by yDocToZovElements is missing from the JSON as
// well.
std::string yDocToJsonUtf8(crdt::YDoc &doc) { return elementsToJson(yDocToZovElements(doc)); }

QString yDocToJson(crdt::YDoc &doc) { return QString::fromStdString(yDocToJsonUtf8(doc)); }

// Null means the map has no string "type" or is of an unknown kind that cannot be parsed. A known
// kind with a bad field throws instead. Table cells of other kinds come back here through
// applyToTableElement, so the calls can nest.
std::unique_ptr<ZovElement> createZovElementFromYMap(const crdt::YMap &map) {
    const crdt::YValue typeValue = map.get(QStringLiteral("type"));
    if (!typeValue.isString())
        return nullptr;
    const QString type = typeValue.toString();
    if (isTextBlockType(type)) {
        auto element = std::make_unique<ZovTextElement>();
        applyToTextElement(map, *element);
        return element;
    }
    if (type == QLatin1String("image")) {
        auto element = imageFromBlockMap(map);
        // imageFromBlockMap leaves these two unset because it also serves table cells.
        element->indent = mapInt(map.get(QStringLiteral("indent")), "indent");
        element->alignment = mapString(map.get(QStringLiteral("alignment")), "alignment");
        return element;
    }
    if (type == QLatin1String("line"))
        return std::make_unique<LineElement>();
    if (type == QLatin1String("code")) {
        const auto code = map.get(QStringLiteral("code")).as<crdt::YText>();
        if (!code)
            throwWrongKind("code", "a CRDT text");
        auto element = std::make_unique<ZovCodeElement>(
            code->toString(), mapString(map.get(QStringLiteral("language")), "language").value_or(QStringLiteral("text")));
        element->indent = mapInt(map.get(QStringLiteral("indent")), "indent");
        return element;
    }
    if (type == QLatin1String("table")) {
        auto element = std::make_unique<ZovTableElement>();
        applyToTableElement(map, *element);
        return element;
    }
    // A kind this program does not know: its map carries the stored object entry by entry.
    try {
        // Only ElementJsonError turns into a null result; any other exception reaches the caller.
        return ZovElement::fromJson(blockMapToJson(map));
    } catch (const ElementJsonError &) {
        return nullptr; // not an object this program wrote; dropped as before
    }
}

// The branch is chosen by the element's present kind, not by the map's "type", so an element never
// changes class here. The casts rely on kind() matching the real class. A text element can still
// move between text, quote and title, as applyToTextElement rereads that key.
void applyYMapToElement(const crdt::YMap &map, ZovElement &element) {
    switch (element.kind()) {
    case ElementKind::code:
        applyToCodeElement(map, static_cast<ZovCodeElement &>(element));
        break;
    case ElementKind::text:
        applyToTextElement(map, static_cast<ZovTextElement &>(element));
        break;
    // Only the layout fields are refreshed; id, natural size and shown size stay as they were when
    // the element was created.
    case ElementKind::image:
        element.alignment = mapString(map.get(QStringLiteral("alignment")), "alignment");
        element.indent = mapInt(map.get(QStringLiteral("indent")), "indent");
        break;
    case ElementKind::table:
        applyToTableElement(map, static_cast<ZovTableElement &>(element));
        break;
    default:
        break;
    }
}

// Turns each insert of the text's delta into one run and replaces the element's children with the
// result. For instance, a bold "ab" followed by a plain "cd" gives two runs, the first with bold
// set to true. The element's own text field is not touched.
void applyYTextToTextElement(crdt::YText &text, ZovTextElement &element) {
    std::vector<ZovTextElement> runs;
    for (const auto &op : text.toDelta()) {
        if (!op.insert)
            continue;
        ZovTextElement run;
        if (op.insert->isString()) {
            run.text = op.insert->toString();
        } else if (const Json *embed = op.insert->json(); embed && embed->is_object()) {
            run.itemType = detail::optionalJsonString(*embed, "itemType");
            run.text = detail::optionalJsonString(*embed, "text");
        } else {
            continue;
        }
        // An insert without attributes leaves every formatting field of its run unset.
        if (op.attributes) {
            const auto &a = *op.attributes;
            run.background = mapColor(attributeValue(a, QStringLiteral("background")), "background");
            run.color = mapColor(attributeValue(a, QStringLiteral("color")), "color");
            run.url = mapString(attributeValue(a, QStringLiteral("url")), "url");
            run.underline = mapBool(attributeValue(a, QStringLiteral("underline")), "underline");
            run.lineThrough = mapBool(attributeValue(a, QStringLiteral("lineThrough")), "lineThrough");
            run.bold = mapBool(attributeValue(a, QStringLiteral("bold")), "bold");
            run.fontSize = mapReal(attributeValue(a, QStringLiteral("fontSize")), "fontSize");
            run.italic = mapBool(attributeValue(a, QStringLiteral("italic")), "italic");
        }
        // Needs the run's text, so it comes after the insert has been read; the element's own
        // length is recalculated once the new children are in place.
        run.calcLength();
        runs.push_back(std::move(run));
    }
    element.children = std::move(runs);
    element.calcLength();
}

} // namespace zorv::editor
