#include "zorvpilot/agent/tool/builtin/env_info_tool.h"

#include "../tool_completion.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace zorv::pilot {
namespace {

constexpr int kCheckTimeoutMs = 5000;

const char *const kToolChecks[] = {"git",  "node",   "npm", "python", "python3", "pip",   "java",  "dart",
                                   "flutter", "docker", "gcc", "make",   "cargo",   "go",    "rustc", "dotnet"};

struct ProgramRun {
    bool ran = false; // started and ended by itself before the time-out
    int exitCode = -1;
    QString output;
};

// Runs a program (never a shell) with a time-out; the time-out kills its process group.
QCoro::Task<ProgramRun> runEnvProgram(QString program, QStringList arguments) {
    auto *process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    ToolCompletion<bool> ended; // true: finished by itself
    QObject::connect(process, &QProcess::finished, process, [ended]() mutable { ended.complete(true); });
    QObject::connect(process, &QProcess::errorOccurred, process, [ended](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart)
            ended.complete(false);
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [ended]() mutable { ended.complete(false); });
    timer.start(kCheckTimeoutMs);
    process->start();
    auto waitForEnd = ended.wait();
    const bool finished = co_await waitForEnd;
    ProgramRun run;
    if (finished && process->exitStatus() == QProcess::NormalExit) {
        run.ran = true;
        run.exitCode = process->exitCode();
        run.output = QString::fromUtf8(process->readAllStandardOutput());
    }
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
    } else {
        if (::kill(-pid_t(process->processId()), SIGKILL) != 0)
            process->kill();
        // Reaped once it has gone; nothing waits for it here.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
    co_return run;
}

// The version text of an installed program, or none.
QCoro::Task<std::optional<QString>> checkEnvTool(QString program) {
    std::optional<QString> found;
    if (!EnvInfoTool::isPlainProgramName(program))
        co_return found;
    const QString whichProgram = QStringLiteral("which");
    const QStringList whichArguments{program};
    const ProgramRun which = co_await runEnvProgram(whichProgram, whichArguments);
    if (!which.ran || which.exitCode != 0)
        co_return found;
    const QStringList versionArguments{QStringLiteral("--version")};
    const ProgramRun version = co_await runEnvProgram(program, versionArguments);
    if (!version.ran)
        co_return found;
    if (version.exitCode != 0)
        found = QStringLiteral("installed (version unknown)");
    else
        found = version.output.trimmed().split(u'\n').front();
    co_return found;
}

QString envArgumentText(const Json &arguments, const char *key) {
    if (!arguments.is_object() || !arguments.contains(key) || arguments.at(key).is_null())
        return {};
    return QString::fromStdString(arguments.at(key).get<std::string>());
}

QString systemInfo() {
    QStringList lines{QStringLiteral("## System Information"), QString()};
    lines << QStringLiteral("OS: linux")
          << QStringLiteral("OS Version: ") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() +
                 QStringLiteral(" (") + QSysInfo::prettyProductName() + u')'
          << QStringLiteral("CPU Cores: ") + QString::number(QThread::idealThreadCount())
          << QStringLiteral("Qt SDK: ") + QString::fromLatin1(qVersion())
          << QStringLiteral("Working Directory: ") + QDir::currentPath()
          << QStringLiteral("Path Separator: \"/\"")
          << QStringLiteral("Locale: ") + QLocale::system().name();
    const QString program = QCoreApplication::applicationFilePath();
    if (!program.isEmpty())
        lines << QStringLiteral("Script: ") + program;
    return lines.join(u'\n').trimmed();
}

void parsePubspec(const QString &text, QStringList &out) {
    std::optional<QString> name, description, version;
    QStringList dependencies;
    bool inDependencies = false;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("name:"))) {
            name = line.mid(5).trimmed();
        } else if (line.startsWith(QStringLiteral("description:"))) {
            description = line.mid(12).trimmed();
        } else if (line.startsWith(QStringLiteral("version:"))) {
            version = line.mid(8).trimmed();
        } else if (line.startsWith(QStringLiteral("dependencies:"))) {
            inDependencies = true;
        } else if (inDependencies) {
            if (line.isEmpty() || !(raw.startsWith(QStringLiteral("  ")) || raw.startsWith(u'\t'))) {
                inDependencies = false;
                continue;
            }
            if (line.startsWith(u'#'))
                continue;
            const QString dependency = line.section(u':', 0, 0).trimmed();
            if (!dependency.isEmpty())
                dependencies << dependency;
        }
    }
    if (name)
        out << QStringLiteral("Name: ") + *name;
    if (description)
        out << QStringLiteral("Description: ") + *description;
    if (version)
        out << QStringLiteral("Version: ") + *version;
    if (!dependencies.isEmpty()) {
        out << QStringLiteral("Dependencies: ") + dependencies.mid(0, 30).join(QStringLiteral(", "));
        if (dependencies.size() > 30)
            out << QStringLiteral("... and %1 more").arg(dependencies.size() - 30);
    }
}

void parsePackageJson(const QString &text, QStringList &out) {
    static const QRegularExpression name(QStringLiteral("\"name\"\\s*:\\s*\"([^\"]*)\""));
    static const QRegularExpression version(QStringLiteral("\"version\"\\s*:\\s*\"([^\"]*)\""));
    static const QRegularExpression description(QStringLiteral("\"description\"\\s*:\\s*\"([^\"]*)\""));
    const auto nameMatch = name.match(text);
    const auto descriptionMatch = description.match(text);
    const auto versionMatch = version.match(text);
    if (nameMatch.hasMatch())
        out << QStringLiteral("Name: ") + nameMatch.captured(1);
    if (descriptionMatch.hasMatch())
        out << QStringLiteral("Description: ") + descriptionMatch.captured(1);
    if (versionMatch.hasMatch())
        out << QStringLiteral("Version: ") + versionMatch.captured(1);
}

void parseCargoToml(const QString &text, QStringList &out) {
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("name = ")))
            out << QStringLiteral("Name: ") + line.mid(7).trimmed();
        else if (line.startsWith(QStringLiteral("version = ")))
            out << QStringLiteral("Version: ") + line.mid(10).trimmed();
        else if (line.startsWith(QStringLiteral("edition = ")))
            out << QStringLiteral("Edition: ") + line.mid(10).trimmed();
    }
}

tool::ToolResult projectInfo(const QString &query) {
    const QString directory = query.isEmpty() ? QDir::currentPath() : query;
    if (!QFileInfo(directory).isDir())
        return tool::ToolResult::error(QStringLiteral("Directory not found: ") + directory);
    QStringList out{QStringLiteral("## Project Information"), QString(), QStringLiteral("Path: ") + directory};
    struct ProjectFile {
        const char *file;
        const char *heading;
        void (*parse)(const QString &, QStringList &);
    };
    const ProjectFile files[] = {{"pubspec.yaml", "### Dart/Flutter Project", parsePubspec},
                                 {"package.json", "### Node.js Project", parsePackageJson},
                                 {"Cargo.toml", "### Rust Project", parseCargoToml}};
    for (const ProjectFile &f : files) {
        const QString path = directory + u'/' + QLatin1String(f.file);
        if (!QFileInfo::exists(path))
            continue;
        out << QString() << QString::fromUtf8(f.heading);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out << QStringLiteral("Error reading %1: ").arg(QLatin1String(f.file)) + file.errorString();
            continue;
        }
        f.parse(QString::fromUtf8(file.readAll()), out);
    }
    QDir dir(directory);
    if (dir.isReadable()) {
        const QStringList directories = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        const auto section = [&out](const char *heading, const QStringList &list) {
            if (list.isEmpty())
                return;
            out << QString() << QString::fromUtf8(heading);
            out << list.mid(0, 20).join(QStringLiteral(", "));
            if (list.size() > 20)
                out << QStringLiteral("... and %1 more").arg(list.size() - 20);
        };
        section("### Directories", directories);
        section("### Files", names);
    }
    return tool::ToolResult::success(out.join(u'\n').trimmed());
}

} // namespace

bool EnvInfoTool::isPlainProgramName(const QString &name) {
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.startsWith(u'-');
}

QString EnvInfoTool::name() const { return QStringLiteral("env_info"); }

QString EnvInfoTool::description() const {
    return QStringList{QStringLiteral("获取系统环境信息，支持三种查询类型："), QString(),
                       QStringLiteral("- \"system\"：返回操作系统类型、CPU 核心数、内存、Qt SDK 版本和工作目录。"),
                       QStringLiteral("- \"tools\"：检测已安装的开发工具及其版本（git、node、python、dart、flutter 等）。"
                                      "使用 \"query\" 参数可检测指定工具。"),
                       QStringLiteral("- \"project\"：从 pubspec.yaml、package.json 或 Cargo.toml 解析当前项目信息。"),
                       QString(), QStringLiteral("用于在开始工作前了解开发环境。")}
        .join(u'\n');
}

Json EnvInfoTool::inputJsonSchema() const {
    Json infoType = Json::object();
    infoType["type"] = "string";
    infoType["enum"] = Json::array({"system", "tools", "project"});
    infoType["description"] = "要获取的环境信息类型。";
    Json query = Json::object();
    query["type"] = "string";
    query["description"] = "在 info_type 内的特定查询。\"tools\" 用于检测指定工具名称，\"project\" 用于指定项目目录路径。";
    Json properties = Json::object();
    properties["info_type"] = infoType;
    properties["query"] = query;
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = Json::array({"info_type"});
    return schema;
}

QCoro::Task<tool::ToolResult> EnvInfoTool::execute(Json arguments) {
    const QString infoType = envArgumentText(arguments, "info_type");
    const QString query = envArgumentText(arguments, "query");
    if (infoType.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("info_type is required"));
    if (infoType == u"system")
        co_return tool::ToolResult::success(systemInfo());
    if (infoType == u"project")
        co_return projectInfo(query);
    if (infoType != u"tools")
        co_return tool::ToolResult::error(QStringLiteral("Unknown info_type: ") + infoType +
                                          QStringLiteral(". Use \"system\", \"tools\", or \"project\"."));
    if (!query.isEmpty()) {
        const std::optional<QString> version = co_await checkEnvTool(query);
        co_return tool::ToolResult::success(version ? query + QStringLiteral(": installed (") + *version + u')'
                                                    : query + QStringLiteral(": not found"));
    }
    // All checks at once, reported in list order.
    std::vector<QCoro::Task<std::optional<QString>>> checks;
    for (const char *program : kToolChecks)
        checks.push_back(checkEnvTool(QString::fromLatin1(program)));
    QStringList lines{QStringLiteral("## Installed Development Tools"), QString()};
    QStringList missing;
    int index = 0;
    for (auto &check : checks) {
        const QString program = QString::fromLatin1(kToolChecks[index++]);
        const std::optional<QString> version = co_await std::move(check);
        if (version)
            lines << QStringLiteral("- ") + program + QStringLiteral(": ") + *version;
        else
            missing << program;
    }
    if (!missing.isEmpty())
        lines << QString() << QStringLiteral("Not found: ") + missing.join(QStringLiteral(", "));
    co_return tool::ToolResult::success(lines.join(u'\n').trimmed());
}

} // namespace zorv::pilot
