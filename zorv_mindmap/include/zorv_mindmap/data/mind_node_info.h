#pragma once
// One stored node of a mind map: the record behind a MindNode. Every field is
// optional except the uuid; the stored form writes all 32 keys in a fixed order.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorv::mindmap {

// A value of the wrong JSON kind in a stored document.
class MindJsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MindNodeInfo;
using MindNodeInfoPtr = std::shared_ptr<MindNodeInfo>;

struct MindNodeInfo {
    // A record with a new version-1 uuid.
    MindNodeInfo();
    // A record with the given uuid, or a new version-1 one when none is given.
    explicit MindNodeInfo(std::optional<QString> uuid);

    QString uuid;
    std::optional<QString> parentId;
    std::optional<QString> nodeType;
    std::optional<QString> content;
    std::optional<qint64> fontColor;
    std::optional<qint64> backgroundColor;
    std::optional<qint64> borderColor;
    std::optional<double> fontSize;
    std::optional<double> borderWidth;
    std::optional<double> borderRadius;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> padding;
    std::optional<double> margin;
    std::optional<QString> link;
    std::optional<QString> zorvLink;
    std::optional<bool> expand;
    std::optional<double> rootX;
    std::optional<double> rootY;
    std::optional<qint64> index;
    std::optional<bool> isTodo;
    std::optional<bool> isChecked;
    std::optional<QString> note;
    std::optional<QString> linkTitle;
    std::optional<QString> image;
    std::optional<qint64> imageWidth;
    std::optional<qint64> imageHeight;
    std::optional<double> imageShowWidth;
    std::optional<double> imageShowHeight;
    std::optional<QString> formula;
    std::optional<double> formulaWidth;
    std::optional<double> formulaHeight;

    // Reads one node object; a value of the wrong kind throws MindJsonTypeError.
    static MindNodeInfoPtr fromJson(const Json &map);
    // The 32 keys in their stored order, null for absent fields.
    Json toJson() const;
    // The same object as compact JSON text, appended.
    void appendJson(std::string &out) const;
    // A copy of every field (the uuid too) with the given index, and the given
    // parent id or the current one when none is given.
    MindNodeInfoPtr copyWith(std::optional<qint64> index, std::optional<QString> parentId = std::nullopt) const;

    // The node shows its image, else its formula, else its text.
    bool hasImage() const { return image.has_value(); }
    bool hasFormula() const { return !image && formula.has_value(); }

    // The stored keys in their order.
    static constexpr int kKeyCount = 32;
    static const char *const kKeys[kKeyCount];

private:
    struct NoUuid {};
    explicit MindNodeInfo(NoUuid) {}
    friend struct MindNodeInfoReader;
};

} // namespace zorv::mindmap
