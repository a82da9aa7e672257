/*
 * Runs the content search tool against small folder trees written to disk and compares its replies
 * with the expected text. Searches go through runSearch, which makes a new tool and waits for its
 * task, while searchArgs merges path and pattern with the options of a case. The tests cover a
 * single file, then a folder, then the mode that matches names instead of contents. The last test
 * runs no search: it hands the same kind of arguments to ToolPermissionManager and checks what is
 * allowed and what is put to the user. Every test builds its own tree, so none relies on what
 * another left behind.
 */
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/content_search_tool.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::ToolTestTree;

namespace {

// Nothing can carry over between searches, because the tool lives for one call only. An exception
// thrown inside the task has to come out of this function too, since the checks on wrongly typed
// arguments expect to catch it here.
tool::ToolResult runSearch(Json arguments) {
    ContentSearchTool search;
    return test::run(search.execute(std::move(arguments)));
}

// extra is a copy, so the options held by a case stay unchanged. path and pattern are set last and
// would replace keys of the same name in extra.
Json searchArgs(const QString &path, const char *pattern, Json extra = Json::object()) {
    extra["path"] = path;
    extra["pattern"] = pattern;
    return extra;
}

} // namespace

TEST(ContentSearchTool, SearchesOneFile) {
    ToolTestTree t;
    t.write(QStringLiteral("a.txt"), "first TODO\r\nsecond todo\rthird 你好 🚀\nfourth");
    t.write(QStringLiteral("b.PNG"), "\xff\xfe not text");
    const QString a = t.path(QStringLiteral("a.txt"));
    const std::vector<std::tuple<const char *, Json, QString>> cases = {
        {"TODO", Json::object(), QStringLiteral("在文件 %1 中找到 1 个匹配:\n%1:1: first TODO").arg(a)},
        {"TODO", Json{{"caseSensitive", false}},
         QStringLiteral("在文件 %1 中找到 2 个匹配:\n%1:1: first TODO\n%1:2: second todo").arg(a)},
        {"你好 🚀$", Json::object(), QStringLiteral("在文件 %1 中找到 1 个匹配:\n%1:3: third 你好 🚀").arg(a)},
        {"^fourth$", Json::object(), QStringLiteral("在文件 %1 中找到 1 个匹配:\n%1:4: fourth").arg(a)},
        {"i", Json{{"maxResults", 1}},
         QStringLiteral("在文件 %1 中找到 1 个匹配:\n%1:1: first TODO\n[结果已截断] 已达到 1 行上限。建议: 使用更精确的 pattern 缩小搜索范围。").arg(a)},
        {"nothing", Json::object(), QStringLiteral("在文件 %1 中未找到匹配 \"nothing\" 的内容").arg(a)},
        {"TODO", Json{{"maxResults", 0}}, QStringLiteral("在文件 %1 中未找到匹配 \"TODO\" 的内容").arg(a)},
    };
    for (const auto &[pattern, extra, text] : cases) {
        const tool::ToolResult result = runSearch(searchArgs(a, pattern, extra));
        EXPECT_EQ(result.content.toStdString(), text.toStdString()) << pattern;
        EXPECT_FALSE(result.isError) << pattern;
    }

    // A pattern that does not compile comes back as an error result, not an exception. Only the
    // fixed prefix is compared, so the detail after it may change.
    const tool::ToolResult bad = runSearch(searchArgs(a, "(unclosed"));
    EXPECT_TRUE(bad.isError);
    EXPECT_TRUE(bad.content.startsWith(QStringLiteral("正则表达式语法错误: "))) << bad.content.toStdString();
    // Given directly, a picture is read, and fails as text.
    const tool::ToolResult picture = runSearch(searchArgs(t.path(QStringLiteral("b.PNG")), "x"));
    EXPECT_TRUE(picture.content.startsWith(QStringLiteral("读取文件失败: "))) << picture.content.toStdString();

    EXPECT_EQ(runSearch(Json{{"pattern", "x"}}), tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空")));
    EXPECT_EQ(runSearch(Json{{"path", "/tmp"}}), tool::ToolResult::error(QStringLiteral("参数错误: pattern 不能为空")));
    EXPECT_EQ(runSearch(searchArgs(t.path(QStringLiteral("nope")), "x")),
              tool::ToolResult::error(QStringLiteral("路径不存在: ") + t.path(QStringLiteral("nope"))));
    // A value of the wrong JSON type throws, unlike an absent one, which yields an error result:
    // the string "5" is not converted to a number.
    EXPECT_THROW(runSearch(searchArgs(a, "x", Json{{"maxResults", "5"}})), Json::type_error);
    EXPECT_THROW(runSearch(Json{{"path", 1}, {"pattern", "x"}}), Json::type_error);
}

TEST(ContentSearchTool, SearchesTheTextFilesOfAFolder) {
    ToolTestTree t;
    // Each file stands for one rule. ".py" needs * to match nothing, "main.py.bak" needs the
    // wildcard to be tied to the end of the name, and the byte 0xff in bad.txt can never occur in
    // valid UTF-8. link.py would make the hit in main.py count twice if links were searched.
    t.write(QStringLiteral("src/main.py"), "import os\n# hit\n");
    t.write(QStringLiteral("src/.py"), "hit\n");
    t.write(QStringLiteral("src/main.py.bak"), "hit\n");
    t.write(QStringLiteral("src/deep/x.md"), "no\nhit here\n");
    t.write(QStringLiteral("src/logo.PNG"), "hit\n");
    t.write(QStringLiteral("src/yarn.lock"), "hit\n");
    t.write(QStringLiteral("src/bad.txt"), "\xff hit\n");
    QFile::link(t.path(QStringLiteral("src/main.py")), t.path(QStringLiteral("src/link.py")));
    const QString src = t.path(QStringLiteral("src"));

    const tool::ToolResult python = runSearch(searchArgs(src, "hit", Json{{"filePattern", "*.py"}}));
    EXPECT_TRUE(python.content.startsWith(QStringLiteral("在 2 个文件中找到 2 个匹配:"))) << python.content.toStdString();
    EXPECT_TRUE(python.content.contains(src + QStringLiteral("/main.py:2: # hit")));
    EXPECT_TRUE(python.content.contains(src + QStringLiteral("/.py:1: hit")));
    EXPECT_FALSE(python.content.contains(QStringLiteral("main.py.bak")));
    EXPECT_FALSE(python.content.contains(QStringLiteral("link.py")));
    // Wildcards respect case, so "*.PY" finds neither of the two files that "*.py" found.
    EXPECT_EQ(runSearch(searchArgs(src, "hit", Json{{"filePattern", "*.PY"}})),
              tool::ToolResult::success(QStringLiteral("未找到匹配 \"hit\" 的内容")));

    // The four files are main.py, .py, main.py.bak and deep/x.md. The undecodable bad.txt is
    // passed over silently here, whereas an unreadable file named directly as the path is an
    // error.
    const tool::ToolResult all = runSearch(searchArgs(src, "hit"));
    EXPECT_TRUE(all.content.startsWith(QStringLiteral("在 4 个文件中找到 4 个匹配:"))) << all.content.toStdString();
    EXPECT_FALSE(all.content.contains(QStringLiteral("logo.PNG")));
    EXPECT_FALSE(all.content.contains(QStringLiteral("yarn.lock")));
    EXPECT_FALSE(all.content.contains(QStringLiteral("bad.txt")));
    EXPECT_TRUE(all.content.contains(src + QStringLiteral("/deep/x.md:2: hit here")));
    const tool::ToolResult flat = runSearch(searchArgs(src, "hit", Json{{"recursive", false}}));
    EXPECT_FALSE(flat.content.contains(QStringLiteral("deep")));

    const tool::ToolResult limited = runSearch(searchArgs(src, "hit", Json{{"maxResults", 2}}));
    // Each hit line holds one ": " after its line number, and the notice holds one after its first
    // word of advice, so two hits give 3 - 1 = 2. The header's colon ends its line and does not
    // count.
    EXPECT_EQ(limited.content.count(QStringLiteral(": ")) - 1, 2) << limited.content.toStdString();
    EXPECT_TRUE(limited.content.endsWith(
        QStringLiteral("[结果已截断] 已达到 2 行上限。建议: 使用更精确的 pattern 或 filePattern 缩小搜索范围。")));
    EXPECT_EQ(runSearch(searchArgs(src, "hit", Json{{"maxResults", 0}})),
              tool::ToolResult::success(QStringLiteral("未找到匹配 \"hit\" 的内容")));

    // The 30 KB cut stops inside a file and says so.
    QByteArray big;
    // The 2000 lines come to about 72 KB, well past 30 × 1024 = 30720. The limit of 5000 hits lies
    // above the number of lines, so only the size cut can end this search.
    for (int i = 0; i < 2000; ++i)
        big += "a line that matches the pattern " + QByteArray::number(i) + "\n";
    t.write(QStringLiteral("big/f.txt"), big);
    const tool::ToolResult cut = runSearch(searchArgs(t.path(QStringLiteral("big")), "matches", Json{{"maxResults", 5000}}));
    EXPECT_TRUE(cut.content.endsWith(QStringLiteral("[结果已截断] 输出超过 30KB 限制。建议: 使用更精确的 pattern 或 filePattern 缩小搜索范围。")));
    // The extra 400 leaves room for text added around the cut, such as the closing notice.
    EXPECT_LT(cut.content.size(), 30720 + 400);
}

TEST(ContentSearchTool, FindsNamesByWildcard) {
    ToolTestTree t;
    t.write(QStringLiteral("p/src/a.dart"), "");
    t.write(QStringLiteral("p/lib/src/b.dart"), "");
    t.write(QStringLiteral("p/test_[1].py"), "");
    const QString p = t.path(QStringLiteral("p"));
    // Folders are matched as well as files, and the wildcard must fit the whole last name: "src"
    // finds the two folders but not a.dart or b.dart inside them.
    EXPECT_EQ(runSearch(searchArgs(p, "src", Json{{"searchType", "file"}})),
              tool::ToolResult::success(QStringLiteral("找到 2 个匹配文件:\n%1/lib/src\n%1/src").arg(p)));
    // Square brackets are literal characters here, not a character class; only the ? between them
    // is a wildcard, and it takes the "1".
    EXPECT_EQ(runSearch(searchArgs(p, "test_[?].py", Json{{"searchType", "file"}})),
              tool::ToolResult::success(QStringLiteral("找到 1 个匹配文件:\n%1/test_[1].py").arg(p)));
    EXPECT_EQ(runSearch(searchArgs(p, "*.rs", Json{{"searchType", "file"}})),
              tool::ToolResult::success(QStringLiteral("未找到匹配 \"*.rs\" 的文件")));
    EXPECT_EQ(runSearch(searchArgs(p + QStringLiteral("/src/a.dart"), "*", Json{{"searchType", "file"}})),
              tool::ToolResult::error(QStringLiteral("目录不存在: ") + p + QStringLiteral("/src/a.dart")));
    // * becomes ".*" and ? becomes ".", while the dot, parentheses and brackets are escaped. The ^
    // and $ make the result match whole names only.
    EXPECT_EQ(ContentSearchTool::globToRegex(QStringLiteral("a*.(x)?[y]")), QStringLiteral("^a.*\\.\\(x\\).\\[y\\]$"));

    // 205 files are five more than the cap of 200, so the reply must be cut.
    for (int i = 0; i < 205; ++i)
        t.write(QStringLiteral("many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "");
    const tool::ToolResult many = runSearch(searchArgs(t.path(QStringLiteral("many")), "*.txt", Json{{"searchType", "file"}}));
    EXPECT_TRUE(many.content.startsWith(QStringLiteral("找到 200 个匹配文件:")));
    EXPECT_TRUE(many.content.endsWith(
        QStringLiteral("[结果已截断] 已达到 200 条上限，可能还有更多匹配。建议: 使用更具体的 pattern 缩小搜索范围。")));
    // mid(1, 200) skips the header and stops before the notice. The order is checked, but not
    // which 200 of the 205 names were kept.
    QStringList listed = many.content.split(u'\n').mid(1, 200);
    QStringList sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted);
}

TEST(ContentSearchTool, ReadingContentsPassesTheReadRules) {
    ToolTestTree t;
    t.write(QStringLiteral("p/a.txt"), "x");
    t.write(QStringLiteral(".ssh/id_rsa"), "key");
    ToolPermissionManager manager;
    PermissionConfig config;
    PermissionRule readP;
    readP.tool = QStringLiteral("file_read");
    readP.arg = QStringLiteral("path");
    // The folder is escaped so that characters of the temporary path count literally; only the
    // ".*" after it is a pattern.
    readP.pattern = PermissionRule::escapePattern(t.path(QStringLiteral("p/"))) + QStringLiteral(".*");
    readP.mode = PermissionMatchMode::regex;
    config.whitelist = {readP};
    manager.configure(std::make_shared<const PermissionConfig>(config));
    // The handler notes each question and denies it, so an allow below can only be the manager's
    // own decision. It holds a reference to asked, which therefore has to live through all the
    // checks.
    std::vector<AgentPermissionRequest> asked;
    manager.setOnPermissionRequest([&](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
        asked.push_back(request);
        co_return PermissionDecision::deny;
    });
    auto search = std::make_shared<ContentSearchTool>();
    EXPECT_EQ(test::run(manager.checkPermission(search, searchArgs(t.path(QStringLiteral("p/a.txt")), "x"))),
              PermissionDecision::allow);
    // As plain text this path begins with p/ and would fit the rule. It is denied because the
    // manager judges the resolved path, which is the .ssh folder beside p.
    EXPECT_EQ(test::run(manager.checkPermission(search, searchArgs(t.path(QStringLiteral("p/../.ssh")), "BEGIN"))),
              PermissionDecision::deny);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].permissionType, QStringLiteral("file_read"));
    EXPECT_EQ(asked[0].permissionArgValue, t.path(QStringLiteral(".ssh")));
    // Names alone are not contents: the file mode needs no check.
    EXPECT_EQ(test::run(manager.checkPermission(search, searchArgs(t.root, "*", Json{{"searchType", "file"}}))),
              PermissionDecision::allow);
    // The root is covered by no rule, so an unchanged count shows that the name search was allowed
    // without a question.
    EXPECT_EQ(asked.size(), 1u);
}
