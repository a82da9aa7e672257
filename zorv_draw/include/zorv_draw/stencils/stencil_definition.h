/*
 * Holds a drawing as plain data between parsing and rendering. A definition keeps its commands in
 * ordered lists of shared const pointers, so several owners can hold one command and none can
 * change it. Code that walks a list asks each command for its kind and then casts to the class
 * that returns it to reach the fields. Order carries meaning: style commands alter the painting
 * state for what follows, and each path command nests its own ordered list of operations.
 */
#pragma once
// A parsed stencil: one "shape" of the mxGraph stencil XML format with its nominal size,
// connection constraints and the typed drawing commands of its background (the outline)
// and foreground. Coordinates are in the stencil's own units, 0 to width and 0 to height.
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zorv::draw {

// With variable the two axes scale independently; fixed uses one scale for both, so a 100 by 100
// stencil in a 200 by 100 rectangle is not drawn twice as wide as high.
enum class StencilAspect { variable, fixed };

// Being fractions, the position does not depend on the stencil's units: x 0.5 and y 0 on a stencil
// 200 wide is the point (100, 0), the middle of the top edge.
struct StencilConnection {
    double x = 0; // fractions of the stencil's width and height
    double y = 0;
    std::optional<QString> name;
    bool perimeter = true;
};

struct StencilMoveTo {
    double x = 0, y = 0;
};
struct StencilLineTo {
    double x = 0, y = 0;
};
struct StencilQuadTo {
    double x1 = 0, y1 = 0; // control point
    double x2 = 0, y2 = 0; // end point
};
struct StencilCurveTo {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // control points
    double x3 = 0, y3 = 0;                 // end point
};
// As in SVG paths, the arc starts where the previous operation ended. Up to four arcs with these
// radii join the two points, and largeArc and sweep choose one of them.
struct StencilArcTo {
    double rx = 0, ry = 0;
    double rotation = 0; // degrees
    bool largeArc = false;
    bool sweep = false;
    double x = 0, y = 0; // end point
};
struct StencilClosePath {};
using StencilPathOperation =
    std::variant<StencilMoveTo, StencilLineTo, StencilQuadTo, StencilCurveTo, StencilArcTo, StencilClosePath>;

// Each value is returned by exactly one concrete class below, so a cast chosen by kind is valid
// only while that pairing holds; a new command needs both.
enum class StencilCommandKind {
    path,
    rect,
    roundRect,
    ellipse,
    text,
    includeShape,
    fillStroke,
    stroke,
    save,
    restore,
    strokeWidth,
    fillColor,
    miterLimit,
    lineJoin,
    dashPattern,
    shadow,
    gradient,
    unsupported,
};

class StencilCommand {
public:
    virtual ~StencilCommand();
    virtual StencilCommandKind kind() const = 0;
    // The XML element's name ("fillstroke", "path" ...), or the unsupported element's own.
    virtual QString elementName() const;
};
using StencilCommandPtr = std::shared_ptr<const StencilCommand>;

// The commands that change the painting state or paint.
class StencilStyleCommand : public StencilCommand {};

class StencilPathCommand final : public StencilCommand {
public:
    QList<StencilPathOperation> operations;
    StencilCommandKind kind() const override { return StencilCommandKind::path; }
};

class StencilRectCommand final : public StencilCommand {
public:
    double x = 0, y = 0, w = 0, h = 0;
    StencilCommandKind kind() const override { return StencilCommandKind::rect; }
};

class StencilRoundRectCommand final : public StencilCommand {
public:
    double x = 0, y = 0, w = 0, h = 0;
    // Unset means the stencil gave no size, which stays distinct from an explicit 0.
    std::optional<double> arcsize;
    StencilCommandKind kind() const override { return StencilCommandKind::roundRect; }
};

class StencilEllipseCommand final : public StencilCommand {
public:
    double x = 0, y = 0, w = 0, h = 0;
    StencilCommandKind kind() const override { return StencilCommandKind::ellipse; }
};

// Accepted and never drawn.
class StencilTextCommand final : public StencilCommand {
public:
    StencilCommandKind kind() const override { return StencilCommandKind::text; }
};

class StencilIncludeShapeCommand final : public StencilCommand {
public:
    // A reference, not the drawing itself; BuiltinStencils::definitionFor finds only the generic
    // ten, so a library stencil's name gives none.
    QString name;
    double x = 0, y = 0, w = 0, h = 0;
    StencilCommandKind kind() const override { return StencilCommandKind::includeShape; }
};

class StencilFillStrokeCommand final : public StencilStyleCommand {
public:
    // The command has no fields, so one shared object can stand in every list; the same goes for
    // stroke, save and restore.
    static const StencilCommandPtr &instance();
    StencilCommandKind kind() const override { return StencilCommandKind::fillStroke; }
};

class StencilStrokeCommand final : public StencilStyleCommand {
public:
    static const StencilCommandPtr &instance();
    StencilCommandKind kind() const override { return StencilCommandKind::stroke; }
};

class StencilSaveCommand final : public StencilStyleCommand {
public:
    static const StencilCommandPtr &instance();
    StencilCommandKind kind() const override { return StencilCommandKind::save; }
};

class StencilRestoreCommand final : public StencilStyleCommand {
public:
    static const StencilCommandPtr &instance();
    StencilCommandKind kind() const override { return StencilCommandKind::restore; }
};

class StencilStrokeWidthCommand final : public StencilStyleCommand {
public:
    double width = 1;
    StencilCommandKind kind() const override { return StencilCommandKind::strokeWidth; }
};

class StencilFillColorCommand final : public StencilStyleCommand {
public:
    // Kept as text and resolved by StencilRenderer::parseColor: "none" with the default "red"
    // gives red, while "none" without a default gives no colour.
    QString color;
    std::optional<QString> defaultColor; // attribute "default"
    StencilCommandKind kind() const override { return StencilCommandKind::fillColor; }
};

// Accepted without effect.
class StencilMiterLimitCommand final : public StencilStyleCommand {
public:
    StencilCommandKind kind() const override { return StencilCommandKind::miterLimit; }
};

class StencilLineJoinCommand final : public StencilStyleCommand {
public:
    QString join = QStringLiteral("miter");
    StencilCommandKind kind() const override { return StencilCommandKind::lineJoin; }
};

class StencilDashPatternCommand final : public StencilStyleCommand {
public:
    // Still text here; parseDashPattern splits "5 3" into 5 and 3, whereas a lone "5" has too few
    // numbers and gives no dashing.
    QString pattern = QStringLiteral("5 3");
    StencilCommandKind kind() const override { return StencilCommandKind::dashPattern; }
};

class StencilShadowCommand final : public StencilStyleCommand {
public:
    double dx = 2, dy = 2, blur = 4;
    QString color = QStringLiteral("gray");
    double opacity = 0.5;
    StencilCommandKind kind() const override { return StencilCommandKind::shadow; }
};

class StencilGradientCommand final : public StencilStyleCommand {
public:
    // The default runs left to right: for a path whose bounds span x 10 to 50, color1 sits at 10
    // and color2 at 50.
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0; // fractions of the filled path's bounds
    QString color1 = QStringLiteral("white");
    QString color2 = QStringLiteral("gray");
    StencilCommandKind kind() const override { return StencilCommandKind::gradient; }
};

// Any other element: kept by name so the list has one entry per child element.
class StencilUnsupportedCommand final : public StencilCommand {
public:
    QString name;
    StencilCommandKind kind() const override { return StencilCommandKind::unsupported; }
    QString elementName() const override { return name; }
};

struct StencilDefinition {
    QString name = QStringLiteral("stencil");
    double width = 100;
    double height = 100;
    StencilAspect aspect = StencilAspect::variable;
    QList<StencilCommandPtr> background;
    QList<StencilCommandPtr> foreground;
    // May be empty; the renderer then offers its nine default points instead.
    QList<StencilConnection> connections;
};
using StencilDefinitionPtr = std::shared_ptr<const StencilDefinition>;

} // namespace zorv::draw
