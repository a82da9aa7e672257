#include "zorvpilot/agent/tool/builtin/file_operation_tools.h"

#include "tool_arguments.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/tool/tool_path.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace zorv::pilot {
namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString &path) { return fs::path(path.toStdString()); }

QString fsErrorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

struct TreeCount {
    int files = 0;
    int directories = 0;
};

// Copies the entries of `source` into `target`. Links are copied as links, so a link
// to an ancestor cannot make the copy recurse.
void copyTree(const fs::path &source, const fs::path &target, bool overwrite, TreeCount &count) {
    fs::create_directories(target);
    for (const fs::directory_entry &entry : fs::directory_iterator(source)) {
        const fs::path to = target / entry.path().filename();
        const fs::file_status own = entry.symlink_status();
        if (fs::is_symlink(own)) {
            std::error_code ignored;
            const bool present = fs::is_symlink(fs::symlink_status(to, ignored)) || fs::exists(to, ignored);
            if (present && !overwrite)
                continue;
            if (present && !fs::is_directory(fs::symlink_status(to)))
                fs::remove(to);
            fs::copy_symlink(entry.path(), to);
            ++count.files;
        } else if (fs::is_directory(own)) {
            copyTree(entry.path(), to, overwrite, count);
            ++count.directories;
        } else if (fs::is_regular_file(own)) {
            if (fs::exists(to) && !overwrite)
                continue;
            fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
            ++count.files;
        }
    }
}

QString permissionText(const QString &path) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        throw std::runtime_error(std::string("stat failed: ") + std::strerror(errno));
    const mode_t mode = st.st_mode;
    QString text;
    if (mode & S_ISUID)
        text += QStringLiteral("(suid) ");
    if (mode & S_ISGID)
        text += QStringLiteral("(guid) ");
    if (mode & S_ISVTX)
        text += QStringLiteral("(sticky) ");
    const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    const char letters[3] = {'r', 'w', 'x'};
    for (int i = 0; i < 9; ++i)
        text += (mode & bits[i]) ? QChar(letters[i % 3]) : QChar(u'-');
    return text;
}

QString localTimeText(std::int64_t seconds, long nanoseconds) {
    const Moment moment = Moment::fromMicrosecondsSinceEpoch(seconds * 1000000 + nanoseconds / 1000, false);
    return moment.toIso8601String();
}

} // namespace

// ---- file_copy

QString FileCopyTool::name() const { return QStringLiteral("file_copy"); }

QString FileCopyTool::description() const {
    return QStringLiteral("复制文件或目录到指定目标路径。对于目录，设置 recursive 为 true 可递归复制整个目录（包含内容）。");
}

Json FileCopyTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["source"] = tool_args::property("string", "源文件或目录的绝对路径。重要：始终使用绝对路径，不要使用相对路径。");
    properties["destination"] =
        tool_args::property("string", "目标文件或目录的绝对路径。重要：始终使用绝对路径，不要使用相对路径。");
    properties["recursive"] = tool_args::property("boolean", "如果为 true，递归复制目录（包含内容）。默认：true");
    properties["overwrite"] = tool_args::property("boolean", "如果为 true，当目标文件已存在时覆盖。默认：false");
    return tool_args::schema(std::move(properties), {"source", "destination"});
}

QString FileCopyTool::permissionType() const { return QStringLiteral("file_write"); }
std::optional<QString> FileCopyTool::permissionArgKey() const { return QStringLiteral("destination"); }
std::optional<QString> FileCopyTool::readPermissionArgKey(const Json &) const { return QStringLiteral("source"); }

Json FileCopyTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"source", "destination"});
}

QString FileCopyTool::formatSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= 1073741824)
        return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QCoro::Task<tool::ToolResult> FileCopyTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString source = tool_args::text(resolved, "source");
    const QString destination = tool_args::text(resolved, "destination");
    if (source.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: source 不能为空"));
    if (destination.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: destination 不能为空"));
    const bool recursive = tool_args::flag(resolved, "recursive", true);
    const bool overwrite = tool_args::flag(resolved, "overwrite", false);
    std::function<tool::ToolResult()> work = [source, destination, recursive, overwrite] {
        try {
            std::error_code ec;
            const fs::file_status status = fs::status(fsPath(source), ec);
            if (!fs::exists(status))
                return tool::ToolResult::error(QStringLiteral("源路径不存在: ") + source);
            const fs::path to = fsPath(destination);
            if (fs::is_directory(status)) {
                if (!recursive)
                    return tool::ToolResult::error(
                        QStringLiteral("复制目录需要设置 recursive: true（递归复制整个目录内容）"));
                if (fs::is_directory(to, ec) && !overwrite)
                    return tool::ToolResult::error(QStringLiteral("目标目录已存在: ") + destination +
                                                   QStringLiteral("（设置 overwrite: true 可覆盖）"));
                // A copy into its own tree would never end.
                const QString inside = source.endsWith(u'/') ? source : source + u'/';
                if (destination.startsWith(inside))
                    throw std::runtime_error("cannot copy a directory into itself: " + destination.toStdString());
                TreeCount count;
                copyTree(fsPath(source), to, overwrite, count);
                return tool::ToolResult::success(QStringLiteral("目录已复制: ") + source + QStringLiteral(" -> ") +
                                                 destination + QStringLiteral(" (") + QString::number(count.files) +
                                                 QStringLiteral(" 个文件, ") + QString::number(count.directories) +
                                                 QStringLiteral(" 个子目录)"));
            }
            if (fs::is_regular_file(to, ec) && !overwrite)
                return tool::ToolResult::error(QStringLiteral("目标文件已存在: ") + destination +
                                               QStringLiteral("（设置 overwrite: true 可覆盖）"));
            if (to.has_parent_path())
                fs::create_directories(to.parent_path());
            fs::copy_file(fsPath(source), to, fs::copy_options::overwrite_existing);
            const auto size = fs::file_size(to);
            return tool::ToolResult::success(QStringLiteral("文件已复制: ") + source + QStringLiteral(" -> ") +
                                             destination + QStringLiteral(" (") + formatSize(qint64(size)) +
                                             QStringLiteral(")"));
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("复制失败: ") + fsErrorText(e));
        }
    };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

// ---- file_delete

QString FileDeleteTool::name() const { return QStringLiteral("file_delete"); }

QString FileDeleteTool::description() const {
    return QStringLiteral("删除指定路径的文件或目录。对于目录，设置 recursive 为 true 可删除非空目录。");
}

Json FileDeleteTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = tool_args::property("string", "要删除的文件或目录的绝对路径。重要：始终使用绝对路径，不要使用相对路径。");
    properties["recursive"] = tool_args::property("boolean", "如果为 true，递归删除目录（包含内容）。默认：false");
    return tool_args::schema(std::move(properties), {"path"});
}

std::optional<QString> FileDeleteTool::permissionArgKey() const { return QStringLiteral("path"); }

Json FileDeleteTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"}, true);
}

QCoro::Task<tool::ToolResult> FileDeleteTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    const bool recursive = tool_args::flag(resolved, "recursive", false);
    std::function<tool::ToolResult()> work = [path, recursive] {
        try {
            const fs::path target = fsPath(path);
            std::error_code ec;
            const fs::file_status own = fs::symlink_status(target, ec);
            if (!fs::exists(own))
                return tool::ToolResult::error(QStringLiteral("路径不存在: ") + path);
            if (fs::is_directory(own)) {
                if (recursive)
                    fs::remove_all(target); // links inside are removed, not followed
                else
                    fs::remove(target);
                return tool::ToolResult::success(QStringLiteral("目录已删除: ") + path);
            }
            fs::remove(target);
            return tool::ToolResult::success(QStringLiteral("文件已删除: ") + path);
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("删除失败: ") + fsErrorText(e));
        }
    };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

// ---- file_info

QString FileInfoTool::name() const { return QStringLiteral("file_info"); }

QString FileInfoTool::description() const {
    return QStringLiteral("获取文件或目录的元信息，包括大小、最后修改时间、类型和权限。");
}

Json FileInfoTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = tool_args::property("string", "文件或目录的绝对路径。重要：始终使用绝对路径，不要使用相对路径。");
    return tool_args::schema(std::move(properties), {"path"});
}

Json FileInfoTool::resolveArguments(Json arguments) const { return resolveToolPathArguments(std::move(arguments), {"path"}); }

QCoro::Task<tool::ToolResult> FileInfoTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    try {
        struct stat st {};
        if (::stat(path.toLocal8Bit().constData(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                co_return tool::ToolResult::error(QStringLiteral("路径不存在: ") + path);
            throw std::runtime_error(std::string("stat failed: ") + std::strerror(errno));
        }
        QStringList lines;
        lines << QStringLiteral("路径: ") + path
              << QStringLiteral("类型: ") + (S_ISDIR(st.st_mode) ? QStringLiteral("目录") : QStringLiteral("文件"))
              << QStringLiteral("大小: ") + QString::number(qint64(st.st_size)) + QStringLiteral(" bytes")
              << QStringLiteral("修改时间: ") + localTimeText(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)
              << QStringLiteral("访问时间: ") + localTimeText(st.st_atim.tv_sec, st.st_atim.tv_nsec)
              << QStringLiteral("权限模式: ") + permissionText(path);
        co_return tool::ToolResult::success(lines.join(u'\n').trimmed());
    } catch (const std::exception &e) {
        co_return tool::ToolResult::error(QStringLiteral("获取文件信息失败: ") + fsErrorText(e));
    }
}

// ---- directory_create

QString DirectoryCreateTool::name() const { return QStringLiteral("directory_create"); }

QString DirectoryCreateTool::description() const {
    return QStringLiteral("在指定路径创建新目录。设置 recursive 为 true 可自动创建父目录。");
}

Json DirectoryCreateTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = tool_args::property("string", "要创建的目录路径");
    properties["recursive"] = tool_args::property("boolean", "如果为 true，当父目录不存在时自动创建。默认：true");
    return tool_args::schema(std::move(properties), {"path"});
}

std::optional<QString> DirectoryCreateTool::permissionArgKey() const { return QStringLiteral("path"); }

Json DirectoryCreateTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"});
}

QCoro::Task<tool::ToolResult> DirectoryCreateTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    const bool recursive = tool_args::flag(resolved, "recursive", true);
    try {
        const fs::path target = fsPath(path);
        std::error_code ec;
        if (fs::is_directory(target, ec))
            co_return tool::ToolResult::success(QStringLiteral("目录已存在: ") + path);
        if (recursive)
            fs::create_directories(target);
        else
            fs::create_directory(target);
        co_return tool::ToolResult::success(QStringLiteral("目录已创建: ") + path);
    } catch (const std::exception &e) {
        co_return tool::ToolResult::error(QStringLiteral("创建目录失败: ") + fsErrorText(e));
    }
}

} // namespace zorv::pilot
