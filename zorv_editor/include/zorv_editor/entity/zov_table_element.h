#pragma once
// A table: rows of cells (text or image elements) and the alignment of some columns.
// Rows may differ in length; the widest row gives the column count.
#include "zorv_editor/entity/zov_element.h"

#include "zorvline_shared/ordered_map.h"

namespace zorv::editor {

using TableRow = std::vector<std::unique_ptr<ZovElement>>;
// Column index (from 0) to "left", "center" or "right", in the order the columns were set.
using ColumnAlignments = zorv::OrderedMap<int, QString>;

class ZovTableElement : public ZovElement {
public:
    ZovTableElement(std::optional<std::vector<TableRow>> rows = std::nullopt,
                    std::optional<ColumnAlignments> alignments = std::nullopt);
    ZovTableElement(const ZovTableElement &other);
    ZovTableElement &operator=(const ZovTableElement &other);
    ZovTableElement(ZovTableElement &&) = default;
    ZovTableElement &operator=(ZovTableElement &&) = default;

    std::optional<ColumnAlignments> alignments;
    std::optional<std::vector<TableRow>> rows;

    // The cell count of the widest row.
    int columnCount() const;

    ElementKind kind() const override { return ElementKind::table; }
    std::unique_ptr<ZovElement> clone() const override;

    static ZovTableElement fromJson(const Json &map);
    Json toJson() const override;
    void appendJson(std::string &out) const override;
    std::shared_ptr<crdt::YMap> getYMap() const override;
    QString getMarkDown(const FilePathBuilder &filePathBuilder = {}) const override;
    QString getHtml() const override;
    QString getText() const override;
};

} // namespace zorv::editor
