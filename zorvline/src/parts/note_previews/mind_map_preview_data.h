#pragma once
// The small, bounded tree a mind-map note's card draws: read tolerantly from the
// stored mind-map JSON (nodes stored flat with parent ids) or similar JSON of
// other tools. At most 512 stored nodes are read and the root with 31 more,
// three levels deep, enter the preview. Nothing here reports an error: what
// cannot be read gives a preview with the note's title alone.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorv {

enum class MindMapPreviewSide { left, right };

struct MindMapPreviewNodeStyle {
    std::optional<qint64> fontColor; // ARGB in the low 32 bits
    std::optional<qint64> backgroundColor;
    std::optional<qint64> borderColor;
    std::optional<double> fontSize;
    std::optional<double> borderWidth;
    std::optional<double> borderRadius;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> padding;
    std::optional<double> margin;

    static MindMapPreviewNodeStyle fromJson(const Json &node);
    // Stable within the process.
    size_t fingerprint() const;
    bool operator==(const MindMapPreviewNodeStyle &) const = default;
};

struct MindMapPreviewChild {
    QString title; // never empty
    MindMapPreviewSide side = MindMapPreviewSide::right;
    std::optional<QString> id;
    int depth = 1; // 1 for children of the root, 2 and 3 below
    MindMapPreviewNodeStyle style;
    std::vector<MindMapPreviewChild> children;

    int nodeCount() const;
};

struct MindMapPreviewData {
    QString title;
    std::vector<MindMapPreviewChild> children;
    std::optional<QString> rootId;
    MindMapPreviewNodeStyle rootStyle;
    QString fingerprint;

    int nodeCount() const;
    std::vector<const MindMapPreviewChild *> leftChildren() const;
    std::vector<const MindMapPreviewChild *> rightChildren() const;

    static MindMapPreviewData fromDecoded(const Json &decoded, const std::optional<QString> &title);
    static MindMapPreviewData fallback(const std::optional<QString> &title);
    // Whether a decoded value looks like mind-map JSON (the flat or a nested form).
    static bool looksLikeMindMapJson(const Json &decoded);
    static bool looksLikeMindMapNode(const Json &value);
};

// The tolerant readers of stored node fields (exposed for tests).
namespace mind_map_preview_readers {
std::optional<bool> readBool(const Json *value);
// Numbers beyond the 64-bit range saturate; not-a-number reads as none.
std::optional<qint64> readInt(const Json *value);
// Not-a-number and infinities read as none.
std::optional<double> readDouble(const Json *value);
std::optional<QString> readString(const Json *value);
std::optional<QString> readText(const Json *value);
std::optional<QString> readNodeTitle(const Json &node);
std::optional<double> readNodeX(const Json &node);
std::optional<MindMapPreviewSide> parseSide(const Json *value);
std::optional<MindMapPreviewSide> readExplicitSide(const Json &node);
} // namespace mind_map_preview_readers

} // namespace zorv
