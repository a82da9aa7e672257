// The function call card and the result cards as real widgets.
#include "functions_fixture.h"

#include "features/ai/ui/chat_message_bubble/function_call_card.h"
#include "features/ai/ui/function_result_renderers/function_result_renderer_factory.h"
#include "features/ai/ui/function_result_renderers/result_renderers.h"
#include "kit/theme/desktop_theme_context.h"
#include "testsupport/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace zorv;
using namespace zorv::test;

namespace {

// Builds call and result messages by hand, feeds them to the real card widgets and reads back what
// those widgets hold: label texts, buttons, dialogs, clipboard and style sheets. The expectations
// sit mostly in tables, and the helpers find widgets by object name, so renaming an object in a
// card breaks the lookups here. A null name or arguments pointer leaves that part of the call
// message unset, which is how a nameless call is tested. The toast hook, the clipboard, the theme
// and the list of top-level windows are shared by the whole process, so what one step leaves there
// can be seen by the next.
ChatMessage callMessage(const char *name, const char *arguments) {
    ChatMessage m;
    m.id = QStringLiteral("call");
    m.type = ChatMessageType::functionCall;
    if (name)
        m.functionName = QString::fromUtf8(name);
    if (arguments)
        m.functionArguments = QString::fromUtf8(arguments);
    return m;
}

// The metadata text is parsed here, and its default marks the call as no error; a test of a
// failure has to pass isError itself. The result stays raw text, so it may be invalid JSON on
// purpose.
ChatMessage resultMessage(const QString &name, const QString &result, const char *metadata = R"({"isError":false})") {
    ChatMessage m;
    m.id = QStringLiteral("result-") + name;
    m.type = ChatMessageType::functionResult;
    m.functionName = name;
    m.functionResult = result;
    m.metadata = Json::parse(metadata);
    return m;
}

// Literals are decoded as UTF-8, which the Chinese texts need. Results that are put together at
// run time use the QString overload instead.
ChatMessage resultMessage(const char *name, const char *result, const char *metadata = R"({"isError":false})") {
    return resultMessage(QString::fromUtf8(name), QString::fromUtf8(result), metadata);
}

// A label with a fullText property is read through that property, so a text that is shortened for
// display is still compared whole. Without an object name the labels at every depth are collected.
QStringList texts(QWidget *root, const char *objectName = nullptr) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (objectName && l->objectName() != QLatin1String(objectName))
            continue;
        const QVariant full = l->property("fullText");
        out.append(full.isValid() ? full.toString() : l->text());
    }
    return out;
}

// value(0) gives an empty string when the card has no header title, so the comparison fails
// instead of reading past the end of the list.
QString headerTitle(QWidget *card) { return texts(card, "headerTitle").value(0); }

QStringList buttons(QWidget *root) {
    QStringList out;
    for (QToolButton *b : root->findChildren<QToolButton *>(QStringLiteral("openButton")))
        out.append(b->text());
    return out;
}

// A shown card at a width, laid out.
struct ShownCard {
    // The card is shown and the pending events are run before the constructor returns, so a test
    // reads a card that is already laid out. The card has no parent widget; this struct owns it
    // and deletes it, so it must not be copied.
    explicit ShownCard(ChatMessage message, int width = 420) : card(new FunctionResultCard(std::move(message))) {
        card->resize(width, 600);
        card->show();
        QApplication::processEvents();
    }
    ~ShownCard() { delete card; }
    FunctionResultCard *card;
};

} // namespace

TEST_F(FunctionsTest, TheCallCardNamesTheCallAndWhatItIsAbout) {
    // The rows pair near misses. An append of "true" as a string still reads as replace, a grep
    // without a pattern has no second line, and a path that is a number counts as none. For an
    // unknown function a text of 31 characters is cut to 30 plus three dots, while one of exactly
    // 30 stays whole. A call without a name gets no second line even if its arguments hold text.
    struct Case {
        const char *name;
        const char *arguments;
        const char *caption;
        const char *text; // nullptr: no second line
    } cases[] = {
        {"read_file", R"({"path":"/a/b.txt"})", "正在读取文件...", "读取: /a/b.txt"},
        {"list_files", R"({"path":"/a","pattern":"*.md"})", "正在列出文件...", "列出: /a (匹配: *.md)"},
        {"list_files", R"({"pattern":"*.md"})", "正在列出文件...", nullptr},
        {"grep", R"({"pattern":"TODO","path":"src"})", "正在搜索文件内容...", "搜索内容 \"TODO\" 在 src"},
        {"grep", R"({"pattern":"TODO"})", "正在搜索文件内容...", "关键字: TODO"},
        {"grep", R"({"path":"src"})", "正在搜索文件内容...", nullptr},
        {"update_note", R"({"noteId":"n1"})", "正在更新笔记...", "更新笔记 n1 (替换)"},
        {"update_note", R"({"noteId":"n1","append":true})", "正在更新笔记...", "更新笔记 n1 (追加)"},
        {"update_note", R"({"noteId":"n1","append":"true"})", "正在更新笔记...", "更新笔记 n1 (替换)"},
        {"search_task_items", R"({"keyword":"k","taskId":"t"})", "正在搜索任务项...", "搜索任务项 (关键字: \"k\", 任务: t)"},
        {"search_task_items", R"({"taskId":"t"})", "正在搜索任务项...", nullptr},
        {"create_doc_group", R"({"title":"组","repositoryId":"r"})", "正在创建文档分组...", "创建分组: 组 (仓库: r)"},
        {"set_doc_node_content", R"({"nodeId":"d"})", "正在设置文档节点内容...", "更新文档内容: d (替换)"},
        {"read_file", R"({"path":5})", "正在读取文件...", nullptr},
        {"read_file", "not json", "正在读取文件...", nullptr},
        {"custom_tool", R"({"q":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"})", "正在custom_tool...",
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十..."},
        {"custom_tool", R"({"q":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"})", "正在custom_tool...",
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
        {"custom_tool", R"({"n":1,"q":"x"})", "正在custom_tool...", nullptr},
        {nullptr, R"({"q":"x"})", "正在未知...", nullptr},
    };
    for (const Case &c : cases) {
        // A null pointer must not reach std::string, so the nameless row is traced by a word
        // instead.
        SCOPED_TRACE(std::string(c.name ? c.name : "none") + " " + c.arguments);
        FunctionCallCard card(callMessage(c.name, c.arguments));
        EXPECT_EQ(card.caption(), fnText(c.caption));
        // The marker keeps a missing display text apart from one that is present but empty.
        EXPECT_EQ(card.getFunctionCallDisplayText().value_or(QStringLiteral("<none>")),
                  c.text ? fnText(c.text) : QStringLiteral("<none>"));
        // Without a text the label must not exist at all; an empty label would fail here.
        EXPECT_EQ(card.findChildren<QLabel *>(QStringLiteral("callDisplayText")).size(), c.text ? 1 : 0);
    }
}

TEST_F(FunctionsTest, EveryFunctionHasItsRendererTitlesAndIcons) {
    // The last two rows, open_doc and the empty name, get the general titles and icon, and their
    // name comes back unchanged as the display name. The icon column is the one for success.
    struct Row {
        const char *name;
        const char *chinese;
        const char *success;
        const char *failure;
        const char *icon;
    } rows[] = {
        {"create_note", "创建笔记", "创建笔记成功", "创建笔记失败", "file-plus"},
        {"search_notes", "搜索笔记", "搜索完成", "搜索失败", "search"},
        {"current_task_item", "获取当前任务项", "当前任务项", "获取失败", "circle-check"},
        {"query_task_tree", "查询任务树", "查询任务树成功", "查询任务树失败", "git-branch"},
        {"search_doc_nodes", "搜索文档节点", "搜索文档节点完成", "搜索文档节点失败", "search"},
        {"set_doc_node_content", "设置文档节点内容", "保存节点内容成功", "保存节点内容失败", "save"},
        {"current_doc_group", "获取当前文档分组", "当前文档分组", "获取失败", "folder"},
        {"navigate_to", "导航到页面", "导航成功", "导航失败", "scan"},
        {"current_page", "获取当前页面", "当前页面", "获取失败", "network"},
        {"get_project_skill_detail", "获取项目技能详情", "获取技能详情成功", "获取技能详情失败", "settings"},
        {"list_files", "列出文件", "列出文件成功", "列出文件失败", "folder-open"},
        {"get_file_info", "获取文件信息", "获取文件信息成功", "获取文件信息失败", "info"},
        {"bash", "执行命令", "命令执行成功", "命令执行失败", "terminal"},
        {"open_doc", "open_doc", "操作成功", "操作失败", "circle-check"},
        {"", "", "操作成功", "操作失败", "circle-check"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto renderer = FunctionResultRendererFactory::getRenderer(fnText(r.name));
        EXPECT_EQ(FunctionResultRendererFactory::getFunctionChineseName(fnText(r.name)), fnText(r.chinese));
        EXPECT_EQ(renderer->getTitle(true), fnText(r.success));
        EXPECT_EQ(renderer->getTitle(false), fnText(r.failure));
        EXPECT_EQ(renderer->getIcon(true), fnText(r.icon));
    }
    // The table checks success icons only, so the failure icon is checked once here, on the
    // renderer that an empty name gets.
    EXPECT_EQ(FunctionResultRendererFactory::getRenderer(QString())->getIcon(false), QStringLiteral("triangle-alert"));
    // Every catalogue function but open_doc has its own renderer.
    for (const FunctionDefinition &d : AssistantFunctions::allDefinitions()) {
        // The smart pointer returned by getRenderer is a temporary that ends with this statement,
        // so only the yes or no of the cast is kept.
        const bool isDefault =
            dynamic_cast<DefaultFunctionResultRenderer *>(FunctionResultRendererFactory::getRenderer(d.name).get());
        // This works in both directions: a function added to the catalogue without a renderer
        // fails here, and so does open_doc once it gets one of its own.
        EXPECT_EQ(isDefault, d.name == u"open_doc") << d.name.toStdString();
    }

    // The outcome: only the boolean true fails; the error text replaces the failure title.
    struct Outcome {
        // Each failing row takes its title from another place: the second from errorMessage in the
        // metadata, the third from the error key of the result, and the fourth, whose result
        // cannot be parsed, from the renderer's own failure title.
        const char *metadata;
        const char *result;
        const char *title;
        bool tinted;
    } outcomes[] = {
        {R"({"isError":"true"})", R"({"noteId":"n"})", "创建笔记成功", false},
        {R"({"isError":true,"errorMessage":"磁盘已满"})", "null", "磁盘已满", true},
        {R"({"isError":true})", R"({"error":"来自结果"})", "来自结果", true},
        {R"({"isError":true})", "not json", "创建笔记失败", true},
    };
    for (const Outcome &o : outcomes) {
        SCOPED_TRACE(o.metadata);
        ShownCard shown(resultMessage("create_note", o.result, o.metadata));
        EXPECT_EQ(headerTitle(shown.card), fnText(o.title));
        QWidget *frame = shown.card->findChild<QWidget *>(QStringLiteral("cardBox"));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->property("failed").toBool(), o.tinted);
        // The first row succeeds and carries a noteId, so it has an open button. The failed rows
        // must have none, not even by way of an empty id.
        EXPECT_EQ(buttons(shown.card).isEmpty(), o.tinted);
    }
    // A whole FunctionResult is read through its data; data that is no map is returned whole.
    EXPECT_EQ(FunctionResultRenderer::parseResult(resultMessage("x", R"({"functionName":"x","data":{"a":1}})")),
              Json::parse(R"({"a":1})"));
    // An array under data is not unwrapped; the whole object comes back, functionName included.
    EXPECT_EQ(FunctionResultRenderer::parseResult(resultMessage("x", R"({"functionName":"x","data":[1,2]})")),
              Json::parse(R"({"functionName":"x","data":[1,2]})"));
}

TEST_F(FunctionsTest, ResultCardsShowTheirLinesCountsAndCaps) {
    // Each list is longer than its card shows, so the caps become visible. Of these 25 entries 20
    // appear, and 条目19, counted from zero, is the last of them.
    Json items = Json::array();
    for (int i = 0; i < 25; ++i)
        items.push_back(Json{{"type", i < 2 ? "directory" : "file"}, {"name", QStringLiteral("条目%1").arg(i)}});
    // Seven matches against a cap of five; the count line still reports all seven.
    Json matches = Json::array();
    for (int i = 0; i < 7; ++i)
        matches.push_back(Json{{"file", "f.txt"}, {"line", i + 1}});
    // The twelve notes have ids but no titles, so the card must show ten of them under the text
    // for a missing title.
    Json notes = Json::array();
    for (int i = 0; i < 12; ++i)
        notes.push_back(Json{{"noteId", QStringLiteral("n%1").arg(i)}});
    // The two long grep paths sit on either side of a limit: 50 characters are shown whole, while
    // 51 become the first 25, three dots and the last 15. The count lines also change form: 3
    // folders and no files read as folders only, 2 and 5 as a total with both parts, and a count
    // of 0 as an empty folder. Where a key is missing, a fixed text takes its place.
    struct Case {
        const char *name;
        QString result;
        QStringList lines; // texts that must be shown
        // Zero is a real expectation, as for the truncated listing that must show no rows; -1
        // skips the count.
        int entries;       // rows of the list, or -1
    } cases[] = {
        {"write_file", R"({"path":"/p/a.txt","size":12})", {"已写入: 12 字节"}, -1},
        {"read_file", R"({"path":"/p/a.txt"})", {"/p/a.txt"}, -1},
        {"delete_file", "{}", {"已删除"}, -1},
        {"list_files", R"({"count":3,"directories":3,"files":0})", {"共 3 个文件夹"}, -1},
        {"list_files", R"({"count":7,"directories":2,"files":5})", {"共 7 个项目（2 个文件夹，5 个文件）"}, -1},
        {"list_files", R"({"count":0})", {"目录为空"}, -1},
        {"list_files", QString::fromStdString(Json{{"count", 25}, {"directories", 2}, {"files", 23}, {"items", items}}.dump()),
         {"共 25 个项目（2 个文件夹，23 个文件）", "条目19"}, 20},
        {"list_files", R"({"count":1001,"directories":1,"files":1000,"truncated":true,"message":"文件数量过多 (1001 项)，仅显示统计信息"})",
         {"文件数量过多 (1001 项)，仅显示统计信息"}, 0},
        {"grep", QString::fromStdString(Json{{"pattern", "k"}, {"path", QString(51, u'p')}, {"matches", matches}}.dump()),
         {"找到 7 处匹配", QString(25, u'p') + "..." + QString(15, u'p'), "关键字: k"}, 5},
        {"grep", QString::fromStdString(Json{{"pattern", "k"}, {"path", QString(50, u'p')}}.dump()), {QString(50, u'p'), "未找到匹配内容"}, -1},
        {"search_notes", QString::fromStdString(Json{{"notes", notes}}.dump()), {"找到 12 条笔记", "无标题"}, 10},
        {"get_project_skills", R"({"skills":[{"title":"a"},{},{},{},{},{},{},{}]})", {"共有 8 个技能", "未知技能"}, 5},
        {"get_project_skills", R"({"skills":[]})", {"暂无技能"}, -1},
        {"update_task_item", R"({"taskItemId":"t1","title":""})", {"任务项 t1"}, -1},
        {"update_task_item", R"({"taskItemId":"t1","title":"题","taskId":"x"})", {"题", "ID: t1"}, -1},
        {"query_task_tree", R"({"task":{"taskId":"t","title":"树"},"totalItems":5})", {"树", "包含 5 个任务项"}, -1},
        {"set_doc_node_content", R"({"appended":true})", {"模式: 追加内容"}, -1},
        {"set_doc_node_content", R"({})", {"模式: 替换内容"}, -1},
        {"get_doc_node_content", R"({"length":0})", {"内容长度: 0 字符"}, -1},
        {"search_doc_node_content", R"({"results":[{},{"preview":"p"},{},{},{},{},{}]})", {"找到 7 处匹配", "匹配内容"}, 5},
        {"navigate_to", R"({})", {"未知页面"}, -1},
        {"current_page", R"({"name":"页","route":"/r"})", {"页", "/r"}, -1},
        {"file_exists", R"({"exists":true,"path":"/d"})", {"文件存在", "/d"}, -1},
        {"search_doc_nodes", "null", {"未找到相关文档节点"}, -1},
        // Values of another kind than the functions write count as absent.
        {"list_files", R"({"count":"many","items":"x","files":{},"truncated":"yes"})", {"目录为空"}, -1},
        {"grep", R"({"pattern":5,"matches":{"a":1},"path":[]})", {"未找到匹配内容", "关键字: 5"}, -1},
        {"search_tasks", R"({"tasks":[1,"x",{"name":7,"status":["completed"]}]})", {"找到 3 个任务", "7"}, -1},
        {"bash", R"({"command":3,"exitCode":"0","stdout":{},"success":"false"})", {"命令执行失败", "(无输出)"}, -1},
    };
    for (const Case &c : cases) {
        // The trace keeps 80 bytes of the result, as some of the generated ones are long.
        SCOPED_TRACE(c.name + std::string(" ") + c.result.toStdString().substr(0, 80));
        ShownCard shown(resultMessage(fnText(c.name), c.result));
        const QStringList all = texts(shown.card);
        // QStringList::contains compares whole strings, so a line must be the complete text of one
        // label and not just a part of it.
        for (const QString &line : c.lines)
            EXPECT_TRUE(all.contains(line)) << line.toStdString() << " in " << all.join(u'|').toStdString();
        if (c.entries >= 0) {
            // The renderers name their rows differently, so the three object names are added up; a
            // name that a card does not use adds 0.
            const int rows = int(shown.card->findChildren<QWidget *>(QStringLiteral("fileEntry")).size() +
                                 shown.card->findChildren<QLabel *>(QStringLiteral("itemTitle")).size() +
                                 shown.card->findChildren<QLabel *>(QStringLiteral("matchPreview")).size());
            // Other lists are recognised by the role property of their item cards. The larger of
            // the two numbers is compared, not the sum, so an item that is found both ways is not
            // counted twice.
            int cards = 0;
            for (QWidget *w : shown.card->findChildren<QWidget *>())
                cards += w->property("role").toString() == u"itemCard";
            EXPECT_EQ(std::max(rows, cards), c.entries);
        }
    }
    // A failed search still shows its empty count line under the error.
    ShownCard failed(resultMessage("search_tasks", "null", R"({"isError":true,"errorMessage":"搜索任务失败: x"})"));
    EXPECT_EQ(headerTitle(failed.card), QStringLiteral("搜索任务失败: x"));
    EXPECT_TRUE(texts(failed.card).contains(QStringLiteral("未找到相关任务")));
}

TEST_F(FunctionsTest, CommandsAndOutputsCopyAndOpenTheirDetailDialogs) {
    QStringList toasts;
    const auto previous = FunctionResultRenderer::toast;
    // The copy buttons report through this static hook. Here it collects their texts in a local
    // list held by reference, and the last line of the test puts the earlier hook back.
    FunctionResultRenderer::toast = [&](QWidget *, const QString &text) { toasts.append(text); };
    QStringList eleven, ten;
    for (int i = 0; i < 11; ++i)
        eleven.append(QStringLiteral("行%1").arg(i));
    // mid(0, 10) keeps the first ten lines, one fewer than the output that counts as long.
    ten = eleven.mid(0, 10);
    // A command is long by its lines or by its length. Four lines are long although they hold just
    // 7 characters, and 201 characters are long on a single line. The third command stays just
    // within both limits: three lines and 4 + 196 = 200 characters. For the output, 11 lines are
    // long and 10 are not.
    struct Case {
        QString command;
        QString stdoutText;
        bool longCommand;
        bool longOutput;
    } cases[] = {
        {QStringLiteral("a\nb\nc\nd"), eleven.join(u'\n'), true, true},
        {QString(201, u'x'), ten.join(u'\n'), true, false},
        {QStringLiteral("a\nb\n") + QString(196, u'c'), QStringLiteral("hi\n"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.left(20).toStdString());
        const QString result = QString::fromStdString(
            Json{{"command", c.command}, {"exitCode", 1}, {"stdout", c.stdoutText}, {"stderr", "错"}}.dump());
        ShownCard shown(resultMessage(QStringLiteral("bash"), result));
        // The metadata of this message says isError false, so the failure title comes from the
        // result of the command itself.
        EXPECT_EQ(headerTitle(shown.card), QStringLiteral("命令执行失败"));
        EXPECT_EQ(shown.card->findChildren<QToolButton *>(QStringLiteral("showFullCommand")).size(), c.longCommand ? 1 : 0);
        // The message has output on stderr too, so the buttons for the output are looked up inside
        // this section and not in the whole card.
        auto *stdoutSection = shown.card->findChild<QWidget *>(QStringLiteral("stdoutSection"));
        ASSERT_NE(stdoutSection, nullptr);
        EXPECT_EQ(stdoutSection->findChildren<QToolButton *>(QStringLiteral("showFullOutput")).size(), c.longOutput ? 1 : 0);

        // Each case starts with an empty list, since the check below expects exactly two toasts in
        // the order of the clicks.
        toasts.clear();
        QTest::mouseClick(shown.card->findChild<QToolButton *>(QStringLiteral("copyCommand")), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), c.command);
        QTest::mouseClick(stdoutSection->findChild<QToolButton *>(QStringLiteral("copyOutput")), Qt::LeftButton);
        // The clipboard must hold the output exactly as the command gave it, the closing newline
        // of the third case included.
        EXPECT_EQ(QApplication::clipboard()->text(), c.stdoutText);
        EXPECT_EQ(toasts, (QStringList{QStringLiteral("已复制命令"), QStringLiteral("已复制")}));
        if (c.longOutput) {
            // A tap on the box opens the whole output.
            auto *box = stdoutSection->findChild<QPlainTextEdit *>(QStringLiteral("outputText"));
            // A QPlainTextEdit is a scroll area, and its mouse events arrive at the viewport, so
            // the click is aimed there and not at the box itself.
            QTest::mouseClick(box->viewport(), Qt::LeftButton);
            QDialog *dialog = nullptr;
            // The dialog is a window of its own, so it is searched among the top-level widgets,
            // and it is waited for because it may appear only after further events.
            ASSERT_TRUE(waitUntil([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            }));
            EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(QStringLiteral("dialogText"))->toPlainText(), c.stdoutText);
            QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("dialogCopy")), Qt::LeftButton);
            EXPECT_EQ(toasts.last(), QStringLiteral("已复制"));
            QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("dialogClose")), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
        }
        if (c.longCommand) {
            QTest::mouseClick(shown.card->findChild<QToolButton *>(QStringLiteral("showFullCommand")), Qt::LeftButton);
            QDialog *dialog = nullptr;
            // This search accepts any visible dialog. In the first case both dialogs are opened in
            // turn, so the one with the output has to be gone before this point.
            ASSERT_TRUE(waitUntil([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            }));
            EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("命令详情"));
            // The dialog holds the full command, here the one of four lines or the one of 201
            // characters.
            EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(QStringLiteral("dialogText"))->toPlainText(), c.command);
            // close() hides the dialog at once, so the search of the next case does not find it
            // again.
            dialog->close();
        }
    }
    // The copyable row copies the value, not its label.
    ShownCard note(resultMessage("create_note", R"({"noteId":"abc-123","title":"笔记"})"));
    // Drops the toasts of the last case, so that the single one expected below is from this card.
    toasts.clear();
    QTest::mouseClick(note.card->findChild<QToolButton *>(QStringLiteral("copyButton")), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc-123"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已复制")});
    // Its open button opens the note.
    QTest::mouseClick(note.card->findChild<QToolButton *>(QStringLiteral("openButton")), Qt::LeftButton);
    // The route ends in the same noteId that the row copied.
    EXPECT_EQ(currentRoute(), QStringLiteral("/note/detail/abc-123"));
    FunctionResultRenderer::toast = previous;
}

// The cards take their colours when built, which can come before their page switched theme
// (the assistant's dark screen showed light result cards now and then): after a change of
// theme each card looks as one built under the new theme.
TEST_F(FunctionsTest, CardsBuiltBeforeAThemeChangeTakeTheNewThemesColours) {
    // The theme is read when the struct is built and set again in its destructor, so it also
    // returns when an ASSERT leaves the test early.
    struct Restore {
        DesktopTheme theme = currentDesktopTheme();
        ~Restore() { DesktopThemeContext::instance().setTheme(theme); }
    } restore;
    // Takes the card's own sheet first and then each non-empty sheet below it, prefixed with the
    // object name. Two cards of one kind therefore compare equal only if the same widgets carry
    // the same styles in the same order.
    const auto sheets = [](QWidget *card) {
        QStringList out{card->styleSheet()};
        for (QWidget *w : card->findChildren<QWidget *>())
            if (!w->styleSheet().isEmpty())
                out.append(w->objectName() + QStringLiteral(": ") + w->styleSheet());
        return out;
    };
    // The three kinds are a call card, a result that succeeded and one that failed, so the colours
    // of the error look are covered too. The widgets have no parent, and the caller takes
    // ownership.
    const auto make = [](int kind) -> QWidget * {
        if (kind == 0)
            return new FunctionCallCard(callMessage("search_notes", R"({"keyword":"周报"})"));
        if (kind == 1)
            return new FunctionResultCard(resultMessage("search_notes", R"({"total":0,"notes":[]})"));
        return new FunctionResultCard(resultMessage("bash", R"({"exitCode":1,"stdout":"","stderr":"无此文件"})",
                                                    R"({"isError":true,"errorMessage":"命令失败"})"));
    };
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // Each turn ends in the dark theme, so light is set again before the early card is built.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
        std::unique_ptr<QWidget> early(make(kind));
        const QStringList light = sheets(early.get());
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
        // A second card built under the dark theme serves as the reference, so the test needs no
        // colour values of its own.
        const std::unique_ptr<QWidget> fresh(make(kind));
        const QStringList dark = sheets(fresh.get());
        // If both themes gave the same sheets, the next check would pass without any restyling, so
        // this has to hold first.
        ASSERT_NE(light, dark) << "the two themes differ in this card";
        // The early card is compared until it matches, since its new style may be applied by a
        // later event and not within setTheme.
        EXPECT_TRUE(zorv::test::waitUntil([&] { return sheets(early.get()) == dark; }))
            << sheets(early.get()).join(u'\n').toStdString();
    }
}
