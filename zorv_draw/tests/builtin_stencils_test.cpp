// The built-in stencil libraries: what the registry holds after the one-time fill, the
// facts every library stencil keeps, and a sheet of every key drawn.
#include "draw_test_support.h"
#include "zorv_draw/elements/drawio_shape_definitions.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/stencils/builtin_stencils.h"
#include "zorv_draw/stencils/stencil_parser.h"
#include "zorv_draw/stencils/stencil_renderer.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

// Keys the registry holds apart from those the tests of this package add ("test.").
QStringList builtinKeys() {
    // The fill has to come first, or keys() could be read before the built-in definitions are in.
    // The registry is shared by the whole test binary, so without the filter below the count would
    // depend on which other tests ran before.
    ensureDrawioShapeDefinitionsRegistered();
    QStringList keys;
    for (const QString &k : ShapeDefinitionRegistry::keys()) {
        if (!k.startsWith(QLatin1String("test.")))
            keys.append(k);
    }
    return keys;
}

// Keeps the library name beside the parsed stencil, because some facts checked later hold per
// library: perimeter constraints for "bpmn", miter limits for "arrows".
struct LibraryStencil {
    QString library;
    StencilDefinitionPtr stencil;
};

// Parses the XML texts again on each call and keeps library order, then text order. It reads the
// libraries directly, so it also returns stencils whatever keys the registry gives them.
QList<LibraryStencil> libraryStencils() {
    QList<LibraryStencil> out;
    for (const StencilLibrary &library : BuiltinStencils::libraries()) {
        for (const QByteArray &text : library.xmlTexts)
            out.append({library.name, StencilParser::parse(text)});
    }
    return out;
}

// All 165 definitions, reachable or not: procedural, generic, library.
QList<ShapeDefinitionPtr> everyDefinition() {
    // The total is 20 procedural shapes, 10 generic stencils and 135 library stencils (34
    // flowchart, 30 basic, 34 arrows, 37 bpmn), which makes 165. A stencil added to a library
    // changes this sum as well as the name lists and key counts in the tests below.
    QList<ShapeDefinitionPtr> all = DrawioShapeDefinitions::definitions();
    for (const StencilDefinitionPtr &d : BuiltinStencils::definitions())
        all.append(StencilRenderer::shapeDefinitionFor(d));
    for (const LibraryStencil &s : libraryStencils())
        all.append(StencilRenderer::shapeDefinitionFor(s.stencil));
    return all;
}

// The registry is filled inside builtinKeys(), so that call must stay ahead of the lookups in this
// test.
TEST(WhiteboardBuiltinStencils, RegistryAfterTheOneTimeFill) {
    const QStringList keys = builtinKeys();
    EXPECT_EQ(keys.size(), 577);
    // Same size as a set, so no key is listed twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 577);
    // Collects addresses, not names: aliases lead to the same definition object, so the 577 keys
    // shrink to 162 distinct definitions. That is the 165 of everyDefinition() less the three
    // procedural shapes that no key reaches any more.
    QSet<const ShapeDefinition *> reachable;
    for (const QString &k : keys)
        reachable.insert(ShapeDefinitionRegistry::definitionFor(k).get());
    EXPECT_EQ(reachable.size(), 162);
    EXPECT_EQ(everyDefinition().size(), 165);
    // Twenty procedural shapes, of which three lost their only key to a stencil alias.
    for (const ShapeDefinitionPtr &d : DrawioShapeDefinitions::definitions()) {
        const bool replaced = d->key == QLatin1String("cross") || d->key == QLatin1String("document") ||
                              d->key == QLatin1String("trapezoid");
        // Checks both directions at once: a replaced shape must be unreachable and every other
        // procedural shape must still be reachable. The comparison is by address, so it relies on
        // definitions() handing out the same objects that were registered.
        EXPECT_EQ(reachable.contains(d.get()), !replaced) << d->key.toStdString();
    }

    // An unknown key gives the default definition, as the "Jump In Arrow 1" case below shows, so a
    // misspelt key here fails on the wrong name and not on a missing object.
    const auto keyOf = [](const char *text) { return ShapeDefinitionRegistry::definitionFor(QLatin1String(text))->key; };
    EXPECT_EQ(keyOf("cross"), QStringLiteral("basic.cross"));
    EXPECT_EQ(keyOf("document"), QStringLiteral("basic.document"));
    EXPECT_EQ(keyOf("trapezoid"), QStringLiteral("basic.trapezoid"));
    EXPECT_EQ(keyOf("star"), QStringLiteral("basic.star"));
    EXPECT_EQ(keyOf("diamond"), QStringLiteral("rhombus"));
    // The flowchart library has no roundedProcess or cloud, so for these two of the generic ten
    // the plain "stencil." key still leads to the generic stencil itself.
    EXPECT_EQ(keyOf("stencil.roundedProcess"), QStringLiteral("stencil.roundedProcess"));
    EXPECT_EQ(keyOf("stencil.cloud"), QStringLiteral("stencil.cloud"));
    // The other eight generic stencils share their name with a flowchart stencil, and the
    // flowchart one wins the plain key. "stencil.data" leads to flowchart.data, while
    // "stencil.stencil.data" leads to the generic definition, whose own key is "stencil.data". A
    // definition's key can therefore differ from the key it was looked up by.
    for (const char *generic : {"process", "decision", "terminator", "data", "document", "preparation", "manualInput", "database"}) {
        const QString name = QStringLiteral("stencil.") + QLatin1String(generic);
        EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(name)->key, QStringLiteral("flowchart.") + QLatin1String(generic));
        EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("stencil.") + name)->key, name);
    }

    // One 100 × 100 definition for three spellings; the generic 120 × 80 one only with the doubled prefix.
    const ShapeDefinitionPtr process = ShapeDefinitionRegistry::definitionFor(QStringLiteral("flowchart.process"));
    // Compares pointers: the spellings must share one object, not merely equal content.
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("mxgraph.flowchart.process")), process);
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("stencil.process")), process);
    const Rect square{0, 0, 100, 100};
    const Json none = Json::object();
    // The constraint N1 sits at a quarter of the nominal width: 25 of 100 units.
    const auto n1 = process->connectionPointsFor({0, 0, 200, 100}, none);
    // Stops the test before index 1 is read from a list that is too short. Index 0 is left for the
    // centre point that leads the list.
    ASSERT_GT(n1.size(), 1);
    EXPECT_EQ(n1[1].name, QStringLiteral("N1"));
    // A quarter of the 200 wide rectangle: 0.25 × 200 = 50.
    EXPECT_DOUBLE_EQ(n1[1].position.x(), 50);
    const ShapeDefinitionPtr generic = ShapeDefinitionRegistry::definitionFor(QStringLiteral("stencil.stencil.process"));
    EXPECT_EQ(generic->key, QStringLiteral("stencil.process"));
    // The same string means different things in the two lookups: BuiltinStencils finds the generic
    // stencil by its own name, while the shape registry resolves "stencil.process" to
    // flowchart.process.
    EXPECT_EQ(BuiltinStencils::definitionFor(QStringLiteral("stencil.process"))->width, 120);
    EXPECT_EQ(BuiltinStencils::definitionFor(QStringLiteral("stencil.process"))->height, 80);
    // The generic stencils have a variable aspect, so width and height scale separately: 120 units
    // shrink to 100 and 80 units grow to 100, and the outline fills the square exactly.
    EXPECT_EQ(generic->pathFor(square, none).boundingRect(), QRectF(0, 0, 100, 100));

    // Titles with the listed exceptions; the plain-rule spelling is not registered.
    EXPECT_EQ(keyOf("mxgraph.arrows.Jump-in Arrow 1"), QStringLiteral("arrows.jumpInArrow1"));
    EXPECT_EQ(keyOf("mxgraph.arrows.Arrow Down"), QStringLiteral("arrows.arrowDown"));
    EXPECT_EQ(keyOf("mxgraph.arrows.U Turn Arrow"), QStringLiteral("arrows.uTurnArrow"));
    EXPECT_EQ(keyOf("mxgraph.arrows.Left and Up Arrow"), QStringLiteral("arrows.leftAndUpArrow"));
    // A lookup never reports a miss by itself: an unregistered key quietly gives the default
    // definition. Use contains(), as the next check does, where the difference matters.
    EXPECT_EQ(ShapeDefinitionRegistry::definitionFor(QStringLiteral("mxgraph.arrows.Jump In Arrow 1")),
              ShapeDefinitionRegistry::defaultDefinition());
    EXPECT_FALSE(ShapeDefinitionRegistry::contains(QStringLiteral("mxgraph.arrows.Left And Up Arrow")));
    // Snake and kebab forms, digits as words of their own.
    EXPECT_EQ(keyOf("mxgraph.basic.4_point_star"), QStringLiteral("basic.4PointStar"));
    EXPECT_EQ(keyOf("mxgraph.flowchart.start-1"), QStringLiteral("flowchart.start1"));
    EXPECT_EQ(keyOf("mxgraph.flowchart.extract_or_measurement"), QStringLiteral("flowchart.extractOrMeasurement"));
    EXPECT_EQ(keyOf("stencil.extractOrMeasurement"), QStringLiteral("flowchart.extractOrMeasurement"));
    // bpmn bases.
    EXPECT_EQ(keyOf("mxgraph.bpmn.user_task"), QStringLiteral("bpmn.task.user"));
    EXPECT_EQ(keyOf("mxgraph.bpmn.exclusiveGateway"), QStringLiteral("bpmn.gateway.exclusive"));
    EXPECT_EQ(keyOf("mxgraph.bpmn.data-output"), QStringLiteral("bpmn.dataObject.output"));
    EXPECT_EQ(keyOf("mxgraph.bpmn.start_event_timer"), QStringLiteral("bpmn.startEvent.timer"));
    EXPECT_EQ(keyOf("mxgraph.bpmn.poolVertical"), QStringLiteral("bpmn.pool.vertical"));
    EXPECT_EQ(keyOf("mxgraph.bpmn.activity"), QStringLiteral("bpmn.task"));
    EXPECT_FALSE(ShapeDefinitionRegistry::contains(QStringLiteral("mxgraph.bpmn.task_")));
    // Words keep the case they had, and a run of digits stays together: "12" is one word, not "1"
    // and "2".
    EXPECT_EQ(BuiltinStencils::camelWords(QStringLiteral("jumpInArrow12")),
              (QStringList{QStringLiteral("jump"), QStringLiteral("In"), QStringLiteral("Arrow"), QStringLiteral("12")}));
    // Library stencils cannot be included.
    EXPECT_FALSE(BuiltinStencils::definitionFor(QStringLiteral("flowchart.card")));
}

TEST(WhiteboardBuiltinStencils, StartEventKeepsItsAspect) {
    ensureDrawioShapeDefinitionsRegistered();
    const ShapeDefinitionPtr start = ShapeDefinitionRegistry::definitionFor(QStringLiteral("shape=startEvent"));
    EXPECT_EQ(start->key, QStringLiteral("bpmn.startEvent"));
    // The 36 × 36 stencil takes the smaller of the scales 100/36 and 50/36, so it is drawn 50 × 50
    // and centred: (100 - 50) / 2 = 25 on the left. The tolerance covers rounding, as 50/36 has no
    // exact binary value.
    const QRectF drawn = start->pathFor({0, 0, 100, 50}, Json::object()).boundingRect();
    EXPECT_NEAR(drawn.left(), 25, 1e-6);
    EXPECT_NEAR(drawn.width(), 50, 1e-6);
    EXPECT_NEAR(drawn.top(), 0, 1e-6);
    EXPECT_NEAR(drawn.height(), 50, 1e-6);
    // Painted: the circle, not the whole rectangle.
    const auto element = DrawioShapeElement::create(QStringLiteral("s"), {.shapeKey = QStringLiteral("shape=startEvent"),
                                                                          .rect = {0, 0, 100, 50},
                                                                          .strokeStyle = PaintStyle{0xFF000000, 1},
                                                                          .fillStyle = PaintStyle{0xFFFF0000, 1}});
    // The image has the size of the element's rectangle, so element units are pixels. The white
    // fill gives unpainted pixels a known value for the checks below.
    QImage img(100, 50, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    ElementRendererRegistry::render(p, *element);
    p.end();
    // The circle spans x from 25 to 75. The centre must show the opaque red fill, while 10 and 90
    // lie well outside the antialiased edge and must still be pure white.
    EXPECT_EQ(img.pixel(50, 25), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(10, 25), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(90, 25), 0xFFFFFFFFu);
    // basic.orthogonalTriangle: the leading centre and its own constraint, both "center".
    const auto triangle = ShapeDefinitionRegistry::definitionFor(QStringLiteral("basic.orthogonalTriangle"))
                              ->connectionPointsFor({0, 0, 100, 100}, Json::object());
    int centres = 0;
    for (const ShapeConnectionPoint &point : triangle) {
        if (point.name == QLatin1String("center")) {
            ++centres;
            EXPECT_EQ(point.position, QPointF(50, 50));
        }
    }
    EXPECT_EQ(centres, 2);
    // The name cannot tell the two centres apart, but the kind can: the point put in front of the
    // list is a center, the stencil's own constraint at the end is a body point.
    EXPECT_EQ(triangle.first().kind, ShapeConnectionPointKind::center);
    EXPECT_EQ(triangle.last().kind, ShapeConnectionPointKind::body);
}

// Works on the library texts and their parsed form and never asks the shape registry, so it needs
// no fill beforehand.
TEST(WhiteboardBuiltinStencils, LibrariesKeepTheirFacts) {
    // One entry per library, in the order of libraries(), with the names in the order of the XML
    // texts and without the library prefix. The comparison below is between lists, so a reordered
    // text fails just like a missing one.
    const QStringList expectedNames[] = {
        QStringLiteral("annotation1 annotation2 card collate data database decision delay directData display document "
                       "extractOrMeasurement internalStorage loopLimit manualInput manualOperation mergeOrStorage "
                       "multiDocument offPageReference onPageReference or paperTape parallelMode predefinedProcess "
                       "preparation process sequentialData sort start1 start2 storedData summingFunction terminator transfer")
            .split(u' '),
        QStringLiteral("4PointStar 6PointStar 8PointStar banner cloudCallout cloudRect cone cross document flash halfCircle "
                       "heart loudCallout moon noSymbol octagon orthogonalTriangle ovalCallout parallelepiped pentagon "
                       "pointedOval rectangularCallout roundedRectangularCallout smiley star sun tick trapezoid wave x")
            .split(u' '),
        QStringLiteral("arrowDown arrowLeft arrowRight arrowUp bentLeftArrow bentRightArrow bentUpArrow calloutDoubleArrow "
                       "calloutQuadArrow calloutUpArrow chevronArrow circularArrow jumpInArrow1 jumpInArrow2 leftAndUpArrow "
                       "leftSharpEdgedHeadArrow notchedSignalInArrow quadArrow rightNotchedArrow sharpEdgedArrow "
                       "signalInArrow slenderLeftArrow slenderTwoWayArrow slenderWideTailedArrow stripedArrow "
                       "stylisedNotchedArrow triadArrow twoWayArrowHorizontal twoWayArrowVertical uTurnArrow uTurnDownArrow "
                       "uTurnLeftArrow uTurnRightArrow uTurnUpArrow")
            .split(u' '),
        QStringLiteral("startEvent startEvent.timer startEvent.message startEvent.signal intermediateEvent "
                       "intermediateEvent.message intermediateEvent.signal endEvent endEvent.message endEvent.terminate task "
                       "task.user task.service task.send task.receive task.manual task.script subProcess gateway.exclusive "
                       "gateway.parallel gateway.inclusive gateway.event gateway.complex dataObject dataObject.input "
                       "dataObject.output dataStore message group annotation pool lane pool.horizontal lane.horizontal "
                       "pool.vertical lane.vertical textAnnotation")
            .split(u' '),
    };
    const QList<StencilLibrary> &libraries = BuiltinStencils::libraries();
    // The loop indexes both lists up to four, so a different count has to end the test here.
    ASSERT_EQ(libraries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QStringList names;
        for (const QByteArray &text : libraries[i].xmlTexts) {
            names.append(StencilParser::parse(text)->name);
            // Every text carries strokewidth="inherit" on its shape.
            EXPECT_TRUE(text.contains("strokewidth=\"inherit\"")) << text.left(60).toStdString();
        }
        QStringList expected;
        for (const QString &n : expectedNames[i])
            expected.append(libraries[i].name + u'.' + n);
        EXPECT_EQ(names, expected) << libraries[i].name.toStdString();
    }

    // Accepts a compass direction with an optional number, such as "N", "N1" or "SE2". The anchors
    // force the whole name to match; "center" does not, which is why orthogonalTriangle needs an
    // exception.
    const QRegularExpression compass(QStringLiteral("^(N|S|W|E|NW|NE|SW|SE)[0-9]*$"));
    // Foreground commands beyond fillstroke, stroke and shape commands, and where they may appear.
    QHash<QString, QSet<QString>> foregroundUse;
    QHash<QString, QSet<QString>> backgroundStyle;
    const QSet<QString> shapeCommands = {QStringLiteral("path"), QStringLiteral("rect"), QStringLiteral("roundrect"),
                                         QStringLiteral("ellipse")};
    // Counts commands, not stencils, unlike the two maps above.
    int miterLimits = 0;
    for (const LibraryStencil &entry : libraryStencils()) {
        const StencilDefinition &s = *entry.stencil;
        SCOPED_TRACE(s.name.toStdString());
        // Prefixes, so that variants such as bpmn.startEvent.timer are included.
        const bool event = s.name.startsWith(QLatin1String("bpmn.startEvent")) ||
                           s.name.startsWith(QLatin1String("bpmn.intermediateEvent")) ||
                           s.name.startsWith(QLatin1String("bpmn.endEvent"));
        const bool gateway = s.name.startsWith(QLatin1String("bpmn.gateway."));
        // Equality of two conditions: events and gateways must have a fixed aspect, and no other
        // library stencil may have one.
        EXPECT_EQ(s.aspect == StencilAspect::fixed, event || gateway);
        if (event) {
            EXPECT_EQ(s.width, 36);
            EXPECT_EQ(s.height, 36);
            // Must hold before background[0] is read; the whole background is this single ellipse.
            ASSERT_EQ(s.background.size(), 1);
            EXPECT_EQ(s.background[0]->kind(), StencilCommandKind::ellipse);
        }
        if (gateway) {
            EXPECT_EQ(s.width, 50);
            EXPECT_EQ(s.height, 50);
        }
        const bool unsized = s.name == QLatin1String("flowchart.decision") || s.name == QLatin1String("flowchart.process");
        // The raw text is needed because the parsed stencil shows 100 × 100 whether the size was
        // written or defaulted. The closing quote in the search keeps "bpmn.task" from matching
        // "bpmn.task.user".
        const QByteArray text = [&] {
            for (const StencilLibrary &l : BuiltinStencils::libraries())
                for (const QByteArray &t : l.xmlTexts)
                    if (t.contains("name=\"" + s.name.toUtf8() + "\""))
                        return t;
            return QByteArray();
        }();
        // Cut at the first '>', so that only the opening tag is searched; drawing commands further
        // on may carry w and h of their own. The space before each name keeps it from matching the
        // end of a longer attribute name.
        const QByteArray head = text.left(text.indexOf('>'));
        EXPECT_EQ(head.contains(" w=\"") || head.contains(" h=\""), !unsized);
        if (unsized) {
            EXPECT_EQ(s.width, 100);
            EXPECT_EQ(s.height, 100);
        }

        // Having no constraints does not leave a stencil without connection points: the sheet test
        // below expects at least one from every definition.
        const bool unconstrained = s.name == QLatin1String("basic.cloudRect") || s.name == QLatin1String("basic.pointedOval");
        EXPECT_EQ(s.connections.isEmpty(), unconstrained);
        for (const StencilConnection &c : s.connections) {
            // The name is optional and is dereferenced from here on.
            ASSERT_TRUE(c.name);
            const bool extraCentre = s.name == QLatin1String("basic.orthogonalTriangle") && *c.name == QLatin1String("center");
            EXPECT_TRUE(compass.match(*c.name).hasMatch() || extraCentre) << c.name->toStdString();
            EXPECT_EQ(c.perimeter, entry.library == QLatin1String("bpmn"));
            // Constraint coordinates are fractions of the stencil's size, not units: 0 is the left
            // or top edge, 1 the right or bottom one.
            EXPECT_GE(c.x, 0);
            EXPECT_LE(c.x, 1);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.y, 1);
        }
        for (const StencilCommandPtr &c : s.foreground) {
            const QString name = c->elementName();
            if (name == QLatin1String("fillstroke") || name == QLatin1String("stroke") || shapeCommands.contains(name))
                continue;
            if (name == QLatin1String("miterlimit")) {
                ++miterLimits;
                // Searching for "allout" without its first letter finds both "Callout" and
                // "callout".
                EXPECT_TRUE(s.name.contains(QLatin1String("allout")) || entry.library == QLatin1String("arrows"));
                // Leaves the loop early, so miterlimit never enters foregroundUse and is not one
                // of the four commands counted there.
                continue;
            }
            if (name == QLatin1String("linejoin")) {
                // The cast relies on the element name to tell the concrete command type, so it has
                // to stay behind the name check. Unlike miterlimit, these commands go on to be
                // recorded below.
                EXPECT_EQ(static_cast<const StencilLineJoinCommand &>(*c).join, QStringLiteral("round"));
            } else if (name == QLatin1String("fillcolor")) {
                EXPECT_EQ(static_cast<const StencilFillColorCommand &>(*c).color, QStringLiteral("#000000"));
            }
            foregroundUse[name].insert(s.name);
        }
        for (const StencilCommandPtr &c : s.background) {
            if (!shapeCommands.contains(c->elementName()))
                backgroundStyle[c->elementName()].insert(s.name);
        }
        for (const auto *commands : {&s.background, &s.foreground}) {
            for (const StencilCommandPtr &c : *commands) {
                for (const char *unused : {"fill", "text", "include-shape", "gradient", "shadow", "dashpattern"})
                    EXPECT_NE(c->elementName(), QLatin1String(unused));
            }
        }
    }
    // A total over all four libraries.
    EXPECT_EQ(miterLimits, 6);
    const auto set = [](std::initializer_list<const char *> names) {
        QSet<QString> s;
        for (const char *n : names)
            s.insert(QLatin1String(n));
        return s;
    };
    // Looking up a missing command gives an empty set and iterating is not done here, so the count
    // is what catches a fifth command that none of the named lookups would notice.
    EXPECT_EQ(foregroundUse.keys().size(), 4);
    EXPECT_EQ(foregroundUse.value(QStringLiteral("strokewidth")),
              set({"bpmn.endEvent", "bpmn.endEvent.message", "bpmn.endEvent.terminate", "basic.smiley"}));
    EXPECT_EQ(foregroundUse.value(QStringLiteral("linejoin")), set({"arrows.jumpInArrow1", "arrows.jumpInArrow2", "basic.cloudCallout"}));
    EXPECT_EQ(foregroundUse.value(QStringLiteral("fillcolor")),
              set({"bpmn.endEvent.terminate", "bpmn.task.send", "bpmn.dataObject.output"}));
    // The same three stencils as for "save" in the background: the state is saved while the
    // background is described and restored only in the foreground, so the two commands must be
    // kept as a pair when such a stencil is edited.
    EXPECT_EQ(foregroundUse.value(QStringLiteral("restore")), set({"flowchart.parallelMode", "basic.cloudCallout", "basic.smiley"}));
    EXPECT_EQ(backgroundStyle.keys().size(), 2);
    EXPECT_EQ(backgroundStyle.value(QStringLiteral("save")), set({"flowchart.parallelMode", "basic.cloudCallout", "basic.smiley"}));
    EXPECT_EQ(backgroundStyle.value(QStringLiteral("fillcolor")), set({"flowchart.parallelMode"}));

    // The generic ten: 120 × 80 (the database 120 × 90), four named perimeter constraints.
    const QList<StencilDefinitionPtr> generic = BuiltinStencils::definitions();
    ASSERT_EQ(generic.size(), 10);
    for (const StencilDefinitionPtr &g : generic) {
        EXPECT_EQ(g->width, 120);
        EXPECT_EQ(g->height, g->name == QLatin1String("stencil.database") ? 90 : 80);
        EXPECT_EQ(g->aspect, StencilAspect::variable);
        ASSERT_EQ(g->connections.size(), 4);
        // The second of the four constraints is "right"; the order is part of what is checked.
        EXPECT_EQ(g->connections[1].name, QStringLiteral("right"));
        EXPECT_TRUE(g->connections[1].perimeter);
    }
}

// Every key drawn in a grid, kept as a PNG; every definition has an outline and, turned
// nowhere, connection points inside its rectangle.
TEST(WhiteboardBuiltinStencils, SheetOfEveryKey) {
    const QStringList keys = builtinKeys();
    const int columns = 24;
    const int cellW = 100;
    const int cellH = 92;
    // Rounds up, so a part-filled last row gets its space: 577 keys in 24 columns give (577 + 23)
    // / 24 = 25 rows, the last holding one key.
    const int rows = int((keys.size() + columns - 1) / columns);
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // A pixel size keeps the labels the same whatever the resolution of the paint device.
    font.setPixelSize(8);
    p.setFont(font);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The remainder and the division are done in integers before the conversion: key 25 lands
        // in column 1, row 1, at (100, 92).
        const double x = double(i % columns) * cellW;
        const double y = double(i / columns) * cellH;
        // The margins leave a 72 × 62 shape in the 100 × 92 cell; the label starts at y + 72, two
        // pixels below the shape.
        const auto element = DrawioShapeElement::create(
            QStringLiteral("k%1").arg(i), {.shapeKey = keys[i], .rect = {x + 14, y + 8, x + cellW - 14, y + cellH - 22},
                                           .strokeStyle = PaintStyle{0xFF425264, 1.6},
                                           .fillStyle = PaintStyle{0xFFE3F2FD, 1, 1, StrokeJoin::round, PaintingStyle::fill}});
        ElementRendererRegistry::render(p, *element);
        p.setPen(Qt::black);
        p.drawText(QRectF(x + 2, y + cellH - 20, cellW - 4, 18), Qt::AlignCenter | Qt::TextWrapAnywhere, keys[i]);
    }
    p.end();
    // Written to the working directory under a fixed name, so each run overwrites the last sheet.
    // If saving fails, the test ends here and the geometry checks below do not run.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("zorv_draw_shape_sheet.png"));
    ASSERT_TRUE(sheet.save(path));
    std::printf("shape sheet: %s\n", qPrintable(path));

    // Each of the 165 definitions once, larger, with its connection points marked.
    const QList<ShapeDefinitionPtr> definitions = everyDefinition();
    const int perRow = 12;
    // 165 definitions at 12 per row give (165 + 11) / 12 = 14 rows, an image of 1920 × 1960
    // pixels.
    QImage large(perRow * 160, int((definitions.size() + perRow - 1) / perRow) * 140, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::white);
    QPainter lp(&large);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setFont(font);
    const Json none = Json::object();
    for (qsizetype i = 0; i < definitions.size(); ++i) {
        const double x = double(i % perRow) * 160;
        const double y = double(i / perRow) * 140;
        const Rect box{x + 20, y + 12, x + 140, y + 112};
        // Paints the definition directly instead of going through an element and its key, so the
        // three shapes without a key are drawn too. The fill style comes before the stroke style.
        definitions[i]->paint(lp, box, none, PaintStyle{0xFFE3F2FD, 1}, PaintStyle{0xFF425264, 1.6}, 1);
        lp.setPen(QPen(QColor(0xE5, 0x39, 0x35), 1));
        // Set after painting and without a brush, so the markers are small open rings that leave
        // the outline visible.
        lp.setBrush(Qt::NoBrush);
        for (const ShapeConnectionPoint &c : definitions[i]->connectionPointsFor(box, none))
            lp.drawEllipse(c.position, 2, 2);
        lp.setPen(Qt::black);
        lp.drawText(QRectF(x, y + 116, 160, 20), Qt::AlignCenter, definitions[i]->key);
    }
    lp.end();
    const QString largePath = QDir::current().absoluteFilePath(QStringLiteral("zorv_draw_shape_definitions.png"));
    ASSERT_TRUE(large.save(largePath));
    std::printf("shape definitions: %s\n", qPrintable(largePath));

    // A rectangle of 160 × 100 away from the origin: a point that ignored the offset, such as x =
    // 0, would fall left of 10 and fail.
    const Rect r{10, 20, 170, 120};
    for (const ShapeDefinitionPtr &d : definitions) {
        SCOPED_TRACE(d->key.toStdString());
        const QRectF outline = d->pathFor(r, none).boundingRect();
        EXPECT_GT(outline.width(), 0);
        EXPECT_GT(outline.height(), 0);
        const auto points = d->connectionPointsFor(r, none);
        // At least the centre is expected, even from the two stencils without constraints.
        EXPECT_FALSE(points.isEmpty());
        for (const ShapeConnectionPoint &c : points) {
            // The small tolerance lets a point on the edge pass when scaling leaves it a rounding
            // error outside.
            EXPECT_GE(c.position.x(), r.left - 1e-6) << c.name.toStdString();
            EXPECT_LE(c.position.x(), r.right + 1e-6) << c.name.toStdString();
            EXPECT_GE(c.position.y(), r.top - 1e-6) << c.name.toStdString();
            EXPECT_LE(c.position.y(), r.bottom + 1e-6) << c.name.toStdString();
        }
    }
}

} // namespace
} // namespace zorv::draw
