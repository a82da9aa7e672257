// The exported conversation read back line by line: headings with their times,
// tool calls with object and other arguments, results (failed only for an
// "isError" of true), errors, permission requests, the left-out kinds, the
// suggested file name, and the empty, cancelled and failing exports.
#include "features/ai/desktop/employee/message_tab/chat/session_export.h"

#include "testsupport/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The creation time is the same fixed moment for each message, so a single expected time string
// can stand in the headings of the whole document. The id is freshly generated, which keeps two
// messages with equal text distinct.
ChatMessage exportMessage(ChatMessageType type, ChatMessageRole role = ChatMessageRole::assistant, QString content = {}) {
    ChatMessage m;
    m.id = ChatMessage::_generateId();
    m.type = type;
    m.role = role;
    m.content = std::move(content);
    m.createdAt = Moment::local(2025, 3, 7, 9, 5, 1);
    return m;
}

ChatMessage exportCall(const char *name, std::optional<QString> args) {
    ChatMessage m = exportMessage(ChatMessageType::functionCall);
    if (name)
        m.functionName = QString::fromUtf8(name);
    m.functionArguments = std::move(args);
    return m;
}

// Whether a result counts as failed is decided by the metadata given here, not by the result text;
// both result cases below pass ordinary output.
ChatMessage exportResult(const char *name, QString result, std::optional<Json> metadata) {
    ChatMessage m = exportMessage(ChatMessageType::functionResult);
    m.functionName = QString::fromUtf8(name);
    m.functionResult = std::move(result);
    m.metadata = std::move(metadata);
    return m;
}

// Replaces the export's toast and save dialog with hooks that record their calls. The hooks
// capture this object's address, so it must stay where it was built, and two overlapping instances
// would overwrite each other's hooks. An answer left unset plays the part of a cancelled dialog.
struct ExportRun {
    QStringList toasts;
    QStringList suggested;
    QString answer;
    ExportRun() {
        SessionExport::toast() = [this](QWidget *, const QString &t) { toasts << t; };
        SessionExport::savePathPicker() = [this](QWidget *, const QString &name) {
            suggested << name;
            return answer;
        };
    }
    // Puts in hooks that do nothing instead of bringing back the earlier ones. Without this the
    // stored lambdas would still point at a destroyed object once the block ends.
    ~ExportRun() {
        SessionExport::toast() = [](QWidget *, const QString &) {};
        SessionExport::savePathPicker() = [](QWidget *, const QString &) { return QString(); };
    }
};

} // namespace

TEST(SessionExportTest, FormatTimeAndTheDateInTheFileName) {
    EXPECT_EQ(SessionExport::formatTime(Moment::local(2025, 3, 7, 9, 5, 1)), QStringLiteral("2025-03-07 09:05:01"));
    // The year is written without padding, so 987 stays three digits, while month, day, hour,
    // minute and second take two digits, as 9:05:01 becomes 09:05:01 above.
    EXPECT_EQ(SessionExport::formatTime(Moment::local(987, 12, 31, 23, 59, 59)), QStringLiteral("987-12-31 23:59:59"));
    // A space and each character that file systems may refuse become one underscore apiece, so
    // neighbouring letters stay apart. A missing name falls back to 对话, and the milliseconds are
    // appended unchanged.
    const std::pair<std::optional<QString>, QString> names[] = {
        {QStringLiteral("产品/助手 A"), QStringLiteral("产品_助手_A_1700000000000.md")},
        {QStringLiteral("a<b>c:d\"e\\f|g?h*i"), QStringLiteral("a_b_c_d_e_f_g_h_i_1700000000000.md")},
        {std::nullopt, QStringLiteral("对话_1700000000000.md")},
    };
    for (const auto &[name, file] : names)
        EXPECT_EQ(SessionExport::suggestedFileName(name, 1700000000000LL), file);
}

TEST(SessionExportTest, TheDocumentLineByLine) {
    QList<ChatMessage> messages;
    messages << exportMessage(ChatMessageType::text, ChatMessageRole::user, QStringLiteral("你好\n第二行"));
    messages << exportMessage(ChatMessageType::text, ChatMessageRole::assistant, QStringLiteral("好的"));
    messages << exportMessage(ChatMessageType::text, ChatMessageRole::system, QStringLiteral("系统提示"));
    // Arguments that parse as an object become one bullet per key. The string appears without
    // quotes, while the array is printed indented over four lines: the bracket, 1, 2 and the
    // closing bracket.
    messages << exportCall("file_write", QStringLiteral(R"({"path":"a.md","lines":[1,2]})"));
    // Valid JSON that is not an object has no keys to list, so the text goes into a fenced block
    // exactly as it was given.
    messages << exportCall("grep", QStringLiteral("[1, 2]"));
    messages << exportCall(nullptr, QStringLiteral("not json"));
    // An empty argument text drops the whole parameter section, leaving the heading, the name and
    // the rule.
    messages << exportCall("todo_manage", QString());
    messages << exportResult("file_write", QStringLiteral("ok"), Json{{"isError", true}, {"errorMessage", "磁盘已满"}});
    // The string "true" is not the boolean true: the heading stays the successful one and the
    // errorMessage must not appear.
    messages << exportResult("grep", QStringLiteral("3 hits"), Json{{"isError", "true"}, {"errorMessage", "不写"}});
    messages << exportMessage(ChatMessageType::error, ChatMessageRole::assistant, QStringLiteral("连接中断"));
    ChatMessage permission = exportMessage(ChatMessageType::permissionRequest, ChatMessageRole::assistant, QStringLiteral("写入文件"));
    permission.metadata = Json{{"functionName", "file_write"}, {"permissionPattern", "file_write(*)"}, {"args", Json{{"path", "a.md"}}}};
    messages << permission;
    ChatMessage permissionList = exportMessage(ChatMessageType::permissionRequest);
    // With array arguments and no content, neither the parameter nor the description section is
    // written; the permission type stands alone under the heading.
    permissionList.metadata = Json{{"permissionType", "shell"}, {"args", Json::array({1})}};
    messages << permissionList;
    for (ChatMessageType left : {ChatMessageType::file, ChatMessageType::confirmRequest, ChatMessageType::specSummary,
                                 ChatMessageType::todoSummary, ChatMessageType::groupCreated})
        messages << exportMessage(left, ChatMessageRole::assistant, QStringLiteral("不导出"));

    const QString t = QStringLiteral("2025-03-07 09:05:01");
    // One entry per line, without the newline. The text ends in two newlines, so splitting
    // "---\n\n" gives the rule followed by two empty entries, which is why the list closes with an
    // extra one.
    const QStringList expected{
        "# 翻译助手", "",
        "## 用户  " + t, "", "你好", "第二行", "",
        "## 助手  " + t, "", "好的", "",
        "## 系统  " + t, "", "系统提示", "",
        "### 🔧 工具调用  " + t, "", "**函数名**: `file_write`", "", "**参数**:", "",
        "- `path`: a.md", "- `lines`: [", "  1,", "  2", "]", "", "---", "",
        "### 🔧 工具调用  " + t, "", "**函数名**: `grep`", "", "**参数**:", "", "```json", "[1, 2]", "```", "", "---", "",
        "### 🔧 工具调用  " + t, "", "**函数名**: `unknown`", "", "**参数**:", "", "```json", "not json", "```", "", "---", "",
        "### 🔧 工具调用  " + t, "", "**函数名**: `todo_manage`", "", "---", "",
        "### ❌ 工具执行失败  " + t, "", "**函数名**: `file_write`", "", "**错误信息**: 磁盘已满", "",
        "**结果**:", "", "```", "ok", "```", "", "---", "",
        "### ✅ 工具执行结果  " + t, "", "**函数名**: `grep`", "", "**结果**:", "", "```", "3 hits", "```", "", "---", "",
        "### ⚠️ 错误  " + t, "", "连接中断", "", "---", "",
        "### 🔐 权限请求  " + t, "", "**函数名**: `file_write`", "", "**权限规则**: file_write(*)", "",
        "**参数**:", "", "- `path`: a.md", "", "**描述**: 写入文件", "", "---", "",
        "### 🔐 权限请求  " + t, "", "**权限类型**: shell", "", "---", "",
        "",
    };
    const QString doc = SessionExport::buildMarkdown(QStringLiteral("翻译助手"), messages);
    const QStringList lines = doc.split(QLatin1Char('\n'));
    // The loop indexes both lists by the same i, so unequal sizes have to stop the test here; the
    // document is printed to show where they part.
    ASSERT_EQ(lines.size(), expected.size()) << doc.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;

    // A list holding nothing but left-out kinds still yields a document: the fallback title and
    // one blank line.
    QList<ChatMessage> filesOnly{exportMessage(ChatMessageType::file)};
    EXPECT_EQ(SessionExport::buildMarkdown(std::nullopt, filesOnly), QStringLiteral("# 对话\n\n"));
}

TEST(SessionExportTest, EmptyCancelledWrittenAndFailing) {
    QTemporaryDir dir;
    QList<ChatMessage> one{exportMessage(ChatMessageType::text, ChatMessageRole::user, QStringLiteral("导出我 😀"))};
    {
        ExportRun run;
        test::run(SessionExport::exportMessages(QStringLiteral("助手"), {}, nullptr));
        EXPECT_EQ(run.toasts, QStringList{QStringLiteral("没有可导出的内容")});
        EXPECT_TRUE(run.suggested.isEmpty()); // no dialog
    }
    {
        ExportRun run; // cancelled
        test::run(SessionExport::exportMessages(QStringLiteral("助手"), one, nullptr));
        EXPECT_EQ(run.suggested.size(), 1);
        EXPECT_TRUE(run.toasts.isEmpty());
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    {
        ExportRun run;
        run.answer = dir.filePath(QStringLiteral("会话.md"));
        test::run(SessionExport::exportMessages(QStringLiteral("助手"), one, nullptr));
        EXPECT_EQ(run.toasts, QStringList{QStringLiteral("导出成功: ") + run.answer});
        QFile f(run.answer);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The emoji lies outside the 16-bit range, so it is two code units in the QString and four
        // bytes in the file; comparing the decoded text proves the round trip.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), SessionExport::buildMarkdown(QStringLiteral("助手"), one));
    }
    {
        ExportRun run; // a folder that does not exist
        // The "missing" folder is never created, so the file cannot be opened. Just the start of
        // the toast is compared, leaving the wording of the reason free.
        run.answer = dir.filePath(QStringLiteral("missing/会话.md"));
        test::run(SessionExport::exportMessages(QStringLiteral("助手"), one, nullptr));
        ASSERT_EQ(run.toasts.size(), 1);
        EXPECT_TRUE(run.toasts[0].startsWith(QStringLiteral("导出失败: "))) << run.toasts[0].toStdString();
        EXPECT_FALSE(QFile::exists(run.answer));
    }
}
