#pragma once
// A text paragraph, title or quote. Its own text is the block's first run and its
// children are the further runs, each a text element with its own style. A run whose
// item type is "formula" or "image" is a leaf: one position whatever its text.
#include "zorv_editor/entity/element_span.h"
#include "zorv_editor/entity/zov_element.h"

#include "crdt/y_value.h"

namespace zorv::editor {

class ZovTextElement : public ZovElement {
public:
    explicit ZovTextElement(std::optional<QString> text = std::nullopt, std::vector<ZovTextElement> children = {});
    ZovTextElement(const ZovTextElement &) = default;
    ZovTextElement &operator=(const ZovTextElement &) = default;
    ZovTextElement(ZovTextElement &&) = default;
    ZovTextElement &operator=(ZovTextElement &&) = default;

    std::optional<QString> text;
    std::optional<qint64> color;      // ARGB
    std::optional<qint64> background; // ARGB
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> lineThrough;
    std::optional<bool> remark;
    // Set only from a CRDT run attribute; never written to JSON.
    std::optional<double> fontSize;
    std::optional<QString> itemType;
    std::vector<ZovTextElement> children;

    ElementKind kind() const override { return ElementKind::text; }
    std::unique_ptr<ZovElement> clone() const override;

    static ZovTextElement fromJson(const Json &map);
    Json toJson() const override;
    void appendJson(std::string &out) const override;

    // Length rules.
    bool isLeafItem() const;
    int elementTextLength() const;
    // Sets offsets and lengths from `start`, then drops children whose text is missing or empty.
    int calcLength(int start = 0);

    // The block map and its parts.
    std::shared_ptr<crdt::YMap> getYMap() const override;
    Json getAllAttributes() const;
    std::vector<ZovTextElement> getElements() const;
    crdt::AttributeMap getTextAttributes() const;

    // Run operations; offsets in the block's text, UTF-16 code units. A cut never
    // falls between the two halves of a surrogate pair.
    ZovTextElement copyStyle(std::optional<QString> text, std::vector<ZovTextElement> children) const;
    ZovTextElement subElement(int start, int end) const;
    ZovTextElement splitText(int position);
    void insertElement(int position, const ZovTextElement &element);
    void merge(const ZovTextElement &element);
    void deleteRange(int start, int end);
    // The run with a link under the position (children first), or null.
    const ZovTextElement *getElement(TextPosition position) const;
    // The underline decoration when the position lies on this run.
    unsigned hoverCheck(TextPosition position) const;
    ElementSpan getSpan(const std::vector<TextPosition> &hoverPositions = {}) const;

    QString getMarkDown(const FilePathBuilder &filePathBuilder = {}) const override;
    QString getMarkDown(const FilePathBuilder &filePathBuilder, bool root) const;
    QString getHtml() const override;
    QString getHtml(bool isRoot) const;
    QString getText() const override;

private:
    bool positionOnRun(TextPosition position) const;
    void removeEmptyChildren();
};

} // namespace zorv::editor
