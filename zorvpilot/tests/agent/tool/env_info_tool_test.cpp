/*
 * Checks the three kinds of report the environment tool gives: facts about the system, installed
 * programs, and the project files of a folder. Requests go through runEnvInfo, and writeEnvFile
 * lays out scripts and project files in a temporary folder. The expected values partly come from
 * the machine itself, so the tests need Linux and a git that can be found by name.
 */
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/env_info_tool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

tool::ToolResult runEnvInfo(Json arguments) {
    EnvInfoTool env;
    return test::run(env.execute(std::move(arguments)));
}

// ASSERT_TRUE works only in a function returning void, and it leaves just this helper: after a
// failed open the calling test carries on. The executable flag adds the owner's execute bit to the
// permissions the file already has.
void writeEnvFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(EnvInfoTool, ArgumentsAndSystem) {
    EXPECT_EQ(runEnvInfo(Json::object()), tool::ToolResult::error(QStringLiteral("info_type is required")));
    EXPECT_EQ(runEnvInfo(Json{{"info_type", "disk"}}),
              tool::ToolResult::error(QStringLiteral("Unknown info_type: disk. Use \"system\", \"tools\", or \"project\".")));
    // Wrong JSON types throw, while an absent or unknown info_type comes back as an error result.
    EXPECT_THROW(runEnvInfo(Json{{"info_type", 1}}), Json::type_error);
    EXPECT_THROW(runEnvInfo(Json{{"info_type", "tools"}, {"query", true}}), Json::type_error);

    const tool::ToolResult system = runEnvInfo(Json{{"info_type", "system"}});
    EXPECT_FALSE(system.isError);
    const QStringList lines = system.content.split(u'\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("## System Information"));
    EXPECT_EQ(lines[2], QStringLiteral("OS: linux"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("OS Version: ")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("CPU Cores: ")));
    // qVersion() gives the version of the Qt library loaded at run time, so the expected line
    // follows the machine.
    EXPECT_EQ(lines[5], QStringLiteral("Qt SDK: ") + QString::fromLatin1(qVersion()));
    EXPECT_EQ(lines[6], QStringLiteral("Working Directory: ") + QDir::currentPath());
    EXPECT_EQ(lines[7], QStringLiteral("Path Separator: \"/\""));
    EXPECT_TRUE(system.content.contains(QStringLiteral("\nScript: ")));

    EnvInfoTool env;
    // JSON arrays compare element by element, so the order of the three names counts too.
    EXPECT_EQ(env.inputJsonSchema()["properties"]["info_type"]["enum"], Json::array({"system", "tools", "project"}));
    EXPECT_TRUE(env.description().contains(QStringLiteral("CPU 核心数、内存、Qt SDK 版本和工作目录。")));
}

TEST(EnvInfoTool, ToolsAreLookedUpOnlyByPlainNames) {
    QTemporaryDir dir;
    // The script creates this file when it runs. Its absence after the loop shows that none of the
    // refused queries was executed.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString script = dir.filePath(QStringLiteral("x.sh"));
    writeEnvFile(script, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\necho 1.0\n", true);

    const tool::ToolResult git = runEnvInfo(Json{{"info_type", "tools"}, {"query", "git"}});
    EXPECT_TRUE(git.content.startsWith(QStringLiteral("git: installed (git version "))) << git.content.toStdString();
    EXPECT_TRUE(git.content.endsWith(u')'));

    // In turn: a path to a working script, a name followed by a second command, something shaped
    // like an option, a command substitution, and a plain name that belongs to no program. The
    // reply is the same for each, a success result ending in "not found", so the caller cannot
    // tell a rejected name from one that is not installed.
    const std::vector<std::string> refused = {script.toStdString(), "sh;touch '" + marker.toStdString() + "'",
                                              "-rf", "$(touch " + marker.toStdString() + ")", "zorv-no-such-tool"};
    for (const std::string &query : refused) {
        const tool::ToolResult result = runEnvInfo(Json{{"info_type", "tools"}, {"query", query}});
        EXPECT_EQ(result, tool::ToolResult::success(QString::fromStdString(query) + QStringLiteral(": not found")));
    }
    EXPECT_FALSE(QFile::exists(marker));
    // A tilde or slash makes a name something other than plain; digits, as in python3, are
    // accepted.
    EXPECT_FALSE(EnvInfoTool::isPlainProgramName(QStringLiteral("~/x.sh")));
    EXPECT_TRUE(EnvInfoTool::isPlainProgramName(QStringLiteral("python3")));

    // Without a query the tool lists what it finds, starting with git. The entry has the form "-
    // git: git version ...", not the "installed (...)" form used for a single program.
    const tool::ToolResult all = runEnvInfo(Json{{"info_type", "tools"}});
    EXPECT_TRUE(all.content.startsWith(QStringLiteral("## Installed Development Tools\n\n- git: git version ")))
        << all.content.toStdString();
    EXPECT_FALSE(all.isError);
}

TEST(EnvInfoTool, ProjectFilesAndListing) {
    QTemporaryDir dir;
    const QString root = dir.path();
    writeEnvFile(root + QStringLiteral("/package.json"),
                 R"({"name": "笔记-app", "version":"1.2.3", "description" : "A \"tool\"", "dependencies": {"x": "1"}})");
    // The dependencies are nested and hold a comment line, to show what the reader picks up: the
    // keys of both levels appear in file order, which gives "flutter, sdk, http", and the comment
    // is dropped.
    writeEnvFile(root + QStringLiteral("/pubspec.yaml"),
                 "name: demo\ndescription: \"演示\"\nversion: 0.1.0\ndependencies:\n  flutter:\n    sdk: flutter\n"
                 "  # comment\n  http: ^1.0\n\ndev_dependencies:\n  test: any\n");
    writeEnvFile(root + QStringLiteral("/Cargo.toml"),
                 "[package]\nname = \"crate\"\nversion = \"0.3.0\"\nedition = \"2021\"\n[dependencies]\nserde = { version = \"1\" }\n");
    // With 22 folders, d0 to d21, the listing shows 20 and sums up the rest as "... and 2 more".
    for (int i = 0; i < 22; ++i)
        QDir(root).mkdir(QStringLiteral("d%1").arg(i));

    const tool::ToolResult project = runEnvInfo(Json{{"info_type", "project"}, {"query", root.toStdString()}});
    const QString text = project.content;
    EXPECT_TRUE(text.startsWith(QStringLiteral("## Project Information\n\nPath: ") + root)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("### Dart/Flutter Project\nName: demo\nDescription: \"演示\"\nVersion: 0.1.0\n"
                                             "Dependencies: flutter, sdk, http")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("### Node.js Project\nName: 笔记-app\nDescription: A \\\nVersion: 1.2.3")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("### Rust Project\nName: \"crate\"\nVersion: \"0.3.0\"\nEdition: \"2021\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("### Directories\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n... and 2 more\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("### Files\n")));

    EXPECT_EQ(runEnvInfo(Json{{"info_type", "project"}, {"query", (root + "/nope").toStdString()}}),
              tool::ToolResult::error(QStringLiteral("Directory not found: ") + root + QStringLiteral("/nope")));
}
