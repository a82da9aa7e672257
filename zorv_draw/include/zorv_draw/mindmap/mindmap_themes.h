#pragma once
// The seven built-in looks of whiteboard mind maps, the node context a theme reads, the style
// it answers with, the user's colour overrides on top, and the per-canvas theme controller.
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/mindmap/mindmap_node_data.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zorv::draw {

enum class MindmapBorderPattern { solid, dashed };

struct MindmapThemeNodeContext {
    QString nodeId;
    int depth = 0;
    bool isRoot = true;
    int siblingIndex = 0;
    int branchIndex = 0;
    std::optional<Argb> fillColor;
    std::optional<Argb> borderColor;
    std::optional<Argb> fontColor;
    // The default context is an unknown node's: a root with the root's legacy colours.
    Argb color = kMindmapRootColor;
    Argb textColor = kMindmapRootTextColor;

    // Root when the data says so or at depth 0; the branch index when given, else the sibling
    // index up to depth 1, else 0.
    static MindmapThemeNodeContext fromNodeData(const MindmapNodeData &data, int depth, int siblingIndex,
                                                std::optional<int> branchIndex = std::nullopt);
};

struct MindmapNodeTextStyle {
    Argb color = kMindmapChildTextColor;
    double fontSize = 14;
    int fontWeight = 500;
    double height = 1.25;
    bool operator==(const MindmapNodeTextStyle &) const = default;
};

struct MindmapPadding {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const MindmapPadding &) const = default;
};

struct MindmapResolvedNodeStyle {
    Argb fillColor = 0xFFFFFFFFu;
    Argb borderColor = 0xFF000000u;
    MindmapNodeTextStyle textStyle;
    double borderWidth = 1;
    double borderRadius = 8;
    MindmapBorderPattern borderPattern = MindmapBorderPattern::solid;
    MindmapPadding padding;
    bool shadow = true;

    struct Changes {
        std::optional<Argb> fillColor;
        std::optional<Argb> borderColor;
        std::optional<MindmapNodeTextStyle> textStyle;
        std::optional<bool> shadow;
    };
    MindmapResolvedNodeStyle copyWith(const Changes &changes) const;
    bool operator==(const MindmapResolvedNodeStyle &) const = default;
};

struct MindmapThemeDefinition {
    QString id;
    QString name;
    Argb lineColor = 0xFF64748Bu;
    std::function<MindmapResolvedNodeStyle(const MindmapThemeNodeContext &)> resolve;
};

class MindmapThemes {
public:
    static const QString defaultThemeId; // "minimal"
    // Nullptr for an unknown id.
    static const MindmapThemeDefinition *byId(const QString &id);
    // minimal, sticky, business, neon: what the inspector offers.
    static const QList<const MindmapThemeDefinition *> &presets();
    // The presets, then classic, rainbow and ink.
    static const QList<const MindmapThemeDefinition *> &all();
    static const MindmapThemeDefinition &minimal();

    // Building blocks, public for the inspector's swatches and the tests.
    static Argb towardsWhite(Argb color, double factor);
    static Argb tint(Argb color, double amount);
    static Argb borderForFill(Argb fill);
    static const QList<Argb> &stickyPalette();
    static const QList<Argb> &neonPalette();
    static const QList<Argb> &branchPalette();
};

class MindmapThemeController : public QObject {
    Q_OBJECT
public:
    explicit MindmapThemeController(QObject *parent = nullptr);

    const MindmapThemeDefinition &theme() const { return *_theme; }
    // Replaces the theme and notifies only when the id differs.
    void setTheme(const MindmapThemeDefinition &theme);
    // The minimal theme for an unknown id.
    void useThemeId(const QString &id);
    MindmapResolvedNodeStyle styleFor(const MindmapThemeNodeContext &context) const;
    static MindmapResolvedNodeStyle styleForTheme(const MindmapThemeDefinition &theme,
                                                  const MindmapThemeNodeContext &context);

Q_SIGNALS:
    void changed();

private:
    const MindmapThemeDefinition *_theme;
};

} // namespace zorv::draw
