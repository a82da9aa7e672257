/*
 * Fixes the JSON form of rich text documents in both directions. Documents built by hand are
 * encoded and compared byte for byte, and loosely written JSON is decoded and encoded again to
 * show what the reader made of it. Further tests look at decoded records directly, at the messages
 * and causes of decode failures, at numbers outside the integer ranges, and at the agreement
 * between the direct text writer and the JSON value writer. richDocument() is the common sample,
 * so a change to it also changes the long expected string in the byte test.
 */
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include "core/model/json_text.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

std::string encode(const DocumentPtr &document) { return RichTextJsonCodec::encodeUtf8(*document); }
// Shows the reader through the writer. A value that the writer leaves out cannot be told from one
// that was never read, which is why some checks look at the decoded document instead.
std::string reencode(const std::string &source) { return encode(RichTextJsonCodec::decodeUtf8(source)); }
// The argument is pasted between the array brackets as it is, so a case can pass several blocks
// separated by commas.
std::string oneBlock(const std::string &block) { return R"({"version":1,"blocks":[)" + block + "]}"; }

DocumentPtr richDocument() {
    TextAttributes bold;
    bold.bold = true;
    // Too large for a signed 32-bit integer; it has to come out as the positive decimal
    // 4294901760.
    bold.color = 0xFFFF0000LL;
    // Whole reals keep their fraction in the output, so this is written as 14.0 and not as 14.
    bold.fontSize = 14.0;
    bold.url = QStringLiteral("https://example.com/a b");
    bold.commentIds = {QStringLiteral("c1")};
    BlockAttributes heading;
    heading.level = 2;
    heading.alignment = QStringLiteral("center");
    // The quote, backslash and newline must be escaped, while the accented and Chinese letters
    // stay as plain UTF-8. The embed beside the run shows that mixed inline content keeps its
    // order.
    InlineList content{TextRun::create(QStringLiteral("héllo \"中文\"\\\n"), bold),
                       InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "x^2"}})};

    ImageBlockFields image;
    image.assetId = QStringLiteral("a1");
    image.width = 640;
    image.height = 480;
    image.showWidth = 300.0;
    image.altText = QStringLiteral("Alt");

    VideoBlockFields video;
    video.assetId = QStringLiteral("v");
    video.aspectRatio = 2.0;
    video.uploadStatus = FileUploadStatus::failed;

    FileBlockFields file;
    file.assetId = QStringLiteral("f");
    file.name = QStringLiteral("a.pdf");
    file.size = 12;

    // Everything but the id and the blocks keeps its default here, so the cell is expected to have
    // just those two keys. The next cell sets the optional ones.
    TableCellNode::Fields plainCell;
    plainCell.id = QStringLiteral("t-r0-c0");
    plainCell.blocks = BlockVector{TextBlockNode::paragraph(QStringLiteral("p"))};
    TableCellNode::Fields merged;
    merged.id = QStringLiteral("t-r0-c1");
    merged.rowSpan = 2;
    merged.isHeader = true;
    merged.backgroundColor = 0xFF00FF00LL;
    merged.alignment = QStringLiteral("right");
    // A covered cell is still written as an element of its row, with its id, an empty blocks array
    // and the flag, so the shape of the table survives a round trip.
    TableCellNode::Fields covered;
    covered.id = QStringLiteral("t-r1-c1");
    covered.covered = true;
    TableModel table;
    table.rows = SharedList<TableRow>{TableRow{TableCellNode::create(plainCell), TableCellNode::create(merged)},
                                      TableRow{TableCellNode::create(covered)}};
    // Columns are integer keys in the model but string keys in JSON: 1 becomes "1", and the width
    // under 0 becomes "0":120.0.
    table.columnAlignments[1] = QStringLiteral("center");
    table.columnWidths[0] = 120.0;

    CommentThread thread;
    thread.id = QStringLiteral("c1");
    // The fields follow the order blockId, blockIndex, path, startOffset, endOffset. The zero
    // index and zero start are written too, unlike many other defaults.
    thread.anchor = {QStringLiteral("h"), 0, PositionPath::blockText(QStringLiteral("h")), 0, 5};
    CommentEntry entry;
    entry.id = QStringLiteral("m1");
    entry.authorName = QStringLiteral("Ann");
    entry.text = QStringLiteral("ok");
    // Six milliseconds and seven microseconds give the six-digit fraction .006007. The thread's
    // own time has 120 milliseconds and no microseconds, so it ends in the three digits .120.
    entry.createdAt = Moment::utc(2024, 1, 2, 3, 4, 5, 6, 7);
    thread.messages << entry;
    thread.createdAt = Moment::utc(2024, 1, 2, 3, 4, 5, 120);
    // The status is left alone, and the expected text has "open" next to a resolvedAt. The writer
    // does not derive one from the other.
    thread.resolvedAt = Moment::utc(2024, 1, 3);

    RevisionChange revision;
    revision.id = QStringLiteral("r1");
    revision.type = RevisionChangeType::delete_;
    // The block id names "h" while the path leads into table "t". Both must come out as given,
    // since the path is not rebuilt from the id when one is present.
    revision.range = {QStringLiteral("h"), 0, PositionPath::tableCellText(QStringLiteral("t"), 1, 0), 1, 2};
    revision.createdAt = Moment::utc(2024, 5, 6);
    revision.authorId = QStringLiteral("u");
    // The same attributes as on the text run, so the revision must write them in the same form,
    // comment ids included.
    revision.afterAttrs = bold;
    revision.metadata = Json{{"k", 1.5}};

    // The callout gets " Warning ", " Title " and a blank last argument. The expected text has
    // "warning" and "Title" and no key for the blank one, so trimming and lower-casing happen
    // before writing.
    return RichTextDocument::create(
        1,
        BlockVector{TextBlockNode::create(QStringLiteral("h"), BlockType::heading, content, heading),
                    CodeBlockNode::create(QStringLiteral("c"), {QStringLiteral("  a\tb  \n"), QStringLiteral("cpp")}),
                    ImageBlockNode::create(QStringLiteral("i"), image),
                    TableBlockNode::create(QStringLiteral("t"), table),
                    DividerBlockNode::create(QStringLiteral("d")),
                    VideoBlockNode::create(QStringLiteral("v"), video),
                    BlockEmbedNode::create(QStringLiteral("e"), QStringLiteral("formula"), Json{{"latex", "y"}}),
                    CalloutBlockNode::create(QStringLiteral("k"), {}, QStringLiteral(" Warning "),
                                             QStringLiteral(" Title "), QStringLiteral(" ")),
                    FileBlockNode::create(QStringLiteral("f"), file)},
        SharedList<CommentThread>{thread}, SharedList<RevisionChange>{revision});
}

} // namespace

TEST(RichTextJsonCodec, EncodesByteForByte) {
    // The version and the blocks array are written even for an empty document, while comments and
    // revisions get no key when there are none.
    EXPECT_EQ(encode(RichTextDocument::create()), R"({"version":1,"blocks":[]})");
    // A null QString as id is written as an empty string, and empty content as an empty array;
    // unset attributes leave no "attrs" key.
    EXPECT_EQ(encode(RichTextDocument::create(1, BlockVector{TextBlockNode::paragraph(QString())})),
              R"({"version":1,"blocks":[{"id":"","type":"paragraph","content":[]}]})");

    // The comparison is on bytes, so key order, spacing and number form all count. A new optional
    // field must leave no key while it has its default, or this string changes for every block
    // that has the field.
    const std::string expected =
        R"({"version":1,"blocks":[)"
        R"({"id":"h","type":"heading","attrs":{"level":2,"alignment":"center"},"content":[)"
        R"({"type":"text","text":"héllo \"中文\"\\\n","attrs":{"color":4294901760,"bold":true,"fontSize":14.0,)"
        R"("url":"https://example.com/a b","commentIds":["c1"]}},)"
        R"({"type":"embed","embedType":"formula","data":{"latex":"x^2"}}]},)"
        R"({"id":"c","type":"code","code":"  a\tb  \n","language":"cpp"},)"
        R"({"id":"i","type":"image","assetId":"a1","width":640,"height":480,"showWidth":300.0,"altText":"Alt"},)"
        R"({"id":"t","type":"table","table":{"rows":[[{"id":"t-r0-c0","blocks":[{"id":"p","type":"paragraph","content":[]}]},)"
        R"({"id":"t-r0-c1","blocks":[],"rowSpan":2,"isHeader":true,"backgroundColor":4278255360,"alignment":"right"}],)"
        R"([{"id":"t-r1-c1","blocks":[],"covered":true}]],"columnAlignments":{"1":"center"},"columnWidths":{"0":120.0}}},)"
        R"({"id":"d","type":"divider"},)"
        R"({"id":"v","type":"video","assetId":"v","aspectRatio":2.0,"uploadStatus":"failed"},)"
        R"({"id":"e","type":"embed","embedType":"formula","data":{"latex":"y"}},)"
        R"({"id":"k","type":"callout","content":[],"variant":"warning","title":"Title"},)"
        R"({"id":"f","type":"file","assetId":"f","name":"a.pdf","size":12}],)"
        R"("comments":[{"id":"c1","anchor":{"blockId":"h","blockIndex":0,"path":["block","h","text"],"startOffset":0,"endOffset":5},)"
        R"("messages":[{"id":"m1","authorName":"Ann","text":"ok","createdAt":"2024-01-02T03:04:05.006007Z"}],)"
        R"("createdAt":"2024-01-02T03:04:05.120Z","status":"open","resolvedAt":"2024-01-03T00:00:00.000Z"}],)"
        R"("revisions":[{"id":"r1","type":"delete","status":"pending",)"
        R"("range":{"blockId":"h","blockIndex":0,"path":["block","t","row",1,"cell",0],"startOffset":1,"endOffset":2},)"
        R"("createdAt":"2024-05-06T00:00:00.000Z","authorId":"u",)"
        R"("afterAttrs":{"color":4294901760,"bold":true,"fontSize":14.0,"url":"https://example.com/a b","commentIds":["c1"]},)"
        R"("metadata":{"k":1.5}}]})";
    const DocumentPtr document = richDocument();
    EXPECT_EQ(encode(document), expected);
    // Reading back gives the same text, and the QString form is the same text.
    EXPECT_EQ(reencode(expected), expected);
    EXPECT_EQ(RichTextJsonCodec::encode(*document).toStdString(), expected);
}

TEST(RichTextJsonCodec, LocalTimesHaveNoZone) {
    CommentThread thread;
    // A local moment is written without the trailing Z that UTC moments get. The fraction is still
    // there, as .000, when no milliseconds were given.
    thread.createdAt = Moment::local(2024, 1, 2, 3, 4, 5);
    const Json json = toJson(thread);
    EXPECT_EQ(json["createdAt"], "2024-01-02T03:04:05.000");
}

// These inputs must decode without an exception: a value of the wrong kind is converted, replaced
// by a default or dropped. This tolerance belongs to particular fields and is no general rule, as
// the failure test below shows with other fields.
TEST(RichTextJsonCodec, ReaderCoercions) {
    // Whether text counts as a number depends on the field. Image width "640" reads as 640 and
    // file size "12" as 12, but indent "2" and rowSpan "2" leave nothing behind. Reals given for
    // integer fields lose their fraction: height 480.7 becomes 480 and level 3.7 becomes 3.
    struct Case {
        const char *name;
        std::string source;
        // Times come out normalised. 03:04:05+08:00 on 2 January is 19:04:05Z on 1 January, a date
        // alone becomes local midnight without a zone, and a missing or unreadable creation time
        // becomes the start of 1970 in UTC.
        std::string expected;
    };
    // Video fields fall back step by step. With no "aspectRatio" and a "ratio" of 0, the size
    // decides: 1920 / 1080 gives 1.7777777777777777. An "aspectRatio" of -1 is passed over for
    // "ratio", where the text "1.5" is accepted. In the same way a blank "poster" gives way to
    // "thumbnail".
    const std::vector<Case> cases = {
        {"version string", R"({"version":"2","blocks":[]})", R"({"version":1,"blocks":[]})"},
        {"version real", R"({"version":2.9})", R"({"version":2,"blocks":[]})"},
        {"blocks not array", R"({"blocks":{"id":"x"}})", R"({"version":1,"blocks":[]})"},
        {"quote block", oneBlock(R"({"id":"q","type":"quote","content":[{"text":"x"}]})"),
         oneBlock(R"({"id":"q","type":"paragraph","attrs":{"quoted":true},"content":[{"type":"text","text":"x"}]})")},
        {"unknown type", oneBlock(R"({"id":"u","type":"poem","content":[{"text":"x"}],"code":"c"})"),
         oneBlock(R"({"id":"u","type":"paragraph","content":[{"type":"text","text":"x"}]})")},
        {"non-object elements", R"({"blocks":[1,"s",{"type":"divider"}]})",
         oneBlock(R"({"id":"","type":"divider"})")},
        {"embed defaults", oneBlock(R"({"id":"p","content":[{"type":"embed"},7]},{"id":"e","type":"embed"})"),
         oneBlock(R"({"id":"p","type":"paragraph","content":[{"type":"embed","embedType":"unknown"}]},)"
                  R"({"id":"e","type":"embed","embedType":"custom"})")},
        {"quoted fallback", oneBlock(R"({"id":"a","attrs":{"quoted":"yes","quote":true,"level":3.7,"indent":"2"}})"),
         oneBlock(R"({"id":"a","type":"paragraph","attrs":{"level":3,"quoted":true},"content":[]})")},
        {"quoted string alone", oneBlock(R"({"id":"a","attrs":{"quoted":"yes"}})"),
         oneBlock(R"({"id":"a","type":"paragraph","content":[]})")},
        {"image", oneBlock(R"({"id":"i","type":"image","alt":"A","width":"640","height":480.7,"showHeight":"12"})"),
         oneBlock(R"({"id":"i","type":"image","assetId":"","width":640,"height":480,"showHeight":12.0,"altText":"A"})")},
        {"image bad size", oneBlock(R"({"id":"i","type":"image","width":"wide","height":true})"),
         oneBlock(R"({"id":"i","type":"image","assetId":"","width":0,"height":0})")},
        // Text that reads as infinity or not-a-number is no size, like any non-finite number.
        {"non-finite sizes as text",
         oneBlock(R"({"id":"i","type":"image","showWidth":"inf","showHeight":"NaN"},)"
                  R"({"id":"v","type":"video","showWidth":"-inf","showHeight":"nan","aspectRatio":"inf"})"),
         oneBlock(R"({"id":"i","type":"image","assetId":"","width":0,"height":0},)"
                  R"({"id":"v","type":"video","assetId":""})")},
        {"video aliases",
         oneBlock(R"({"id":5,"type":"video","url":"  http://v/a b ","ratio":0,"width":1920,"height":1080,)"
                  R"("poster":" ","thumbnail":"t.png","showWidth":"wide","uploadStatus":"uploading"})"),
         oneBlock(R"({"id":"5","type":"video","assetId":"","playbackUrl":"  http://v/a b ","coverUrl":"t.png",)"
                  R"("aspectRatio":1.7777777777777777,"uploadStatus":"uploading"})")},
        {"video ratio", oneBlock(R"({"id":"v","type":"video","aspectRatio":-1,"ratio":"1.5"})"),
         oneBlock(R"({"id":"v","type":"video","assetId":"","aspectRatio":1.5})")},
        {"callout", oneBlock(R"({"id":"k","type":"callout","variant":" WaRNing ","title":"  T  ","icon":" "})"),
         oneBlock(R"({"id":"k","type":"callout","content":[],"variant":"warning","title":"T"})")},
        {"callout info", oneBlock(R"({"id":"k","type":"callout","variant":"nope"})"),
         oneBlock(R"({"id":"k","type":"callout","content":[]})")},
        {"table cell",
         oneBlock(R"({"id":"t","type":"table","table":{"rows":[[{"id":"c","rowSpan":"2","columnSpan":1.0,)"
                  R"("alignment":""},3],"x"],"columnAlignments":{"1":"center"},"columnWidths":{"0":"x","2":5}}})"),
         oneBlock(R"({"id":"t","type":"table","table":{"rows":[[{"id":"c","blocks":[]}]],)"
                  R"("columnAlignments":{"1":"center"},"columnWidths":{"0":0.0,"2":5.0}}})")},
        {"table not object", oneBlock(R"({"id":"t","type":"table","table":[]})"),
         oneBlock(R"({"id":"t","type":"table","table":{"rows":[]}})")},
        {"file", oneBlock(R"({"id":"f","type":"file","size":"12","uploadStatus":"weird"})"),
         oneBlock(R"({"id":"f","type":"file","assetId":"","size":12})")},
        {"text attributes",
         oneBlock(R"({"id":"p","content":[{"text":"x","attrs":{"color":"red","background":255.9,"fontSize":12,)"
                  R"("commentIds":["a",1,"b"],"revisionIds":"r"}}]})"),
         oneBlock(R"({"id":"p","type":"paragraph","content":[{"type":"text","text":"x","attrs":{"background":255,)"
                  R"("fontSize":12.0,"commentIds":["a","b"]}}]})")},
        {"comment defaults", R"({"comments":[{"status":"RESOLVED","anchor":{"blockId":"b","path":"x"}}]})",
         R"({"version":1,"blocks":[],"comments":[{"id":"","anchor":{"blockId":"b","blockIndex":0,)"
         R"("path":["block","b","text"],"startOffset":0,"endOffset":0},"messages":[],)"
         R"("createdAt":"1970-01-01T00:00:00.000Z","status":"open"}]})"},
        {"paths",
         R"({"comments":[{"anchor":{"blockId":"a","path":["block","a","text",null,2.5,true]},"createdAt":"bad"}],)"
         R"("revisions":[{"range":{"blockId":"a","path":["block","a","text",null,2.5,true]},"type":"format",)"
         R"("beforeAttrs":{},"afterAttrs":"x","metadata":[1]}]})",
         R"({"version":1,"blocks":[],"comments":[{"id":"","anchor":{"blockId":"a","blockIndex":0,)"
         R"("path":["block","a","text","null",2,"true"],"startOffset":0,"endOffset":0},"messages":[],)"
         R"("createdAt":"1970-01-01T00:00:00.000Z","status":"open"}],"revisions":[{"id":"","type":"format",)"
         R"("status":"pending","range":{"blockId":"a","blockIndex":0,"path":["block","a","text",2],)"
         R"("startOffset":0,"endOffset":0},"createdAt":"1970-01-01T00:00:00.000Z"}]})"},
        {"revision range missing", R"({"revisions":[{"type":"nope","status":"accepted","range":1}]})",
         R"({"version":1,"blocks":[],"revisions":[{"id":"","type":"insert","status":"accepted",)"
         R"("range":{"blockId":"","blockIndex":0,"path":["block","","text"],"startOffset":0,"endOffset":0},)"
         R"("createdAt":"1970-01-01T00:00:00.000Z"}]})"},
        {"times with offsets",
         R"({"comments":[{"createdAt":"2024-01-02 03:04:05+08:00","updatedAt":"2024-01-02T03:04:05.5Z",)"
         R"("messages":[{"createdAt":"2024-01-02","text":"t","authorId":"u"},"m"]}]})",
         R"({"version":1,"blocks":[],"comments":[{"id":"","anchor":{"blockId":"","blockIndex":0,)"
         R"("path":["block","","text"],"startOffset":0,"endOffset":0},"messages":[{"id":"","authorId":"u",)"
         R"("authorName":"","text":"t","createdAt":"2024-01-02T00:00:00.000"}],)"
         R"("createdAt":"2024-01-01T19:04:05.000Z","status":"open","updatedAt":"2024-01-02T03:04:05.500Z"}]})"},
    };
    // The "paths" case holds a difference that is easy to lose. From the same array, a comment
    // anchor turns null, 2.5 and true into "null", 2 and "true", whereas a revision range keeps
    // the strings and the number and drops the other two.
    for (const Case &c : cases)
        EXPECT_EQ(reencode(c.source), c.expected) << c.name;
}

// Covers what encoding again would hide. An empty beforeAttrs object gets no key in the output,
// although in memory it is present and differs from an absent one.
TEST(RichTextJsonCodec, DecodedRecordsHoldReadValues) {
    const DocumentPtr document = RichTextJsonCodec::decodeUtf8(
        R"({"revisions":[{"beforeAttrs":{}}],"blocks":[{"id":"c","type":"code","code":"  x  \r\n"}]})");
    // Must stop the test on failure, because the lines below index the first revision.
    ASSERT_EQ(document->revisions().size(), 1);
    ASSERT_TRUE(document->revisions()[0].beforeAttrs.has_value());
    EXPECT_TRUE(document->revisions()[0].beforeAttrs->isEmpty());
    EXPECT_FALSE(document->revisions()[0].afterAttrs.has_value());
    auto code = blockCast<CodeBlockNode>(document->block(0));
    ASSERT_TRUE(code);
    // Leading and trailing spaces and the carriage return stay as they were; code text is not
    // trimmed and its line ends are not converted.
    EXPECT_EQ(code->code, QStringLiteral("  x  \r\n"));
    // Not normalised: a document without blocks stays without blocks.
    EXPECT_EQ(RichTextJsonCodec::decode(QStringLiteral("{}"))->blockCount(), 0);
}

// Decoding can fail at three stages, each with its own message: parsing the text, checking that
// the top level is an object, and building the document. The message stays the same whatever the
// detail, which is left to the cause.
TEST(RichTextJsonCodec, FailuresCarryFixedMessages) {
    struct Case {
        std::string source;
        QString message;
        // False for the cases where the text parses but the top level is an array, a string or a
        // number. The other failures carry the underlying error.
        bool hasCause;
    };
    const QString notJson = QStringLiteral("Source is not valid JSON.");
    const QString notObject = QStringLiteral("Rich text JSON must be an object.");
    const QString inflate = QStringLiteral("Failed to inflate document from JSON.");
    // Wrong kinds that are not tolerated. The id rule depends on the block: 7 as the id of a block
    // without a type throws, while the video case above reads 5 as "5". A column key must be a
    // number, so "a" fails even though a bad width value would merely read as 0.0.
    const std::vector<Case> cases = {
        {"{", notJson, true},
        {"", notJson, true},
        {"{\"blocks\":[]} x", notJson, true},
        {"[]", notObject, false},
        {"\"text\"", notObject, false},
        {"3", notObject, false},
        {oneBlock(R"({"id":"p","content":[{"text":5}]})"), inflate, true},
        {oneBlock(R"({"id":7})"), inflate, true},
        {oneBlock(R"({"id":"p","content":[{"text":"x","attrs":{"bold":"yes"}}]})"), inflate, true},
        {oneBlock(R"({"id":"p","attrs":{"checked":"yes"}})"), inflate, true},
        {oneBlock(R"({"id":"t","type":"table","table":{"columnWidths":{"a":1}}})"), inflate, true},
        {oneBlock(R"({"id":"t","type":"table","table":{"columnAlignments":{"0":1}}})"), inflate, true},
        {oneBlock(R"({"id":"i","type":"image","altText":3})"), inflate, true},
        {R"({"comments":[{"messages":[{"authorId":false}]}]})", inflate, true},
    };
    // An exception of another type is not caught here and ends the test, so the cases after it do
    // not run.
    for (const Case &c : cases) {
        try {
            RichTextJsonCodec::decodeUtf8(c.source);
            // Reached only when decoding succeeded. Without this line a source that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "decoded: " << c.source;
        } catch (const DocumentDecodeException &e) {
            EXPECT_EQ(e.message(), c.message) << c.source;
            EXPECT_EQ(bool(e.cause()), c.hasCause) << c.source;
            // The printed form is the type name and the fixed message; the cause adds nothing to
            // it.
            EXPECT_EQ(e.toString(), QStringLiteral("DocumentDecodeException: ") + c.message);
        }
    }
}

// The indent is clamped to what the schema keeps (0..8), so that no writer repeats
// its prefix billions of times.
TEST(RichTextJsonCodec, LargeNumbersAreClampedNotWrapped) {
    // Each number lies outside its field's range. The level stops at the largest 32-bit integer
    // and the indent at 0, the width (2^64 - 1) at 2^63 - 1 and the height at -2^63. The indent is
    // still written as 0, because it was set.
    const std::string source =
        oneBlock(R"({"id":"p","attrs":{"level":1e300,"indent":-99999999999},"content":[]},)"
                 R"({"id":"i","type":"image","width":18446744073709551615,"height":-1e300})");
    EXPECT_EQ(reencode(source),
              oneBlock(R"({"id":"p","type":"paragraph","attrs":{"level":2147483647,"indent":0},"content":[]},)"
                       R"({"id":"i","type":"image","assetId":"","width":9223372036854775807,"height":-9223372036854775808})"));
}

// The text writer and the JSON value writer give the same bytes, also for escapes,
// lone surrogates and reals in exponent form.
TEST(RichTextJsonCodec, TextWriterMatchesJsonValue) {
    // Values for which two separate number and string writers could easily differ: a real of 1e20,
    // a negative colour and control characters in a font name.
    TextAttributes odd;
    odd.fontSize = 1e20;
    odd.color = -5;
    odd.fontFamily = QStringLiteral("\x01\x1f\x7f");
    QString loneSurrogate = QStringLiteral("a");
    // Half of a surrogate pair, which has no valid UTF-8 form. It is appended as a QChar, and the
    // emoji after it adds a complete pair that must still be joined into one character.
    loneSurrogate += QChar(0xD800);
    loneSurrogate += QStringLiteral("b\U0001F600");
    ImageBlockFields image;
    // 0.1 has no exact binary form and -2.5e-7 is small enough for an exponent, so both writers
    // must agree on digits as well as on notation.
    image.showWidth = 0.1;
    image.showHeight = -2.5e-7;
    // A copy of the sample's block list, so the odd blocks can be appended while the comments and
    // revisions are taken over unchanged.
    std::vector<BlockPtr> blocks = richDocument()->blocks();
    // The broken string serves as the block id as well as the text, so ids pass through the same
    // escaping check.
    blocks.push_back(TextBlockNode::paragraph(loneSurrogate, InlineList{TextRun::create(loneSurrogate, odd),
                                                                        TextRun::create(QStringLiteral("\t\r\b\f/"))}));
    blocks.push_back(ImageBlockNode::create(QStringLiteral("i2"), image));
    const DocumentPtr document = RichTextDocument::create(7, BlockVector(blocks), richDocument()->comments(),
                                                          richDocument()->revisions());
    // Both sides must treat the lone surrogate alike. The comparison with the library's own dump()
    // is therefore kept for the sample document, whose text is valid.
    EXPECT_EQ(encode(document), detail::jsonText(toJson(*document)));
    // Repeats the comparison for one block at a time, which also covers encodeBlockUtf8 and
    // narrows a mismatch down to a block.
    for (const BlockPtr &block : blocks)
        EXPECT_EQ(RichTextJsonCodec::encodeBlockUtf8(*block), detail::jsonText(toJson(*block)));
    // Valid text gives exactly the JSON library's bytes.
    EXPECT_EQ(encode(richDocument()), toJson(*richDocument()).dump());
}
