#include "css_declarations.h"
#include "zorv_html/css_parser.h"

#include <gtest/gtest.h>

using namespace zorv::html;

TEST(CssDeclarationParser, MalformedTextGivesNoStyle)
{
    const char* cases[] = {
        "color: red; font-family: \"Arial",       // unterminated string
        "font-family: \"Ari\nal\"",               // line break in a string
        "list-style-image: url(a b.png)",         // white space inside an unquoted url
        "list-style-image: url(a\"b)",            // quote inside an unquoted url
        "list-style-image: url(a.png",            // unterminated url
        "color: red /* open comment",             // unterminated comment
        "color: rgb(1, 2, 3",                     // unclosed parenthesis
        "color: red)",                            // closer without opener
        "color: [red",                            // unclosed bracket
        "color: rgb(1, 2, 3]",                    // closer of the wrong kind
        "color: red}}",                           // brace without opener
        "color: {red}",                           // block inside a declaration
        "color red",                              // missing colon
        "color: red; font-weight bold",           // missing colon after the first
        ": red",                                  // no property name
        "12px: red",                              // not an identifier
        "\"color\": red",                         // a string for a name
        "color: red} p",                          // a rule without a block
    };
    for (const char* text : cases)
        EXPECT_FALSE(inlineCssToStyle(QString::fromUtf8(text)).has_value()) << text;
}

TEST(CssDeclarationParser, RealWorldStylesAreKept)
{
    const char* cases[] = {
        "mso-list:l0 level1 lfo1;tab-stops:list .5in;color:red",
        "color: red !important",
        "color:red!IMPORTANT;mso-bidi-font-family:\"Times New Roman\"",
        "color: red; width: 3vw; height: 2ex",
        "color: red;;",
        "",
        "  ",
        "color:",                                   // a declaration without terms is ignored
        "-webkit-text-stroke: 1px; color: red",
        "color: red; font: 12px/1.5 \"Noto Sans\"",
        "color: red; background: url(\"a b.png\")", // quoted urls may hold blanks
        "color: red /* note */ ; x: y",
        "color: red} p{color: blue",               // other rules are read, not used
    };
    for (const char* text : cases)
        EXPECT_TRUE(inlineCssToStyle(QString::fromUtf8(text)).has_value()) << text;

    EXPECT_EQ(inlineCssToStyle("color: red !important")->color, Color(0xFFFF0000));
    EXPECT_EQ(inlineCssToStyle("mso-list:l0 level1 lfo1;color:red")->color, Color(0xFFFF0000));
    EXPECT_EQ(inlineCssToStyle("color: red} p{color: blue")->color, Color(0xFFFF0000));
    // A later "*" rule adds to the first one's terms, so the first colour stays first.
    EXPECT_EQ(inlineCssToStyle("color: red} *{color: blue")->color, Color(0xFFFF0000));
}

TEST(CssDeclarationParser, TermKinds)
{
    const CssParseResult parsed = parseCssStyleSheet(QStringLiteral(
        "*{x: 12 1.5px 2em 3rem 50% #AbC rgb( 1, 2 ,3 ) url(a.png) url( \"b c.png\" ) bold 'q' 3vw -1pt , / !important}"));
    ASSERT_TRUE(parsed.messages.isEmpty()) << parsed.messages.join(", ").toStdString();
    ASSERT_EQ(parsed.sheet.rules.size(), 1u);
    const CssDeclaration& declaration = parsed.sheet.rules[0].declarations.at(0);
    EXPECT_TRUE(declaration.important);
    struct Expected {
        CssTermKind kind;
        const char* text;
    };
    const Expected expected[] = {
        {CssTermKind::Number, "12"},      {CssTermKind::Length, "1.5"},   {CssTermKind::Em, "2"},
        {CssTermKind::Rem, "3"},          {CssTermKind::Percentage, "50"}, {CssTermKind::HexColor, "AbC"},
        {CssTermKind::Function, "rgb"},   {CssTermKind::Url, "a.png"},    {CssTermKind::Url, "b c.png"},
        {CssTermKind::Keyword, "bold"},   {CssTermKind::Keyword, "q"},    {CssTermKind::Keyword, "3vw"},
        {CssTermKind::Length, "-1"},      {CssTermKind::Operator, ","},   {CssTermKind::Operator, "/"},
    };
    ASSERT_EQ(declaration.terms.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(declaration.terms[i].kind, expected[i].kind) << i;
        EXPECT_EQ(declaration.terms[i].text, QString::fromLatin1(expected[i].text)) << i;
    }
    EXPECT_EQ(declaration.terms[6].arguments, QStringLiteral("1, 2 ,3 )"));
}

TEST(CssDeclarationParser, RepeatedPropertyStartsOverInItsFirstPosition)
{
    const CssParseResult parsed =
        parseCssStyleSheet(QStringLiteral("*{a: 1; b: 2; a: 3} p{c: 4} *{b: 5; d: 6}"));
    ASSERT_TRUE(parsed.messages.isEmpty());
    DeclarationVisitor visitor;
    const auto result = visitor.getDeclarations(parsed.sheet);
    ASSERT_EQ(result.size(), 2u);
    const CssDeclarationMap* universal = result.find(QStringLiteral("*"));
    ASSERT_TRUE(universal);
    QStringList order;
    for (const auto& [property, terms] : *universal) {
        QStringList texts;
        for (const CssTerm& term : terms)
            texts << term.text.toString();
        order << property + QLatin1Char('=') + texts.join(u' ');
    }
    EXPECT_EQ(order, (QStringList{"a=3", "b=2 5", "d=6"}));
    ASSERT_TRUE(result.find(QStringLiteral("p")));
}

TEST(CssDeclarationParser, EscapesAndOddInput)
{
    EXPECT_EQ(inlineCssToStyle(QStringLiteral("font-family: \\41 rial"))->fontFamily, QStringLiteral("Arial"));
    EXPECT_EQ(inlineCssToStyle(QStringLiteral("font-family: \"A\\\"B\""))->fontFamily, QStringLiteral("A\"B"));
    EXPECT_EQ(inlineCssToStyle(QStringLiteral("font-family: 宋体"))->fontFamily, QStringLiteral("宋体"));
    // NUL reads as U+FFFD, which is a name character.
    EXPECT_TRUE(inlineCssToStyle(QString(QChar(0)) + QStringLiteral(": x")).has_value());
    EXPECT_EQ(inlineCssToStyle(QStringLiteral("color:\r\nred"))->color, Color(0xFFFF0000));
}
