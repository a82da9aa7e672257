// The endpoint's note and document tools on a real space database, called over loopback.
#include "mcp_tools_fixture.h"
#include "../../service/picture_request_hook.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_utils.h"
#include "features/mcp/service/tools/mcp_tool_support.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

using test::McpToolAnswer;

// Calls the note and document tools through the endpoint and then asks the note and document
// services directly what was stored, so that both the answer's text and the rows behind it are
// checked. A note enters a test either through the create_note tool, which converts Markdown and
// builds the preview, or straight through the service when a test needs fields the tool does not
// take, such as a type or fixed times. Reading back goes through the service on the fixture's
// space. Several tests depend on the order of their calls, since a later call works on what an
// earlier one left behind.
class McpNoteToolsTest : public test::McpToolsTest {
protected:
    // A missing note is recorded as a failure, but an empty note is returned, so the caller's
    // comparisons go on and fail too instead of reading an empty optional.
    ZorvNote stored(const QString &uuid) {
        const std::optional<ZorvNote> note = test::run(NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(uuid));
        EXPECT_TRUE(note) << uuid.toStdString();
        return note.value_or(ZorvNote{});
    }
    // Tags left out and an empty tag list are different requests: with nullopt the "tags" argument
    // is not sent at all, with an empty list it is sent as []. The new note's id is what follows
    // the success prefix in the answer.
    QString createNote(const QString &title, const QString &content, std::optional<QStringList> tags = {}) {
        Json args{{"title", title}, {"content", content}};
        if (tags) {
            Json list = Json::array();
            for (const QString &t : *tags)
                list.push_back(t);
            args["tags"] = list;
        }
        return idAfter(call("create_note", args), QStringLiteral("笔记创建成功: "));
    }
    // Writes past the tool, so no Markdown is converted and no preview is made: fields the caller
    // leaves unset are not filled in by the tool. Gives an empty id when the service makes no
    // note.
    QString seedNote(ZorvNote note) {
        const std::optional<ZorvNote> made = test::run(NoteServiceImpl::getInstance(spaceId).createNote(note));
        EXPECT_TRUE(made);
        return made ? made->uuid : QString();
    }
};

TEST_F(McpNoteToolsTest, CreatedNotesStoreTheirMarkdownPreviewAndTags) {
    // Eight paragraphs, two more than the preview keeps. The preview expected below stops after
    // the sixth and joins the paragraphs with one line break in place of the blank line. The
    // seventh, with its emoji, and the eighth therefore show only in the full text.
    const QString eight = QStringLiteral("一\n\n二\n\n三\n\n四\n\n五\n\n六\n\n七 😀\n\n八");
    const QString withPreview = createNote(QStringLiteral("八段"), eight);
    const ZorvNote note = stored(withPreview);
    EXPECT_EQ(note.title, QStringLiteral("八段"));
    EXPECT_EQ(note.noteType, QStringLiteral("rich"));
    EXPECT_EQ(note.textContent, eight);
    EXPECT_EQ(note.previewContent, QStringLiteral("一\n二\n三\n四\n五\n六"));
    EXPECT_TRUE(note.noteContent && note.noteContent->startsWith(u'['));
    // The stored content is a JSON array, not the Markdown itself, so converting it back and
    // getting the same eight paragraphs shows that nothing was lost on the way in.
    EXPECT_EQ(test::run(NoteUtils::convertNoteToMarkdown(*note.noteContent)), eight);
    // Three states are kept apart: no tags argument leaves the field unset, an empty list stores
    // an empty text, and two tags are stored as one text joined by a comma.
    EXPECT_FALSE(note.tags);

    EXPECT_EQ(stored(createNote(QStringLiteral("空标签"), QStringLiteral("x"), QStringList{})).tags, QString());
    EXPECT_EQ(stored(createNote(QStringLiteral("两个"), QStringLiteral("x"), QStringList{QStringLiteral("工作"),
                                                                                       QStringLiteral("周报")}))
                  .tags,
              QStringLiteral("工作,周报"));

    // Markdown from a client names no local file: the picture is not read from disk.
    QTemporaryDir dir;
    // The file really exists and is closed before the call, so a missing file cannot be the reason
    // why its name is absent from the stored content.
    QFile png(dir.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write("\x89PNG\r\n\x1a\n");
    png.close();
    const QString local = createNote(QStringLiteral("本地图"), QStringLiteral("![a](") + png.fileName() + u')');
    EXPECT_FALSE(stored(local).noteContent.value_or(QString()).contains(QStringLiteral("secret.png")));

    // The required content is left out. The refusal carries JSON-RPC's code for invalid
    // parameters.
    const McpToolAnswer missing = call("create_note", Json{{"title", "t"}});
    EXPECT_TRUE(missing.isError);
    EXPECT_TRUE(missing.text.contains(QStringLiteral("-32602"))) << missing.text.toStdString();
}

TEST_F(McpNoteToolsTest, SearchAnswersTheTextFormWithinItsLimits) {
    ZorvNote report;
    report.title = QStringLiteral("周报");
    report.noteType = QStringLiteral("rich");
    report.textContent = QStringLiteral("本周完成");
    report.previewContent = QStringLiteral("本周完成");
    report.tags = QStringLiteral("工作,周报");
    // The time is given without seconds or milliseconds, and the answer must still print them, as
    // 09:30:00.000.
    report.createTime = Moment::local(2025, 3, 1, 9, 30);
    report.updateTime = Moment::local(2025, 3, 2, 18, 5, 12, 345);
    const QString id = seedNote(report);
    // The expected times are taken from the stored row, not from the values above, so the
    // comparison holds whatever times the service keeps on creation. The check of 2025-03-01T09:30
    // further down then pins the creation time itself.
    const ZorvNote kept = stored(id);
    const McpToolAnswer one = call("search_notes", Json{{"keyword", "周报"}, {"tags", Json::array({"工作"})}});
    EXPECT_FALSE(one.isError);
    EXPECT_EQ(one.text, QStringLiteral("操作成功: [{noteId: ") + id +
                            QStringLiteral(", title: 周报, preview: 本周完成, tags: [工作, 周报], createTime: ") +
                            kept.createTime->toLocal().toIso8601String() + QStringLiteral(", updateTime: ") +
                            kept.updateTime->toLocal().toIso8601String() + QStringLiteral("}]"));
    EXPECT_TRUE(one.text.contains(QStringLiteral("createTime: 2025-03-01T09:30:00.000,"))) << one.text.toStdString();

    // A note without preview or tags: the empty text and an empty list.
    ZorvNote bare;
    bare.title = QStringLiteral("裸");
    bare.noteType = QStringLiteral("rich");
    bare.textContent = QStringLiteral("裸");
    seedNote(bare);
    const McpToolAnswer plain = call("search_notes", Json{{"keyword", "裸"}});
    EXPECT_TRUE(plain.text.contains(QStringLiteral("title: 裸, preview: , tags: [], createTime: "))) << plain.text.toStdString();

    // With the two notes above there are 24, more than both the default limit and the highest one.
    // The creation times lie a second apart, so that "newest first" has one right answer: number
    // 21.
    for (int i = 0; i < 22; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("批量 %1").arg(i);
        n.noteType = QStringLiteral("rich");
        n.textContent = QStringLiteral("批量");
        n.createTime = Moment::now().addSeconds(i);
        seedNote(n);
    }
    // Counts the notes in an answer by the "noteId: " label that opens each entry, so no title or
    // text in these notes may contain that label.
    auto count = [&](const Json &args) {
        const McpToolAnswer a = call("search_notes", args);
        EXPECT_FALSE(a.isError) << a.text.toStdString();
        return int(a.text.count(QStringLiteral("noteId: ")));
    };
    // Without a limit ten notes come back, and a limit of 50 is cut to 20 without an error.
    EXPECT_EQ(count(Json::object()), 10);
    EXPECT_EQ(count(Json{{"limit", 50}}), 20);
    EXPECT_EQ(count(Json{{"limit", 3}, {"keyword", "批量"}}), 3);
    // Zero is taken literally and gives an empty list. It does not fall back to the default of
    // ten.
    EXPECT_EQ(call("search_notes", Json{{"limit", 0}}).text, QStringLiteral("操作成功: []"));
    // 2.0 has no fractional part and passes as a whole number, while 10.5 below is refused. The
    // text "10" is refused too, though it holds only digits.
    EXPECT_TRUE(call("search_notes", Json{{"limit", 2.0}}).text.startsWith(QStringLiteral("操作成功: [{")));
    // The newest first.
    EXPECT_TRUE(call("search_notes", Json{{"limit", 1}, {"keyword", "批量"}}).text.contains(QStringLiteral("批量 21")));

    const McpToolAnswer fraction = call("search_notes", Json{{"limit", 10.5}});
    EXPECT_TRUE(fraction.isError);
    EXPECT_TRUE(fraction.text.startsWith(QStringLiteral("搜索笔记失败: "))) << fraction.text.toStdString();
    const McpToolAnswer wrongKind = call("search_notes", Json{{"limit", "10"}});
    EXPECT_TRUE(wrongKind.isError);
}

TEST_F(McpNoteToolsTest, OpenDeleteAndUpdate) {
    const QString rich = createNote(QStringLiteral("富文本"), QStringLiteral("# 标题\n\n正文"), QStringList{QStringLiteral("甲")});
    // Seeded through the service because notes made by create_note are of the rich type, and this
    // case needs one whose content is not rich text.
    ZorvNote mind;
    mind.title = QStringLiteral("导图");
    mind.noteType = QStringLiteral("mindmap");
    mind.noteContent = QStringLiteral(R"({"root":{"text":"中心"}})");
    const QString mindId = seedNote(mind);

    // Without a window to navigate in the note is found but the tool fails.
    const QPointer<QWidget> before = Routes::context;
    // The context is shared by the whole process. It is cleared for the failing call, then pointed
    // at a local widget, and the earlier value is put back before that widget is destroyed.
    Routes::context = nullptr;
    const McpToolAnswer noWindow = call("open_note", Json{{"note_id", rich}});
    EXPECT_TRUE(noWindow.isError);
    EXPECT_TRUE(noWindow.text.startsWith(QStringLiteral("获取笔记失败: "))) << noWindow.text.toStdString();
    QWidget page;
    Routes::context = &page;
    const McpToolAnswer opened = call("open_note", Json{{"note_id", rich}});
    EXPECT_FALSE(opened.isError);
    EXPECT_TRUE(opened.text.startsWith(QStringLiteral("操作成功: {noteId: ") + rich +
                                       QStringLiteral(", title: 富文本, content: # 标题\n\n正文, tags: [甲], createTime: ")))
        << opened.text.toStdString();
    EXPECT_TRUE(opened.text.endsWith(QStringLiteral(", message: 笔记获取成功}"))) << opened.text.toStdString();
    // The whole list is compared, so it also shows that the failed call without a window recorded
    // no move.
    EXPECT_EQ(moves, QStringList{QStringLiteral("/note/detail/") + rich});
    ASSERT_TRUE(GlobalRouteHistoryService::instance().currentItem());
    EXPECT_EQ(GlobalRouteHistoryService::instance().currentItem()->key, QStringLiteral("/note/detail/") + rich);
    // A mind map's content is handed out as its stored JSON, without conversion to Markdown.
    EXPECT_TRUE(call("open_note", Json{{"note_id", mindId}})
                    .text.contains(QStringLiteral(R"(content: {"root":{"text":"中心"}}, tags: [])")));
    const McpToolAnswer none = call("open_note", Json{{"note_id", "no-such-note"}});
    EXPECT_EQ(none.text, QStringLiteral("笔记不存在"));
    EXPECT_TRUE(none.isError);

    struct Case {
        const char *label;
        Json arguments;
        QString text;
        // An empty value also marks the row as one that must be answered with an error, and the
        // checks of the stored note are then skipped.
        QString markdown; // stored afterwards; empty: unchanged
        QString preview;
    } cases[] = {
        {"replace", Json{{"note_id", rich}, {"content", "新的\n\n内容"}}, QStringLiteral("笔记更新成功: ") + rich,
         QStringLiteral("新的\n\n内容"), QStringLiteral("新的\n内容")},
        {"append", Json{{"note_id", rich}, {"content", "追加 🚀"}, {"append", true}},
         QStringLiteral("笔记更新成功: ") + rich, QStringLiteral("新的\n\n内容\n追加 🚀"), QStringLiteral("新的\n内容\n追加 🚀")},
        {"append false", Json{{"note_id", rich}, {"content", "只有这些"}, {"append", false}},
         QStringLiteral("笔记更新成功: ") + rich, QStringLiteral("只有这些"), QStringLiteral("只有这些")},
        {"mind map", Json{{"note_id", mindId}, {"content", "覆盖"}}, QStringLiteral("不支持修改此类型的笔记"), {}, {}},
        {"unknown", Json{{"note_id", "missing"}, {"content", "x"}}, QStringLiteral("笔记不存在"), {}, {}},
    };
    // The first three rows change the same note one after another, so their order matters.
    // "append" starts from what "replace" stored: the old text, one line break, then the addition,
    // which gives 新的, a blank line, 内容 and 追加 🚀. "append false" then replaces all of it, just as
    // leaving the argument out does.
    for (const Case &c : cases) {
        const McpToolAnswer a = call("update_note", c.arguments);
        EXPECT_EQ(a.text, c.text) << c.label;
        EXPECT_EQ(a.isError, c.markdown.isEmpty()) << c.label;
        if (c.markdown.isEmpty())
            continue;
        const ZorvNote after = stored(rich);
        EXPECT_EQ(after.textContent, c.markdown) << c.label;
        EXPECT_EQ(after.previewContent, c.preview) << c.label;
        // The tool is given only content, so the title and tags from the note's creation must
        // survive each update.
        EXPECT_EQ(after.title, QStringLiteral("富文本")) << c.label;
        EXPECT_EQ(after.tags, QStringLiteral("甲")) << c.label;
    }
    // The refusal must come before anything is written: the mind map still holds its original
    // JSON.
    EXPECT_EQ(stored(mindId).noteContent, mind.noteContent);
    Routes::context = before;

    // Deleting an id that never existed answers as a success with that id, so a client may repeat
    // a delete. Opening a deleted note, by contrast, is answered like opening an unknown one.
    EXPECT_EQ(call("delete_note", Json{{"note_id", "never-was"}}).text, QStringLiteral("笔记删除成功: never-was"));
    EXPECT_EQ(call("delete_note", Json{{"note_id", rich}}).text, QStringLiteral("笔记删除成功: ") + rich);
    EXPECT_EQ(call("open_note", Json{{"note_id", rich}}).text, QStringLiteral("笔记不存在"));
}

// A note deleted or gone while the tool converts its Markdown (a picture it names is being
// fetched) is not written back: the deleted note is not made live again, and the tool says so.
TEST_F(McpNoteToolsTest, AnUpdateOfANoteRemovedMeanwhileFailsAndWritesNothing) {
    // Captured by reference in the first case's coroutine below, so it must outlive every call
    // made through the table.
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(QString uuid)> remove;
    };
    // The coroutines use their lambdas' captures after they suspend, so the lambdas must stay
    // alive until each task ends. Keeping them in this vector for the whole test ensures that. The
    // uuid is passed by value and so lives in the coroutine's own frame.
    const std::vector<Case> cases = {
        {"deleted in the note list",
         [&](QString uuid) -> QCoro::Task<> {
             const QStringList uuids{uuid};
             co_await notes.deleteNote(uuids);
         }},
        {"row gone from the database",
         [&](QString uuid) -> QCoro::Task<> {
             // This case goes round the note service and removes the row itself, so the tool meets
             // a note that is not merely deleted but has no row left at all.
             const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
             auto db = co_await LocalDatabase::getInstance(path);
             co_await db->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid = ?"), sqlArgs(uuid));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = createNote(QStringLiteral("将删"), QStringLiteral("原来的"));
        // The loop's case is held by reference, which is valid because the step runs within the
        // same turn of the loop. The id is copied.
        std::function<QCoro::Task<>()> step = [&c, id]() { return c.remove(id); };
        test::PictureRequestHook pictures(step);
        const McpToolAnswer a = call("update_note", Json{{"note_id", id}, {"content", pictures.markdown(QStringLiteral("新的"))}});
        EXPECT_EQ(a.text, QStringLiteral("笔记不存在"));
        EXPECT_TRUE(a.isError);
        // One request shows that the conversion did reach the picture, so the refusal was tested
        // in the middle of an update and not with a note removed before the call.
        EXPECT_EQ(pictures.requests(), 1);
        // Asks the service again after the refusal: an update that wrote its row back would make
        // the note visible here.
        EXPECT_FALSE(test::run(notes.queryNoteByUuid(id)));
    }
}

// A tool's change of a note open in an editor reaches the editor at once, and the editor's
// closing save does not take it away.
TEST_F(McpNoteToolsTest, AnUpdateOfANoteOpenInAnEditorReachesTheEditor) {
    const QString id = createNote(QStringLiteral("打开的"), QStringLiteral("用户的字"));
    // The editor starts from a copy of the note read before the tool's change. Without word of
    // that change it would still hold the old text and write it back when saving.
    ZorvRichContentController editor(std::make_shared<ZorvNoteProvider>(stored(id), std::nullopt, spaceId));
    editor.onInit(nullptr, nullptr);
    // There may be no text controller until the content has loaded, so an empty text is given
    // until then and the waits below can simply poll.
    auto shown = [&] { return editor.richTextController() ? editor.richTextController()->toPlainText() : QString(); };
    ASSERT_TRUE(test::waitUntil([&] { return shown().contains(QStringLiteral("用户的字")); }));
    // Appending, not replacing, lets the test check that the user's words and the tool's line are
    // both in the editor.
    const McpToolAnswer a = call("update_note", Json{{"note_id", id}, {"content", "工具写的一行"}, {"append", true}});
    ASSERT_FALSE(a.isError) << a.text.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return shown().contains(QStringLiteral("工具写的一行")); })) << shown().toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("用户的字")));
    // The save comes after the tool's write on purpose, as this is the moment when an editor with
    // stale text would overwrite the new line.
    test::run(editor.saveNote());
    editor.onDispose();
    // Runs the event loop for a moment after closing, so that work the editor left queued can
    // still happen before the stored note is checked.
    test::pump(std::chrono::milliseconds(30));
    EXPECT_TRUE(stored(id).textContent.value_or(QString()).contains(QStringLiteral("工具写的一行")));
}

// The same arguments are sent three times. The first call fails but leaves a default repository,
// the second fails but leaves a default group in it, and the third finds both and creates the
// document. Each default is looked up between the calls, so a missing step shows where it happens.
TEST_F(McpNoteToolsTest, CreateDocumentTakesTheDefaultRepositoryAndGroupStepByStep) {
    const Json args{{"title", "设计稿"}, {"content", "第一版"}};
    const McpToolAnswer first = call("create_document", args);
    EXPECT_EQ(first.text, QStringLiteral("请提供有效的文档仓库ID"));
    EXPECT_TRUE(first.isError);
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const ZorvResponse repos = test::run(docs.queryDocRepositoryList(std::nullopt, 10, std::nullopt));
    // Up to ten repositories are asked for, so a second default would be noticed. The check is
    // fatal because the lines after it read the first entry.
    ASSERT_EQ((*repos.data)["data"].size(), 1u);
    EXPECT_EQ((*repos.data)["data"][0]["title"], "默认文档库");
    const QString repoId = (*repos.data)["data"][0]["uuid"].get<QString>();

    const McpToolAnswer second = call("create_document", args);
    EXPECT_EQ(second.text, QStringLiteral("请提供有效的文档分组ID"));
    const ZorvResponse groups = test::run(docs.queryDocGroupList(repoId, 10));
    ASSERT_EQ((*groups.data)["data"].size(), 1u);
    EXPECT_EQ((*groups.data)["data"][0]["title"], "默认分组");
    const QString groupId = (*groups.data)["data"][0]["uuid"].get<QString>();

    const QString nodeId = idAfter(call("create_document", args), QStringLiteral("文档创建成功: "));
    const std::optional<ZorvDocNode> node = test::run(docs.queryNode(nodeId));
    ASSERT_TRUE(node);
    // The document went into the group that the second call made, although no id was ever passed.
    EXPECT_EQ(node->docGroupId, groupId);
    EXPECT_EQ(node->title, QStringLiteral("设计稿"));
    const std::optional<ZorvDocNodeContent> content = test::run(docs.queryNodeContent(nodeId));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->docNodeType, QStringLiteral("richtext"));
    EXPECT_EQ(content->textContent, QStringLiteral("第一版"));

    const McpToolAnswer opened = call("open_document", Json{{"document_id", nodeId}});
    EXPECT_EQ(opened.text, QStringLiteral("操作成功: {id: ") + content->uuid + QStringLiteral(", node_id: ") + nodeId +
                               QStringLiteral(", title: 设计稿, content: 第一版, created_on: ") +
                               mcpTextForm(mcpTime(content->createTime)) + QStringLiteral(", modified_on: ") +
                               mcpTextForm(mcpTime(content->updateTime)) + QStringLiteral(", message: 文档获取成功}"));
    // Opening a document only returns its content. Unlike open_note it moves to no page.
    EXPECT_TRUE(moves.isEmpty());

    // Stored block-editor JSON stands in for a missing text content.
    ZorvDocNodeContent onlyJson = *content;
    // The text is removed and only the JSON kept, so the answer has nothing else to show as
    // content, and it must pass the JSON on unchanged.
    onlyJson.textContent.reset();
    onlyJson.docNodeContent = QStringLiteral(R"([{"text":"块"}])");
    test::run(docs.updateDocNodeContent(onlyJson));
    EXPECT_TRUE(call("open_document", Json{{"document_id", nodeId}})
                    .text.contains(QStringLiteral(R"(content: [{"text":"块"}], created_on)")));
    EXPECT_EQ(call("open_document", Json{{"document_id", "none"}}).text, QStringLiteral("文档不存在"));

    // Given ids are used as they are.
    const QString direct = idAfter(call("create_document", Json{{"title", "直接"}, {"repo_id", repoId}, {"group_id", groupId}}),
                                   QStringLiteral("文档创建成功: "));
    // With both ids given, a single call is enough. This one also leaves out the content, which
    // create_document accepts and create_note does not.
    EXPECT_TRUE(test::run(docs.queryNode(direct)));
}

// The Markdown of a document made over the endpoint is the page's rich content: the page opens
// in the editor with its heading and text, and saving it keeps them.
TEST_F(McpNoteToolsTest, ACreatedDocumentOpensWithItsContentInTheEditor) {
    // Both calls are refused and their answers ignored. They are here for what they leave behind,
    // the default repository and then the default group, without which the third call could not
    // create the document.
    call("create_document", Json{{"title", "x"}});
    call("create_document", Json{{"title", "x"}});
    const QString nodeId = idAfter(
        call("create_document", Json{{"title", "项目说明"}, {"content", "# 项目说明\n\n这是一个文档页面。"}}),
        QStringLiteral("文档创建成功: "));
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const std::optional<ZorvDocNodeContent> content = test::run(docs.queryNodeContent(nodeId));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->textContent, QStringLiteral("# 项目说明\n\n这是一个文档页面。"));
    // The Markdown is kept as text and the rich content is stored beside it. A document with only
    // the text would pass the check above but have no rich content for the editor.
    EXPECT_FALSE(content->docNodeContent.value_or(QString()).isEmpty());
    EXPECT_TRUE(content->previewContent.value_or(QString()).contains(QStringLiteral("这是一个文档页面。")))
        << content->previewContent.value_or(QString()).toStdString();

    const std::optional<ZorvDocNode> node = test::run(docs.queryNode(nodeId));
    ASSERT_TRUE(node);
    // The document is opened through the provider for document nodes, with the same controller
    // that the note test uses.
    ZorvRichContentController editor(std::make_shared<ZorvDocNoteProvider>(*node, spaceId));
    editor.onInit(nullptr, nullptr);
    auto shown = [&] { return editor.richTextController() ? editor.richTextController()->toPlainText() : QString(); };
    ASSERT_TRUE(test::waitUntil([&] { return shown().contains(QStringLiteral("这是一个文档页面。")); }))
        << shown().toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("项目说明")));
    EXPECT_FALSE(shown().contains(u'#')) << shown().toStdString(); // a heading, not its Markdown
    // Nothing was edited, so this save writes back what the editor loaded. Content lost in loading
    // would be missing from the stored text checked at the end.
    test::run(editor.saveNote());
    editor.onDispose();
    test::pump(std::chrono::milliseconds(30));
    const std::optional<ZorvDocNodeContent> saved = test::run(docs.queryNodeContent(nodeId));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->textContent.value_or(QString()).contains(QStringLiteral("这是一个文档页面。")));
}

TEST_F(McpNoteToolsTest, EveryCallWorksOnTheSpaceCurrentWhenItRuns) {
    QTemporaryDir otherDir;
    const QString otherId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SpaceConfig other;
    other.uuid = otherId;
    other.storagePath = otherDir.path();
    // The space has to be registered before it can be made the current one by its id.
    test::run(SpaceConfigService::instance().addConfig(other));
    test::run(SpaceConfigService::instance().updateCurrentSpace(otherId));

    // The helper names no space, so the note's place depends only on the current one. Both
    // services are asked directly because the read-back helper looks only in the fixture's space.
    const QString note = createNote(QStringLiteral("新空间"), QStringLiteral("内容"));
    EXPECT_TRUE(test::run(NoteServiceImpl::getInstance(otherId).queryNoteByUuid(note)));
    EXPECT_FALSE(test::run(NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(note)));

    // The call is refused for want of a group, but the default repository it makes on the way is
    // enough to show where it worked: one in the new space, none in the fixture's.
    call("create_document", Json{{"title", "d"}});
    const ZorvResponse there = test::run(DocServiceImpl::getInstance(otherId).queryDocRepositoryList(std::nullopt, 10, std::nullopt));
    const ZorvResponse here = test::run(DocServiceImpl::getInstance(spaceId).queryDocRepositoryList(std::nullopt, 10, std::nullopt));
    EXPECT_EQ((*there.data)["data"].size(), 1u);
    EXPECT_EQ((*here.data)["data"].size(), 0u);
    // The current space belongs to a service shared by the process, so the fixture's is put back
    // before the temporary directory behind the other one is removed.
    test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
}

} // namespace
} // namespace zorv
