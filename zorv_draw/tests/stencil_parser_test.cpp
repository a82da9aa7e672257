// Stencil XML into typed commands: defaults, unsupported elements, attributes.
#include "zorv_draw/stencils/stencil_parser.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

// Casting to a reference makes a command of the wrong type throw std::bad_cast, which fails the
// test at once; a pointer cast would give null to be dereferenced. The result refers into the
// command held by the definition, so the definition must outlive it.
template <typename T>
const T &commandAs(const StencilCommandPtr &c) {
    return dynamic_cast<const T &>(*c);
}

TEST(WhiteboardStencilParser, ShapeAndItsDefaults) {
    // The first shape anywhere in document order, here nested in another element.
    const auto nested = StencilParser::parse(R"(<library><group><shape name="inner" w="40" h="20"/></group>
                                                <shape name="second"/></library>)");
    // "second" lies nearer the root than "inner", so document order decides and nesting depth does
    // not.
    EXPECT_EQ(nested->name, QStringLiteral("inner"));
    EXPECT_EQ(nested->width, 40);
    EXPECT_EQ(nested->height, 20);

    // A size counts only if its whole text is a finite decimal number; otherwise it becomes 100,
    // as for "wide", "0x10", "1e", "NaN" and "inf". Surrounding spaces, a sign, an exponent and a
    // bare leading or trailing point are accepted, and a negative value is kept: "-3e1" gives -30.
    // The aspect is fixed only for the exact lower-case word, so "Fixed" stays variable.
    const struct {
        const char *xml;
        QString name;
        double width, height;
        StencilAspect aspect;
    } cases[] = {
        {R"(<shape/>)", QStringLiteral("stencil"), 100, 100, StencilAspect::variable},
        {R"(<shape name="a" w="wide" aspect="fixed"/>)", QStringLiteral("a"), 100, 100, StencilAspect::fixed},
        {R"(<shape w=" 12.5 " h="-3e1" aspect="Fixed"/>)", QStringLiteral("stencil"), 12.5, -30, StencilAspect::variable},
        {R"(<shape w="0x10" h="1e" aspect="variable"/>)", QStringLiteral("stencil"), 100, 100, StencilAspect::variable},
        {R"(<shape w=".5" h="7." strokewidth="inherit"/>)", QStringLiteral("stencil"), 0.5, 7, StencilAspect::variable},
        {R"(<shape w="NaN" h="inf"/>)", QStringLiteral("stencil"), 100, 100, StencilAspect::variable},
    };
    for (const auto &c : cases) {
        const auto s = StencilParser::parse(c.xml);
        EXPECT_EQ(s->name, c.name) << c.xml;
        EXPECT_EQ(s->width, c.width) << c.xml;
        EXPECT_EQ(s->height, c.height) << c.xml;
        EXPECT_EQ(s->aspect, c.aspect) << c.xml;
        EXPECT_TRUE(s->background.isEmpty());
        EXPECT_TRUE(s->connections.isEmpty());
    }
}

TEST(WhiteboardStencilParser, Failures) {
    // Caught by hand because the message is compared as well as the type; FAIL is reached only if
    // parse returns.
    try {
        StencilParser::parse("<shapes><other/></shapes>");
        FAIL() << "no shape";
    } catch (const StencilFormatError &e) {
        EXPECT_STREQ(e.what(), "Stencil XML does not contain a <shape>.");
    }
    // Malformed XML and empty input raise the same type as a missing shape, so a caller can handle
    // all three with one handler.
    EXPECT_THROW(StencilParser::parse("<shape><background></shape>"), StencilFormatError);
    EXPECT_THROW(StencilParser::parse(""), StencilFormatError);
}

TEST(WhiteboardStencilParser, Connections) {
    const auto s = StencilParser::parse(R"(<shape><connections>
        <constraint x="0.5" y="0" name="N"/>
        <constraint x="1" y="0.5" perimeter="0"/>
        <constraint perimeter="false"/>
        <constraint perimeter="yes"/>
        <constraint perimeter="1"/>
        <constraint perimeter="true" x="a" y="0.25"/>
        <point x="9"/>
      </connections><connections><constraint/></connections></shape>)");
    // The two blocks hold seven constraints, but only the six of the first block are read; its
    // point child leaves no entry. The assertion stops the test before the indexing below could
    // run past the end.
    ASSERT_EQ(s->connections.size(), 6);
    EXPECT_EQ(s->connections[0].name, QStringLiteral("N"));
    EXPECT_TRUE(s->connections[0].perimeter);
    // A missing name stays unset, which lets the renderer make up a name from the position
    // instead.
    EXPECT_FALSE(s->connections[1].name);
    // A missing perimeter means true, while a present one is true only for "1" and "true". "yes"
    // is therefore false, not the default.
    const bool perimeters[] = {true, false, false, false, true, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s->connections[i].perimeter, perimeters[i]) << i;
    // An unreadable coordinate becomes 0 and the constraint is still kept, with its readable y.
    EXPECT_EQ(s->connections[5].x, 0);
    EXPECT_EQ(s->connections[5].y, 0.25);
}

TEST(WhiteboardStencilParser, CommandsInOrder) {
    const auto s = StencilParser::parse(R"(<shape>
      <background>
        <path><move x="1" y="2"/><rect x="0"/><line x="3" y="4"/><!-- note --></path>
        <rect x="1" y="2" w="3" h="4"/>
        <roundrect w="10" h="5" arcsize="20"/>
        <roundrect w="10" h="5"/>
        <ellipse x="5" w="6" h="7"/>
        <text str="hello"/>
        <include-shape name="stencil.process" x="1" y="1" w="2" h="2"/>
        <Rect/>
      </background>
      <foreground>
        <fill/><stroke/>
        <fillstroke/><save/><restore/>
        <strokewidth/><strokewidth width="3"/>
        <fillcolor color="accentColor" default="#ffff00"/><fillcolor/>
        <miterlimit limit="4"/>
        <linejoin/><linejoin join="Round"/>
        <dashpattern/><dashpattern pattern="4, 2 1"/>
        <shadow/><shadow dx="1" dy="-1" blur="0" color="red" opacity="0.25"/>
        <gradient color1="red"/><gradient c1="blue" color1="red" c2="green" x2="0" y2="1"/>
        <strokecolor color="red"/>
      </foreground></shape>)");
    // Eight children give eight entries, "Rect" included: an unknown element in a section keeps
    // its place in the list, unlike an unknown child of a path, which leaves nothing.
    ASSERT_EQ(s->background.size(), 8);
    const auto &path = commandAs<StencilPathCommand>(s->background[0]);
    ASSERT_EQ(path.operations.size(), 2); // the rect child of a path is dropped
    EXPECT_EQ(std::get<StencilMoveTo>(path.operations[0]).y, 2);
    EXPECT_EQ(std::get<StencilLineTo>(path.operations[1]).x, 3);
    EXPECT_EQ(commandAs<StencilRectCommand>(s->background[1]).h, 4);
    EXPECT_EQ(commandAs<StencilRoundRectCommand>(s->background[2]).arcsize, 20);
    // A missing arcsize is left unset and not filled in here; choosing the default of 15 is the
    // renderer's part.
    EXPECT_FALSE(commandAs<StencilRoundRectCommand>(s->background[3]).arcsize);
    EXPECT_EQ(commandAs<StencilEllipseCommand>(s->background[4]).y, 0);
    EXPECT_EQ(s->background[5]->kind(), StencilCommandKind::text);
    const auto &include = commandAs<StencilIncludeShapeCommand>(s->background[6]);
    EXPECT_EQ(include.name, QStringLiteral("stencil.process"));
    EXPECT_EQ(include.w, 2);
    EXPECT_EQ(s->background[7]->kind(), StencilCommandKind::unsupported); // names are case sensitive
    EXPECT_EQ(s->background[7]->elementName(), QStringLiteral("Rect"));

    const auto &fg = s->foreground;
    // The fixed indices below depend on this: an element that was dropped, or turned into two
    // entries, would shift every later check.
    ASSERT_EQ(fg.size(), 19); // every child element has its entry
    // "fill" is not supported: fill, stroke gives two commands, the first unsupported.
    EXPECT_EQ(fg[0]->kind(), StencilCommandKind::unsupported);
    EXPECT_EQ(fg[0]->elementName(), QStringLiteral("fill"));
    // Comparing the pointers shows that a command without attributes is the one shared instance
    // and not a fresh object for each element.
    EXPECT_EQ(fg[1], StencilStrokeCommand::instance());
    EXPECT_EQ(fg[2], StencilFillStrokeCommand::instance());
    EXPECT_EQ(fg[3], StencilSaveCommand::instance());
    EXPECT_EQ(fg[4], StencilRestoreCommand::instance());
    // Restore also derives from the style command type, so code that picks out style commands by
    // that base will meet it too.
    EXPECT_NE(dynamic_cast<const StencilStyleCommand *>(fg[4].get()), nullptr);
    EXPECT_EQ(commandAs<StencilStrokeWidthCommand>(fg[5]).width, 1);
    EXPECT_EQ(commandAs<StencilStrokeWidthCommand>(fg[6]).width, 3);
    EXPECT_EQ(commandAs<StencilFillColorCommand>(fg[7]).color, QStringLiteral("accentColor"));
    EXPECT_EQ(commandAs<StencilFillColorCommand>(fg[7]).defaultColor, QStringLiteral("#ffff00"));
    // Without attributes the colour is empty and the default unset. These are different states: an
    // empty colour makes parseColor turn to the default, and an unset default leaves it with no
    // colour.
    EXPECT_EQ(commandAs<StencilFillColorCommand>(fg[8]).color, QString());
    EXPECT_FALSE(commandAs<StencilFillColorCommand>(fg[8]).defaultColor);
    EXPECT_EQ(fg[9]->kind(), StencilCommandKind::miterLimit);
    EXPECT_EQ(commandAs<StencilLineJoinCommand>(fg[10]).join, QStringLiteral("miter"));
    EXPECT_EQ(commandAs<StencilLineJoinCommand>(fg[11]).join, QStringLiteral("Round")); // as written
    // The pattern stays text at this stage, defaulting to "5 3"; splitting it into numbers and
    // rejecting short ones happens in parseDashPattern when painting.
    EXPECT_EQ(commandAs<StencilDashPatternCommand>(fg[12]).pattern, QStringLiteral("5 3"));
    EXPECT_EQ(commandAs<StencilDashPatternCommand>(fg[13]).pattern, QStringLiteral("4, 2 1"));
    const auto &shadow = commandAs<StencilShadowCommand>(fg[14]);
    EXPECT_EQ(shadow.dx, 2);
    EXPECT_EQ(shadow.dy, 2);
    EXPECT_EQ(shadow.blur, 4);
    EXPECT_EQ(shadow.color, QStringLiteral("gray"));
    EXPECT_EQ(shadow.opacity, 0.5);
    EXPECT_EQ(commandAs<StencilShadowCommand>(fg[15]).dy, -1);
    // "color1" serves when "c1" is missing. The second colour falls back to gray and x2 to 1, so
    // one colour is enough for a complete gradient.
    const auto &onlyFirst = commandAs<StencilGradientCommand>(fg[16]);
    EXPECT_EQ(onlyFirst.color1, QStringLiteral("red"));
    EXPECT_EQ(onlyFirst.color2, QStringLiteral("gray"));
    EXPECT_EQ(onlyFirst.x2, 1);
    const auto &both = commandAs<StencilGradientCommand>(fg[17]);
    EXPECT_EQ(both.color1, QStringLiteral("blue")); // "c1" before "color1"
    EXPECT_EQ(both.color2, QStringLiteral("green"));
    EXPECT_EQ(both.y2, 1);
    EXPECT_EQ(fg[18]->elementName(), QStringLiteral("strokecolor"));
}

TEST(WhiteboardStencilParser, PathOperations) {
    const auto s = StencilParser::parse(R"(<shape><background><path>
        <move x="1" y="2"/>
        <quad x1="1" y1="2" x2="3" y2="4"/>
        <curve x1="1" y1="2" x2="3" y2="4" x3="5" y3="6"/>
        <arc rx="10" ry="20" x-axis-rotation="30" large-arc-flag="true" x="7" y="8"/>
        <arc rx="1" ry="1" large-arc-flag="yes" sweep-flag="1"/>
        <close/>
        <bezier/>
      </path></background></shape>)");
    const auto &ops = commandAs<StencilPathCommand>(s->background[0]).operations;
    // Seven children give six operations, because the unknown "bezier" is dropped without an error
    // and the path around it survives.
    ASSERT_EQ(ops.size(), 6);
    EXPECT_EQ(std::get<StencilQuadTo>(ops[1]).y2, 4);
    EXPECT_EQ(std::get<StencilCurveTo>(ops[2]).x3, 5);
    const auto &arc = std::get<StencilArcTo>(ops[3]);
    EXPECT_EQ(arc.rx, 10);
    EXPECT_EQ(arc.ry, 20);
    EXPECT_EQ(arc.rotation, 30);
    // Arc flags read "true" and "1" as set and "yes" as unset, as perimeter does, but a missing
    // flag is false where a missing perimeter is true.
    EXPECT_TRUE(arc.largeArc);
    EXPECT_FALSE(arc.sweep); // no sweep-flag
    EXPECT_EQ(arc.x, 7);
    const auto &second = std::get<StencilArcTo>(ops[4]);
    EXPECT_FALSE(second.largeArc);
    EXPECT_TRUE(second.sweep);
    EXPECT_TRUE(std::holds_alternative<StencilClosePath>(ops[5]));
}

} // namespace
} // namespace zorv::draw
