/*
 * Exercises the tools that copy, delete, describe and create files and folders, then the way paths
 * are resolved before permission rules judge them. The first tests run a tool through runFileTool,
 * compare its reply and look at the disk afterwards. The later ones ask ToolPermissionManager
 * about a tool and its arguments; refuseQuestions records the questions and denies them, so a
 * denial with a new entry in asked means that the rules did not cover the path. Both halves meet
 * in the last test, where a write runs with the resolved arguments and must land on the path that
 * was judged.
 */
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/file_operation_tools.h"
#include "zorvpilot/agent/tool/builtin/file_tools.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_path.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;
using zorv::pilot::tool_test::ToolTestTree;

namespace {

// Calls execute directly, with no permission check and no resolveArguments, so a tool sees the
// paths just as the test wrote them. Tool must be default constructible and is made anew for each
// call.
template <typename Tool>
tool::ToolResult runFileTool(Json arguments) {
    Tool fileTool;
    return test::run(fileTool.execute(std::move(arguments)));
}

std::string fileText(const QString &s) { return s.toStdString(); }

// Every question the manager puts is kept and answered with deny.
void refuseQuestions(ToolPermissionManager &manager, std::vector<AgentPermissionRequest> &asked) {
    // The handler keeps a reference to asked, so the vector must outlive every check made with
    // this manager.
    manager.setOnPermissionRequest([&asked](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
        asked.push_back(request);
        co_return PermissionDecision::deny;
    });
}

} // namespace

TEST(FileOperationTools, CopiesFilesAndTrees) {
    ToolTestTree t;
    // 1536 bytes are 1.5 × 1024, which gives the "1.5 KB" in the first reply. dst shares the name
    // a.txt with src, while only.txt exists in dst alone; the overwriting copy further down needs
    // both cases.
    t.write(QStringLiteral("src/a.txt"), QByteArray(1536, 'a'));
    t.write(QStringLiteral("src/b.txt"), "b");
    t.write(QStringLiteral("src/sub/文件.md"), "深");
    t.write(QStringLiteral("dst/only.txt"), "kept");
    t.write(QStringLiteral("dst/a.txt"), "old");

    // Neither new nor new/deep exists yet: copying a file creates the folders on the way to its
    // destination.
    EXPECT_EQ(runFileTool<FileCopyTool>(toolArgs({{"source", fileText(t.path("src/a.txt"))},
                                                   {"destination", fileText(t.path("new/deep/a.txt"))}})),
              tool::ToolResult::success(QStringLiteral("文件已复制: ") + t.path("src/a.txt") + QStringLiteral(" -> ") +
                                        t.path("new/deep/a.txt") + QStringLiteral(" (1.5 KB)")));
    EXPECT_EQ(runFileTool<FileCopyTool>(
                  toolArgs({{"source", fileText(t.path("src/b.txt"))}, {"destination", fileText(t.path("dst/a.txt"))}})),
              tool::ToolResult::error(QStringLiteral("目标文件已存在: ") + t.path("dst/a.txt") +
                                      QStringLiteral("（设置 overwrite: true 可覆盖）")));
    EXPECT_FALSE(runFileTool<FileCopyTool>(toolArgs({{"source", fileText(t.path("src/b.txt"))},
                                                     {"destination", fileText(t.path("dst/a.txt"))},
                                                     {"overwrite", true}}))
                     .isError);
    // The refused copy before it had to leave "old" in place; only the call with overwrite puts
    // "b" there.
    EXPECT_EQ(t.read(QStringLiteral("dst/a.txt")), "b");

    // The counts cover what lies below the source: a.txt, b.txt and sub/文件.md are the 3 files and
    // sub is the 1 folder. src itself is not counted. No recursive argument is given, so copying
    // the whole tree is the default.
    EXPECT_EQ(runFileTool<FileCopyTool>(
                  toolArgs({{"source", fileText(t.path("src"))}, {"destination", fileText(t.path("tree"))}})),
              tool::ToolResult::success(QStringLiteral("目录已复制: ") + t.path("src") + QStringLiteral(" -> ") +
                                        t.path("tree") + QStringLiteral(" (3 个文件, 1 个子目录)")));
    EXPECT_EQ(t.read(QStringLiteral("tree/sub/文件.md")), "深");
    EXPECT_EQ(runFileTool<FileCopyTool>(toolArgs({{"source", fileText(t.path("src"))},
                                                   {"destination", fileText(t.path("x"))},
                                                   {"recursive", false}})),
              tool::ToolResult::error(QStringLiteral("复制目录需要设置 recursive: true（递归复制整个目录内容）")));
    EXPECT_EQ(runFileTool<FileCopyTool>(
                  toolArgs({{"source", fileText(t.path("src"))}, {"destination", fileText(t.path("dst"))}})),
              tool::ToolResult::error(QStringLiteral("目标目录已存在: ") + t.path("dst") +
                                      QStringLiteral("（设置 overwrite: true 可覆盖）")));
    // Overwriting a folder merges into it and does not replace it. a.txt, which held "b" since the
    // step above, takes the 1536 bytes from src, and only.txt survives because src has no file of
    // that name.
    EXPECT_FALSE(runFileTool<FileCopyTool>(toolArgs({{"source", fileText(t.path("src"))},
                                                     {"destination", fileText(t.path("dst"))},
                                                     {"overwrite", true}}))
                     .isError);
    EXPECT_EQ(t.read(QStringLiteral("dst/a.txt")), QByteArray(1536, 'a'));
    EXPECT_EQ(t.read(QStringLiteral("dst/only.txt")), "kept");

    EXPECT_EQ(runFileTool<FileCopyTool>(toolArgs({{"source", fileText(t.path("nope"))}, {"destination", "/tmp/x"}})),
              tool::ToolResult::error(QStringLiteral("源路径不存在: ") + t.path("nope")));
    // An absent argument and an empty string are both reported as empty, as error results; values
    // of another JSON type throw instead.
    EXPECT_EQ(runFileTool<FileCopyTool>(toolArgs({{"destination", "/tmp/x"}})),
              tool::ToolResult::error(QStringLiteral("参数错误: source 不能为空")));
    EXPECT_EQ(runFileTool<FileCopyTool>(toolArgs({{"source", "/tmp"}, {"destination", ""}})),
              tool::ToolResult::error(QStringLiteral("参数错误: destination 不能为空")));
    EXPECT_THROW(runFileTool<FileCopyTool>(toolArgs({{"source", 3}, {"destination", "/x"}})), Json::type_error);
    EXPECT_THROW(runFileTool<FileCopyTool>(toolArgs({{"source", "/a"}, {"destination", "/x"}, {"recursive", "yes"}})),
                 Json::type_error);

    // Units change at powers of 1024: 1023 is still shown in bytes, 1048576 is 1024 × 1024 and
    // 1073741824 is 1024 × 1024 × 1024. Bytes have no decimals, the larger units have one.
    const std::vector<std::pair<qint64, const char *>> sizes = {
        {500, "500 B"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {1023, "1023 B"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(FileCopyTool::formatSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(FileOperationTools, LinksAreCopiedAndDeletedAsLinks) {
    ToolTestTree t;
    // src gets one real file and three links. Following src/up would lead back to the root, which
    // contains src again, so a copy that entered links would never come to an end.
    t.write(QStringLiteral("src/a.txt"), "a");
    t.write(QStringLiteral("outside/secret.txt"), "s");
    t.link(t.root, QStringLiteral("src/up"));                 // a link to an ancestor
    t.link(t.path("outside"), QStringLiteral("src/out"));     // a link to another folder
    t.link(t.path("gone"), QStringLiteral("src/broken"));

    const tool::ToolResult copied = runFileTool<FileCopyTool>(
        toolArgs({{"source", fileText(t.path("src"))}, {"destination", fileText(t.path("copy"))}}));
    // The 4 files are a.txt and the three links, the broken one included. There are 0 subfolders
    // because a link to a folder counts as a file and is not entered.
    EXPECT_EQ(copied.content, QStringLiteral("目录已复制: ") + t.path("src") + QStringLiteral(" -> ") + t.path("copy") +
                                  QStringLiteral(" (4 个文件, 0 个子目录)"));
    EXPECT_TRUE(QFileInfo(t.path("copy/up")).isSymLink());
    EXPECT_TRUE(QFileInfo(t.path("copy/out")).isSymLink());
    // The copied link still points at the same folder, so the copy holds no duplicate of
    // secret.txt.
    EXPECT_EQ(QFile::symLinkTarget(t.path("copy/out")), t.path("outside"));

    // A copy into its own tree is refused instead of recursing.
    EXPECT_TRUE(runFileTool<FileCopyTool>(
                    toolArgs({{"source", fileText(t.path("src"))}, {"destination", fileText(t.path("src/inner"))}}))
                    .content.startsWith(QStringLiteral("复制失败: ")));

    // Deleting a link to a folder, also recursively, removes the link only.
    EXPECT_EQ(runFileTool<FileDeleteTool>(toolArgs({{"path", fileText(t.path("src/out"))}, {"recursive", true}})),
              tool::ToolResult::success(QStringLiteral("文件已删除: ") + t.path("src/out")));
    // Removing src/out leaves copy/out in place, so the next deletion meets links below the folder
    // it removes, not just as the path it was given.
    EXPECT_EQ(t.read(QStringLiteral("outside/secret.txt")), "s");
    // A tree holding links loses the links, not what they point to.
    EXPECT_EQ(runFileTool<FileDeleteTool>(toolArgs({{"path", fileText(t.path("copy"))}, {"recursive", true}})),
              tool::ToolResult::success(QStringLiteral("目录已删除: ") + t.path("copy")));
    EXPECT_EQ(t.read(QStringLiteral("outside/secret.txt")), "s");
    // copy/up points to the root of the tree. Had the deletion gone through it, src would be gone
    // as well.
    EXPECT_EQ(t.read(QStringLiteral("src/a.txt")), "a");
}

TEST(FileOperationTools, DeletesInfoAndDirectories) {
    ToolTestTree t;
    // Five bytes give the "5 bytes" line below. The permissions are then set explicitly, since
    // those of a new file depend on the umask and the test expects exactly rw-r--r--.
    t.write(QStringLiteral("d/f.txt"), "12345");
    QFile::setPermissions(t.path("d/f.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);

    // Without recursive a folder that still holds files is not removed. The checks below rely on
    // that, because they go on using d and f.txt.
    const tool::ToolResult notEmpty = runFileTool<FileDeleteTool>(toolArgs({{"path", fileText(t.path("d"))}}));
    EXPECT_TRUE(notEmpty.isError);
    EXPECT_TRUE(notEmpty.content.startsWith(QStringLiteral("删除失败: "))) << fileText(notEmpty.content);
    EXPECT_EQ(runFileTool<FileDeleteTool>(toolArgs({{"path", fileText(t.path("missing"))}})),
              tool::ToolResult::error(QStringLiteral("路径不存在: ") + t.path("missing")));
    EXPECT_EQ(runFileTool<FileDeleteTool>(Json::object()), tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空")));

    const tool::ToolResult info = runFileTool<FileInfoTool>(toolArgs({{"path", fileText(t.path("d/f.txt"))}}));
    const QStringList lines = info.content.split(u'\n');
    // ASSERT guards the indexing below, which goes up to lines[5].
    ASSERT_EQ(lines.size(), 6) << fileText(info.content);
    EXPECT_EQ(lines[0], QStringLiteral("路径: ") + t.path("d/f.txt"));
    EXPECT_EQ(lines[1], QStringLiteral("类型: 文件"));
    EXPECT_EQ(lines[2], QStringLiteral("大小: 5 bytes"));
    // Only the century is compared, as the time is that of the test run. A closing Z would mark
    // the time as UTC, and the line must not carry one.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("修改时间: 20"))) << fileText(lines[3]);
    EXPECT_FALSE(lines[3].endsWith(u'Z'));
    EXPECT_EQ(lines[5], QStringLiteral("权限模式: rw-r--r--"));
    EXPECT_TRUE(runFileTool<FileInfoTool>(toolArgs({{"path", fileText(t.path("d"))}}))
                    .content.contains(QStringLiteral("类型: 目录")));
    EXPECT_EQ(runFileTool<FileInfoTool>(toolArgs({{"path", fileText(t.path("x"))}})),
              tool::ToolResult::error(QStringLiteral("路径不存在: ") + t.path("x")));

    // Creating a folder that is already there is a success with its own wording, so a repeated
    // call does no harm.
    EXPECT_EQ(runFileTool<DirectoryCreateTool>(toolArgs({{"path", fileText(t.path("d"))}})),
              tool::ToolResult::success(QStringLiteral("目录已存在: ") + t.path("d")));
    EXPECT_EQ(runFileTool<DirectoryCreateTool>(toolArgs({{"path", fileText(t.path("n/m/新"))}})),
              tool::ToolResult::success(QStringLiteral("目录已创建: ") + t.path("n/m/新")));
    EXPECT_TRUE(QFileInfo(t.path("n/m/新")).isDir());
    // p does not exist, and with recursive off the tool does not create parents. In the default
    // mode n/m/新 was made in one call.
    EXPECT_TRUE(runFileTool<DirectoryCreateTool>(toolArgs({{"path", fileText(t.path("p/q"))}, {"recursive", false}}))
                    .content.startsWith(QStringLiteral("创建目录失败: ")));
    // f.txt is a file, so no folder can be made below it, even in the default recursive mode.
    EXPECT_TRUE(runFileTool<DirectoryCreateTool>(toolArgs({{"path", fileText(t.path("d/f.txt/x"))}}))
                    .content.startsWith(QStringLiteral("创建目录失败: ")));

    // This comes last because the checks above need d and its file.
    EXPECT_EQ(runFileTool<FileDeleteTool>(toolArgs({{"path", fileText(t.path("d"))}, {"recursive", true}})),
              tool::ToolResult::success(QStringLiteral("目录已删除: ") + t.path("d")));
    EXPECT_FALSE(QFileInfo::exists(t.path("d")));
}

TEST(FileOperationTools, PathsAreJudgedAsResolved) {
    ToolTestTree t;
    t.write(QStringLiteral("p/ok.txt"), "ok");
    t.write(QStringLiteral(".ssh/id_rsa"), "key");
    // The link sits inside p but leads to .ssh beside it, so a path can begin with p/ and still
    // end outside.
    t.link(t.path(".ssh"), QStringLiteral("p/keys"));

    // A case is the given path, whether a link at the end is kept, and the result. With keepLink
    // the last part stays p/keys, as fits an operation on the link itself. p/keys/../ok.txt shows
    // that ".." applies after the link is followed: keys leads to .ssh, whose parent is the root,
    // so the result is ok.txt in the root and not in p. Parts that do not exist, such as p/new,
    // are still cancelled by "..", and ".." at "/" stays there.
    const std::vector<std::tuple<QString, bool, QString>> cases = {
        {t.path("p/../.ssh/id_rsa"), false, t.path(".ssh/id_rsa")},
        {t.path("p/./ok.txt"), false, t.path("p/ok.txt")},
        {t.path("p/keys/id_rsa"), false, t.path(".ssh/id_rsa")},
        {t.path("p/keys"), true, t.path("p/keys")},
        {t.path("p/keys/../ok.txt"), false, t.root + QStringLiteral("/ok.txt")},
        {t.path("p/new/../新.txt"), false, t.path("p/新.txt")},
        {t.root + QStringLiteral("//p///ok.txt"), false, t.path("p/ok.txt")},
        {QStringLiteral("/.."), false, QStringLiteral("/")},
    };
    for (const auto &[given, keepLink, resolved] : cases)
        EXPECT_EQ(resolveToolPath(given, keepLink), resolved) << fileText(given);
    // Relative paths start at the current folder. canonicalPath is used for the expected value
    // because that folder may itself be reached through links.
    EXPECT_EQ(resolveToolPath(QStringLiteral("rel/x.txt")), QDir::current().canonicalPath() + QStringLiteral("/rel/x.txt"));

    // An approval for p/ admits neither a way out through ".." nor a link inside p.
    PermissionConfig config;
    PermissionRule readP;
    readP.tool = QStringLiteral("file_read");
    readP.arg = QStringLiteral("path");
    readP.pattern = PermissionRule::escapePattern(t.path("p/")) + QStringLiteral(".*");
    readP.mode = PermissionMatchMode::regex;
    // writeP takes over the pattern and mode of readP, so both rules cover the same folder and
    // differ only in tool and argument.
    PermissionRule writeP = readP;
    writeP.tool = QStringLiteral("file_write");
    writeP.arg = QStringLiteral("destination");
    // Only writing is approved at first, which leaves the read half of a copy without a rule.
    config.whitelist = {writeP};
    ToolPermissionManager manager;
    manager.configure(std::make_shared<const PermissionConfig>(config));
    std::vector<AgentPermissionRequest> asked;
    refuseQuestions(manager, asked);
    auto copy = std::make_shared<FileCopyTool>();
    // The destination is whitelisted, the source is not: the copy's read is put to the user, resolved.
    EXPECT_EQ(test::run(manager.checkPermission(copy, toolArgs({{"source", fileText(t.path("p/keys/id_rsa"))},
                                                                 {"destination", fileText(t.path("p/copy"))}}))),
              PermissionDecision::deny);
    ASSERT_EQ(asked.size(), 1u);
    // The question names the permission of a plain read, file_read with the key "path", although
    // the tool is file_copy and its own argument is called "source". One rule for reading a folder
    // therefore covers copies out of it as well.
    EXPECT_EQ(asked[0].permissionType, QStringLiteral("file_read"));
    EXPECT_EQ(asked[0].permissionArgKey, QStringLiteral("path"));
    EXPECT_EQ(asked[0].functionName, QStringLiteral("file_copy"));
    EXPECT_EQ(asked[0].permissionArgValue, t.path(".ssh/id_rsa"));

    // The manager was given a copy of the configuration, so changing config has no effect until
    // configure is called again.
    config.whitelist = {writeP, readP};
    manager.configure(std::make_shared<const PermissionConfig>(config));
    EXPECT_EQ(test::run(manager.checkPermission(copy, toolArgs({{"source", fileText(t.path("p/ok.txt"))},
                                                                 {"destination", fileText(t.path("p/c.txt"))}}))),
              PermissionDecision::allow);
    EXPECT_EQ(test::run(manager.checkPermission(copy, toolArgs({{"source", fileText(t.path("p/ok.txt"))},
                                                                 {"destination", fileText(t.path("p/../x"))}}))),
              PermissionDecision::deny);
    // The copy inside p asked nothing. The one to p/../x has an approved source, but its
    // destination resolves to x in the root, so it added the second question.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].permissionArgValue, t.root + QStringLiteral("/x"));
}

// A write through a chain of links creates the file the last link names: the rules
// judge that file.
TEST(FileOperationTools, LinkChainsAreJudgedWhereTheyEnd) {
    // outside starts out empty, so links to x and y point at files that do not exist yet. This is
    // the case where a write creates the file at the end of the chain.
    ToolTestTree t;
    QDir(t.root).mkpath(QStringLiteral("work"));
    QDir(t.root).mkpath(QStringLiteral("outside"));
    const QString work = t.path(QStringLiteral("work"));
    const QString outside = t.path(QStringLiteral("outside"));
    t.link(work + QStringLiteral("/b"), QStringLiteral("work/a"));
    t.link(outside + QStringLiteral("/x"), QStringLiteral("work/b"));
    t.link(outside + QStringLiteral("/y"), QStringLiteral("work/one"));
    t.link(work + QStringLiteral("/loop2"), QStringLiteral("work/loop1"));
    t.link(work + QStringLiteral("/loop1"), QStringLiteral("work/loop2"));
    t.link(QStringLiteral("../outside"), QStringLiteral("work/up"));
    // Traced: up leads to outside, its ".." is the root, then work/b leads on to outside/x.
    // Cancelling "up/.." as text would end in work/work/b instead, which does not exist.
    t.link(QStringLiteral("up/../work/b"), QStringLiteral("work/relative"));

    const std::vector<std::pair<QString, QString>> resolved = {
        {work + QStringLiteral("/a"), outside + QStringLiteral("/x")},
        {work + QStringLiteral("/one"), outside + QStringLiteral("/y")},
        {work + QStringLiteral("/up/new.txt"), outside + QStringLiteral("/new.txt")},
        // The ".." of a link's target is taken from where the link before it leads.
        {work + QStringLiteral("/relative"), outside + QStringLiteral("/x")},
        // Links that loop open nothing: the path stays as given.
        {work + QStringLiteral("/loop1"), work + QStringLiteral("/loop1")},
        {work + QStringLiteral("/./loop1/z"), work + QStringLiteral("/loop1/z")},
    };
    // keepLink is left at its default here, and links at the end of a path are followed. In the
    // last loop case the "." is still removed, although loop1 is not followed.
    for (const auto &[given, expected] : resolved)
        EXPECT_EQ(resolveToolPath(given), expected) << fileText(given);

    PermissionConfig config;
    // The pattern is derived from work/x, yet work/loop1 is allowed by it below, so it covers the
    // folder and not just that one file.
    config.whitelist = {PermissionRule{QStringLiteral("file_write"), QStringLiteral("path"),
                                       PermissionRule::derivePattern(work + QStringLiteral("/x"), QStringLiteral("file_write")),
                                       PermissionMatchMode::regex, std::nullopt}};
    ToolPermissionManager manager;
    manager.configure(std::make_shared<const PermissionConfig>(config));
    std::vector<AgentPermissionRequest> asked;
    refuseQuestions(manager, asked);
    auto write = std::make_shared<FileWriteTool>();
    const Json twoHops = toolArgs({{"path", fileText(work + QStringLiteral("/a"))}, {"content", "x"}});
    // The text of the path lies in work and would fit the rule, but a leads through b to
    // outside/x, so the user is asked about that file.
    EXPECT_EQ(test::run(manager.checkPermission(write, twoHops)), PermissionDecision::deny);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].permissionArgValue, outside + QStringLiteral("/x"));
    // The write itself, with the arguments the check judged, lands where the chain ends.
    test::run(write->execute(write->resolveArguments(twoHops)));
    // x did not exist before the write, so finding it here shows that resolveArguments led execute
    // to the same file the question named.
    EXPECT_EQ(t.read(QStringLiteral("outside/x")), "x");

    // A loop is judged as given, inside the folder; no write through it leaves the folder.
    const Json loop = toolArgs({{"path", fileText(work + QStringLiteral("/loop1"))}, {"content", "y"}});
    // Nothing was asked, because the unresolved path work/loop1 fits the rule.
    EXPECT_EQ(test::run(manager.checkPermission(write, loop)), PermissionDecision::allow);
    test::run(write->execute(write->resolveArguments(loop)));
    // The write's own result is not looked at, only its effect: outside must hold nothing but the
    // x from the earlier write. QDir::System is in the filter because entryList would otherwise
    // leave out broken links, and one of those would go unnoticed.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("x")});
    EXPECT_EQ(asked.size(), 1u);
}
