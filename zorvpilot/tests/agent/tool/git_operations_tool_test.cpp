/*
 * Runs GitOperationsTool against real git repositories built inside a ToolTestTree and checks the
 * text and error flag of its results. GitEnvironment comes first in each test, because git takes
 * its settings from the process environment and must see the fixed ones from the first call.
 * gitOutput then calls git directly to set up the repository or to look at its state without the
 * tool. The tests cover the normal actions as one continuous story, arguments that look like
 * options, cut output, time-outs and refused commits.
 */
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "tool_fixtures.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/git_operations_tool.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::ToolTestTree;
using namespace std::chrono_literals;

namespace {

// git without the machine's or the user's configuration, with a fixed author.
class GitEnvironment {
public:
    // Changes the environment of the whole test process, which child processes inherit, so both
    // gitOutput and the tool are affected. The object has to stay alive until the last git call.
    GitEnvironment() {
        for (const auto &[key, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"GIT_CONFIG_NOSYSTEM", "1"},
                 {"GIT_CONFIG_GLOBAL", "/dev/null"},
                 {"GIT_AUTHOR_NAME", "测试者"},
                 {"GIT_AUTHOR_EMAIL", "t@example.invalid"},
                 {"GIT_COMMITTER_NAME", "测试者"},
                 {"GIT_COMMITTER_EMAIL", "t@example.invalid"}}) {
            // The old value must be saved before the next line overwrites it.
            _saved.push_back({key, qgetenv(key), qEnvironmentVariableIsSet(key)});
            qputenv(key, value);
        }
    }
    // Removes variables that were not set before rather than leaving them empty, since git can
    // treat an empty variable differently from an absent one.
    ~GitEnvironment() {
        for (const Saved &s : _saved) {
            if (s.wasSet)
                qputenv(s.key, s.value);
            else
                qunsetenv(s.key);
        }
    }

private:
    // The key points to a string literal, so it stays valid after the constructor's list is gone.
    // wasSet is needed because qgetenv gives an empty value both for an unset variable and for an
    // empty one.
    struct Saved {
        const char *key;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> _saved;
};

// Waits up to 60 seconds and returns standard output alone. The exit code and error output are not
// reported, so a failed setup step shows up in later expectations.
QString gitOutput(const QString &folder, const QStringList &arguments) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), arguments);
    git.waitForFinished(60000);
    return QString::fromUtf8(git.readAllStandardOutput());
}

// Without a value the "args" key is left out, while an empty string is sent as "". The error cases
// use both forms, and both must count as missing.
Json gitArgs(const char *action, std::optional<QString> args, const QString &folder) {
    Json call = Json::object();
    call["action"] = action;
    if (args)
        call["args"] = args->toStdString();
    call["working_directory"] = folder.toStdString();
    return call;
}

} // namespace

TEST(GitOperationsTool, EachActionRunsItsGitArgumentsInARealRepository) {
    GitEnvironment environment;
    ToolTestTree t;
    const QString repo = t.path("repo");
    QDir().mkpath(repo);
    // Naming the branch keeps the expected texts independent of git's default branch name.
    gitOutput(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    GitOperationsTool git;
    const auto run = [&](const char *action, std::optional<QString> args = std::nullopt) {
        return test::run(git.execute(gitArgs(action, std::move(args), repo)));
    };

    // Git prints nothing for a clean tree, so the tool supplies a sentence of its own.
    EXPECT_EQ(run("status"), tool::ToolResult::success(QStringLiteral("Git status completed successfully.")));
    EXPECT_EQ(run("log"), tool::ToolResult::error(QStringLiteral("git log failed: fatal: your current branch 'main' "
                                                                 "does not have any commits yet")));
    t.write(QStringLiteral("repo/a.txt"), "一\n");
    t.write(QStringLiteral("repo/b c.txt"), "b\n");
    t.write(QStringLiteral("repo/d.txt"), "d\n");
    EXPECT_EQ(run("status").content, QStringLiteral("?? a.txt\n?? \"b c.txt\"\n?? d.txt"));
    // Git's diff leaves out untracked files, so three new files still mean no changes.
    EXPECT_EQ(run("diff"), tool::ToolResult::success(QStringLiteral("No changes detected.")));
    // Two blanks between the paths give no empty argument.
    EXPECT_EQ(run("add", QStringLiteral("a.txt  d.txt")), tool::ToolResult::success(QStringLiteral("Git add completed successfully.")));
    EXPECT_EQ(run("status").content, QStringLiteral("A  a.txt\nA  d.txt\n?? \"b c.txt\""));
    const tool::ToolResult staged = run("diff");
    EXPECT_TRUE(staged.content.startsWith(QStringLiteral("## Staged changes\ndiff --git a/a.txt b/a.txt\n"))) << staged.content.toStdString();
    EXPECT_FALSE(staged.content.contains(QStringLiteral("## Unstaged")));

    // "b c.txt" was never added, yet the commit holds 3 files: the commit action stages everything
    // in the tree first.
    const tool::ToolResult committed = run("commit", QStringLiteral("首次提交 🙂"));
    EXPECT_FALSE(committed.isError);
    EXPECT_TRUE(committed.content.startsWith(QStringLiteral("Changes committed successfully.\n[main (root-commit) ")))
        << committed.content.toStdString();
    EXPECT_TRUE(committed.content.contains(QStringLiteral("] 首次提交 🙂\n 3 files changed")));
    // Having nothing to commit is a success, not an error, though git itself exits with a failure
    // code for it.
    EXPECT_EQ(run("commit", QStringLiteral("again")), tool::ToolResult::success(QStringLiteral("Nothing to commit. Working tree clean.")));
    // The hash differs from run to run, so it is read from git rather than written into the
    // expectation.
    const QString head = gitOutput(repo, {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")}).trimmed();
    EXPECT_EQ(run("log"), tool::ToolResult::success(head + QStringLiteral(" 首次提交 🙂")));
    // The blanks around HEAD are removed before git sees it. Three files of one line each give the
    // 3 insertions.
    EXPECT_TRUE(run("show", QStringLiteral(" HEAD ")).content.contains(QStringLiteral(" 3 files changed, 3 insertions(+)")));

    // Creating a branch doesn't switch to it: the star in the next listing is still on main.
    EXPECT_EQ(run("branch", QStringLiteral("feature/新")), tool::ToolResult::success(QStringLiteral("Git branch create completed successfully.")));
    EXPECT_EQ(run("branch").content, QStringLiteral("feature/新\n* main"));
    // "-d" alone is a name to create, which git refuses.
    const tool::ToolResult dashD = run("branch", QStringLiteral("-d"));
    EXPECT_TRUE(dashD.isError);
    EXPECT_EQ(dashD.content, QStringLiteral("--- stderr ---\nfatal: '-d' is not a valid branch name"));
    // With blanks after it, "-d" is read as a deletion with an empty name, and the tool answers
    // without a message from git.
    EXPECT_EQ(run("branch", QStringLiteral("-d  ")), tool::ToolResult::error(QStringLiteral("Branch name is required for deletion")));
    // Git reports a switch on standard error even when it succeeds, so that heading doesn't by
    // itself mean failure.
    EXPECT_EQ(run("checkout", QStringLiteral("feature/新")).content, QStringLiteral("--- stderr ---\nSwitched to branch 'feature/新'"));
    // Has to come before the deletion, since git refuses to delete the branch that is checked out.
    EXPECT_EQ(run("checkout", QStringLiteral("main")).isError, false);
    EXPECT_TRUE(run("branch", QStringLiteral("-D feature/新")).content.startsWith(QStringLiteral("Deleted branch feature/新 (was ")));

    t.write(QStringLiteral("repo/a.txt"), "二\n");
    EXPECT_TRUE(run("diff").content.startsWith(QStringLiteral("## Unstaged changes\ndiff --git a/a.txt b/a.txt")));
    // Only "pop" and "list" exactly are those commands; " pop" stashes.
    const tool::ToolResult stashed = run("stash", QStringLiteral(" pop"));
    EXPECT_TRUE(stashed.content.startsWith(QStringLiteral("Saved working directory and index state WIP on main: ")))
        << stashed.content.toStdString();
    EXPECT_TRUE(run("stash", QStringLiteral("list")).content.startsWith(QStringLiteral("stash@{0}: WIP on main: ")));
    // The committed text is back, which proves that " pop" stored the change; the real pop below
    // then restores it.
    EXPECT_EQ(t.read(QStringLiteral("repo/a.txt")), "一\n");
    EXPECT_FALSE(run("stash", QStringLiteral("pop")).isError);
    EXPECT_EQ(t.read(QStringLiteral("repo/a.txt")), "二\n");
    EXPECT_EQ(run("stash", QStringLiteral("list")), tool::ToolResult::success(QStringLiteral("Git stash list completed successfully.")));

    // Action names are case-sensitive, so "Status" is unknown. The other cases stop at the missing
    // argument.
    const std::vector<std::pair<Json, QString>> errors = {
        {Json::object(), QStringLiteral("action is required")},
        {gitArgs("Status", std::nullopt, repo),
         QStringLiteral("Unknown action: Status. Supported: status, diff, log, commit, add, branch, checkout, stash, show.")},
        {gitArgs("commit", QString(), repo), QStringLiteral("Commit message is required (use args parameter)")},
        {gitArgs("add", std::nullopt, repo), QStringLiteral("File paths are required for add (use args parameter)")},
        {gitArgs("checkout", QString(), repo), QStringLiteral("Branch name or file path is required for checkout")},
        {gitArgs("show", std::nullopt, repo), QStringLiteral("Commit hash or ref is required for show")},
    };
    for (const auto &[args, text] : errors)
        EXPECT_EQ(test::run(git.execute(args)), tool::ToolResult::error(text)) << args.dump();
    EXPECT_THROW(test::run(git.execute(Json{{"action", "add"}, {"args", 3}})), Json::type_error);

    const tool::ToolResult noFolder = test::run(git.execute(gitArgs("status", std::nullopt, t.path("gone"))));
    EXPECT_TRUE(noFolder.isError);
    EXPECT_TRUE(noFolder.content.startsWith(QStringLiteral("Git status failed: "))) << noFolder.content.toStdString();
    // Git also searches the parent folders for a repository. The root merely contains one, so this
    // expects that no folder above the tree belongs to a repository.
    const tool::ToolResult notRepo = test::run(git.execute(gitArgs("status", std::nullopt, t.root)));
    EXPECT_TRUE(notRepo.content.startsWith(QStringLiteral("--- stderr ---\nfatal: not a git repository")));
    EXPECT_TRUE(notRepo.isError);

    EXPECT_TRUE(git.requiresPermission());
    EXPECT_EQ(git.permissionType(), QStringLiteral("git_operations"));
    EXPECT_EQ(git.permissionArgKey(), QStringLiteral("action"));
}

TEST(GitOperationsTool, OperandsNeverActAsOptions) {
    GitEnvironment environment;
    ToolTestTree t;
    const QString repo = t.path("repo");
    QDir().mkpath(repo);
    gitOutput(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    t.write(QStringLiteral("repo/f.txt"), "f\n");
    gitOutput(repo, {QStringLiteral("add"), QStringLiteral("f.txt")});
    gitOutput(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("one")});
    GitOperationsTool git;
    const auto run = [&](const char *action, const QString &args) {
        return test::run(git.execute(gitArgs(action, args, repo)));
    };
    // Lies outside the repository. The file would appear if git took the operand as its --output
    // option.
    const QString written = t.path("written");
    const std::string outputOption = ("--output=" + written).toStdString();

    // As an option, each of these would do something else: write a file, change a file mode, start
    // a new branch or discard changes. The checks after the loop look for such traces, as an error
    // result alone wouldn't rule them out.
    for (const auto &[action, args] : std::vector<std::pair<const char *, QString>>{
             {"show", QStringLiteral("--output=") + written},
             {"branch", QStringLiteral("--output=") + written},
             {"branch", QStringLiteral("-D --force")},
             {"add", QStringLiteral("--chmod=+x f.txt")},
             {"checkout", QStringLiteral("--orphan=x")},
             {"checkout", QStringLiteral("-f")}}) {
        const tool::ToolResult r = run(action, args);
        EXPECT_TRUE(r.isError) << action << ' ' << args.toStdString() << ": " << r.content.toStdString();
    }
    EXPECT_FALSE(QFile::exists(written));
    EXPECT_EQ(gitOutput(repo, {QStringLiteral("branch"), QStringLiteral("--list")}).trimmed(), QStringLiteral("* main"));
    // Each line of this listing begins with the file mode. 100755 would mean that --chmod=+x had
    // taken effect.
    EXPECT_EQ(gitOutput(repo, {QStringLiteral("ls-files"), QStringLiteral("-s")}).left(6), QStringLiteral("100644"));
    EXPECT_EQ(run("checkout", QStringLiteral("-f")),
              tool::ToolResult::error(QStringLiteral("Branch name or file path must not begin with \"-\": -f")));
    // A commit message that looks like an option is only a message.
    EXPECT_TRUE(run("commit", QStringLiteral("--amend")).content.startsWith(QStringLiteral("Nothing to commit.")));
    // Gives the next commit something to record; the call before it found a clean tree.
    t.write(QStringLiteral("repo/g.txt"), "g\n");
    EXPECT_TRUE(run("commit", QStringLiteral("--amend")).content.contains(QStringLiteral("] --amend\n")));
    // A real amend would have replaced the first commit and left the count at 1.
    EXPECT_EQ(gitOutput(repo, {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}).trimmed(),
              QStringLiteral("2"));

    // Long output: each stream is cut at 30,720 characters with a note of its full length.
    for (int i = 0; i < 700; ++i)
        t.write(QStringLiteral("repo/untracked_file_with_a_rather_long_name_%1.txt").arg(i, 4, 10, QChar(u'0')), "");
    // 700 lines of 51 characters make 35700, enough to pass the limit. The text is not trimmed
    // here because the total in the note includes the final line break.
    const QString full = gitOutput(repo, {QStringLiteral("status"), QStringLiteral("--porcelain")});
    ASSERT_GT(full.size(), 30720);
    EXPECT_EQ(test::run(git.execute(gitArgs("status", std::nullopt, repo))).content,
              full.left(30720) + QStringLiteral("\n\n[Output truncated, total ") + QString::number(full.size()) +
                  QStringLiteral(" characters]"));
}

TEST(GitOperationsTool, ATimeOutKillsGitAndWhatItStarted) {
    GitEnvironment environment;
    ToolTestTree t;
    const QString repo = t.path("repo");
    QDir().mkpath(repo);
    gitOutput(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    // Kept outside the repository, so the commit action doesn't stage it.
    const QString pidFile = t.path("hook.pid");
    // exec replaces the shell with sleep under the same process id, so the number written to the
    // file is that of the process that must die.
    t.write(QStringLiteral("repo/.git/hooks/pre-commit"),
            ("#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 60\n").toUtf8());
    // Git skips a hook that isn't executable; the commit would then succeed at once.
    QFile::setPermissions(t.path("repo/.git/hooks/pre-commit"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
    t.write(QStringLiteral("repo/x.txt"), "x");
    GitOperationsTool git;
    // Long enough for the hook to start and write its number, and far shorter than its sleep of 60
    // seconds.
    git.setTimeoutOverride(3s);
    EXPECT_EQ(test::run(git.execute(gitArgs("commit", QStringLiteral("slow"), repo))),
              tool::ToolResult::error(QStringLiteral("Git commit timed out after 3s")));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 hook = file.readAll().trimmed().toLongLong();
    // Text that isn't a number converts to 0, and kill with process id 0 addresses the test's own
    // process group, which always exists.
    ASSERT_GT(hook, 0);
    // The killed process may linger as a zombie until its parent collects it, so state Z counts as
    // gone. Polling allows for the delay between the result and the end of the process.
    EXPECT_TRUE(test::waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(hook));
        if (::kill(pid_t(hook), 0) != 0 || !stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The state follows the process name, which stands in parentheses and may itself contain
        // ")", so the search starts from the end. In "123 (sleep) Z" the last ")" is at 10 and the
        // state at 12.
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    }));

    // A hook that refuses without a word: the commit is reported as failed, not as made.
    t.write(QStringLiteral("repo/.git/hooks/pre-commit"), "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(test::run(git.execute(gitArgs("commit", QStringLiteral("refused"), repo))),
              tool::ToolResult::error(QStringLiteral("Git commit failed: exit code 1")));
    // Log fails while a branch has no commits, so this shows that neither the timed-out commit nor
    // the refused one was made.
    EXPECT_EQ(test::run(git.execute(gitArgs("log", std::nullopt, repo))).isError, true);
}
