#pragma once
// An element: one block of a block-editor document (or one run or cell inside one).
// Elements are plain mutable values owned by whoever holds them: a list of blocks,
// a table (its cells) or a text element (its runs).
#include "zorvline_shared/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace crdt {
class YMap;
}

namespace zorv::editor {

class ZovElement;
using ElementList = std::vector<std::unique_ptr<ZovElement>>;

// Maps an image's asset id to the path Markdown refers to; none falls back to "assets/<id>".
using FilePathBuilder = std::function<std::optional<QString>(const QString &id)>;

enum class ElementKind { base, text, image, code, table, line, split };

class ZovElement {
public:
    ZovElement() = default;
    explicit ZovElement(QString type) : type(std::move(type)) {}
    virtual ~ZovElement() = default;

    bool newLine = false;
    QString type;
    int level = 0;
    std::optional<int> indent;
    std::optional<QString> url;
    // Computed, never stored: where the element's text starts within its block's text.
    int offset = 0;
    std::optional<QString> alignment;
    std::optional<QString> childNote;
    // Computed, never stored: the element's text length.
    int length = 0;
    // Computed, never stored: the number of an ordered list item.
    int listNumber = 0;
    std::optional<bool> checked;

    // The whole stored object of a kind this program does not know, written back as read.
    std::optional<Json> unknownJson;

    virtual ElementKind kind() const { return ElementKind::base; }
    virtual std::unique_ptr<ZovElement> clone() const;

    // The element as its stored JSON object.
    virtual Json toJson() const;
    // The compact text of toJson, appended (written directly, for long documents).
    virtual void appendJson(std::string &out) const;
    // A new block map, not yet in a document.
    virtual std::shared_ptr<crdt::YMap> getYMap() const;
    virtual QString getMarkDown(const FilePathBuilder &filePathBuilder = {}) const;
    virtual QString getHtml() const;
    virtual QString getText() const;

    // Copies offset, newLine, type, level, url, indent, alignment and childNote.
    void copyProperties(const ZovElement &other);

    // The element of one stored JSON object, by its "type". Throws ElementJsonError.
    static std::unique_ptr<ZovElement> parseJson(const Json &map);
    // A base element from the base keys; an object of a kind this program does not
    // know keeps its whole JSON. Throws ElementJsonError.
    static std::unique_ptr<ZovElement> fromJson(const Json &map);

protected:
    ZovElement(const ZovElement &) = default;
    ZovElement &operator=(const ZovElement &) = default;
    ZovElement(ZovElement &&) = default;
    ZovElement &operator=(ZovElement &&) = default;

    // Writes "newLine" (when true), "type", "level", then "url", "indent", "alignment"
    // and "childNote" when set.
    void writeBaseKeys(Json &out) const;
    // "{" and the base keys as compact text; the caller closes the object.
    void appendBaseKeys(std::string &out) const;
    // The same entries on a block map.
    void setBaseEntries(crdt::YMap &map) const;
};

// Whether a "type" names one of the kinds this program reads.
bool isKnownElementType(const QString &type);

} // namespace zorv::editor
