// The file and shell functions on a real folder tree, behind the permission gate.
#include "functions_fixture.h"

#include "features/ai/service/functions/fs/fs_functions.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::test;

namespace {

// Builds the argument object of a call. An empty list gives {} rather than null, and a repeated
// key keeps its last value.
Json fsArgs(std::initializer_list<std::pair<const char *, Json>> values) {
    Json j = Json::object();
    for (const auto &[k, v] : values)
        j[k] = v;
    return j;
}

// Creates missing parent folders first, so a test can name a deep path directly, and an existing
// file is emptied before the write. A failed ASSERT_TRUE leaves only this helper: the calling test
// is marked failed but runs on. The bytes are on disk when it returns, since the QFile closes as
// it goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads the disk directly, without passing the permission gate. The "<missing>" text keeps an
// absent file apart from an empty one, so a comparison with expected content fails in both cases
// but for a visible reason.
QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Signal 0 delivers nothing and only checks that the process can be signalled. Only ESRCH counts
// as gone, because EPERM would mean that the process exists under another user. A killed process
// still counts as present until its parent reaps it, so callers must poll instead of checking
// once.
bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

} // namespace

// Adds path building and permission rules to the shared fixture. Tests pass relative paths to the
// functions and use at() for the absolute form, which is how paths come back in replies and error
// texts.
class FsFunctionsTest : public FunctionsTest {
protected:
    // Joins the text only: "..", "." and links stay unresolved, so a test that expects a resolved
    // path has to canonicalise it itself.
    QString at(const QString &relative) const { return workDir + u'/' + relative; }
    QString at(const char *relative) const { return at(fnText(relative)); }
    // A global rule of the function's permission kind, refusing or allowing what matches.
    void globalRule(const char *function, const char *pattern, bool allowed) {
        // The function must have a permission type, and that type a global kind, because both
        // lookups are dereferenced without a check.
        const PermissionType type = *PermissionService::getPermissionType(fnText(function));
        Json rule = Json::object();
        rule["pattern"] = pattern;
        rule["description"] = "";
        rule["isAllowed"] = allowed;
        Json config = Json::object();
        config["enabled"] = true;
        // The array holds just this one rule and the key depends only on the space and the
        // permission kind. A second call for the same kind therefore replaces the first rule
        // instead of adding to it, which later tests use to withdraw an allowing or refusing rule.
        config["rules"] = Json::array({rule});
        configService().writeConfig<QString>(fnText("global_permission_") + spaceId + u'_' +
                                                 GlobalPermissionTypes::code(*GlobalPermissionTypes::forPermissionType(type)),
                                             QString::fromStdString(config.dump()));
    }
};

TEST_F(FsFunctionsTest, ListingCountsEntriesMatchesNamesAndStopsListingPastAThousand) {
    QDir().mkpath(at("empty"));
    const Json empty = ok("list_files", fsArgs({{"path", "empty"}}));
    // Comparing the whole object also catches an unexpected extra key. The path was given as
    // "empty" but has to come back absolute.
    EXPECT_EQ(empty, Json::parse(("{\"path\":\"" + at("empty").toStdString() +
                                  R"(","count":0,"directories":0,"files":0,"items":[]})")));
    // The two sizes sit on either side of the limit: 1000 entries are still listed, and 1001 give
    // statistics only.
    for (int n : {1000, 1001}) {
        const QString dir = at(QStringLiteral("many%1").arg(n));
        QDir().mkpath(dir);
        for (int i = 0; i < n; ++i)
            writeBytes(dir + QStringLiteral("/f%1.txt").arg(i), "x");
        const Json listed = ok("list_files", fsArgs({{"path", dir}}));
        // The count must stay complete even when the items are left out.
        EXPECT_EQ(listed["count"], n);
        if (n == 1000) {
            EXPECT_EQ(listed["items"].size(), 1000u);
            EXPECT_FALSE(listed.contains("truncated"));
        } else {
            EXPECT_FALSE(listed.contains("items"));
            EXPECT_EQ(listed["truncated"], true);
            EXPECT_EQ(listed["message"], "文件数量过多 (1001 项)，仅显示统计信息");
        }
    }
    writeBytes(at("tree/a.md"), "");
    writeBytes(at("tree/b.md.bak"), "");
    writeBytes(at("tree/readme.txt"), "");
    writeBytes(at("tree/sub/c.md"), "");
    writeBytes(at("tree/.hidden"), "");
    struct Case {
        const char *pattern;
        bool recursive;
        QStringList names;
    } cases[] = {
        {"*.md", false, {"a.md", "b.md.bak"}},
        {"*.md", true, {"a.md", "b.md.bak", "c.md"}},
        {"**/*.md", true, {}},
        {"README", false, {"readme.txt"}},
        {nullptr, false, {".hidden", "a.md", "b.md.bak", "readme.txt", "sub"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "no pattern");
        Json a = fsArgs({{"path", "tree"}, {"recursive", c.recursive}});
        if (c.pattern)
            a["pattern"] = c.pattern;
        QStringList names;
        const Json listedTree = ok("list_files", a);
        // Adds the full reply to a failure message, since the names alone don't show what was
        // returned.
        SCOPED_TRACE(listedTree.dump());
        for (const Json &item : listedTree["items"])
            names.append(item["name"].get<QString>());
        // Sorting makes the check independent of the order in which the entries are listed. The
        // dot sorts before letters, so .hidden comes first.
        names.sort();
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(failure("list_files", fsArgs({{"path", "tree/a.md"}})), fnText("目录不存在: ") + at("tree/a.md"));
    // The unclosed bracket makes the pattern invalid, and this has to surface as an error text
    // rather than an empty list. Only the beginning is compared because the rest is detail of the
    // failure.
    EXPECT_TRUE(failure("list_files", fsArgs({{"path", "tree"}, {"pattern", "a(b"}})).startsWith(fnText("列出文件失败: ")));
}

TEST_F(FsFunctionsTest, FilesAreReadAndWrittenInTheirEncodingWithinTheirBounds) {
    writeBytes(at("utf8.txt"), QStringLiteral("中文 ✓").toUtf8());
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence that never follows
    // here. The file is thus unreadable as UTF-8 and readable only with the right encoding named.
    writeBytes(at("latin.txt"), QByteArray("caf\xe9", 4));
    QDir().mkpath(at("folder"));
    // The gbk row shows that valid UTF-8 text comes back correctly even when another encoding is
    // named. The latin.txt rows show the opposite case: with no encoding or with US-ASCII the read
    // fails instead of returning damaged text. A folder is reported like a missing file.
    struct Case {
        Json arguments;
        const char *content; // nullptr: fails with a text beginning with `error`
        const char *error;
    } cases[] = {
        {fsArgs({{"path", "utf8.txt"}, {"encoding", "gbk"}}), "中文 ✓", nullptr},
        {fsArgs({{"path", "latin.txt"}}), nullptr, "读取文件失败: "},
        {fsArgs({{"path", "latin.txt"}, {"encoding", "latin1"}}), "café", nullptr},
        {fsArgs({{"path", "latin.txt"}, {"encoding", "US-ASCII"}}), nullptr, "读取文件失败: "},
        {fsArgs({{"path", "folder/../utf8.txt"}}), "中文 ✓", nullptr},
        {fsArgs({{"path", "folder"}}), nullptr, "文件不存在: "},
        {fsArgs({{"path", "missing.txt"}}), nullptr, "文件不存在: "},
        {Json::object(), nullptr, "path 参数不能为空"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        const FunctionResult r = call("read_file", c.arguments);
        // If the call failed, value_or gives a null Json whose "content" is null too, so the
        // comparison fails normally instead of throwing.
        if (c.content)
            EXPECT_EQ(r.data.value_or(Json())["content"], c.content);
        else
            EXPECT_TRUE(r.error.value_or(QString()).startsWith(fnText(c.error))) << r.error.value_or(QString()).toStdString();
    }
    // The size counts bytes, not characters: 中文 takes 6, the space 1 and ✓ 3, which makes 10.
    EXPECT_EQ(ok("read_file", fsArgs({{"path", "utf8.txt"}}))["size"], QStringLiteral("中文 ✓").toUtf8().size());
    EXPECT_EQ(failure("read_file", fsArgs({{"path", "folder"}})), fnText("文件不存在: ") + at("folder"));
    EXPECT_TRUE(QFileInfo(at("folder")).isDir());

    // A 4 GB file is refused by its size, not read.
    {
        // The inner block closes the file before it is read. Resizing sets the length without
        // writing the content, so on file systems with sparse files this costs hardly any disk
        // space. The LL suffix is needed because 4 * 1024 * 1024 * 1024 = 4294967296 doesn't fit a
        // 32-bit int; a size cut to 32 bits would be 0 and slip under the limit.
        QFile big(at("big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(4LL * 1024 * 1024 * 1024));
    }
    EXPECT_EQ(failure("read_file", fsArgs({{"path", "big.bin"}})), fnText("文件过大: 4294967296"));
    // A file of exactly the limit is still read, so the bound is inclusive.
    writeBytes(at("limit.txt"), QByteArray(int(FsFunctions::kMaxReadBytes), 'a'));
    EXPECT_EQ(ok("read_file", fsArgs({{"path", "limit.txt"}}))["size"], FsFunctions::kMaxReadBytes);

    // Writing: a backslash is a separator, a missing folder needs createDir, content replaces.
    EXPECT_EQ(ok("write_file", fsArgs({{"path", "folder\\w.txt"}, {"content", "一二"}}))["size"], 6);
    // Two characters of three bytes each give the size 6 reported above. Reading the file under
    // folder/ proves that the backslash did not become part of its name.
    EXPECT_EQ(readBytes(at("folder/w.txt")), QStringLiteral("一二").toUtf8());
    ok("write_file", fsArgs({{"path", "folder/w.txt"}, {"content", "x"}}));
    EXPECT_EQ(readBytes(at("folder/w.txt")), QByteArray("x"));
    // Empty content is a valid value, so this fails only because the folder is missing. The same
    // call with createDir then succeeds with size 0.
    EXPECT_TRUE(failure("write_file", fsArgs({{"path", "new/deep/f.txt"}, {"content", ""}})).startsWith(fnText("写入文件失败: ")));
    EXPECT_EQ(ok("write_file", fsArgs({{"path", "new/deep/f.txt"}, {"content", ""}, {"createDir", true}}))["size"], 0);
    EXPECT_TRUE(QFileInfo::exists(at("new/deep/f.txt")));
    EXPECT_TRUE(failure("write_file", fsArgs({{"path", "a.txt"}, {"content", "é"}, {"encoding", "ascii"}}))
                    .startsWith(fnText("写入文件失败: ")));
    // é has no ASCII form. The failure must come before the file is created, or an empty a.txt
    // would be left behind.
    EXPECT_FALSE(QFileInfo::exists(at("a.txt")));
    // Here the content key is absent, which is refused, unlike the empty string above.
    EXPECT_EQ(failure("write_file", fsArgs({{"path", "a.txt"}})), fnText("path 和 content 参数不能为空"));

    // Existence, information and deletion.
    EXPECT_EQ(ok("file_exists", fsArgs({{"path", "folder"}}))["type"], "directory");
    // A path that doesn't exist is an ordinary answer for file_exists, not a failed call.
    const Json missing = ok("file_exists", fsArgs({{"path", "nothing"}}));
    EXPECT_EQ(missing["exists"], false);
    EXPECT_EQ(missing["type"], "not_found");
    EXPECT_FALSE(ok("get_file_info", fsArgs({{"path", "folder"}})).contains("size"));
    const Json info = ok("get_file_info", fsArgs({{"path", "utf8.txt"}}));
    EXPECT_EQ(info["size"], 10);
    // 23 characters is the length of yyyy-MM-ddTHH:mm:ss.zzz, a time with milliseconds and no
    // zone.
    EXPECT_EQ(info["modified"].get<QString>().size(), 23);
    EXPECT_EQ(failure("delete_file", fsArgs({{"path", "folder"}})), fnText("文件不存在: ") + at("folder"));
    ok("delete_file", fsArgs({{"path", "utf8.txt"}}));
    EXPECT_FALSE(QFileInfo::exists(at("utf8.txt")));
    // A value of the wrong type must end as an error result and not as an exception that reaches
    // the caller.
    EXPECT_TRUE(failure("read_file", fsArgs({{"path", 5}})).startsWith(fnText("执行函数失败: ")));
}

TEST_F(FsFunctionsTest, GrepSearchesTextWithinItsBoundsAndNeverFollowsLinks) {
    writeBytes(at("g/notes.txt"), "  NOTE: x\nfoo(bar)\nnote two\n");
    writeBytes(at("g/five.md"), "m\nm\nm\nm\nm\n");
    writeBytes(at("g/sub/deep.md"), "deep note\n");
    // FF and FE never occur in valid UTF-8, so this file must add no match although it begins with
    // the searched word.
    writeBytes(at("g/bad.txt"), QByteArray("note \xff\xfe", 7));
    // One byte over the limit even before the prepend. The word stands at the very start, so
    // reading just a part of the file would already produce a match and give the mistake away.
    QByteArray huge(int(FsFunctions::kMaxGrepFileBytes) + 1, ' ');
    huge.prepend("note in a huge file\n");
    writeBytes(at("g/huge.txt"), huge);
    writeBytes(at("outside/secret.txt"), "note secret\n");
    // Three links cover three ways out of the tree: a file outside it, a folder that contains the
    // link itself and would recurse without end, and a folder outside. Each must really be
    // created, or the checks below would pass without testing anything.
    ASSERT_EQ(::symlink(at("outside/secret.txt").toUtf8().constData(), at("g/link.txt").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(at("g").toUtf8().constData(), at("g/sub/loop").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(at("outside").toUtf8().constData(), at("g/out").toUtf8().constData()), 0);

    // "note" matches NOTE and "note two" in notes.txt and one line in deep.md: 3 ignoring case, 2
    // with case, and 1 without subfolders. A higher count means that bad.txt, huge.txt or a link
    // was searched. "foo(" is taken literally although it would be an invalid regular expression.
    // maxResults 3 cuts the five lines of five.md, 0 gives none, and includePattern applies even
    // when the path names a single file.
    struct Case {
        Json arguments;
        int count;
    } cases[] = {
        {fsArgs({{"pattern", "foo("}}), 1},
        {fsArgs({{"pattern", "note"}, {"caseSensitive", false}}), 3},
        {fsArgs({{"pattern", "note"}}), 2},
        {fsArgs({{"pattern", "note"}, {"recursive", false}}), 1},
        {fsArgs({{"pattern", "m"}, {"maxResults", 3}, {"includePattern", "*.md"}}), 3},
        {fsArgs({{"pattern", "m"}, {"maxResults", 0}}), 0},
        {fsArgs({{"pattern", "note"}, {"path", "g/notes.txt"}, {"includePattern", "*.md"}}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        Json a = c.arguments;
        if (!a.contains("path"))
            a["path"] = "g";
        const Json data = ok("grep", a);
        EXPECT_EQ(data["count"], c.count);
        EXPECT_EQ(data["matches"].size(), size_t(c.count));
        // The count alone could be right with the wrong files, so the names are checked as well.
        for (const Json &m : data["matches"])
            EXPECT_FALSE(m["file"].get<QString>().contains(QStringLiteral("secret")) ||
                         m["file"].get<QString>().contains(QStringLiteral("huge")) ||
                         m["file"].get<QString>().contains(QStringLiteral("/loop/")))
                << m.dump();
    }
    const Json upper = ok("grep", fsArgs({{"pattern", "note"}, {"path", "g/notes.txt"}, {"caseSensitive", false}}));
    // The two leading spaces of the line are gone in the reply, and line numbers start at 1.
    EXPECT_EQ(upper["matches"][0]["content"], "NOTE: x");
    EXPECT_EQ(upper["matches"][0]["line"], 1);
    EXPECT_EQ(upper["pattern"], "note");
    EXPECT_TRUE(failure("grep", fsArgs({{"pattern", "x"}, {"path", "nowhere"}})).startsWith(fnText("搜索失败: ")));
    EXPECT_EQ(failure("grep", fsArgs({{"path", "g"}})), fnText("pattern 参数不能为空"));
    // A fraction is refused rather than rounded to a whole number of results.
    EXPECT_TRUE(failure("grep", fsArgs({{"pattern", "x"}, {"maxResults", 2.5}})).startsWith(fnText("执行函数失败: ")));
}

TEST_F(FsFunctionsTest, CommandsRunInTheirOwnGroupWithBoundedOutputAndATimeOut) {
    // A command that exits with an error is still a successful function call: ok() accepts it, and
    // the outcome is told by exitCode and success within the data.
    const Json three = ok("bash", fsArgs({{"command", "echo out; echo err >&2; exit 3"}}));
    EXPECT_EQ(three["exitCode"], 3);
    EXPECT_EQ(three["success"], false);
    EXPECT_EQ(three["stdout"], "out\n");
    EXPECT_EQ(three["stderr"], "err\n");
    const Json hi = ok("bash", fsArgs({{"command", "echo hi"}}));
    // On a clean run the reply has no "success" and no "truncated" key, which only the comparison
    // of the whole object can show.
    EXPECT_EQ(hi, Json::parse(R"({"command":"echo hi","exitCode":0,"stdout":"hi\n","stderr":""})"));
    EXPECT_EQ(ok("bash", fsArgs({{"command", "pwd"}, {"workingDir", workDir}}))["stdout"].get<QString>(), workDir + u'\n');

    // A time-out ends the command and its children: the group gets SIGTERM, then SIGKILL.
    const QString pidFile = at("child.pid");
    // Both the shell and its background child ignore SIGTERM, and an ignored signal stays ignored
    // in the sleep they start. Only SIGKILL can end them, and only a signal to the whole group
    // reaches the child. $! writes the child's id to the file before the time-out strikes.
    const Json timedOut = ok("bash", fsArgs({{"command", QStringLiteral("trap '' TERM; (trap '' TERM; sleep 60) & echo $! > ") +
                                                             pidFile + QStringLiteral("; sleep 60")},
                                             {"timeout", 1}}));
    EXPECT_EQ(timedOut["exitCode"], -1);
    EXPECT_EQ(timedOut["success"], false);
    const qint64 child = readBytes(pidFile).trimmed().toLongLong();
    // toLongLong gives 0 for a missing or unreadable id. With 0, kill would address the test's own
    // process group and the wait below could never succeed.
    ASSERT_GT(child, 0);
    // The child would sleep for 60 seconds, so its end within 10 can't be a natural one.
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }, std::chrono::seconds(10))) << "the child ran on";

    // Each stream keeps its first MiB.
    const Json flood = ok("bash", fsArgs({{"command", "yes | head -c 3000000"}}));
    // The command prints 3000000 bytes, well past 1 MiB (1048576). The output is plain ASCII, so
    // the character count of the QString equals the byte count.
    EXPECT_EQ(flood["stdout"].get<QString>().size(), FsFunctions::kMaxStreamBytes);
    EXPECT_EQ(flood["truncated"], true);

    const Json missingDir = ok("bash", fsArgs({{"command", "echo x"}, {"workingDir", at("no-such-dir")}}));
    EXPECT_EQ(missingDir["success"], false);
    EXPECT_TRUE(missingDir["error"].get<QString>().startsWith(fnText("执行命令失败: ")));
    // No process ran, so there must be no exit code that could be taken for a real one.
    EXPECT_FALSE(missingDir.contains("exitCode"));
    // bash reports a missing command inside its data, where the file functions above return an
    // error result.
    EXPECT_EQ(ok("bash"), Json::parse(R"({"success":false,"error":"command 参数不能为空"})"));
    EXPECT_TRUE(failure("bash", fsArgs({{"command", "true"}, {"timeout", 2.5}})).startsWith(fnText("执行函数失败: ")));
}

// A command a rule lets through unasked writes only in its folder, and the result names
// the write the sandbox refused; the same command allowed once on the card runs as the user.
TEST_F(FsFunctionsTest, ACommandARuleLetsThroughIsConfinedToItsFolder) {
    QDir().mkpath(at("ws"));
    QDir().mkpath(at("outside"));
    // The refusal names the resolved path, so the expected text needs the canonical form in case
    // the work folder is itself reached through a link.
    const QString outside = QFileInfo(at("outside")).canonicalFilePath();
    // One command makes two writes, one inside its folder and one outside. The first must succeed
    // and the second fail, which shows that the confinement is by folder and doesn't simply stop
    // the command.
    const Json line = fsArgs({{"command", "touch inside ../outside/P"}, {"workingDir", at("ws")}});
    globalRule("bash", "^touch(\\s.*)?$", true);
    // With automatic approval off, only the rule can let the command through.
    autoApprove = false;
    const Json confined = ok("bash", line);
    EXPECT_TRUE(QFileInfo::exists(at("ws/inside")));
    EXPECT_FALSE(QFileInfo::exists(at("outside/P")));
    EXPECT_EQ(confined["success"], false);
    EXPECT_EQ(confined["error"].get<QString>(), fnText("在工作区外写入被阻止: ") + outside + fnText("/P"));

    // This replaces the allowing rule. "^$" matches only an empty text, so it neither allows nor
    // refuses the command, and the approval now has to come from the request.
    globalRule("bash", "^$", false);
    PermissionService::instance().resetForTests();
    autoApprove = true;
    const Json once = ok("bash", line);
    EXPECT_TRUE(QFileInfo::exists(at("outside/P"))) << once.dump();
    EXPECT_FALSE(once.contains("error"));
}

TEST_F(FsFunctionsTest, ARefusingRuleOrAPendingRequestLeavesTheDiskAsItWas) {
    writeBytes(at("keep.txt"), "kept");
    const QString marker = at("marker");
    // The arguments are all valid, so a failure can come only from the rule and not from a bad
    // parameter.
    struct Case {
        const char *function;
        Json arguments;
    } cases[] = {
        {"read_file", fsArgs({{"path", "keep.txt"}})},
        {"write_file", fsArgs({{"path", "keep.txt"}, {"content", "changed"}})},
        {"list_files", fsArgs({{"path", "."}})},
        {"delete_file", fsArgs({{"path", "keep.txt"}})},
        {"file_exists", fsArgs({{"path", "keep.txt"}})},
        {"get_file_info", fsArgs({{"path", "keep.txt"}})},
        {"grep", fsArgs({{"pattern", "kept"}, {"path", "."}})},
        {"bash", fsArgs({{"command", QStringLiteral("touch ") + marker}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        globalRule(c.function, ".*", false);
        const FunctionResult r = call(c.function, c.arguments);
        EXPECT_FALSE(r.isSuccess);
        EXPECT_EQ(r.error.value_or(QString()), fnText("该权限在全局配置中已被禁用或拒绝"));
        EXPECT_FALSE(r.data.has_value());
        // Checked after every function, so the trace names the one that changed the disk.
        EXPECT_EQ(readBytes(at("keep.txt")), QByteArray("kept"));
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
    // Replaces each refusing rule with one that matches only an empty text. Without this, the
    // write below would be refused at once and never become a pending request.
    for (const Case &c : cases)
        globalRule(c.function, "^$", false);
    PermissionService::instance().resetForTests();

    // A pending request runs nothing until it is answered.
    autoApprove = false;
    // The coroutine writes here by reference, so the test must see it finish before this variable
    // goes out of scope.
    std::optional<FunctionResult> result;
    fireAndForget([&]() -> QCoro::Task<> {
        auto calling = ChatFunctions::executeFunction(fnText("write_file"), fsArgs({{"path", "late.txt"}, {"content", "x"}}),
                                                      std::nullopt, fnText("s"), spaceId);
        result = co_await std::move(calling);
    });
    ASSERT_TRUE(waitUntil([&] { return !PermissionService::instance().pendingRequests().isEmpty(); }));
    // Gives queued work a turn, so that a write which doesn't wait for the answer would show up in
    // the two checks that follow.
    pump(std::chrono::milliseconds(0));
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(QFileInfo::exists(at("late.txt")));
    run(PermissionService::instance().approvePermission(PermissionService::instance().pendingRequests()[0]->id,
                                                        ApprovalMode::once));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isSuccess);
    EXPECT_EQ(readBytes(at("late.txt")), QByteArray("x"));
}

TEST_F(FsFunctionsTest, EveryWayAroundAPrefixRuleAsksAndLeavesNoMarker) {
    // Matches "echo" alone or followed by white space and anything else. Read as plain text, a
    // line such as "echo hi; touch M" fits it as well, so the gate has to look at the structure of
    // the command and not just its beginning.
    globalRule("bash", "^echo(\\s.*)?$", true);
    autoApprove = false;
    const QString marker = at("MARKER");
    // Each line would create the marker if it ran, by touch, tee or a redirection. Most begin with
    // echo and attach a second command; the others reach touch through an assignment, another
    // program or brace expansion.
    const QStringList lines = {
        QStringLiteral("echo hi; touch %1"),
        QStringLiteral("echo hi\ntouch %1"),
        QStringLiteral("echo $(touch %1)"),
        QStringLiteral("echo `touch %1`"),
        QStringLiteral("echo hi && touch %1"),
        QStringLiteral("echo hi || touch %1"),
        QStringLiteral("echo hi | tee %1"),
        QStringLiteral("echo hi > %1"),
        QStringLiteral("echo hi & touch %1"),
        QStringLiteral("FOO=1 touch %1"),
        QStringLiteral("bash -c 'touch %1'"),
        QStringLiteral("env touch %1"),
        QStringLiteral("{touch,%1}"),
        QStringLiteral("echo <(touch %1)"),
    };
    for (const QString &line : lines) {
        const QString command = line.arg(marker);
        SCOPED_TRACE(command.toStdString());
        std::optional<FunctionResult> result;
        fireAndForget([&]() -> QCoro::Task<> {
            auto calling = ChatFunctions::executeFunction(fnText("bash"), fsArgs({{"command", command}}), std::nullopt,
                                                          fnText("s"), spaceId);
            result = co_await std::move(calling);
        });
        // Waits for either outcome, so a command that ran unasked fails at the next line at once
        // instead of by a time-out.
        ASSERT_TRUE(waitUntil([&] { return result || !PermissionService::instance().pendingRequests().isEmpty(); }));
        ASSERT_FALSE(result.has_value()) << "ran without asking: " << result->data.value_or(Json()).dump();
        // The denial also clears the request, so that index 0 is the new one in the next round.
        run(PermissionService::instance().denyPermission(PermissionService::instance().pendingRequests()[0]->id));
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->error.value_or(QString()), fnText("权限被用户拒绝"));
        // Looked at only after the result has arrived, when nothing can still be running that
        // would create the marker.
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
    // The rule itself still lets a plain echo run at once.
    EXPECT_EQ(ok("bash", fsArgs({{"command", "echo ok"}}))["stdout"], "ok\n");
}

TEST_F(FsFunctionsTest, AFileActsOnThePathThatWasCheckedAndALinkSwappedMeanwhileFails) {
    writeBytes(at("allowed/real.txt"), "real");
    writeBytes(at("secret/key.txt"), "secret");
    ASSERT_EQ(::symlink(at("allowed/real.txt").toUtf8().constData(), at("allowed/link.txt").toUtf8().constData()), 0);
    autoApprove = false;
    struct Case {
        const char *function;
        Json arguments;
    } cases[] = {
        {"read_file", fsArgs({{"path", "allowed/link.txt"}})},
        {"write_file", fsArgs({{"path", "allowed/link.txt"}, {"content", "overwritten"}})},
        {"delete_file", fsArgs({{"path", "allowed/link.txt"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        ::unlink(at("allowed/link.txt").toUtf8().constData());
        // Every round starts with a fresh link to real.txt, because the previous one left it
        // pointing at key.txt.
        ASSERT_EQ(::symlink(at("allowed/real.txt").toUtf8().constData(), at("allowed/link.txt").toUtf8().constData()), 0);
        std::optional<FunctionResult> result;
        fireAndForget([&]() -> QCoro::Task<> {
            auto calling = ChatFunctions::executeFunction(fnText(c.function), c.arguments, std::nullopt, fnText("s"), spaceId);
            result = co_await std::move(calling);
        });
        ASSERT_TRUE(waitUntil([&] { return !PermissionService::instance().pendingRequests().isEmpty(); }));
        const PermissionRequestPtr request = PermissionService::instance().pendingRequests()[0];
        // The request is keyed by the file the link reaches, not by the link, so the user decides
        // about real.txt.
        EXPECT_EQ(PermissionService::buildPermissionKey(request->functionName, request->args), at("allowed/real.txt"));
        // While the user decides, the link is pointed at another file.
        ::unlink(at("allowed/link.txt").toUtf8().constData());
        // The approval given next was for real.txt, while the same link now leads to key.txt.
        // Following it again would act on a file nobody approved.
        ASSERT_EQ(::symlink(at("secret/key.txt").toUtf8().constData(), at("allowed/link.txt").toUtf8().constData()), 0);
        run(PermissionService::instance().approvePermission(request->id, ApprovalMode::once));
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        // The error names the path that was checked. Neither file may change, not even the
        // approved one, so the call stops instead of falling back to the old target.
        EXPECT_EQ(result->error.value_or(QString()), fnText("路径已变化: ") + at("allowed/real.txt"));
        EXPECT_EQ(readBytes(at("secret/key.txt")), QByteArray("secret"));
        EXPECT_EQ(readBytes(at("allowed/real.txt")), QByteArray("real"));
    }
    // A link inside an allowed folder is checked as the file it reaches: it asks.
    globalRule("read_file", (workDir + QStringLiteral("/allowed/")).toUtf8().constData(), true);
    // Shows that the rule does match with automatic approval off; otherwise the request below
    // would prove nothing about links.
    EXPECT_EQ(ok("read_file", fsArgs({{"path", "allowed/real.txt"}}))["content"], "real");
    // The link still points at secret/key.txt from the last round. Its own path lies in the
    // allowed folder, but the file it reaches does not, so the rule must not apply.
    std::optional<FunctionResult> result;
    fireAndForget([&]() -> QCoro::Task<> {
        auto calling = ChatFunctions::executeFunction(fnText("read_file"), fsArgs({{"path", "allowed/link.txt"}}),
                                                      std::nullopt, fnText("s"), spaceId);
        result = co_await std::move(calling);
    });
    ASSERT_TRUE(waitUntil([&] { return result || !PermissionService::instance().pendingRequests().isEmpty(); }));
    EXPECT_FALSE(result.has_value());
    // Answering the request lets the coroutine finish while the result it writes to still exists.
    run(PermissionService::instance().denyPermission(PermissionService::instance().pendingRequests()[0]->id));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isSuccess);
}
