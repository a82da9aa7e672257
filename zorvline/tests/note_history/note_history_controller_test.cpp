/*
 * Checks the version history of notes on three levels: the order and keyword match of version
 * records, the texts and change summaries built from them, and the controller that loads, selects
 * and restores versions. The first two levels call functions on records built in memory. The
 * controller tests save versions through the fixture and hand the controller a Source, whose query
 * and restore functions they wrap to count calls, hold answers back or fail. The list and the full
 * record of the selected version come from separate queries, so most of these tests run
 * loadHistory() and then waitLoaded() before they look at the selection.
 */
#include "note_history_fixture.h"

#include "features/note/desktop/history/desktop_note_history_texts.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QRegularExpression>

using namespace zorv;
using namespace zorv::historytest;

namespace {

// Fields whose argument is left out stay unset, so a test can tell a missing id, time or uuid from
// one with a value. The title is set even when it is empty.
ZorvNoteRecord historyRecord(const QString &title, std::optional<Moment> time, std::optional<std::int64_t> id = {},
                             const QString &uuid = {}) {
    ZorvNoteRecord r;
    r.title = title;
    r.updateTime = time;
    r.id = id;
    if (!uuid.isEmpty())
        r.uuid = uuid;
    return r;
}

// A record without a title gives an empty string instead of being skipped, so the result keeps one
// entry per record and positions can be compared.
QStringList historyTitles(const QList<ZorvNoteRecord> &records) {
    QStringList out;
    for (const ZorvNoteRecord &r : records)
        out << r.title.value_or(QString());
    return out;
}

} // namespace

// The input is shuffled so that each sort key has to decide at least one pair. Four records share
// the time t: ids 9 and 7 come first, larger id ahead, then the two without an id, where uuid b
// goes before uuid a. The two records without a time go last in spite of id 99, which shows that
// the time outranks the id; between them 99 still precedes 3.
TEST(NoteHistoryOrder, NewestTimeFirstThenLargerIdThenGreaterUuidVersionsWithoutTimeLast) {
    const Moment t = Moment::local(2024, 3, 5, 9, 7);
    // With no update time the create time stands in: t plus 30 seconds puts this record ahead of
    // id 9 at t, although its own id is 1.
    ZorvNoteRecord created = historyRecord(QStringLiteral("created only"), std::nullopt, 1);
    created.createTime = t.addSeconds(30);
    // The delete time stands in as well: t minus 30 seconds falls between the group at t and "old"
    // at t minus 60, although "old" has the larger id, 50.
    ZorvNoteRecord deletedOnly = historyRecord(QStringLiteral("delete time"), std::nullopt, 2);
    deletedOnly.deleteTime = t.addSeconds(-30);
    const QList<ZorvNoteRecord> sorted = DesktopNoteHistoryController::sortRecords({
        historyRecord(QStringLiteral("no time"), std::nullopt, 99),
        historyRecord(QStringLiteral("id 7"), t, 7),
        historyRecord(QStringLiteral("old"), t.addSeconds(-60), 50),
        historyRecord(QStringLiteral("id 9"), t, 9),
        created,
        deletedOnly,
        historyRecord(QStringLiteral("no id, uuid a"), t, std::nullopt, QStringLiteral("aaaaaaaa-0000-4000-8000-000000000000")),
        historyRecord(QStringLiteral("no id, uuid b"), t, std::nullopt, QStringLiteral("bbbbbbbb-0000-4000-8000-000000000000")),
        historyRecord(QStringLiteral("no time, id 3"), std::nullopt, 3),
    });
    EXPECT_EQ(historyTitles(sorted),
              (QStringList{"created only", "id 9", "id 7", "no id, uuid b", "no id, uuid a", "delete time", "old",
                           "no time", "no time, id 3"}));
}

// The body texts are filled in below so that a keyword found there but in no searched field shows
// up as a wrong match.
TEST(NoteHistoryOrder, SearchMatchesEveryTermInTitleTypeTagsPeopleAndTimesButNotContent) {
    ZorvNoteRecord r = historyRecord(QStringLiteral("Weekly Report"), Moment::local(2024, 3, 5, 9, 7));
    r.noteType = QStringLiteral("richtext");
    r.tags = QStringLiteral("工作,周报");
    r.updateBy = QStringLiteral("Alice");
    r.userId = 4242;
    r.textContent = QStringLiteral("secret body words");
    r.noteContent = QStringLiteral("{\"deep\":\"payload\"}");
    const QStringList values = DesktopNoteHistoryController::recordSearchValues(r);
    auto matches = [&](const QString &keyword) {
        // Lower-casing and splitting happen here, before matchesTerms() is called. "weekly
        // 2024-3-5" becomes the two terms "weekly" and "2024-3-5"; without SkipEmptyParts a blank
        // at either end of a keyword would add an empty term.
        const QStringList terms = keyword.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        return DesktopNoteHistoryController::matchesTerms(values, terms);
    };
    struct Case {
        const char *keyword;
        bool expected;
    };
    // "2024-3-5 9:7" is split at the blank, so date and time are matched as separate terms. The
    // ISO form has no blank and stays one term, but its T arrives as "t", so the match has to hold
    // for lower-case terms against the ISO text.
    const std::vector<Case> cases = {
        {"weekly    2024-3-5", true},  // several blanks, other letter case, the time text
        {"2024-3-5 9:7", true},        // date and time without leading zeros
        {"2024-03-05T09:07", true},    // the ISO form of the local time
        {"REPORT alice", true},
        {"周报 4242", true},
        {"RichText", true},
        {"secret", false},             // text content is not searched
        {"payload", false},            // nor the stored content
        {"weekly secret", false},      // every term must match
    };
    for (const Case &c : cases)
        EXPECT_EQ(matches(QString::fromUtf8(c.keyword)), c.expected) << c.keyword;
}

// One record is filled step by step, and each expectation depends on the fields set before it. The
// order of the statements is therefore part of the test: moving an assignment changes which
// fallback is being checked.
TEST(NoteHistoryTexts, RecordTextsOfTheListAndThePreview) {
    using namespace notehistory;
    ZorvNoteRecord r;
    EXPECT_EQ(recordTitle(r), QStringLiteral("未命名笔记"));
    // A title of blanks counts as no title.
    r.title = QStringLiteral("  ");
    EXPECT_EQ(recordTitle(r), QStringLiteral("未命名笔记"));
    EXPECT_EQ(recordTimeText(r), QStringLiteral("未知时间"));
    // The delete time is the sole time on this record, so it is the one shown, without leading
    // zeros.
    r.deleteTime = Moment::local(2024, 3, 5, 9, 7);
    EXPECT_EQ(recordTimeText(r), QStringLiteral("2024-3-5 9:7"));
    EXPECT_EQ(operatorText(r), QStringLiteral("未知操作者"));
    // Without a name the user id is shown as the operator. Once createBy is set below, the trimmed
    // name takes its place, though the id is still there.
    r.userId = 12;
    EXPECT_EQ(operatorText(r), QStringLiteral("12"));
    r.createBy = QStringLiteral(" 小明 ");
    EXPECT_EQ(operatorText(r), QStringLiteral("小明"));

    // The list and the preview name the types by different rules, so each case carries both texts.
    // A missing type is a case of its own.
    struct TypeCase {
        std::optional<QString> type;
        const char *list, *preview;
    };
    // Both texts ignore letter case, and " RichText " shows that blanks around the type are
    // dropped too. Spellings with a separator part them: "mind_map" and "draw-board" are
    // translated for the preview, while the list shows them as stored. An unknown type such as
    // "table" is passed through by both.
    const std::vector<TypeCase> types = {
        {std::nullopt, "未知类型", "未知类型"}, {QStringLiteral(" RichText "), "富文本", "富文本"},
        {QStringLiteral("text"), "富文本", "富文本"}, {QStringLiteral("MindMap"), "思维导图", "思维导图"},
        {QStringLiteral("mind_map"), "mind_map", "思维导图"}, {QStringLiteral("draw-board"), "draw-board", "画板"},
        {QStringLiteral("Draw"), "画板", "画板"}, {QStringLiteral("table"), "table", "table"}};
    for (const TypeCase &c : types) {
        r.noteType = c.type;
        EXPECT_EQ(recordListTypeText(r), QString::fromUtf8(c.list)) << c.type.value_or("none").toStdString();
        EXPECT_EQ(recordPreviewTypeText(r), QString::fromUtf8(c.preview)) << c.type.value_or("none").toStdString();
    }

    // Neither text nor content is set at this point, which gives the "no content" text instead of
    // a zero.
    EXPECT_EQ(recordContentSizeText(r), QStringLiteral("无内容"));
    // The blanks at the ends are not counted: {"a":1} has 7 characters. The unit differs from the
    // one used for text below.
    r.noteContent = QStringLiteral(" {\"a\":1} ");
    EXPECT_EQ(recordContentSizeText(r), QStringLiteral("7 字符"));
    // The text now decides the size, although the content is still set. In a QString the emoji
    // takes two UTF-16 units, so size() would give 4 here.
    r.textContent = QStringLiteral("你好😀");
    EXPECT_EQ(recordContentSizeText(r), QStringLiteral("3 字")); // characters: the emoji is one
    r.tags = QStringLiteral("[\"工作\",\"学习\"]");
    // The empty part between the two commas is no resource, hence 3 and not 4. The tags above are
    // a JSON array and the images a plain list; both notations are accepted.
    r.images = QStringLiteral("a.png, b.png,, c.png");
    EXPECT_EQ(recordSummaryText(r), QStringLiteral("3 字 · 2 个标签 · 3 个资源"));
    // The sizes read for the whole texts win over the cut texts a listed version carries.
    EXPECT_EQ(recordSummaryText(r, NoteRecordSize{5000, 9000}), QStringLiteral("5000 字 · 2 个标签 · 3 个资源"));
    // A text size of 0 falls through to the content size. The record still has its text of 3
    // characters, so this also shows that the given sizes replace the record's own fields instead
    // of being combined with them; the same holds for 0 and 0 below.
    EXPECT_EQ(recordContentSizeText(r, NoteRecordSize{0, 618}), QStringLiteral("618 字符"));
    EXPECT_EQ(recordContentSizeText(r, NoteRecordSize{0, 0}), QStringLiteral("无内容"));

    // Tags that are no JSON: brackets and quotes go, empty parts are dropped.
    EXPECT_EQ(parseDelimitedField(QStringLiteral("[a, 'b', ,c]")), (QStringList{"a", "b", "c"}));
    // Valid JSON is read as JSON: the comma inside the quotes does not split "x,y", and the number
    // 2 becomes a string. Splitting at commas would give three parts.
    EXPECT_EQ(parseDelimitedField(QStringLiteral("[\"x,y\", 2]")), (QStringList{"x,y", "2"}));
    // The count has to agree with the list parsed above, so the empty part is left out here too.
    EXPECT_EQ(countDelimitedField(QStringLiteral("[a, 'b', ,c]")), 3);
    // A plus sign marks growth; zero stays without a sign.
    EXPECT_EQ(signedValue(3), QStringLiteral("+3"));
    EXPECT_EQ(signedValue(0), QStringLiteral("0"));
    EXPECT_EQ(signedValue(-3), QStringLiteral("-3"));
}

TEST(NoteHistoryTexts, DiffSummaryOfTextParagraphsAndResources) {
    // An empty images argument leaves the field unset, so the text cases run without any images
    // value. The helper for versions below does the same.
    auto note = [](const QString &text, const QString &images = {}) {
        ZorvNote n;
        n.textContent = text;
        if (!images.isEmpty())
            n.images = images;
        return n;
    };
    auto version = [](const QString &text, const QString &images = {}) {
        ZorvNoteRecord r;
        r.textContent = text;
        if (!images.isEmpty())
            r.images = images;
        return r;
    };
    // The numbers are seen from the current note: added is what the note has and the version
    // lacks, removed is the reverse, and both deltas are the note's count minus the version's.
    struct Case {
        const char *what;
        ZorvNote note;
        ZorvNoteRecord record;
        int added, removed, paragraphs, resources;
    };
    // The expected counts are what remains after the common start and the common end are cut off,
    // not a minimal diff. For "a line more in the version" the common start is "one" with its line
    // break and there is no common end: "two" is left in the note (3 added), and a line break,
    // "two", a line break and "three" in the version (10 removed). The blank line is no paragraph,
    // so 2 minus 3 gives -1. Images are compared by number: "a,b" against "c,d" gives 0.
    const std::vector<Case> cases = {
        {"insertion in the middle", note("abcXYZdef"), version("abcdef"), 3, 0, 0, 0},
        {"replacement", note("abcXYZdef"), version("abc12def"), 3, 2, 0, 0},
        {"word replaced", note("the planet turns"), version("the moon turns"), 6, 4, 0, 0},
        {"a line more in the version", note("one\ntwo"), version("one\n\ntwo\nthree"), 3, 10, -1, 0},
        {"more images now", note("x", "[\"1\",\"2\",\"3\",\"4\"]"), version("x", "[\"1\"]"), 0, 0, 0, 3},
        {"fewer images now", note("x", "[\"1\"]"), version("x", "1,2,3,4"), 0, 0, 0, -3},
        {"same images", note("x", "a,b"), version("x", "[\"c\",\"d\"]"), 0, 0, 0, 0},
        {"empty version", note("新内容"), version(""), 3, 0, 1, 0},
    };
    for (const Case &c : cases) {
        const DesktopNoteHistoryDiffSummary s = DesktopNoteHistoryDiffSummary::estimate(c.note, c.record);
        EXPECT_TRUE(s.hasComparableContent) << c.what;
        EXPECT_EQ(s.addedChars, c.added) << c.what;
        EXPECT_EQ(s.removedChars, c.removed) << c.what;
        EXPECT_EQ(s.paragraphDelta, c.paragraphs) << c.what;
        EXPECT_EQ(s.resourceDelta, c.resources) << c.what;
    }
    // No note, or nothing on either side: the empty summary.
    EXPECT_EQ(DesktopNoteHistoryDiffSummary::estimate(std::nullopt, version("abc")), DesktopNoteHistoryDiffSummary{});
    // Two empty texts give nothing to compare, even though both fields are set.
    EXPECT_FALSE(DesktopNoteHistoryDiffSummary::estimate(note(""), version("")).hasComparableContent);
    // Resources counted in the content when the images field is empty: distinct values only.
    ZorvNoteRecord withContent = version("");
    // The values are "a", "b", "a" again and an empty string, found under three different keys and
    // with varying blanks around the colon. The repeat and the empty one drop out, which leaves 2.
    withContent.noteContent = QStringLiteral(R"([{"image": "a"}, {"assetId":"b"}, {"file" : "a"}, {"image":""}])");
    EXPECT_EQ(notehistory::resourceCount(withContent), 2);
    // The resources alone make the two sides comparable, as both texts are empty. The note has 0
    // resources and the version 2, hence the delta of -2 below.
    EXPECT_TRUE(DesktopNoteHistoryDiffSummary::estimate(note(""), withContent).hasComparableContent);
    EXPECT_EQ(DesktopNoteHistoryDiffSummary::estimate(note(""), withContent).resourceDelta, -2);
}

TEST(NoteHistoryTexts, DrawboardTextsComeFromTheElements) {
    using namespace notehistory;
    // Each element tests one rule. The text is trimmed, a card gives its label and then its
    // preview as separate lines, and a card whose widgetData is no map gives nothing, not even its
    // outer label. A plain shape gives its label if it has one, and an entry that is no object is
    // passed over without spoiling the rest.
    const QString board = QStringLiteral(R"({"elements":[
        {"type":"text","text":" 标题文字 "},
        {"type":"widget","widgetType":"zorvline_note_card","widgetData":{"label":"卡片","preview":"卡片摘要"}},
        {"type":"widget","widgetType":"zorvline_note_card","widgetData":"not a map","label":"ignored"},
        {"type":"rect","label":"方框"},
        {"type":"rect"},
        "not an element"]})");
    EXPECT_EQ(extractDrawboardPlainText(board), QStringLiteral("标题文字\n卡片\n卡片摘要\n方框"));
    // An array at the top, broken JSON and a board without any text all give nullopt and not an
    // empty string, so a caller can tell "no text found" from a text.
    EXPECT_EQ(extractDrawboardPlainText(QStringLiteral("[1,2]")), std::nullopt);
    EXPECT_EQ(extractDrawboardPlainText(QStringLiteral("{oops")), std::nullopt);
    EXPECT_EQ(extractDrawboardPlainText(QStringLiteral(R"({"elements":[{"type":"rect"}]})")), std::nullopt);

    ZorvNoteRecord r;
    r.noteType = QStringLiteral("drawboard");
    r.textContent = board; // text that is itself drawboard JSON
    EXPECT_EQ(recordPreviewText(r), QStringLiteral("标题文字\n卡片\n卡片摘要\n方框"));
    // Text that is no drawboard JSON is shown trimmed, as it is.
    r.textContent = QStringLiteral("  plain words ");
    EXPECT_EQ(recordPreviewText(r), QStringLiteral("plain words"));
    // The text has to be unset here: as long as it holds words, as above, the preview shows them,
    // and the fallback to the content would go untested.
    r.textContent.reset();
    r.noteContent = board;
    EXPECT_EQ(recordPreviewText(r), QStringLiteral("标题文字\n卡片\n卡片摘要\n方框"));
    r.noteContent = QStringLiteral("");
    EXPECT_EQ(recordPreviewText(r), QString());
}

// A note's first version is often an empty document ("[]"): it has no text, for the preview and
// for the change summary, whatever its kind; a document with something in it is kept as it is.
TEST(NoteHistoryTexts, AnEmptyDocumentIsNoText) {
    using namespace notehistory;
    // Blanks around and between the brackets make no difference.
    for (const char *empty : {"[]", " [ ] ", "{}", "{\n}"})
        EXPECT_TRUE(isEmptyDocument(QString::fromUtf8(empty))) << empty;
    // The empty string is not an empty document, and neither are two empty arrays in a row: the
    // whole string has to be one empty array or object.
    for (const char *other : {"", "[", "[1]", "{\"a\":1}", "[] []", "文字"})
        EXPECT_FALSE(isEmptyDocument(QString::fromUtf8(other))) << other;
    ZorvNoteRecord r;
    r.noteType = QStringLiteral("richtext");
    r.noteContent = QStringLiteral("[]");
    EXPECT_EQ(recordPreviewText(r), QString());
    // Content with an element in it is shown as raw JSON here, since the record has no text and is
    // a richtext note.
    r.noteContent = QStringLiteral(R"([{"type":"text"}])");
    EXPECT_EQ(recordPreviewText(r), QStringLiteral(R"([{"type":"text"}])"));
    ZorvNote note;
    note.noteType = QStringLiteral("richtext");
    note.noteContent = QStringLiteral("[]");
    EXPECT_EQ(notePreviewText(note), QString());
    // Against an empty first version, all of the note's text is new.
    note.textContent = QStringLiteral("三个字");
    // Both sides now hold "[]" as content. If it counted as text, the version would have two
    // characters to remove and removedChars would not be 0.
    r.noteContent = QStringLiteral("[]");
    const DesktopNoteHistoryDiffSummary s = DesktopNoteHistoryDiffSummary::estimate(note, r);
    EXPECT_TRUE(s.hasComparableContent);
    EXPECT_EQ(s.addedChars, 3);
    EXPECT_EQ(s.removedChars, 0);
    EXPECT_EQ(s.paragraphDelta, 1);
}

TEST_F(NoteHistoryTest, LoadsTheVersionsOfARealNoteSelectsTheNewestAndLoadsItsFullRecord) {
    // The callback's index starts at 0, so the first version saved gets text 1 and the newest gets
    // text 3.
    const ZorvNote note = saveVersions({QStringLiteral("第一版"), QStringLiteral("第二版"), QStringLiteral("第三版")},
                                       QStringLiteral("richtext"), [](ZorvNote &n, int i) {
                                           n.noteContent = historyRichJson(QStringLiteral("正文 %1").arg(i + 1));
                                           n.textContent = QStringLiteral("正文 %1").arg(i + 1);
                                       });
    // The blanks around the id have to be trimmed, as the next check compares it with the bare
    // uuid.
    DesktopNoteHistoryController c(note, QStringLiteral("  ") + note.uuid + QStringLiteral(" "), spaceId);
    EXPECT_EQ(c.noteId(), note.uuid);
    int updates = 0;
    c.addListener([&] { ++updates; });
    test::run(c.loadHistory());
    // The list being there does not mean that the full record of the selected version is. Content
    // and loadedDetailUuid() are checked after this wait.
    waitLoaded(c);
    EXPECT_EQ(historyTitles(c.historyList()), (QStringList{"第三版", "第二版", "第一版"}));
    ASSERT_TRUE(c.selectedRecord());
    EXPECT_EQ(c.selectedRecord()->title, QStringLiteral("第三版"));
    // The list records come without content; the selection is the full record.
    EXPECT_FALSE(c.historyList().first().noteContent.has_value());
    EXPECT_EQ(c.selectedRecord()->noteContent, historyRichJson(QStringLiteral("正文 3")));
    EXPECT_EQ(c.loadedDetailUuid(), c.selectedRecord()->uuid);
    EXPECT_TRUE(c.canRestoreSelected());
    EXPECT_GT(updates, 0);

    // A second load without force does nothing; two forced loads at once share one query.
    int queries = 0;
    DesktopNoteHistoryController::Source counted = source();
    // The init capture copies the old function before the assignment replaces it. Calling
    // counted.queryRecords inside the lambda instead would make it call itself.
    counted.queryRecords = [&, inner = counted.queryRecords](QString id) {
        ++queries;
        return inner(id);
    };
    // Without an explicit id the controller takes the uuid of the note.
    DesktopNoteHistoryController shared(note, std::nullopt, counted);
    EXPECT_EQ(shared.noteId(), note.uuid);
    // Both loads are created before either is awaited, so the second meets the first while it is
    // still under way. Awaiting them one after the other would test two separate forced loads.
    auto first = shared.loadHistory(true);
    auto second = shared.loadHistory(true);
    test::run(std::move(first));
    test::run(std::move(second));
    test::run(shared.loadHistory());
    EXPECT_EQ(queries, 1);
}

// A listed version carries the first 4,096 characters of its text and no content: its size in the
// list is read for the whole texts, and matches the size its full record shows.
TEST_F(NoteHistoryTest, AListedVersionShowsTheSizeOfItsWholeText) {
    // The trimmed text is 6,008 characters long, more than a listed version carries, so a size
    // counted from the listed text would come out too small. The white space at both ends includes
    // U+3000, the ideographic space, which has to be trimmed as well.
    const QString longText = QStringLiteral("  \n") + QString(3000, QChar(0x5b57)) + QStringLiteral("😀 mixed ") +
                             QString(3000, QChar(u'a')) + QStringLiteral(" \t\u3000");
    const ZorvNote rich = saveVersions({QStringLiteral("长文")}, QStringLiteral("richtext"), [&](ZorvNote &n, int) {
        n.noteContent = historyRichJson(longText);
        n.textContent = longText;
    });
    // The text is empty here, so the size has to come from the content, which the listed version
    // does not carry.
    const ZorvNote mind = saveVersions({QStringLiteral("导图")}, QStringLiteral("mindmap"), [](ZorvNote &n, int) {
        n.noteContent = QStringLiteral("[{\"uuid\":\"r\",\"content\":\"中心\"}]");
        n.textContent = QString();
    });
    struct Case {
        const char *name;
        ZorvNote note;
    };
    for (const Case &k : {Case{"a long text", rich}, Case{"content only", mind}}) {
        SCOPED_TRACE(k.name);
        DesktopNoteHistoryController c(k.note, k.note.uuid, spaceId);
        test::run(c.loadHistory());
        waitLoaded(c);
        ASSERT_EQ(c.historyList().size(), 1);
        const ZorvNoteRecord listed = c.historyList().first();
        // The full record is read past the controller and serves as the reference: its size is
        // computed from its own fields, without a NoteRecordSize.
        const std::optional<ZorvNoteRecord> whole = test::run(notes->queryNoteRecord(listed.uuid));
        ASSERT_TRUE(whole);
        const QString shown = notehistory::recordContentSizeText(listed, c.recordSize(listed.uuid));
        EXPECT_EQ(shown, notehistory::recordContentSizeText(*whole));
        // Guards against both sides agreeing on "no content", which would satisfy the comparison
        // above.
        EXPECT_NE(shown, QStringLiteral("无内容"));
    }
    const std::optional<NoteRecordSize> size = [&] {
        DesktopNoteHistoryController c(rich, rich.uuid, spaceId);
        test::run(c.loadHistory());
        waitLoaded(c);
        return c.recordSize(c.historyList().first().uuid);
    }();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->text, 3000 + 1 + 7 + 3000); // the emoji is one character, the white space at the ends is left out
}

TEST_F(NoteHistoryTest, TheKeywordFiltersAndMovesTheSelection) {
    const ZorvNote note = saveVersions({QStringLiteral("Alpha plan"), QStringLiteral("beta notes"),
                                        QStringLiteral("ALPHA review"), QStringLiteral("gamma")});
    DesktopNoteHistoryController c(note, note.uuid, spaceId);
    test::run(c.loadHistory());
    waitLoaded(c);
    EXPECT_EQ(c.selectedRecord()->title, QStringLiteral("gamma"));
    int queries = 0;
    // The keyword is stored trimmed. It matches "Alpha" and "ALPHA" alike, and the matches keep
    // the newest-first order of the list.
    c.updateSearchKeyword(QStringLiteral("  alpha  "));
    EXPECT_EQ(c.searchKeyword(), QStringLiteral("alpha"));
    EXPECT_TRUE(c.isSearchActive());
    EXPECT_EQ(historyTitles(c.filteredHistoryList()), (QStringList{"ALPHA review", "Alpha plan"}));
    // The hidden selection moves to the first match, whose full record is loaded.
    EXPECT_EQ(c.selectedRecord()->title, QStringLiteral("ALPHA review"));
    waitLoaded(c);
    EXPECT_EQ(c.loadedDetailUuid(), c.selectedRecord()->uuid);
    // Spaces around the same keyword change nothing.
    const int before = c.listGeneration();
    c.updateSearchKeyword(QStringLiteral("alpha   "));
    EXPECT_EQ(c.listGeneration(), before);
    EXPECT_EQ(c.selectedRecord()->title, QStringLiteral("ALPHA review"));
    // A keyword that hides everything leaves no selection.
    c.updateSearchKeyword(QStringLiteral("nothing-matches"));
    EXPECT_TRUE(c.filteredHistoryList().isEmpty());
    EXPECT_TRUE(c.isSearchEmpty());
    EXPECT_FALSE(c.selectedRecord());
    EXPECT_FALSE(c.canRestoreSelected());
    // Nothing was selected while the list was empty, so with the full list back the selection
    // falls to the newest version.
    c.clearSearchKeyword();
    EXPECT_EQ(c.filteredHistoryList().size(), 4);
    EXPECT_EQ(c.selectedRecord()->title, QStringLiteral("gamma"));
    c.clearSearchKeyword(); // already empty: nothing happens
    EXPECT_FALSE(c.isSearchActive());
    (void)queries;
}

// The answer for A is held at the gate while B is selected and loaded; A's answer then arrives
// last and must not replace B.
TEST_F(NoteHistoryTest, SelectingAThenBKeepsBWhenALateAnswerArrives) {
    const ZorvNote note = saveVersions({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    auto gate = std::make_shared<HistoryGate>();
    DesktopNoteHistoryController::Source s = source();
    // The wrapper reads this by reference, and it stays empty until the first load is done, so the
    // automatic load of the newest version is not aimed at.
    QString held;
    s.queryRecord = [&, inner = s.queryRecord](QString uuid) -> QCoro::Task<std::optional<ZorvNoteRecord>> {
        if (uuid == held)
            co_await HistoryGate::wait(gate);
        std::optional<ZorvNoteRecord> r = co_await inner(uuid);
        co_return r;
    };
    DesktopNoteHistoryController c(note, note.uuid, s);
    test::run(c.loadHistory());
    waitLoaded(c);
    // The list is newest first: index 2 is A, index 1 is B, and C at index 0 is the one selected
    // by the load.
    const ZorvNoteRecord a = c.historyList()[2];
    const ZorvNoteRecord b = c.historyList()[1];
    held = a.uuid;
    c.selectRecord(a);
    EXPECT_TRUE(c.isDetailLoading());
    c.selectRecord(b);
    waitLoaded(c);
    EXPECT_EQ(c.selectedRecord()->uuid, b.uuid);
    EXPECT_EQ(c.loadedDetailUuid(), b.uuid);
    gate->open();
    // The late answer needs time to get through to the controller. Without this wait and the pump
    // after it, the checks below could pass before A's answer had arrived.
    ASSERT_TRUE(test::waitUntil([&] { return gate->waiting == 0; }));
    test::pump(30ms);
    EXPECT_EQ(c.selectedRecord()->uuid, b.uuid);
    EXPECT_EQ(c.loadedDetailUuid(), b.uuid);
    EXPECT_FALSE(c.isDetailLoading());
    // The same version again: nothing is asked.
    c.selectRecord(b);
    EXPECT_FALSE(c.isDetailLoading());
}

TEST_F(NoteHistoryTest, ClosingWhileTheListLoadsLeavesNoUpdateBehind) {
    const ZorvNote note = saveVersions({QStringLiteral("A"), QStringLiteral("B")});
    auto gate = std::make_shared<HistoryGate>();
    DesktopNoteHistoryController::Source s = source();
    s.queryRecords = [gate, inner = s.queryRecords](QString id) -> QCoro::Task<QList<ZorvNoteRecord>> {
        co_await HistoryGate::wait(gate);
        QList<ZorvNoteRecord> r = co_await inner(id);
        co_return r;
    };
    // Who asked for the load is answered once it ends, also when the controller went meanwhile.
    const auto awaitLoad = [](DesktopNoteHistoryController *controller, std::shared_ptr<bool> answered) -> QCoro::Task<> {
        co_await controller->loadHistory();
        *answered = true;
    };
    auto c = std::make_unique<DesktopNoteHistoryController>(note, note.uuid, s);
    auto answered = std::make_shared<bool>(false);
    fireAndForget(awaitLoad(c.get(), answered));
    EXPECT_TRUE(c->isLoading());
    // The listener is added after onDispose() so that updates counts just the notifications that
    // come after disposal. The query then returns two versions, yet the list has to stay empty.
    c->onDispose();
    int updates = 0;
    c->addListener([&] { ++updates; });
    gate->open();
    ASSERT_TRUE(test::waitUntil([&] { return gate->waiting == 0; }));
    EXPECT_TRUE(test::waitUntil([&] { return *answered; })) << "the load's caller still waits";
    test::pump(50ms);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(c->historyList().isEmpty());
    // Deleting the controller while a load waits is safe too.
    auto gate2 = std::make_shared<HistoryGate>();
    s.queryRecords = [gate2, inner = source().queryRecords](QString id) -> QCoro::Task<QList<ZorvNoteRecord>> {
        co_await HistoryGate::wait(gate2);
        QList<ZorvNoteRecord> r = co_await inner(id);
        co_return r;
    };
    auto d = std::make_unique<DesktopNoteHistoryController>(note, note.uuid, s);
    auto answered2 = std::make_shared<bool>(false);
    fireAndForget(awaitLoad(d.get(), answered2));
    // Unlike the case above, the object itself is destroyed while its query is held at the gate.
    // The caller must still get its answer, or it would stay suspended for good.
    d.reset();
    gate2->open();
    ASSERT_TRUE(test::waitUntil([&] { return gate2->waiting == 0; }));
    EXPECT_TRUE(test::waitUntil([&] { return *answered2; })) << "the load's caller still waits with its controller gone";
    test::pump(30ms);
}

TEST_F(NoteHistoryTest, FailuresOfTheListAndOfTheDetailAreShownAndKeepWhatWasLoaded) {
    // No id: the error at once, without a query.
    int queries = 0;
    DesktopNoteHistoryController::Source s = source();
    s.queryRecords = [&, inner = s.queryRecords](QString id) {
        ++queries;
        return inner(id);
    };
    // An id of blanks counts as missing, and there is no note to take one from.
    DesktopNoteHistoryController none(std::nullopt, QStringLiteral("   "), s);
    test::run(none.loadHistory());
    EXPECT_EQ(none.errorMessage(), QStringLiteral("缺少笔记 ID，无法加载历史版本"));
    EXPECT_TRUE(none.hasError());
    EXPECT_EQ(queries, 0);
    EXPECT_FALSE(none.isRestoring());

    const ZorvNote note = saveVersions({QStringLiteral("A"), QStringLiteral("B")});
    // The wrappers read these two by reference at each call, so the test can switch between
    // success and failure while it keeps the same controller and its loaded list.
    bool failList = false;
    enum class Detail { real, missing, fail } detail = Detail::real;
    DesktopNoteHistoryController::Source f = source();
    f.queryRecords = [&, inner = f.queryRecords](QString id) -> QCoro::Task<QList<ZorvNoteRecord>> {
        if (failList)
            throw std::runtime_error("disk gone");
        QList<ZorvNoteRecord> r = co_await inner(id);
        co_return r;
    };
    f.queryRecord = [&, inner = f.queryRecord](QString uuid) -> QCoro::Task<std::optional<ZorvNoteRecord>> {
        if (detail == Detail::fail)
            throw std::runtime_error("read error");
        if (detail == Detail::missing)
            co_return std::nullopt;
        std::optional<ZorvNoteRecord> r = co_await inner(uuid);
        co_return r;
    };
    DesktopNoteHistoryController c(note, note.uuid, f);
    test::run(c.loadHistory());
    waitLoaded(c);
    ASSERT_EQ(c.historyList().size(), 2);
    failList = true;
    test::run(c.retryLoadHistory());
    // The text of the exception is appended to the message, so what the source throws reaches the
    // user.
    EXPECT_EQ(c.errorMessage(), QStringLiteral("加载失败: disk gone"));
    EXPECT_EQ(c.historyList().size(), 2); // kept
    EXPECT_FALSE(c.isEmpty());
    failList = false;
    test::run(c.retryLoadHistory());
    EXPECT_FALSE(c.hasError());

    detail = Detail::missing;
    // Index 1 is not the version selected by the load, so selecting it starts a new detail query,
    // which now finds no record. An absent record and a failed read give different messages.
    c.selectRecord(c.historyList()[1]);
    waitLoaded(c);
    EXPECT_EQ(c.detailErrorMessage(), QStringLiteral("历史版本内容不存在或已删除"));
    detail = Detail::fail;
    c.retrySelectedRecordDetail();
    waitLoaded(c);
    EXPECT_EQ(c.detailErrorMessage(), QStringLiteral("加载历史版本内容失败: read error"));
    // Restoring does not wait for the full record.
    EXPECT_TRUE(c.canRestoreSelected());
    detail = Detail::real;
    // The retry asks again for the version that is still selected; success has to clear the
    // earlier error as well as set the loaded uuid.
    c.retrySelectedRecordDetail();
    waitLoaded(c);
    EXPECT_FALSE(c.detailErrorMessage());
    EXPECT_EQ(c.loadedDetailUuid(), c.historyList()[1].uuid);
}

TEST_F(NoteHistoryTest, RestoreRefusalsAndFailuresAreFooterMessages) {
    const ZorvNote note = saveVersions({QStringLiteral("A"), QStringLiteral("B")});
    const ZorvNote other = saveVersions({QStringLiteral("其他笔记")});
    // Chooses what the restore wrapper does on each call: real goes through to the service, the
    // others stand for no answer, a note with a different uuid, and an exception.
    enum class Outcome { real, none, otherNote, throws } outcome = Outcome::real;
    int restores = 0, notified = 0;
    DesktopNoteHistoryController::Source s = source();
    s.restore = [&, inner = s.restore](QString record, QString noteId) -> QCoro::Task<std::optional<ZorvNote>> {
        ++restores;
        switch (outcome) {
        case Outcome::none: co_return std::nullopt;
        case Outcome::otherNote: co_return other;
        case Outcome::throws: throw std::runtime_error("locked");
        case Outcome::real: break;
        }
        std::optional<ZorvNote> n = co_await inner(record, noteId);
        co_return n;
    };
    s.notifyRestored = [&, inner = s.notifyRestored](ZorvNote n) -> QCoro::Task<> {
        ++notified;
        co_await inner(n);
    };
    DesktopNoteHistoryController c(note, note.uuid, s);
    // Nothing selected yet.
    EXPECT_EQ(test::run(c.restoreSelectedRecord()), std::nullopt);
    EXPECT_EQ(c.restoreMessage(), QStringLiteral("请选择要恢复的历史版本"));
    test::run(c.loadHistory());
    waitLoaded(c);
    EXPECT_EQ(test::run(c.restoreRecord(QStringLiteral("  "))), std::nullopt);
    EXPECT_EQ(c.restoreMessage(), QStringLiteral("缺少可恢复的历史版本"));

    struct Case {
        Outcome outcome;
        const char *message;
    };
    const std::vector<Case> cases = {{Outcome::none, "恢复失败"}, {Outcome::otherNote, "恢复结果无效"},
                                     {Outcome::throws, "恢复失败: locked"}};
    for (const Case &k : cases) {
        outcome = k.outcome;
        EXPECT_EQ(test::run(c.restoreSelectedRecord()), std::nullopt);
        EXPECT_EQ(c.restoreMessage(), QString::fromUtf8(k.message));
        // The flag has to drop after each kind of failure, the exception included. While it is set
        // a further restore is ignored, so the next case would never reach the wrapper.
        EXPECT_FALSE(c.isRestoring());
        EXPECT_FALSE(c.restoredNote());
    }
    // Editors are told about a restore that gave a valid note, so none of the three failures may
    // have notified them.
    EXPECT_EQ(notified, 0);

    // The service refuses a version of another note.
    outcome = Outcome::real;
    const QList<ZorvNoteRecord> otherVersions = test::run(notes->queryNoteRecords(other.uuid));
    ASSERT_EQ(otherVersions.size(), 1);
    EXPECT_EQ(test::run(c.restoreRecord(otherVersions.first().uuid)), std::nullopt);
    // The message has no detail after it, the same as for an empty answer in the first case above.
    EXPECT_EQ(c.restoreMessage(), QStringLiteral("恢复失败"));

    // The older version comes back as a new current version; the editors are told.
    const ZorvNoteRecord older = c.historyList()[1];
    c.selectRecord(older);
    const std::optional<ZorvNote> restored = test::run(c.restoreSelectedRecord());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, QStringLiteral("A"));
    EXPECT_EQ(c.restoredNote()->uuid, note.uuid);
    // A success clears the message left by the refusal before it.
    EXPECT_FALSE(c.restoreMessage());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(test::run(notes->queryNoteByUuid(note.uuid))->title, QStringLiteral("A"));
    // Restoring adds a version and drops none: A, B and the restored A make 3.
    EXPECT_EQ(test::run(notes->queryNoteRecords(note.uuid)).size(), 3);

    // A deleted version in the list cannot be restored.
    ZorvNoteRecord gone = c.historyList().first();
    // Just this copy is marked as deleted, so the answer below has to come from the record passed
    // in.
    gone.deleted = true;
    EXPECT_FALSE(c.isRecordRestorable(gone));
}

TEST_F(NoteHistoryTest, ASecondRestoreWhileOneRunsIsIgnored) {
    const ZorvNote note = saveVersions({QStringLiteral("A"), QStringLiteral("B")});
    auto gate = std::make_shared<HistoryGate>();
    int restores = 0;
    DesktopNoteHistoryController::Source s = source();
    s.restore = [&, gate, inner = s.restore](QString record, QString noteId) -> QCoro::Task<std::optional<ZorvNote>> {
        ++restores;
        co_await HistoryGate::wait(gate);
        std::optional<ZorvNote> n = co_await inner(record, noteId);
        co_return n;
    };
    DesktopNoteHistoryController c(note, note.uuid, s);
    test::run(c.loadHistory());
    waitLoaded(c);
    // The outer optional says whether the first restore has ended, the inner one is its result. A
    // single optional could not tell "still running" from "ended without a note".
    std::optional<std::optional<ZorvNote>> first;
    // The coroutine reaches c and first through the lambda object, so that object must outlive it.
    // The name keep holds it until the test ends; a temporary would be gone while the restore
    // still waits at the gate.
    auto keep = [&]() -> QCoro::Task<> { first = co_await c.restoreSelectedRecord(); };
    fireAndForget(keep());
    EXPECT_TRUE(c.isRestoring());
    EXPECT_FALSE(c.canRestoreSelected());
    // The gate is still closed, so this call has to return at once with nothing; if it queued
    // behind the first restore it could not finish here.
    EXPECT_EQ(test::run(c.restoreSelectedRecord()), std::nullopt);
    gate->open();
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(first->has_value());
    // One call in total shows that the second request was dropped and not carried out later.
    EXPECT_EQ(restores, 1);
}
