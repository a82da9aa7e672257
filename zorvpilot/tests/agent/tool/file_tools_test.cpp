/*
 * Runs the list, read, write and patch tools on real files and compares the exact text, error flag
 * and metadata they return. A test lays out files and links in a ToolTestTree, sends JSON
 * arguments through runListReadWrite, and checks the ToolResult; write and patch tests also read
 * the file back. Unusable values, such as a missing path, come back as error results, while values
 * of the wrong JSON type throw Json::type_error out of the call. Several tests change their tree
 * as they go, so later expectations depend on the steps before them.
 */
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/file_tools.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;
using zorv::pilot::tool_test::ToolTestTree;

namespace {

// Builds a new tool for each call, so no state can pass from one expectation to the next. The tool
// is a local that outlives test::run, which matters because the work started by execute may still
// use it. FilePatchTool goes through here too, despite the name.
template <typename Tool>
tool::ToolResult runListReadWrite(Json arguments) {
    Tool fileTool;
    return test::run(fileTool.execute(std::move(arguments)));
}

std::string ftText(const QString &s) { return s.toStdString(); }

// Holds both keys a complete patch needs. Tests for a missing or wrongly typed key build their
// object by hand instead.
Json ftPatch(const char *oldText, const char *newText) {
    Json patch = Json::object();
    patch["old_text"] = oldText;
    patch["new_text"] = newText;
    return patch;
}

// The part of the truncation note that follows the number. The flat listing puts 500 before it and
// the recursive one 200, so the text begins with the blank that comes after the count.
const QString kListTruncationTail =
    QStringLiteral(" 条，但目录中还有更多内容。建议: 1) 使用 content_search(searchType=file) 按文件名模式缩小范围; 2) "
                   "列出子目录而非递归列出; 3) 指定更具体的路径。");

} // namespace

TEST(FileTools, ListShowsDirectoriesThenFilesAndHidesDotNames) {
    ToolTestTree t;
    t.write(QStringLiteral("d/b.txt"), "bb");
    // The size in the listing is in bytes, not characters: this single character takes 3 bytes in
    // UTF-8.
    t.write(QStringLiteral("d/a 文件 🙂.md"), "深");
    t.write(QStringLiteral("d/.env"), "secret");
    t.write(QStringLiteral("d/sub/inner.txt"), "1234");
    t.write(QStringLiteral("d/.hidden/shown.txt"), "x");
    t.write(QStringLiteral("d/.hidden/.deep"), "x");
    t.write(QStringLiteral("outside/o.txt"), "o");
    // The first argument is the target and the second the place of the link. The three links cover
    // a folder, a file and a target that doesn't exist.
    t.link(t.path("outside"), QStringLiteral("d/linkdir"));
    t.link(t.path("d/b.txt"), QStringLiteral("d/linkfile"));
    t.link(t.path("gone"), QStringLiteral("d/broken"));
    const QString d = t.path("d");

    // A link takes the kind and size of its target: linkdir is listed among the folders, and
    // linkfile shows the 2 bytes of b.txt. The broken link has no target to measure, so it appears
    // as a file without a size.
    EXPECT_EQ(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(d)}})).content,
              QStringLiteral("[DIR] linkdir\n[DIR] sub\n[FILE] a 文件 🙂.md (3 bytes)\n[FILE] b.txt (2 bytes)\n"
                             "[FILE] broken\n[FILE] linkfile (2 bytes)"));
    // Recursive: links are listed, not entered; a hidden folder's own entries are shown
    // unless their names begin with a dot.
    EXPECT_EQ(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(d)}, {"recursive", true}})).content,
              QStringLiteral("[DIR] linkdir\n[DIR] sub\n[FILE] .hidden/shown.txt (1 bytes)\n[FILE] a 文件 🙂.md (3 "
                             "bytes)\n[FILE] b.txt (2 bytes)\n[FILE] broken\n[FILE] linkfile (2 bytes)\n[FILE] "
                             "sub/inner.txt (4 bytes)"));
    // Counts line breaks between entries, so 10 breaks mean 11 entries: the folders linkdir, sub
    // and .hidden, plus eight files and file links. outside/o.txt would make it 12 if linkdir were
    // entered.
    EXPECT_EQ(runListReadWrite<FileListTool>(
                  toolArgs({{"path", ftText(d)}, {"recursive", true}, {"includeHidden", true}}))
                  .content.count(u'\n'),
              10);
    // With a trailing "/" the prefix to remove never matches: full paths.
    EXPECT_TRUE(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(d + u'/')}}))
                    .content.startsWith(QStringLiteral("[DIR] ") + d + QStringLiteral("/linkdir\n")));

    // Every entry here begins with a dot, at both levels, so a listing that hides them has nothing
    // to show. That is a success with its own message, not an error. With includeHidden the flat
    // listing gives .b and .a but not .b/.c.
    t.write(QStringLiteral("dots/.a"), "");
    t.write(QStringLiteral("dots/.b/.c"), "");
    EXPECT_EQ(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(t.path("dots"))}, {"recursive", true}})),
              tool::ToolResult::success(QStringLiteral("目录为空: ") + t.path("dots")));
    EXPECT_EQ(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(t.path("dots"))}, {"includeHidden", true}})),
              tool::ToolResult::success(QStringLiteral("[DIR] .b\n[FILE] .a (0 bytes)")));

    // A missing path and an empty one give the same error. A path that names a file is reported
    // just like a folder that doesn't exist.
    const std::vector<std::pair<Json, tool::ToolResult>> errors = {
        {Json::object(), tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"))},
        {toolArgs({{"path", ""}}), tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"))},
        {toolArgs({{"path", ftText(t.path("nope"))}}), tool::ToolResult::error(QStringLiteral("目录不存在: ") + t.path("nope"))},
        {toolArgs({{"path", ftText(t.path("d/b.txt"))}}),
         tool::ToolResult::error(QStringLiteral("目录不存在: ") + t.path("d/b.txt"))},
    };
    for (const auto &[args, expected] : errors)
        EXPECT_EQ(runListReadWrite<FileListTool>(args), expected) << args.dump();
    // The string "yes" is not converted to a boolean; the exception leaves the tool instead of
    // becoming an error result.
    EXPECT_THROW(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(d)}, {"recursive", "yes"}})), Json::type_error);
}

TEST(FileTools, ListStopsAtItsLimitInListingOrder) {
    ToolTestTree t;
    // Names are padded to three digits and hold one byte each, so the expected lines differ in the
    // number alone and sorting the lines is the same as sorting the names.
    for (int i = 0; i < 600; ++i)
        t.write(QStringLiteral("many/f%1.txt").arg(i, 3, 10, QChar(u'0')), "x");
    // The first 500 the listing delivers, not the first 500 by name.
    QStringList delivered;
    // The order of directory_iterator is unspecified, so the test walks the folder itself to learn
    // which entries come first. This relies on an unchanged folder being walked in the same order
    // twice; nothing may be written to it before the tool has run.
    for (const auto &entry : std::filesystem::directory_iterator(t.path("many").toStdString()))
        delivered << QStringLiteral("[FILE] ") + QString::fromStdString(entry.path().filename().string()) +
                         QStringLiteral(" (1 bytes)");
    // Cutting has to come before sorting. Sorted first, the list would always keep f000 to f499,
    // which need not be the 500 files that the walk reaches first.
    delivered = delivered.mid(0, 500);
    delivered.sort();

    const tool::ToolResult flat = runListReadWrite<FileListTool>(toolArgs({{"path", ftText(t.path("many"))}}));
    EXPECT_FALSE(flat.isError);
    EXPECT_EQ(flat.content, delivered.join(u'\n') + QStringLiteral("\n\n[结果已截断] 列出了 500") + kListTruncationTail);

    const tool::ToolResult deep =
        runListReadWrite<FileListTool>(toolArgs({{"path", ftText(t.path("many"))}, {"recursive", true}}));
    // The recursive limit is 200 rather than 500. Just the count and the note are checked here,
    // not which files were chosen.
    EXPECT_EQ(deep.content.count(QStringLiteral("[FILE] ")), 200);
    EXPECT_TRUE(deep.content.endsWith(QStringLiteral("列出了 200") + kListTruncationTail));

    // An entry after the 500th, even a hidden one, marks the cut; before it, it is only skipped.
    ToolTestTree u;
    // Exactly 500 entries fill the limit without going over it, so no note may appear. It takes a
    // 501st entry to prove that something was left out.
    for (int i = 0; i < 500; ++i)
        u.write(QStringLiteral("f%1").arg(i), "");
    EXPECT_FALSE(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(u.root)}})).content.contains(u'\n' + QStringLiteral("[结果已截断]")));
    u.write(QStringLiteral(".zz"), "");
    // Finds where the hidden file falls in the walk, since its place differs between file systems.
    // With 37 visible entries before it, it is skipped and the 500 visible files still fit; with
    // 500 before it, it arrives once the limit is full and brings the note. The expectation below
    // follows whichever case occurred.
    int visibleBeforeHidden = 0;
    for (const auto &entry : std::filesystem::directory_iterator(u.root.toStdString())) {
        if (entry.path().filename() == ".zz")
            break;
        ++visibleBeforeHidden;
    }
    EXPECT_EQ(runListReadWrite<FileListTool>(toolArgs({{"path", ftText(u.root)}}))
                  .content.contains(QStringLiteral("[结果已截断] 列出了 500")),
              visibleBeforeHidden == 500);
}

TEST(FileTools, ReadReturnsWholeFilesOrNumberedWindows) {
    ToolTestTree t;
    // The final line break counts as the start of an empty third line when a window is read. That
    // is why limit=2 still leaves one line, and why reading from offset 1 ends with an empty line
    // numbered 3.
    t.write(QStringLiteral("ab.txt"), "a\nb\n");
    t.write(QStringLiteral("crlf.txt"), "一\r\n二\r\n三");
    t.write(QStringLiteral("empty.txt"), "");
    t.write(QStringLiteral("bom.txt"), "\xEF\xBB\xBFx");
    const QString ab = t.path("ab.txt");
    const QString crlf = t.path("crlf.txt");

    // One read that must succeed. The path is kept apart from the other arguments because it
    // depends on the tree and is added in the loop.
    struct Case {
        QString path;
        Json extra;
        QString expected;
    };
    // Offsets count from 0 but printed line numbers from 1, so offset 1 begins with "2". A
    // negative offset or limit acts as 0, and an offset past the end gives empty text. The note
    // names the next unread offset: offset 1 with limit 1 points to 2, and limit 0 stays at 0.
    // Carriage returns and a byte order mark are kept. An empty file passes even maxBytes=0, since
    // 0 bytes do not exceed it.
    const std::vector<Case> cases = {
        {ab, Json::object(), QStringLiteral("a\nb\n")},
        {ab, toolArgs({{"limit", 2}}), QStringLiteral("1\ta\n2\tb\n\n[还有 1 行未显示，使用 offset=2 继续读取]")},
        {ab, toolArgs({{"offset", 1}}), QStringLiteral("2\tb\n3\t")},
        {ab, toolArgs({{"offset", 1}, {"limit", 1}}), QStringLiteral("2\tb\n\n[还有 1 行未显示，使用 offset=2 继续读取]")},
        {ab, toolArgs({{"offset", -4}, {"limit", 1}}), QStringLiteral("1\ta\n\n[还有 2 行未显示，使用 offset=1 继续读取]")},
        {ab, toolArgs({{"offset", 9}}), QString()},
        {ab, toolArgs({{"offset", 0}, {"limit", 0}}), QStringLiteral("\n[还有 3 行未显示，使用 offset=0 继续读取]")},
        {ab, toolArgs({{"limit", -2}}), QStringLiteral("\n[还有 3 行未显示，使用 offset=0 继续读取]")},
        {crlf, toolArgs({{"limit", 5}}), QStringLiteral("1\t一\r\n2\t二\r\n3\t三")},
        {crlf, Json::object(), QStringLiteral("一\r\n二\r\n三")},
        {t.path("empty.txt"), Json::object(), QString()},
        {t.path("empty.txt"), toolArgs({{"maxBytes", 0}}), QString()},
        {t.path("bom.txt"), Json::object(), QStringLiteral("\uFEFFx")},
    };
    for (const Case &c : cases) {
        // The case is const, so the path goes into a copy.
        Json args = c.extra;
        args["path"] = ftText(c.path);
        EXPECT_EQ(runListReadWrite<FileReadTool>(args), tool::ToolResult::success(c.expected)) << args.dump();
    }

    // A window of a file whose lines and characters cross the reader's chunks.
    QByteArray big;
    QStringList expectedLines;
    for (int i = 0; i < 20000; ++i) {
        // Repeating the text one to five times varies the line length, so chunk borders fall at
        // different places within lines and within multibyte characters.
        const QString line = QStringLiteral("第%1行 🙂 ").arg(i).repeated(1 + i % 5);
        big += line.toUtf8() + '\n';
        if (i >= 9000 && i < 9300)
            expectedLines << QString::number(i + 1) + u'\t' + line;
    }
    t.write(QStringLiteral("big.txt"), big);
    EXPECT_EQ(runListReadWrite<FileReadTool>(
                  toolArgs({{"path", ftText(t.path("big.txt"))}, {"offset", 9000}, {"limit", 300}})),
              tool::ToolResult::success(expectedLines.join(u'\n') +
                                        QStringLiteral("\n\n[还有 10701 行未显示，使用 offset=9300 继续读取]")));
}

TEST(FileTools, ReadRefusesLargeWholeFilesAndReportsBadFiles) {
    ToolTestTree t;
    QByteArray large;
    // Mixes the three line endings evenly. 1000 lines take 98 + 2 bytes and 2000 take 98 + 1,
    // which makes 298000, and the tail adds 4. For the count in the message, "\r\n", "\r" and "\n"
    // each end one line, so 3000 endings and the tail give 3001.
    for (int i = 0; i < 3000; ++i)
        large += QByteArray(98, 'x') + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
    large += "tail"; // 3001 lines for a line reader
    t.write(QStringLiteral("large.txt"), large);
    const QString expected = QStringLiteral(
        "[文件过大] 文件大小: 291.0 KB，超过限制: 50.0 KB\n文件共 3001 行。\n建议使用 offset 和 limit 参数分段读取，例如:\n"
        "  - 读取前 200 行: offset=0, limit=200\n  - 读取第 200-400 行: offset=200, limit=200\n"
        "  - 如确需读取更多内容，可设置 maxBytes=204800\n  - 另外，可以使用code_symbols分析代码文件，避免全量读取代码");
    // Ties the fixture to the message: 298004 / 1024 is 291.02, shown as 291.0 KB. If the fixture
    // changes, this stops the test before the text comparisons become misleading.
    ASSERT_EQ(large.size(), 298004);
    EXPECT_EQ(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("large.txt"))}})),
              tool::ToolResult::error(expected));
    // maxBytes is held to 200 KB at most; a window is never held to it.
    EXPECT_TRUE(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("large.txt"))}, {"maxBytes", 1 << 30}}))
                    .content.startsWith(QStringLiteral("[文件过大] 文件大小: 291.0 KB，超过限制: 200.0 KB\n")));
    const tool::ToolResult window =
        runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("large.txt"))}, {"offset", 0}, {"limit", 200}}));
    EXPECT_FALSE(window.isError);
    EXPECT_TRUE(window.content.startsWith(QStringLiteral("1\t") + QString(98, u'x') + u'\r' + u'\n' +
                                          QStringLiteral("2\t") + QString(98, u'x') + u'\r'));
    // One byte exceeds a limit of 0, so even this file is refused when no window is asked for. The
    // advice after the counts is the same for any file, so it is cut out of the earlier message.
    t.write(QStringLiteral("one.txt"), "1");
    EXPECT_EQ(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("one.txt"))}, {"maxBytes", 0}})).content,
              QStringLiteral("[文件过大] 文件大小: 1 B，超过限制: 0 B\n文件共 1 行。") +
                  expected.mid(expected.indexOf(QStringLiteral("\n建议"))));

    // The values sit on both sides of each unit's border. The unit is chosen before rounding, so
    // 1048575 bytes stay in KB and round up to 1024.0 KB, while one byte more gives 1.0 MB. MB is
    // the largest unit, hence 3072.0 MB for 3 * 1024^3 bytes.
    const std::vector<std::pair<qint64, const char *>> bytes = {
        {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"},  {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {51200, "50.0 KB"},      {204800, "200.0 KB"}, {3221225472, "3072.0 MB"}};
    for (const auto &[n, text] : bytes)
        EXPECT_EQ(FileReadTool::formatBytes(n), QString::fromUtf8(text)) << n;

    // The first line is valid text and the damage comes after it. A window of one line must still
    // fail, so the bytes beyond the window are checked as well.
    t.write(QStringLiteral("bad.txt"), "ok\n\xFF\xFEno\n");
    t.write(QStringLiteral("cut.txt"), "ok\n\xE4\xB8"); // ends inside a character
    for (const char *name : {"bad.txt", "cut.txt"})
        for (const Json &extra : {Json::object(), toolArgs({{"limit", 1}})}) {
            Json args = extra;
            args["path"] = ftText(t.path(QString::fromUtf8(name)));
            const tool::ToolResult r = runListReadWrite<FileReadTool>(args);
            EXPECT_TRUE(r.isError) << args.dump();
            EXPECT_TRUE(r.content.startsWith(QStringLiteral("读取文件失败: "))) << ftText(r.content);
        }
    // A folder given as the path is reported as a file that doesn't exist, as is a path with
    // nothing there.
    const std::vector<std::pair<Json, tool::ToolResult>> errors = {
        {Json::object(), tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"))},
        {toolArgs({{"path", ftText(t.path("none"))}}), tool::ToolResult::error(QStringLiteral("文件不存在: ") + t.path("none"))},
        {toolArgs({{"path", ftText(t.root)}}), tool::ToolResult::error(QStringLiteral("文件不存在: ") + t.root)},
    };
    for (const auto &[args, result] : errors)
        EXPECT_EQ(runListReadWrite<FileReadTool>(args), result) << args.dump();
    // Numbers are not converted either: "3" is refused as an offset and 1.5 as a limit, rather
    // than being parsed or rounded.
    EXPECT_THROW(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("one.txt"))}, {"offset", "3"}})),
                 Json::type_error);
    EXPECT_THROW(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("one.txt"))}, {"limit", 1.5}})),
                 Json::type_error);
}

TEST(FileTools, ReadWriteAndPatchWorkOnResolvedPaths) {
    ToolTestTree t;
    t.write(QStringLiteral("p/x.txt"), "in p");
    t.write(QStringLiteral("secret/key"), "k");
    t.link(t.path("secret"), QStringLiteral("p/keys"));
    const FileReadTool read;
    const FileWriteTool write;
    const FilePatchTool patch;
    // Goes through the base class, as the three tools must agree on how they ask for permission.
    // The permission argument is "path", so resolving it makes the request name the real file:
    // p/keys/key becomes secret/key.
    for (const AgentTool *tool : std::initializer_list<const AgentTool *>{&read, &write, &patch}) {
        EXPECT_TRUE(tool->requiresPermission());
        EXPECT_EQ(tool->permissionType(), tool->name());
        EXPECT_EQ(tool->permissionArgKey(), QStringLiteral("path"));
        EXPECT_EQ(tool->resolveArguments(toolArgs({{"path", ftText(t.path("p/keys/key"))}})).at("path"),
                  ftText(t.path("secret/key")));
        // The target and its folder don't exist, and the path must resolve all the same, because
        // writing and patching can create files.
        EXPECT_EQ(tool->resolveArguments(toolArgs({{"path", ftText(t.path("p/../new/y.txt"))}})).at("path"),
                  ftText(t.path("new/y.txt")));
    }
    EXPECT_FALSE(FileListTool().requiresPermission());
    // Shows that ".." is applied after the link is followed. p/keys leads to secret, whose parent
    // is the root, so p/x.txt is found. Removing "keys/.." as plain text would give p/p/x.txt,
    // which doesn't exist.
    EXPECT_EQ(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("p/keys/../p/x.txt"))}})).content,
              QStringLiteral("in p"));
    EXPECT_EQ(runListReadWrite<FileReadTool>(toolArgs({{"path", ftText(t.path("p/./keys/key"))}})).content,
              QStringLiteral("k"));
}

TEST(FileTools, WriteCreatesAppendsAndReplaces) {
    ToolTestTree t;
    // None of the folders a, b and c exists yet, so the first write has to create them.
    const QString target = t.path("a/b/c/文件.txt");
    // Builds the metadata expected for target. The size is that of the file after the write, not
    // of the text passed in: appending "!" to 6 bytes reports 7.
    auto metadata = [&](qint64 size, bool append) {
        Json m = Json::object();
        m["path"] = ftText(target);
        m["size"] = size;
        m["append"] = append;
        return m;
    };
    EXPECT_EQ(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(target)}, {"content", "你好"}})),
              tool::ToolResult::success(QStringLiteral("文件写入成功: ") + target + QStringLiteral(" (6 bytes)"),
                                        metadata(6, false)));
    EXPECT_EQ(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(target)}, {"content", "!"}, {"append", true}})),
              tool::ToolResult::success(QStringLiteral("文件写入成功: ") + target + QStringLiteral(" (7 bytes)"),
                                        metadata(7, true)));
    EXPECT_EQ(t.read(QStringLiteral("a/b/c/文件.txt")), "你好!");
    // Without append the old text is replaced: 3 bytes remain, not 10.
    EXPECT_EQ(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(target)}, {"content", "new"}})).content,
              QStringLiteral("文件写入成功: ") + target + QStringLiteral(" (3 bytes)"));
    EXPECT_EQ(t.read(QStringLiteral("a/b/c/文件.txt")), "new");
    // Missing content counts as empty text, so this call empties the file and still succeeds.
    EXPECT_EQ(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(target)}})).content,
              QStringLiteral("文件写入成功: ") + target + QStringLiteral(" (0 bytes)"));
    // Appending to a file that doesn't exist creates it.
    EXPECT_EQ(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(t.path("fresh"))}, {"append", true}})).content,
              QStringLiteral("文件写入成功: ") + t.path("fresh") + QStringLiteral(" (0 bytes)"));

    // Failures: a folder in the way of the file or of its parent; the old content stays.
    t.write(QStringLiteral("plain"), "keep");
    // "a" is a folder by now, thanks to the writes above, and "plain" is a file, so nothing can be
    // created below it.
    for (const QString &bad : {t.path("a"), t.path("plain/inner.txt")}) {
        const tool::ToolResult r = runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(bad)}, {"content", "x"}}));
        EXPECT_TRUE(r.isError) << ftText(bad);
        EXPECT_TRUE(r.content.startsWith(QStringLiteral("写入文件失败: "))) << ftText(r.content);
    }
    EXPECT_EQ(t.read(QStringLiteral("plain")), "keep");
    EXPECT_EQ(runListReadWrite<FileWriteTool>(toolArgs({{"content", "x"}})),
              tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空")));
    EXPECT_THROW(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(target)}, {"content", 5}})), Json::type_error);
    EXPECT_THROW(runListReadWrite<FileWriteTool>(toolArgs({{"path", ftText(target)}, {"append", "no"}})), Json::type_error);
}

TEST(FileTools, PatchAppliesAllOrNothing) {
    ToolTestTree t;
    const QByteArray source = "int main() {\n    return 0;\n}\n// 结束 🙂\n";
    t.write(QStringLiteral("m.cpp"), source);
    const QString m = t.path("m.cpp");
    // Aims a patch list at m.cpp. The list may be of the wrong type, which the tests below use on
    // purpose.
    auto patchArgs = [&](Json patches) { return toolArgs({{"path", ftText(m)}, {"patches", std::move(patches)}}); };

    // Patch 2 finds its text only because patch 1 put it there; its line counts in the file as read.
    EXPECT_EQ(runListReadWrite<FilePatchTool>(
                  patchArgs({ftPatch("return 0;", "return run();"), ftPatch("run()", "run(argc)"), ftPatch("结束 🙂", "end")})),
              tool::ToolResult::success(QStringLiteral("Applied 3 patch(es) to ") + m +
                                        QStringLiteral("\n\nPatch 1: applied at line 2 (9 chars → 13 chars)\n"
                                                       "Patch 2: applied at line 2 (5 chars → 9 chars)\n"
                                                       "Patch 3: applied at line 5 (5 chars → 3 chars)")));
    // The reported lengths are in UTF-16 units: "结束 🙂" counts 5, since the emoji takes two. The
    // file itself shows that the three patches were applied in turn, with run(argc) standing where
    // patch 1 put run().
    EXPECT_EQ(t.read(QStringLiteral("m.cpp")), "int main() {\n    return run(argc);\n}\n// end\n");

    // Puts the source back, because the failure cases compare the file with it after each call.
    t.write(QStringLiteral("m.cpp"), source);
    const QString multiple = QStringLiteral(" failed: old_text matches multiple locations in file. Please provide more "
                                            "surrounding context to make the match unique.\nFile: ") +
                             m;
    // Overlapping occurrences count as several.
    t.write(QStringLiteral("aaa.txt"), "aaa");
    // "aa" occurs in "aaa" at positions 0 and 1. A search that jumped past the first match would
    // see one occurrence and patch the file.
    EXPECT_EQ(runListReadWrite<FilePatchTool>(toolArgs({{"path", ftText(t.path("aaa.txt"))}, {"patches", Json::array({ftPatch("aa", "b")})}})),
              tool::ToolResult::error(QStringLiteral("Patch 1 failed: old_text matches multiple locations in file. "
                                                     "Please provide more surrounding context to make the match "
                                                     "unique.\nFile: ") +
                                      t.path("aaa.txt")));
    EXPECT_EQ(t.read(QStringLiteral("aaa.txt")), "aaa");

    // Numbers in these messages count from 1 and name the first patch that fails; in the fifth
    // case patch 3 couldn't match either but is never reported. Empty old_text counts as matching
    // in several places. When the first line of old_text occurs in the file, as "return 0;" does,
    // the message adds a hint with its line; "int main(void) {" occurs nowhere, so it gets none.
    const std::vector<std::pair<Json, QString>> cases = {
        {Json::array({ftPatch("main", "start"), ftPatch("}", "]"), ftPatch("\n", "")}), QStringLiteral("Patch 3") + multiple},
        {Json::array({ftPatch("int", "long"), ftPatch("", "x")}), QStringLiteral("Patch 2") + multiple},
        {Json::array({ftPatch("return 0;\n}}", "x")}),
         QStringLiteral("Patch 1 failed: old_text not found in file.\nHint: Found similar text \"return 0;\" at line 2. "
                        "The surrounding context or whitespace may not match exactly.\nFile: ") +
             m},
        {Json::array({ftPatch("int main(void) {\n", "x")}),
         QStringLiteral("Patch 1 failed: old_text not found in file.\nFile: ") + m},
        {Json::array({ftPatch("main", "xx"), ftPatch(" int ", "y"), ftPatch("  ret\nzz", "x")}),
         QStringLiteral("Patch 2 failed: old_text not found in file.\nFile: ") + m},
        // The hint searches the text as patched so far.
        {Json::array({ftPatch("return 0;", "return 1;"), ftPatch("return 1;\n}}", "x")}),
         QStringLiteral("Patch 2 failed: old_text not found in file.\nHint: Found similar text \"return 1;\" at line 2. "
                        "The surrounding context or whitespace may not match exactly.\nFile: ") +
             m},
    };
    for (const auto &[patches, expected] : cases) {
        EXPECT_EQ(runListReadWrite<FilePatchTool>(patchArgs(patches)), tool::ToolResult::error(expected))
            << patches.dump();
        // Patches before the failing one did match, so an unchanged file proves that nothing is
        // written until the whole list has succeeded.
        EXPECT_EQ(t.read(QStringLiteral("m.cpp")), source) << patches.dump();
    }

    // Argument checks count patches from 0.
    Json noOld = Json::object();
    noOld["new_text"] = "x";
    Json noNew = Json::object();
    noNew["old_text"] = "x";
    // A null entry is reported as an invalid object, whereas a string entry throws, as checked
    // further down. Without create_if_missing, a file that isn't there is an error.
    const std::vector<std::pair<Json, QString>> argumentErrors = {
        {toolArgs({{"patches", Json::array({ftPatch("a", "b")})}}), QStringLiteral("path is required")},
        {toolArgs({{"path", ftText(m)}}), QStringLiteral("patches is required and must not be empty")},
        {patchArgs(Json::array()), QStringLiteral("patches is required and must not be empty")},
        {patchArgs(Json::array({nullptr})), QStringLiteral("Patch 0 is not a valid object")},
        {patchArgs(Json::array({noOld})), QStringLiteral("Patch 0: old_text is required")},
        {patchArgs(Json::array({ftPatch("a", "b"), noNew})), QStringLiteral("Patch 1: new_text is required")},
        {toolArgs({{"path", ftText(t.path("none.txt"))}, {"patches", Json::array({ftPatch("a", "b")})}}),
         QStringLiteral("File not found: ") + t.path("none.txt")},
    };
    for (const auto &[args, expected] : argumentErrors)
        EXPECT_EQ(runListReadWrite<FilePatchTool>(args), tool::ToolResult::error(expected)) << args.dump();
    // Wrong types throw at three levels: the list itself, an entry in it, and the text inside an
    // entry.
    EXPECT_THROW(runListReadWrite<FilePatchTool>(patchArgs("old")), Json::type_error);
    EXPECT_THROW(runListReadWrite<FilePatchTool>(patchArgs(Json::array({"x"}))), Json::type_error);
    Json numeric = Json::object();
    numeric["old_text"] = 1;
    numeric["new_text"] = "x";
    EXPECT_THROW(runListReadWrite<FilePatchTool>(patchArgs(Json::array({numeric}))), Json::type_error);

    // A missing file is created from the first patch's text alone.
    const QString created = t.path("new/deep/notes.md");
    EXPECT_EQ(runListReadWrite<FilePatchTool>(toolArgs({{"path", ftText(created)},
                                                      {"patches", Json::array({ftPatch("", "# 标题 🙂\n"), ftPatch("a", "b"),
                                                                   ftPatch("c", "d")})},
                                                      {"create_if_missing", true}})),
              tool::ToolResult::success(QStringLiteral("File created: ") + created +
                                        QStringLiteral("\nContent: 8 characters written.")));
    EXPECT_EQ(t.read(QStringLiteral("new/deep/notes.md")), "# 标题 🙂\n");

    // A lone 0xFF byte is not valid UTF-8, so the patch fails on reading, before any search.
    t.write(QStringLiteral("bad.txt"), "\xFF");
    EXPECT_TRUE(runListReadWrite<FilePatchTool>(toolArgs({{"path", ftText(t.path("bad.txt"))}, {"patches", Json::array({ftPatch("a", "b")})}}))
                    .content.startsWith(QStringLiteral("Failed to read file: ")));
    // Here old_text is "a", which a new file can't contain; creation goes ahead because old_text
    // plays no part in it.
    EXPECT_TRUE(runListReadWrite<FilePatchTool>(toolArgs({{"path", ftText(t.path("p/x"))},
                                                        {"patches", Json::array({ftPatch("a", "b")})},
                                                        {"create_if_missing", true}}))
                    .content.startsWith(QStringLiteral("File created: ")));
    // bad.txt is a file, so it can't serve as the parent folder of x.
    EXPECT_TRUE(runListReadWrite<FilePatchTool>(toolArgs({{"path", ftText(t.path("bad.txt/x"))},
                                                        {"patches", Json::array({ftPatch("a", "b")})},
                                                        {"create_if_missing", true}}))
                    .content.startsWith(QStringLiteral("Failed to create file: ")));
}
