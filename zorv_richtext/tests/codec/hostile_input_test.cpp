// Readers on input from peers, imports and the clipboard: deep nesting, values the
// JSON library cannot hold, numbers out of range, and thousands of mutations of real
// documents. Each input either reads or raises DocumentDecodeException; nothing
// exhausts the stack or allocates without bound.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/html_codec.h"
#include "zorv_richtext/codec/legacy_zov_json_codec.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/plain_text_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/document_schema.h"

#include "core/model/block_value_equality.h"
#include "core/model/json_text.h"

#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// Builds the deep inputs with a plain loop: repeated("[", 3) gives "[[[", and a count of 0 gives
// an empty string. The count must not be negative, because the cast to size_t in the reserve would
// turn it into an enormous length.
std::string repeated(const std::string &piece, int count) {
    std::string out;
    out.reserve(piece.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The message of the DocumentDecodeException the reader raises ("" when it reads).
template <typename Read>
QString failureOf(Read read) {
    // Catches DocumentDecodeException alone, so an exception of another type passes through and
    // fails the calling test. The result of read is dropped. An empty string therefore stands for
    // success, and tests compare it with QString() to say that an input reads.
    try {
        read();
        return {};
    } catch (const DocumentDecodeException &e) {
        return e.message();
    }
}

QString decodeFailure(const std::string &source) {
    return failureOf([&] { RichTextJsonCodec::decodeUtf8(source); });
}

QString legacyFailure(const std::string &source) {
    return failureOf([&] { LegacyZovJsonCodec::decodeUtf8(source); });
}

// A table whose only cell holds the inner block, depth times over a paragraph.
BlockPtr nestedTables(int depth) {
    // Built from the inside out: the paragraph comes first and each turn wraps the block made so
    // far. The innermost table is t0 and the outermost is t(depth - 1), so nestedTables(2) is t1
    // around t0 around the paragraph. A depth of 0 returns the bare paragraph.
    BlockPtr block = TextBlockNode::paragraph(QStringLiteral("p"), InlineList{TextRun::create(QStringLiteral("x"))});
    for (int i = 0; i < depth; ++i) {
        TableCellNode::Fields cell;
        cell.id = QStringLiteral("c%1").arg(i);
        cell.blocks = BlockVector{block};
        TableModel table;
        table.rows = SharedList<TableRow>({TableRow({TableCellNode::create(std::move(cell))})});
        block = TableBlockNode::create(QStringLiteral("t%1").arg(i), std::move(table));
    }
    return block;
}

// Each level opens six brackets (block, table, rows, row, cell, blocks) and the closing piece ends
// them in reverse order, so both repeats need the same depth. With the two outer brackets and the
// two of the paragraph, 101 tables reach 610 levels of JSON. The ids "t" and "c" repeat at each
// level.
std::string nestedTablesJson(int depth) {
    std::string out = R"({"version":1,"blocks":[)";
    out += repeated(R"({"id":"t","type":"table","table":{"rows":[[{"id":"c","blocks":[)", depth);
    out += R"({"id":"p","type":"paragraph","content":[]})";
    out += repeated("]}]]}}", depth);
    return out + "]}";
}

// Wraps from the inside out, so deepArray(3) is [[[1]]]. The value is moved in and out at each
// step; a copy would walk the whole nested value again every time, which at a depth of 100,000 is
// quadratic.
Json deepArray(int depth) {
    Json value = 1;
    for (int i = 0; i < depth; ++i) {
        Json wrapped = Json::array();
        wrapped.push_back(std::move(value));
        value = std::move(wrapped);
    }
    return value;
}

// U+D83D is the first half of a UTF-16 surrogate pair. Without a second half after it, it is no
// character and has no well-formed UTF-8, which is what the escape tests below need.
QString loneHigh() { return QString(QChar(0xD83D)); }

} // namespace

TEST(ReaderNesting, TablesTenThousandDeepAreRefusedByEveryJsonReader) {
    // 10,000 tables are some 60,000 levels of brackets, so the bound on the text answers before
    // the model sees a table. The two messages tell which of the two bounds refused the source.
    EXPECT_EQ(decodeFailure(nestedTablesJson(10000)), QStringLiteral("Source is nested too deeply."));
    // Deep enough to pass the text's bound, too deep for the model.
    EXPECT_EQ(decodeFailure(nestedTablesJson(101)), QStringLiteral("Tables are nested more than 100 deep."));
    // The last depth that reads. Together with the line for 101 it pins the limit from both sides.
    EXPECT_EQ(decodeFailure(nestedTablesJson(100)), QString());

    // The legacy form opens three brackets a table and puts the content straight into the cell,
    // without a blocks member.
    const std::string legacy = "[" + repeated(R"({"type":"table","rows":[[)", 10000) + R"({"type":"text","text":"x"})" +
                               repeated("]]}", 10000) + "]";
    EXPECT_EQ(legacyFailure(legacy), QStringLiteral("Source is nested too deeply."));
    // 200 tables at three brackets each, plus the outer array and the text object, make 602
    // levels. That is few enough for the text's bound, so the refusal has to come from the limit
    // on tables.
    const std::string legacy200 = "[" + repeated(R"({"type":"table","rows":[[)", 200) +
                                  R"({"type":"text","text":"x"})" + repeated("]]}", 200) + "]";
    EXPECT_EQ(legacyFailure(legacy200), QStringLiteral("Tables are nested more than 100 deep."));

    // A JSON value handed to the record reader directly is bounded as well.
    Json value = Json::parse(nestedTablesJson(1));
    // Points at the blocks of the innermost cell so far. The first cell already holds a paragraph,
    // so the table pushed there comes second and is reached through back().
    Json *cellBlocks = &value["blocks"][0]["table"]["rows"][0][0]["blocks"];
    for (int i = 0; i < 10000; ++i) {
        Json inner = Json::parse(R"({"id":"t","type":"table","table":{"rows":[[{"id":"c","blocks":[]}]]}})");
        // Pushing into the innermost array grows the value downwards without moving anything above
        // it. The pointer is taken again after each push, and the array it leaves is not touched
        // any more, so it stays valid.
        cellBlocks->push_back(std::move(inner));
        cellBlocks = &cellBlocks->back()["table"]["rows"][0][0]["blocks"];
    }
    // No text is parsed here, so the bound on the text cannot answer. The record reader has to
    // stop by itself at a depth of 10,001 tables.
    EXPECT_EQ(failureOf([&] { documentFromJson(value); }), QStringLiteral("Tables are nested more than 100 deep."));
}

// No document deeper than the limit can be built, so the recursive writer, normaliser,
// copy and comparison never meet one; at the limit they all work.
TEST(ReaderNesting, ModelRefusesTablesPastTheLimitAndWalksTheDeepestItAllows) {
    // The exception is raised inside the loop of nestedTables, while a table past the limit is
    // being built, so the remaining wraps never happen.
    EXPECT_EQ(failureOf([] { nestedTables(10000); }), QStringLiteral("Tables are nested more than 100 deep."));

    const BlockPtr deepest = nestedTables(kMaxTableNesting);
    // The count includes the table itself: a table holding just a paragraph has a nesting of 1.
    EXPECT_EQ(blockCast<TableBlockNode>(deepest)->nesting(), kMaxTableNesting);
    const DocumentPtr document = RichTextDocument::create(1, BlockVector{deepest});
    const std::string text = RichTextJsonCodec::encodeUtf8(*document);
    // There are two ways to the stored text, the direct writer and the JSON value printed by
    // jsonText. They must agree byte for byte, also at the deepest nesting.
    EXPECT_EQ(text, detail::jsonText(toJson(*document)));
    EXPECT_TRUE(RichTextJsonCodec::encodeUtf8(*RichTextJsonCodec::decodeUtf8(text)) == text);

    const BlockPtr copy = deepest->copy();
    // Compares the pointers, so copy must make a new block; the next line then compares the
    // values.
    EXPECT_NE(copy, deepest);
    EXPECT_TRUE(detail::sameBlockValue(*copy, *deepest));
    // The shallower table differs in its outer id, t98 against t99, and holds one level less.
    EXPECT_FALSE(detail::sameBlockValue(*nestedTables(kMaxTableNesting - 1), *deepest));
    const DocumentPtr normalized = DocumentSchema::defaultSchema().normalize(document);
    // Compares pointers. A change in the innermost paragraph has to rebuild each table around it,
    // so the outermost block is a new one too.
    EXPECT_NE(normalized->block(0), deepest) << "the innermost paragraph gains its indent";
    EXPECT_EQ(blockCast<TableBlockNode>(normalized->block(0))->nesting(), kMaxTableNesting);
    // A second pass returns the very same document, not an equal one: a document that is already
    // normal comes back unchanged. Code that compares pointers to see whether something changed
    // can rely on that.
    EXPECT_EQ(DocumentSchema::defaultSchema().normalize(normalized), normalized);
    // One row of one cell at each level adds no separator, so 100 tables leave nothing but the
    // text.
    EXPECT_EQ(PlainTextCodec::encode(*document), QStringLiteral("x"));
    EXPECT_FALSE(MarkdownCodec::encode(*document).isEmpty());
    EXPECT_FALSE(HtmlCodec::encode(*document).isEmpty());
}

TEST(ReaderNesting, HtmlTenThousandDeepReads) {
    struct Case {
        const char *name;
        QString open;
        QString close;
        QString expectedText;
    };
    // Each inside a paragraph; a block element closes the paragraph, which stays empty.
    const std::vector<Case> cases = {
        {"divs", QStringLiteral("<div>"), QStringLiteral("</div>"), QStringLiteral("\n\nx")},
        {"spans", QStringLiteral("<span>"), QStringLiteral("</span>"), QStringLiteral("x")},
        {"bold and italic", QStringLiteral("<b><i>"), QStringLiteral("</i></b>"), QStringLiteral("x")},
        {"blockquotes", QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>"), QStringLiteral("\n\n> x")},
    };
    for (const Case &c : cases) {
        // The paragraph is never closed in the source, so the parser has to end it, either at the
        // first block element or at the end of the input.
        const QString html = QStringLiteral("<p>") + c.open.repeated(10000) + u'x' + c.close.repeated(10000);
        const QString text = PlainTextCodec::encode(*HtmlCodec::decode(html));
        // Tested with EXPECT_TRUE and a message cut to 40 characters, so that a failure does not
        // print a text of unbounded length.
        EXPECT_TRUE(text == c.expectedText) << c.name << ": " << text.left(40).toStdString();
    }
}

// Past 512 levels tags go before parsing (the parser is quadratic in the depth) and their
// text joins the deepest element kept: every "x" of every shape is read exactly once.
TEST(ReaderNesting, HtmlDeeperThanTheBoundKeepsEveryText) {
    struct Case {
        const char *name;
        QString open;
        QString close;
        int depth;
        int maxBlocks;
    };
    // With an "x" at each level, a level that is dropped would take its text along. Each level
    // kept may give a block of its own, so 600 leaves some room over 512, while a block for each
    // tag would give 100,000.
    const std::vector<Case> cases = {
        {"divs", QStringLiteral("<div>x"), QStringLiteral("</div>"), 100000, 600},
        {"list items", QStringLiteral("<ul><li>x"), QStringLiteral("</li></ul>"), 100000, 600},
        {"blockquotes", QStringLiteral("<blockquote>x"), QStringLiteral("</blockquote>"), 100000, 600},
        {"figures", QStringLiteral("<figure>x"), QStringLiteral("</figure>"), 100000, 600},
        // Rows of nested tables are rows of the outer table; a cell leaves them out.
        {"tables", QStringLiteral("<table><tr><td>x"), QStringLiteral("</td></tr></table>"), 2000, 1},
    };
    for (const Case &c : cases) {
        const DocumentPtr document = HtmlCodec::decode(c.open.repeated(c.depth) + c.close.repeated(c.depth));
        EXPECT_LE(document->blockCount(), c.maxBlocks) << c.name;
        // An exact count catches both errors: fewer means that text was lost with a tag, more
        // means that a nested element was read once by itself and again as part of its parent.
        EXPECT_EQ(PlainTextCodec::encode(*document).count(u'x'), c.depth) << c.name;
    }
}

// Blockquotes nested in blockquotes quote every block once and keep their order.
TEST(ReaderNesting, HtmlNestedBlockquotesQuoteEachBlockOnce) {
    // 300 levels stay below the 512 at which tags are dropped, so this exercises the reader's own
    // walk. The paragraphs "1" stand before the nested quote and the paragraphs "2" after it,
    // which shows the order on the way in and on the way out.
    const QString html = QStringLiteral("<blockquote><p>1</p>").repeated(300) + QStringLiteral("<hr>") +
                         QStringLiteral("<p>2</p></blockquote>").repeated(300) + QStringLiteral("<p>after</p>");
    const DocumentPtr document = HtmlCodec::decode(html);
    // 300 paragraphs before, 300 after and the one outside the quotes. The <hr> in the middle adds
    // no block.
    ASSERT_EQ(document->blockCount(), 601);
    for (int i = 0; i < 600; ++i) {
        const auto *text = document->block(i)->as<TextBlockNode>();
        // as<TextBlockNode>() gives null for a block of another type, so the test stops here
        // before the pointer is used.
        ASSERT_TRUE(text) << i;
        EXPECT_TRUE(text->attributes().quoted.value_or(false)) << i;
        EXPECT_EQ(text->plainText(), i < 300 ? QStringLiteral("1") : QStringLiteral("2")) << i;
    }
    // An unset value counts as not quoted, so the quote must end with its last closing tag and not
    // spill over to what follows.
    EXPECT_FALSE(document->block(600)->as<TextBlockNode>()->attributes().quoted.value_or(false));
}

// Pastes on which the parser fails one of its own assertions read as an empty
// paragraph instead of ending the program.
TEST(ReaderNesting, HtmlTheParserGivesUpOnReadsAsNothing) {
    for (const char *html : {"<math id=\"98\"><tr><mi><nobr><select></select><td><caption id=\"323\"><select/>"
                             "<input id=\"386\"></body>t",
                             "<math><table/><math><td><mi>tt<select></select></table><select/><caption/>t",
                             "<table><math><select><mi>t<select><td><font>"}) {
        const DocumentPtr document = HtmlCodec::decode(QString::fromUtf8(html));
        // Even input that yields nothing must give a block, so callers may take block(0) of what
        // the HTML reader returns.
        ASSERT_GE(document->blockCount(), 1) << html;
    }
    // Read after the failures above, to show that giving up on one paste leaves nothing behind
    // that spoils the next.
    EXPECT_EQ(PlainTextCodec::encode(*HtmlCodec::decode(QStringLiteral("<p>still <b>read</b></p>"))),
              QStringLiteral("still read"));
}

TEST(HostileJson, ValuesTooDeepForTheLibraryAreRefusedByTheReader) {
    struct Case {
        const char *name;
        std::string source;
        QString message;
    };
    // Each source goes to both readers and must give the same message, although the legacy form is
    // an array and most of these are objects. The refusal thus comes from reading the text, before
    // its shape is looked at. The largest double is about 1.8e308, so 1e999 and -1e400 have no
    // finite value. The unclosed source shows that the depth is reported before the missing
    // brackets are.
    const std::vector<Case> cases = {
        {"nested objects in an unknown member",
         R"({"version":1,"blocks":[],"x":)" + repeated(R"({"a":)", 100000) + "1" + repeated("}", 100000) + "}",
         QStringLiteral("Source is nested too deeply.")},
        {"video asset id of nested arrays",
         R"({"version":1,"blocks":[{"id":"v","type":"video","assetId":)" + repeated("[", 80000) +
             repeated("]", 80000) + "}]}",
         QStringLiteral("Source is nested too deeply.")},
        {"embed data nested deep",
         R"({"version":1,"blocks":[{"id":"e","type":"embed","embedType":"x","data":{"k":)" + repeated("[", 100000) +
             repeated("]", 100000) + "}}]}",
         QStringLiteral("Source is nested too deeply.")},
        {"version beyond the double range", R"({"version":1e999,"blocks":[]})",
         QStringLiteral("Source is not valid JSON.")},
        {"width beyond the double range", R"({"blocks":[{"type":"image","width":-1e400}]})",
         QStringLiteral("Source is not valid JSON.")},
        {"deep but unclosed", repeated("[", 5000), QStringLiteral("Source is nested too deeply.")},
        {"bad escape", R"({"blocks":[{"id":"\x"}]})", QStringLiteral("Source is not valid JSON.")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeFailure(c.source), c.message) << c.name;
        EXPECT_EQ(legacyFailure(c.source), c.message) << c.name;
    }
    // Within the bound, deep values in data read, copy, compare and write back.
    const std::string within = R"({"version":1,"blocks":[{"id":"e","type":"embed","embedType":"x","data":{"k":)" +
                               repeated("[", 900) + repeated("]", 900) + "}}]}";
    EXPECT_EQ(RichTextJsonCodec::encodeUtf8(*RichTextJsonCodec::decodeUtf8(within)), within);
}

// Values built in memory are walked without recursion at any depth.
TEST(HostileJson, DeepValuesInMemoryAreWrittenCopiedAndCompared) {
    // 100,000 levels are more than the reader accepts from text, so this value can come from
    // memory alone and is not read back here.
    const auto embed = BlockEmbedNode::create(QStringLiteral("e"), QStringLiteral("x"), Json{{"k", deepArray(100000)}});
    const std::string text = RichTextJsonCodec::encodeBlockUtf8(*embed);
    EXPECT_EQ(text, R"({"id":"e","type":"embed","embedType":"x","data":{"k":)" + repeated("[", 100000) + "1" +
                        repeated("]", 100000) + "}}");
    EXPECT_EQ(detail::jsonText(toJson(*embed)), text);
    const BlockPtr copy = embed->copy();
    EXPECT_TRUE(detail::sameBlockValue(*copy, *embed));
    // 100,000 opening brackets, the digit 1 and 100,000 closing brackets.
    EXPECT_EQ(jsonValueText(deepArray(100000)).size(), 200001);
    // Inline embeds have a copy and a comparison of their own, so they are checked besides the
    // block.
    const auto inlineEmbed = InlineEmbed::create(QStringLiteral("x"), Json{{"k", deepArray(100000)}});
    EXPECT_TRUE(detail::sameInlineValue(*inlineEmbed->copy(), *inlineEmbed));
}

TEST(HostileJson, LoneSurrogatesAreStoredAsEscapesAndReadBack) {
    // The "b" keeps the high half apart from the low half U+DC00; side by side they would form a
    // valid pair. The last piece is U+1F600, a complete pair, which must not be torn into escapes.
    const QString text = QStringLiteral("a") + loneHigh() + QStringLiteral("b") + QChar(0xDC00) + QString::fromUtf8("\xF0\x9F\x98\x80");
    const auto block = TextBlockNode::paragraph(text, InlineList{TextRun::create(text)});
    const DocumentPtr document = RichTextDocument::create(1, BlockVector{block});
    const std::string stored = RichTextJsonCodec::encodeUtf8(*document);
    EXPECT_EQ(stored, R"({"version":1,"blocks":[{"id":"a\ud83db\udc00)"
                      "\xF0\x9F\x98\x80"
                      R"(","type":"paragraph","content":[{"type":"text","text":"a\ud83db\udc00)"
                      "\xF0\x9F\x98\x80"
                      R"("}]}]})");
    const DocumentPtr read = RichTextJsonCodec::decodeUtf8(stored);
    // The same text serves as id and as content, so both paths through the reader have to restore
    // the halves.
    EXPECT_EQ(read->block(0)->id(), text);
    EXPECT_EQ(read->block(0)->plainText(), text);
    EXPECT_EQ(RichTextJsonCodec::encodeUtf8(*read), stored);

    // An escaped lone surrogate in a stored note, in text and in embed data, no longer
    // fails the whole note; upper-case escapes read the same.
    const std::string note = R"({"version":1,"blocks":[{"id":"p","type":"paragraph","content":[)"
                             R"({"type":"text","text":"x\uD83D"},)"
                             R"({"type":"embed","embedType":"mention","data":{"label":"\udc00y"}}]}]})";
    const DocumentPtr fromNote = RichTextJsonCodec::decodeUtf8(note);
    // The embed counts as one character in the plain text, U+FFFC, whatever its data holds.
    EXPECT_EQ(fromNote->block(0)->plainText(), QStringLiteral("x") + loneHigh() + QChar(0xFFFC));
    EXPECT_EQ(RichTextJsonCodec::encodeUtf8(*fromNote),
              R"({"version":1,"blocks":[{"id":"p","type":"paragraph","content":[)"
              R"({"type":"text","text":"x\ud83d"},)"
              R"({"type":"embed","embedType":"mention","data":{"label":"\udc00y"}}]}]})");
    EXPECT_EQ(LegacyZovJsonCodec::decodeUtf8(R"([{"type":"text","text":"\ud83d"}])")->block(0)->plainText(),
              loneHigh());
}

TEST(HostileJson, ParserReadsWhatTheJsonLibraryReads) {
    // The numbers sit at the edges of the 64-bit types: 18446744073709551615 is the largest
    // unsigned value and 18446744073709551616 no longer fits, and the same holds for the two
    // negative ones. The repeated member "a" checks that both parsers settle duplicates alike.
    const std::vector<std::string> valid = {
        "0", "-0", "-0.0", "1.5e3", "1E-400", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "123456789012345678901234567890", "0.1", "1e308", "true", "false", "null",
        R"("")", R"("\"\\\/\b\f\n\r\t\u0000\u00e9\uD83D\uDE00 é 中")", "\xEF\xBB\xBF {}", " [ 1 , [ ] , { } ] ",
        R"({"a":1,"b":[{"c":null}],"a":2})", R"({"":{"":""}})",
        // Runs of ASCII and multi-byte characters between escapes.
        "\"abc中文😀def\\n中\\\"文 é\"", "[\"中\",\"😀😀\",{\"键\":\"值\"}]",
    };
    for (const std::string &text : valid) {
        const Json expected = Json::parse(text);
        const Json actual = detail::parseJsonText(text);
        EXPECT_EQ(actual.dump(), expected.dump()) << text;
        // The printed text alone is not enough, since a signed and an unsigned integer of equal
        // value print the same.
        EXPECT_EQ(actual.type(), expected.type()) << text;
        EXPECT_EQ(detail::jsonText(actual), expected.dump()) << text;
    }
    // Among the bytes, C0 AF is an overlong form, ED A0 80 encodes a surrogate, F5 starts beyond
    // U+10FFFF, and E4 B8 lacks its third byte. UTF-8 allows none of these.
    const std::vector<std::string> invalid = {
        "", " ", "{", "[1,]", "{\"a\"}", "{\"a\":}", "01", "1.", ".5", "-", "1e", "+1", "tru", "nul", "[1 2]",
        "\"a", "\"\x01\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\\u12\"", "\"\\q\"", "{} x", "1e999", "[\"\xFF\"]",
        // Ill-formed UTF-8 after well-formed characters of the same run, and a run cut short.
        "\"中文\xE4\xB8\"", "\"ab\xE4\xB8\x41\"", "\"中\x80文\"", "\"中\xF5\x80\x80\x80\"", "\"中文", "\"中\x01\"",
    };
    for (const std::string &text : invalid) {
        EXPECT_THROW(detail::parseJsonText(text), detail::JsonTextError) << text;
        // The library must refuse the same text, so that both lists describe one language and not
        // just the habits of our own parser.
        EXPECT_FALSE(Json::accept(text)) << text;
    }
}

TEST(HostileJson, HugeIndentsAreClampedBeforeAnyWriterSeesThem) {
    const std::string source = R"({"version":1,"blocks":[{"id":"l","type":"listItem","attrs":{"indent":2147483647},)"
                               R"("content":[{"type":"text","text":"x"}]}]})";
    const DocumentPtr document = RichTextJsonCodec::decodeUtf8(source);
    // Clamped while reading. A writer that puts two spaces per level would otherwise have to
    // produce over four billion of them.
    EXPECT_EQ(document->block(0)->attributes().indent, 8);
    // Markdown holds a first item at the outer level only (further in is code).
    EXPECT_EQ(MarkdownCodec::encode(*document), QStringLiteral("- x"));
    // Eight levels at two spaces each give the 16 spaces before the marker.
    EXPECT_EQ(PlainTextCodec::encode(*document), QStringLiteral("                - x"));
    // The legacy form holds the indent as a string, and 99999999999 does not fit in 32 bits. It
    // must end at the upper limit and not wrap round to some other number.
    EXPECT_EQ(LegacyZovJsonCodec::decodeUtf8(R"([{"type":"text","itemType":"li","indent":"99999999999"}])")
                  ->block(0)
                  ->attributes()
                  .indent,
              8);
    // Markdown: a marker that far in is code; items nested deeper than the schema holds
    // stay at its deepest indent.
    const DocumentPtr far = MarkdownCodec::decode(QString(100000, u' ') + QStringLiteral("- x"));
    // Four or more spaces open indented code in Markdown, so the marker is part of the code and no
    // item is made.
    ASSERT_EQ(far->blockCount(), 1);
    EXPECT_EQ(far->block(0)->type(), BlockType::code);
    EXPECT_FALSE(far->block(0)->attributes().indent);
    QString nested;
    // The content of "- " starts two columns after the marker, so two more spaces on each line
    // make each item the child of the one before: 40 items at depths 0 to 39.
    for (int depth = 0; depth < 40; ++depth)
        nested += QString(2 * depth, u' ') + QStringLiteral("- x\n");
    const DocumentPtr deep = MarkdownCodec::decode(nested);
    ASSERT_EQ(deep->blockCount(), 40);
    EXPECT_EQ(deep->block(39)->attributes().indent, 8);
    EXPECT_EQ(HtmlCodec::decode(QStringLiteral("<p itemtype=\"li\" indent=\"2147483647\">x</p>"))
                  ->block(0)
                  ->attributes()
                  .indent,
              8);
}

namespace {

// Documents as the editor stores them: every block kind, a nested table, comments,
// revisions, and the Markdown reader's output for a GFM corpus.
std::vector<std::string> realDocuments() {
    // Returns stored text and not documents, because the mutations work on bytes. The first entry
    // is built by hand, the second comes from the corpus.
    std::vector<std::string> documents;
    TextAttributes marks;
    marks.bold = true;
    marks.url = QStringLiteral("https://example.com/a");
    // Names the thread "c1" built below, so the mark and the comment refer to each other as in a
    // stored note.
    marks.commentIds = {QStringLiteral("c1")};
    BlockAttributes listItem;
    listItem.listType = QStringLiteral("ordered");
    listItem.indent = 2;
    listItem.checked = true;
    ImageBlockFields image;
    image.assetId = QStringLiteral("img");
    image.width = 640;
    image.height = 480;
    // A width with a fraction, besides the whole numbers above, so that both kinds of number pass
    // through the writer.
    image.showWidth = 320.5;
    image.caption = QStringLiteral("图片");
    VideoBlockFields video;
    video.assetId = QStringLiteral("v");
    video.playbackUrl = QStringLiteral("https://example.com/v.mp4");
    video.aspectRatio = 1.5;
    video.uploadStatus = FileUploadStatus::uploaded;
    FileBlockFields file;
    file.assetId = QStringLiteral("f");
    file.name = QStringLiteral("a.pdf");
    file.size = 1234;
    const std::vector<BlockPtr> blocks = {
        TextBlockNode::create(QStringLiteral("h"), BlockType::heading,
                              InlineList{TextRun::create(QStringLiteral("标题 "), marks),
                                         InlineEmbed::create(QStringLiteral("formula"), Json{{"text", "x^2"}})}),
        TextBlockNode::create(QStringLiteral("l"), BlockType::listItem,
                              InlineList{TextRun::create(QStringLiteral("item 😀"))}, listItem),
        CodeBlockNode::create(QStringLiteral("c"), {QStringLiteral("int a;\n"), QStringLiteral("cpp")}),
        ImageBlockNode::create(QStringLiteral("i"), image),
        nestedTables(2),
        DividerBlockNode::create(QStringLiteral("d")),
        VideoBlockNode::create(QStringLiteral("v"), video),
        BlockEmbedNode::create(QStringLiteral("e"), QStringLiteral("chart"),
                               Json{{"series", Json::array({1, 2.5, "x", nullptr, true})}}),
        CalloutBlockNode::create(QStringLiteral("k"), InlineList{TextRun::create(QStringLiteral("note"))},
                                 QStringLiteral("warning"), QStringLiteral("T")),
        FileBlockNode::create(QStringLiteral("f"), file),
    };
    CommentThread thread;
    thread.id = QStringLiteral("c1");
    thread.anchor.blockId = QStringLiteral("h");
    thread.anchor.path = PositionPath::blockText(QStringLiteral("h"));
    // Ends after the two characters of "标题" in the heading "h", within its text.
    thread.anchor.endOffset = 2;
    CommentEntry entry;
    entry.id = QStringLiteral("m");
    entry.text = QStringLiteral("ok");
    thread.messages << entry;
    RevisionChange revision;
    revision.id = QStringLiteral("r");
    revision.range.blockId = QStringLiteral("l");
    revision.range.path = PositionPath::blockText(QStringLiteral("l"));
    revision.metadata = Json{{"k", 1}};
    documents.push_back(RichTextJsonCodec::encodeUtf8(*RichTextDocument::create(
        1, BlockVector(blocks), SharedList<CommentThread>({thread}), SharedList<RevisionChange>({revision}))));

    QFile corpus(QStringLiteral(ZORV_TEST_DATA_DIR "/codec/gfm_corpus.md"));
    // A function that returns a value cannot use ASSERT_TRUE. If the file does not open, the
    // failure is recorded and the run goes on with the text of an empty document.
    EXPECT_TRUE(corpus.open(QIODevice::ReadOnly));
    documents.push_back(RichTextJsonCodec::encodeUtf8(*MarkdownCodec::decode(QString::fromUtf8(corpus.readAll()))));
    return documents;
}

// Pieces a careless or hostile writer might put anywhere in the text.
const std::vector<std::string> &mutationPieces() {
    // Built once and handed out by reference, since mutate asks for the list at each edit. Some
    // pieces are whole values of the wrong type or size, others are bare members, brackets and
    // separators that break the structure around them.
    static const std::vector<std::string> pieces = {
        "1e999", "-1e999", "2147483647", "-2147483648", "9223372036854775808", "1e308", "-0", "0.5", "\"\"", "null",
        "true", "[]", "{}", "\"\\ud800\"", "\"\\udc00x\"", "\"inf\"", "\"nan\"", "\"-1\"", "\"1e400\"",
        "{\"type\":\"table\"}", "{\"type\":\"embed\"}", "[[[[[[[[", "]]]]", "\"table\"", "\"listItem\"", "\"video\"",
        "\"indent\":2147483647", "\"rowSpan\":-5", "\"level\":99", ",", ":", "\"\xE4\xB8\xAD\"", "\"\\u0000\"",
    };
    return pieces;
}

// Works on a copy, so the source can be used again. The generator comes by reference: its state
// moves on with each call, otherwise every call would make the same edits.
std::string mutate(const std::string &source, std::mt19937 &random) {
    std::string text = source;
    const int edits = std::uniform_int_distribution<int>(1, 4)(random);
    // An erase can leave the text empty. The loop must stop then, because text.size() - 1 would
    // wrap round to the largest size_t.
    for (int e = 0; e < edits && !text.empty(); ++e) {
        // Always an index inside the text, so none of the edits below throws. A length that
        // reaches past the end is cut off there by std::string.
        const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(random);
        const size_t length = std::uniform_int_distribution<size_t>(1, 12)(random);
        const auto &pieces = mutationPieces();
        const std::string &piece = pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0: text.erase(at, length); break;
        case 1: text.insert(at, piece); break;
        case 2: text.replace(at, length, piece); break;
        // Any byte at all, including ones that break the UTF-8 of a character or put a control
        // character into a string.
        case 3: text[at] = char(std::uniform_int_distribution<int>(0, 255)(random)); break;
        case 4: { // a value after a colon replaced
            const size_t colon = text.find(':', at);
            if (colon != std::string::npos) {
                // Looks for the next separator without regard to strings or nesting. In
                // "width":640,"height":480 the piece null gives "width":null,"height":480, but of
                // a value such as [1,2] just the "[1" is replaced, which leaves the rest behind as
                // broken structure.
                const size_t end = text.find_first_of(",}]", colon + 1);
                // Without a separator after the colon nothing is removed and the piece is
                // inserted. Without a colon from here on, the edit changes nothing.
                text.replace(colon + 1, end == std::string::npos ? 0 : end - colon - 1, piece);
            }
            break;
        }
        // substr makes a separate string of up to 96 bytes first, so the text is not read while it
        // is being changed.
        default: text.insert(at, text.substr(at, length * 8)); break; // a slice doubled
        }
    }
    return text;
}

} // namespace

// Each mutation reads or raises DocumentDecodeException; what reads is written by every
// writer and reads back to the same text.
TEST(HostileJson, MutationsOfRealDocumentsReadOrFailCleanly) {
    const std::vector<std::string> documents = realDocuments();
    // A fixed seed makes each run with the same standard library try the same mutations, so a
    // failure can be repeated.
    std::mt19937 random(20240517);
    int read = 0;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        // Takes the two documents in turn: even rounds mutate the first, odd rounds the second.
        const std::string source = mutate(documents[size_t(i) % documents.size()], random);
        DocumentPtr document;
        // An exception of any other type is not caught here and fails the test.
        try {
            document = RichTextJsonCodec::decodeUtf8(source);
        } catch (const DocumentDecodeException &) {
            ++refused;
        }
        try {
            // Runs whether or not the first reader refused, so the legacy reader sees all 3000
            // sources. Its document is not looked at.
            LegacyZovJsonCodec::decodeUtf8(source);
        } catch (const DocumentDecodeException &) {
        }
        // Null exactly when the first reader refused the source.
        if (!document)
            continue;
        ++read;
        const std::string written = RichTextJsonCodec::encodeUtf8(*document);
        // Compared with the first written text and not with the source, which may differ in
        // spacing or hold values that the reader clamps. Writing must reach its fixed point after
        // one pass.
        ASSERT_EQ(RichTextJsonCodec::encodeUtf8(*RichTextJsonCodec::decodeUtf8(written)), written) << source;
        const DocumentPtr normalized = DocumentSchema::defaultSchema().normalize(document);
        const std::string normalizedText = RichTextJsonCodec::encodeUtf8(*normalized);
        ASSERT_EQ(RichTextJsonCodec::encodeUtf8(*RichTextJsonCodec::decodeUtf8(normalizedText)), normalizedText);
        // These calls check no result. They have to finish without an exception, and as they stand
        // outside the try blocks, a reader that refuses its own writer's output fails the test.
        const QString markdown = MarkdownCodec::encode(*document);
        const QString html = HtmlCodec::encode(*document);
        PlainTextCodec::encode(*document);
        MarkdownCodec::decode(markdown);
        HtmlCodec::decode(html);
    }
    // Both outcomes occur often enough for the table to mean something.
    EXPECT_GT(read, 200);
    EXPECT_GT(refused, 300);
}

namespace {

// Adds a line break to each copy. A piece that already ends in one is thus followed by an empty
// line, which keeps the blocks of neighbouring copies apart.
QString repeatedLines(const QString &line, int count) { return (line + u'\n').repeated(count); }

} // namespace

// Markdown nested 100,000 deep, in every way it nests, reads without recursion and keeps
// its text; what the model holds of it (one quote, indents up to the schema's) stays within
// the model's bounds, and the writer writes it.
TEST(HostileMarkdown, DeepNestingReadsAndKeepsItsText) {
    constexpr int depth = 100000;
    struct Case {
        const char *name;
        QString markdown;
        QString text; // in the plain text of the document
    };
    // Where a piece opens several levels or takes several characters, it is repeated fewer times,
    // which keeps the inputs at a comparable size. A case with an empty text makes no claim about
    // what remains.
    const std::vector<Case> cases = {
        {"quotes", QString(depth, u'>') + QStringLiteral(" end"), QStringLiteral("end")},
        {"list items on one line", QStringLiteral("- ").repeated(depth) + QStringLiteral("end"), QStringLiteral("end")},
        {"quoted items", QStringLiteral("> - ").repeated(depth / 2) + QStringLiteral("end"), QStringLiteral("end")},
        {"emphasis", QString(depth, u'*') + QStringLiteral("end") + QString(depth, u'*'), QStringLiteral("end")},
        {"underscores", QString(depth, u'_') + QStringLiteral("end") + QString(depth, u'_'), QStringLiteral("end")},
        {"brackets", QString(depth, u'[') + QStringLiteral("end") + QString(depth, u']') + QStringLiteral("(u)"),
         QStringLiteral("end")},
        {"links around pictures", QStringLiteral("[![").repeated(depth / 4) + QStringLiteral("end") +
                                      QStringLiteral("](i)](u)").repeated(depth / 4),
         QString()},
        {"underline tags", QStringLiteral("<u>").repeated(depth / 3) + QStringLiteral("end") +
                               QStringLiteral("</u>").repeated(depth / 3),
         QStringLiteral("end")},
        {"dollar signs", QStringLiteral("$a").repeated(depth / 2), QString()},
        {"indented items", [] {
             QString out;
             // Stops at 1000 levels because the spaces grow with the square of the depth: about a
             // million here, but ten billion at 100,000.
             for (int i = 0; i < 1000; ++i)
                 out += QString(2 * i, u' ') + QStringLiteral("- x\n");
             return out + QStringLiteral("end");
         }(),
         QStringLiteral("end")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentPtr document = MarkdownCodec::decode(c.markdown);
        ASSERT_GT(document->blockCount(), 0);
        QString plain;
        // Joins the text of the blocks without separators, so it does not matter in which block
        // the word ends up.
        document->forEachBlock([&](int, const BlockPtr &block) {
            plain += block->plainText();
            EXPECT_LE(block->attributes().indent.value_or(0), 8);
        });
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(plain.contains(c.text));
        }
        EXPECT_FALSE(MarkdownCodec::encode(*document).isEmpty());
    }
}

// Large Markdown of many blocks, and one paragraph of 2 MB, read whole (100 MB is in the
// codec benchmark).
TEST(HostileMarkdown, LargeTextReads) {
    const QString blocks = repeatedLines(QStringLiteral("# Title\n\nSome *text* with a [link](u) and `code`.\n\n"
                                                        "- item one\n  wrapped\n- item two\n\n| a | b |\n|---|---|\n"
                                                        "| 1 | 2 |\n\n```\ncode\n```\n"),
                                         5000);
    const DocumentPtr document = MarkdownCodec::decode(blocks);
    // Each copy gives a heading, a paragraph, two items, a table and a code block. The line
    // "wrapped" goes on the first item and is no block.
    EXPECT_EQ(document->blockCount(), 5000 * 6);
    const QString paragraph = QStringLiteral("word *emphasis* ").repeated(125000);
    const DocumentPtr one = MarkdownCodec::decode(paragraph);
    ASSERT_EQ(one->blockCount(), 1);
    // Each piece loses its two asterisks, 14 characters instead of 16, and the space at the very
    // end is trimmed: 14 * 125000 - 1 = 1749999.
    EXPECT_EQ(one->block(0)->plainText().size(), QStringLiteral("word emphasis ").size() * 125000 - 1);
}

// Shapes the parser reads in more than linear time are read as text past a bound, so that a
// short text never takes seconds and gigabytes: tables that would be too large (2,000
// columns by 20,000 short rows took 12 s and 9 GB), rows of thousands of cells, and lines
// that open thousands of quotes or items before many lines that go on them (50,000 of each
// took 9 to 28 s). Below the bounds nothing changes.
TEST(HostileMarkdown, ShapesThatCostMoreThanTheirSizeReadAsText) {
    // Joins the cells without outer bars: row(3, "b") is "b|b|b". With "-" as the cell it makes
    // the delimiter line that a table needs under its header.
    const auto row = [](int cells, const char *cell) {
        QStringList parts;
        for (int i = 0; i < cells; ++i)
            parts << QString::fromLatin1(cell);
        return parts.join(u'|') + u'\n';
    };
    const auto tableOf = [&](int columns, int rows, const char *cell) {
        return row(columns, "h") + row(columns, "-") + row(columns, cell).repeated(rows);
    };
    struct Case {
        const char *name;
        QString markdown;
        bool table;           // still a table
        QString text = {};    // in the document's plain text
    };
    // What counts is the size of the table that would result. 2000 columns by 100 rows are 200,000
    // cells, and the short rows come to the same, since each is filled up to the header's width.
    // 100 columns by 900 rows, 90,000 cells, stay a table. In the third case the header is small
    // and the rows themselves hold thousands of cells.
    const std::vector<Case> cases = {
        {"a wide table of many cells", tableOf(2000, 100, "b"), false, QStringLiteral("b|b")},
        {"a wide header over short rows", row(2000, "h") + row(2000, "-") + QStringLiteral("b\n").repeated(100), false},
        {"rows of many cells under a small header",
         QStringLiteral("a|b\n-|-\n") + (QString(12000, u'|') + u'\n').repeated(3), false},
        {"a quoted wide table", [&] {
             QString out;
             // split also returns the empty piece after the last line break, so the quote ends
             // with one line that has no content.
             for (const QString &line : tableOf(2000, 60, "b").split(u'\n'))
                 out += QStringLiteral("> ") + line + u'\n';
             return out;
         }(),
         false},
        {"a table within the bounds", tableOf(100, 900, "b"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentPtr document = MarkdownCodec::decode(c.markdown);
        bool table = false;
        QString plain;
        document->forEachBlock([&](int, const BlockPtr &block) {
            table = table || block->type() == BlockType::table;
            plain += block->plainText();
        });
        EXPECT_EQ(table, c.table);
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(plain.contains(c.text));
        }
    }

    // 50,000 quotes, then lines that go on the quoted paragraph: 32 quotes, the rest text.
    const DocumentPtr quotes = MarkdownCodec::decode(QString(50000, u'>') + QStringLiteral(" a\n") +
                                                     QStringLiteral("lazy\n").repeated(50000));
    // The lines after the first have no marker of their own, yet go on the paragraph in the quote,
    // so everything is one block.
    ASSERT_EQ(quotes->blockCount(), 1);
    EXPECT_TRUE(quotes->block(0)->attributes().quoted.value_or(false));
    // The first 32 markers open quotes and the other 49,968 stay as text. The line break before
    // "lazy" reads as a space.
    EXPECT_TRUE(quotes->block(0)->plainText().startsWith(QString(50000 - 32, u'>') + QStringLiteral(" a lazy")));
    // 50,000 items on one line, then lines that go on the innermost: 32 items, the rest text.
    const DocumentPtr items = MarkdownCodec::decode(QStringLiteral("- ").repeated(50000) + QStringLiteral("a\n") +
                                                    QStringLiteral("lazy\n").repeated(50000));
    // Each marker that is read opens an item inside the one before, so 32 markers give 32 blocks;
    // the last holds the text and has its indent clamped to 8.
    ASSERT_EQ(items->blockCount(), 32);
    EXPECT_EQ(items->block(31)->attributes().indent, 8);
    // 49,967 markers and the one in "- a lazy" make the 49,968 left over after 32.
    EXPECT_TRUE(items->block(31)->plainText().startsWith(QStringLiteral("- ").repeated(50000 - 33) +
                                                          QStringLiteral("- a lazy")));
    // Below the bound, and code, dividers and ordinary deep nesting are read as they are.
    struct Kept {
        const char *name;
        QString markdown;
        std::string expected; // the first block, without its id
    };
    // The last two cases have as many markers as the one above, but few or no lines that go on the
    // paragraph. There each marker is still read as a quote and the text is just "a" or "a b c",
    // so the bound depends on the lines that follow as well as on the markers.
    const std::vector<Kept> kept = {
        {"code holding many markers", QStringLiteral("```\n") + QString(100, u'>') + QStringLiteral("\n```"),
         R"({"type":"code","code":")" + std::string(100, '>') + R"("})"},
        {"a divider of many dashes", QStringLiteral("- ").repeated(100), R"({"type":"divider"})"},
        {"32 quotes", QString(32, u'>') + QStringLiteral(" a"),
         R"({"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"a"}]})"},
        {"50,000 quotes and no line after them", QString(50000, u'>') + QStringLiteral(" a\n\nafter"),
         R"({"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"a"}]})"},
        {"50,000 quotes and a few lines after them", QString(50000, u'>') + QStringLiteral(" a\nb\nc"),
         R"({"type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"a b c"}]})"},
    };
    for (const Kept &k : kept) {
        const DocumentPtr document = MarkdownCodec::decode(k.markdown);
        ASSERT_GT(document->blockCount(), 0) << k.name;
        zorv::Json block = toJson(*document->block(0));
        // The expected text has no id, so it has to go before the comparison. The order of the
        // members counts too: "type" must stand before "attrs" and "content".
        block.erase("id");
        EXPECT_EQ(block.dump(), k.expected) << k.name;
    }
}
