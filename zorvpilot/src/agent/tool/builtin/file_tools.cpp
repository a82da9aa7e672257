/*
 * Lists, reads, writes and patches files on behalf of tool calls, each of the four tools
 * describing its arguments as a JSON schema and running them in execute(). Every execute() unpacks
 * its arguments first, packs the disk work into a closure that captures its inputs by value, and
 * awaits that closure through onWorker(), so the coroutine itself does no file access. All reading
 * of text goes through one strict UTF-8 chunk reader, and whole-file writes by file_write and
 * file_patch share one replace helper. Those helpers report failure by throwing, and the closures
 * turn the exceptions into error results.
 */
#include "zorvpilot/agent/tool/builtin/file_tools.h"

#include "tool_arguments.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/tool/tool_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace zorv::pilot {
namespace {

namespace fs = std::filesystem;

// Byte limits for reading a file whole. The schema and description texts of file_read repeat these
// figures as literals, so a change here has to be carried there.
constexpr qint64 kReadDefaultBytes = 51200;
constexpr qint64 kReadMaxBytes = 204800;
// 65536 bytes a read. A chunk can end in the middle of a character, a line or a "\r\n" pair, so
// consumers must carry their state from one chunk to the next.
constexpr qint64 kReadChunk = 1 << 16;

const char *const kAbsolutePathHint = "重要：始终使用绝对路径，不要使用相对路径。";

// The joined string is a temporary that dies at the end of the return statement, so the pointer
// from c_str() is good only during the call to property().
Json absolutePathProperty(const char *what) {
    return tool_args::property("string", (std::string(what) + kAbsolutePathHint).c_str());
}

// Whether the bytes end inside a multi-byte UTF-8 sequence (a stateful decoder keeps
// such a tail waiting for more input and reports nothing).
bool endsInsideUtf8Sequence(const QByteArray &tail) {
    // `seen` counts the bytes looked at, the current one included, and stops at four, the longest
    // UTF-8 sequence. For a tail ending in E4 B8, B8 is a continuation byte, then E4 announces
    // length 3 with seen at 2, so the answer is true; with E4 B8 AD, seen reaches 3 and the
    // sequence is complete.
    for (qsizetype i = tail.size() - 1, seen = 1; i >= 0 && seen <= 4; --i, ++seen) {
        const auto byte = static_cast<unsigned char>(tail[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > seen;
    }
    // An empty tail, as left by an empty file, skips the loop and counts as complete.
    return false;
}

// Reads a file as UTF-8 in chunks, handing each decoded chunk on; invalid UTF-8 or a
// failed read throws std::runtime_error.
void forEachTextChunk(const QString &path, const std::function<void(QStringView)> &consume) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // The flag keeps a leading byte order mark in the text as a character. file_patch writes the
    // decoded text back, so a mark dropped here would vanish from the patched file.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QByteArray last;
    for (;;) {
        QByteArray bytes = file.read(kReadChunk);
        // read() returns nothing both at the end of the file and on a failure; only error() tells
        // the two apart.
        if (bytes.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error(file.errorString().toStdString());
            break;
        }
        // decode() returns a proxy that converts when it is turned into a QString. Naming the type
        // here, rather than using auto, is what makes hasError() below cover this chunk.
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError())
            throw std::runtime_error("the file is not valid UTF-8 text");
        // The view points into `decoded` and is valid only during this call, so a consumer must
        // copy what it keeps. Chunks before a bad one have already been consumed when the
        // exception is thrown; callers must drop such partial results.
        consume(decoded);
        last = std::move(bytes);
    }
    // The decoder flags bad bytes but not a character cut off by the end of the file, so the final
    // chunk is checked by hand.
    if (endsInsideUtf8Sequence(last))
        throw std::runtime_error("the file is not valid UTF-8 text");
}

QString readWholeText(const QString &path) {
    QString text;
    forEachTextChunk(path, [&text](QStringView decoded) { text += decoded; });
    return text;
}

// Lines as a line reader counts them: "\n", "\r\n" and "\r" each end one; a final
// line break adds no empty line.
qint64 countReaderLines(const QString &path) {
    // Both flags live outside the lambda because a chunk may end between "\r" and "\n". For
    // "a\r\nb\n" the "\r" counts 1, the "\n" after it counts nothing, and the last "\n" makes 2.
    // For "a\rb" the "\r" counts 1 and the open line "b" adds one more at the end.
    qint64 lines = 0;
    bool afterCarriageReturn = false;
    bool openLine = false;
    forEachTextChunk(path, [&](QStringView decoded) {
        for (const QChar c : decoded) {
            if (c == u'\n') {
                if (!afterCarriageReturn)
                    ++lines;
                // The reset makes the pair count once and no more: in "\r\n\n" the first "\n" is
                // swallowed and the second counts as an empty line.
                afterCarriageReturn = false;
                openLine = false;
            } else if (c == u'\r') {
                ++lines;
                afterCarriageReturn = true;
                openLine = false;
            } else {
                afterCarriageReturn = false;
                openLine = true;
            }
        }
    });
    return lines + (openLine ? 1 : 0);
}

// Only "\n" splits here, so a line of a "\r\n" file keeps its "\r". This count can differ from
// countReaderLines(): "a\n" has a total of 2 here and 1 there. `total` covers the whole file even
// when the window closes early, which lets file_read say how much is left.
struct LineWindow {
    QStringList lines; // the lines from `start` on, at most `limit` of them
    qint64 total = 0;  // lines of the file split at "\n" (a final break leaves an empty last line)
};

// The lines [first, first + limit) of the file split at "\n", streamed: only the
// window's lines are kept, whatever the file's size.
LineWindow readLineWindow(const QString &path, qint64 first, std::optional<qint64> limit) {
    LineWindow window;
    // `index` is the zero-based number of the line being scanned, and `current` gathers the part
    // of a window line that earlier chunks delivered. `current` stays empty while `index` is
    // outside the window.
    qint64 index = 0;
    QString current;
    // Subtracting `first` from `i`, instead of adding the limit to `first`, cannot overflow for a
    // huge limit, because `first` is not negative and `i` is not below it. A limit of zero or less
    // selects no line; no limit means up to the end.
    const auto inWindow = [&](qint64 i) { return i >= first && (!limit || i - first < *limit); };
    forEachTextChunk(path, [&](QStringView decoded) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype lineEnd = decoded.indexOf(u'\n', from);
            if (lineEnd < 0)
                break;
            if (inWindow(index)) {
                current += decoded.mid(from, lineEnd - from);
                window.lines << current;
                current.clear();
            }
            ++index;
            from = lineEnd + 1;
        }
        // What follows the last break in this chunk is the beginning of a line that the next chunk
        // may continue.
        if (inWindow(index))
            current += decoded.mid(from);
    });
    // The last line has no break after it, so it is added here, even when empty: "a\nb\n" gives
    // "a", "b", "" and a total of 3. An empty file has one empty line.
    if (inWindow(index))
        window.lines << current;
    window.total = index + 1;
    return window;
}

// Writes bytes over a file through a temporary one renamed into place, so a failed
// write leaves the old content; throws std::runtime_error.
void replaceFileContent(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // With the fallback on, an existing writable file can still be written when its folder does
    // not allow a temporary file to be created. Qt then writes straight into the target, so the
    // protection by renaming holds only where the temporary file could be made.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error(file.errorString().toStdString());
    // A short write counts as a failure and skips commit(). Without commit() the temporary file is
    // discarded when `file` is destroyed and never takes the target's place.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

void makeParentFolder(const QString &path) {
    // mkpath() also succeeds when the folder is already there, so this can be called before every
    // write without a check.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw std::runtime_error("cannot create the folder " + parent.toStdString());
}

// Messages thrown in these helpers are built with toStdString(), which yields UTF-8, so they are
// decoded as UTF-8 here.
QString fsExceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// ---- file_list

QString FileListTool::name() const { return QStringLiteral("file_list"); }

// The figures 500 and 200 in this text are the limits set in execute(); keep the two in step.
QString FileListTool::description() const {
    return QStringLiteral("列出指定目录下的文件和子目录，返回条目类型（文件/目录）、名称和大小。非递归模式最多返回 500 "
                          "条，递归模式最多 200 条。如需精确查找，请使用 content_search 工具（searchType=file）。");
}

Json FileListTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = absolutePathProperty("要列出内容的目录的绝对路径。");
    properties["recursive"] = tool_args::property("boolean", "如果为 true，递归列出子目录内容。默认：false");
    properties["includeHidden"] = tool_args::property("boolean", "如果为 true，包含隐藏文件（以点号开头）。默认：false");
    return tool_args::schema(std::move(properties), {"path"});
}

QCoro::Task<tool::ToolResult> FileListTool::execute(Json arguments) {
    const QString path = tool_args::text(arguments, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    const bool recursive = tool_args::flag(arguments, "recursive", false);
    const bool includeHidden = tool_args::flag(arguments, "includeHidden", false);
    std::function<tool::ToolResult()> work = [path, recursive, includeHidden] {
        const fs::path root(path.toStdString());
        std::error_code ec;
        // The error_code overload returns false instead of throwing, so a missing path, a plain
        // file and a path that cannot be examined all give the same error result.
        if (!fs::is_directory(root, ec))
            return tool::ToolResult::error(QStringLiteral("目录不存在: ") + path);
        const int limit = recursive ? 200 : 500;
        // Used to shorten entry paths: with path "/a/b", the entry "/a/b/c/d.txt" is listed as
        // "c/d.txt". An entry whose path does not contain the prefix is listed in full.
        const QString prefix = path + u'/';
        QStringList lines;
        bool truncated = false;
        try {
            // Returns false to end the walk and true to go on, whether or not the entry was
            // listed.
            const auto visit = [&](const fs::directory_entry &entry) {
                // The check precedes the hidden-file test and runs only when a further entry
                // exists. A folder with exactly 500 visible entries and nothing else is therefore
                // not marked as truncated, while one more entry of any kind sets the mark.
                if (lines.size() >= limit) {
                    truncated = true;
                    return false;
                }
                QString relative = QString::fromStdString(entry.path().string());
                const qsizetype at = relative.indexOf(prefix);
                if (at >= 0)
                    relative.remove(at, prefix.size());
                if (!includeHidden && relative.mid(relative.lastIndexOf(u'/') + 1).startsWith(u'.'))
                    return true;
                std::error_code missing;
                // status() follows links, so a link to a folder is shown as a folder. A dangling
                // link reports that its target does not exist; that is tolerated and falls through
                // to the last branch, a [FILE] line without a size. Any other status error aborts
                // the whole listing through the catch below.
                const fs::file_status status = fs::status(entry.path(), missing); // a link's target
                if (missing && missing != std::errc::no_such_file_or_directory)
                    throw fs::filesystem_error("cannot read the status", entry.path(), missing);
                if (fs::is_directory(status))
                    lines << QStringLiteral("[DIR] ") + relative;
                else if (fs::is_regular_file(status))
                    lines << QStringLiteral("[FILE] ") + relative + QStringLiteral(" (") +
                                 QString::number(qint64(fs::file_size(entry.path()))) + QStringLiteral(" bytes)");
                else
                    lines << QStringLiteral("[FILE] ") + relative;
                return true;
            };
            if (recursive) {
                // The iterators are used without an error_code, so a folder that cannot be opened
                // throws and ends the listing with an error result instead of a partial list.
                for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root))
                    if (!visit(entry))
                        break;
            } else {
                for (const fs::directory_entry &entry : fs::directory_iterator(root))
                    if (!visit(entry))
                        break;
            }
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("列出目录内容失败: ") + fsExceptionText(e));
        }
        // A folder that holds nothing but hidden entries lands here too when they were not asked
        // for.
        if (lines.isEmpty())
            return tool::ToolResult::success(QStringLiteral("目录为空: ") + path);
        // Directory iterators promise no order, so sorting makes the output stable and puts
        // "[DIR]" lines ahead of "[FILE]" lines. It runs after the limit was applied, so in a
        // truncated list the file system's order decides which entries were kept.
        std::sort(lines.begin(), lines.end());
        QString out = lines.join(u'\n');
        if (truncated)
            out += QStringLiteral("\n\n[结果已截断] 列出了 ") + QString::number(limit) +
                   QStringLiteral(" 条，但目录中还有更多内容。建议: 1) 使用 content_search(searchType=file) "
                                  "按文件名模式缩小范围; 2) 列出子目录而非递归列出; 3) 指定更具体的路径。");
        qsizetype end = out.size();
        while (end > 0 && out[end - 1].isSpace())
            --end;
        out.truncate(end);
        return tool::ToolResult::success(out);
    };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

// ---- file_read

QString FileReadTool::name() const { return QStringLiteral("file_read"); }

QString FileReadTool::description() const {
    return QStringLiteral("读取指定路径文件的内容，返回文本形式。可指定 offset（起始行号，从 0 开始）和 limit（最大读取行"
                          "数）来分段读取大文件。默认最大文件大小：50KB。");
}

Json FileReadTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = absolutePathProperty("要读取的文件的绝对路径。");
    properties["offset"] = tool_args::property("integer", "起始读取行号（从 0 开始）。默认：0");
    properties["limit"] = tool_args::property("integer", "最大读取行数。默认：读取所有行");
    properties["maxBytes"] =
        tool_args::property("integer", "最大读取文件大小（字节）。默认：51200（50KB），最大：204800（200KB）");
    return tool_args::schema(std::move(properties), {"path"});
}

std::optional<QString> FileReadTool::permissionArgKey() const { return QStringLiteral("path"); }

// execute() sends its input through here first, so the path it tests, opens and reports is the
// resolved one.
Json FileReadTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"});
}

// Units step by 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB". Just
// below the last step, 1048575 rounds to "1024.0 KB".
QString FileReadTool::formatBytes(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes > 1048575)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QCoro::Task<tool::ToolResult> FileReadTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    const std::int64_t offset = tool_args::integer(resolved, "offset").value_or(0);
    const std::optional<std::int64_t> limit = tool_args::integer(resolved, "limit");
    // Out-of-range requests are pulled in rather than refused: 500000 becomes 204800, and a
    // negative value becomes 0, which lets only an empty file be read whole.
    const qint64 maxBytes = std::clamp<std::int64_t>(tool_args::integer(resolved, "maxBytes").value_or(kReadDefaultBytes),
                                                     0, kReadMaxBytes);
    std::function<tool::ToolResult()> work = [path, offset, limit, maxBytes] {
        const QFileInfo info(path);
        if (!info.isFile())
            return tool::ToolResult::error(QStringLiteral("文件不存在: ") + path);
        try {
            // Only a call with neither a positive offset nor a limit reads the file whole, and
            // only this branch applies maxBytes. It returns the raw text, while the windowed read
            // below prefixes each line with its number.
            if (offset < 1 && !limit) {
                const qint64 size = info.size();
                if (size > maxBytes) {
                    // Counting the lines reads the entire file in chunks, so an oversized file
                    // that is not valid UTF-8 throws here and is reported as a read failure
                    // instead of as too large.
                    const QStringList lines = {
                        QStringLiteral("[文件过大] 文件大小: ") + formatBytes(size) + QStringLiteral("，超过限制: ") +
                            formatBytes(maxBytes),
                        QStringLiteral("文件共 ") + QString::number(countReaderLines(path)) + QStringLiteral(" 行。"),
                        QStringLiteral("建议使用 offset 和 limit 参数分段读取，例如:"),
                        QStringLiteral("  - 读取前 200 行: offset=0, limit=200"),
                        QStringLiteral("  - 读取第 200-400 行: offset=200, limit=200"),
                        QStringLiteral("  - 如确需读取更多内容，可设置 maxBytes=204800"),
                        QStringLiteral("  - 另外，可以使用code_symbols分析代码文件，避免全量读取代码")};
                    return tool::ToolResult::error(lines.join(u'\n'));
                }
                return tool::ToolResult::success(readWholeText(path));
            }
            const qint64 first = std::max<qint64>(offset, 0);
            const LineWindow window = readLineWindow(path, first, limit);
            // An offset beyond the end is pulled back to the total, which makes start and end
            // equal and gives an empty success result.
            const qint64 start = std::min(first, window.total);
            qint64 end = window.total;
            // With 10 lines, offset 2 and limit 3, start is 2 and end is 5: lines numbered 3 to 5
            // are printed, and the note says 5 lines remain and to go on at offset 5. A limit of 0
            // prints only that note.
            if (limit)
                end = std::clamp<qint64>(start + std::max<qint64>(*limit, 0), start, window.total);
            QStringList out;
            out.reserve(window.lines.size() + 1);
            // window.lines begins at `start`, hence the subtraction. The printed number is
            // one-based, whereas offset is zero-based, so the offset to continue from equals the
            // last number printed.
            for (qint64 i = start; i < end; ++i)
                out << QString::number(i + 1) + u'\t' + window.lines[i - start];
            if (window.total - end > 0)
                out << QStringLiteral("\n[还有 ") + QString::number(window.total - end) +
                           QStringLiteral(" 行未显示，使用 offset=") + QString::number(end) + QStringLiteral(" 继续读取]");
            return tool::ToolResult::success(out.join(u'\n'));
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("读取文件失败: ") + fsExceptionText(e));
        }
    };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

// ---- file_write

QString FileWriteTool::name() const { return QStringLiteral("file_write"); }

QString FileWriteTool::description() const {
    return QStringLiteral("将内容写入指定路径的文件。如果文件或父目录不存在则自动创建。默认覆盖写入，设置 append 为 true "
                          "则追加写入。");
}

Json FileWriteTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = absolutePathProperty("要写入的文件的绝对路径。");
    properties["content"] = tool_args::property("string", "要写入文件的内容");
    properties["append"] = tool_args::property("boolean", "如果为 true，追加内容而非覆盖写入。默认：false");
    return tool_args::schema(std::move(properties), {"path", "content"});
}

std::optional<QString> FileWriteTool::permissionArgKey() const { return QStringLiteral("path"); }

Json FileWriteTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"});
}

QCoro::Task<tool::ToolResult> FileWriteTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    // The bytes go from the JSON string to the file without passing through QString, so nothing is
    // re-encoded. Absent content means an empty write. A value that is not a string throws here,
    // outside the closure's try block, and so leaves execute() as an exception.
    const QByteArray content =
        tool_args::present(resolved, "content") ? QByteArray::fromStdString(resolved.at("content").get<std::string>())
                                                : QByteArray();
    const bool append = tool_args::flag(resolved, "append", false);
    std::function<tool::ToolResult()> work = [path, content, append] {
        try {
            // Neither QFile nor QSaveFile creates missing folders, so this has to come before both
            // branches.
            makeParentFolder(path);
            if (append) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                    throw std::runtime_error(file.errorString().toStdString());
                // QFile buffers, so write() can accept every byte before the disk has taken any;
                // flush() brings a late failure to light. An append goes into the file in place,
                // so a failure may leave part of the content behind.
                if (file.write(content) != content.size() || !file.flush())
                    throw std::runtime_error(file.errorString().toStdString());
            } else {
                replaceFileContent(path, content);
            }
            // Measured on disk after the write, so an append reports the size of the whole file:
            // 20 bytes added to 100 give 120.
            const qint64 size = QFileInfo(path).size();
            Json metadata = Json::object();
            metadata["path"] = path.toStdString();
            metadata["size"] = size;
            metadata["append"] = append;
            return tool::ToolResult::success(QStringLiteral("文件写入成功: ") + path + QStringLiteral(" (") +
                                                 QString::number(size) + QStringLiteral(" bytes)"),
                                             std::move(metadata));
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("写入文件失败: ") + fsExceptionText(e));
        }
    };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

// ---- file_patch

namespace {

struct TextPatch {
    QString oldText;
    QString newText;
};

qsizetype lineBreaksBefore(const QString &text, qsizetype position) {
    return QStringView(text).left(std::min(position, text.size())).count(u'\n');
}

// A hint for a patch whose text was not found: where its first line occurs.
std::optional<QString> closestPatchMatch(const QString &working, const QString &oldText) {
    // For a text without a break indexOf() gives -1, and left(-1) returns the entire string, so a
    // one-line patch is probed whole. Probes under five characters are dropped because they would
    // match almost anywhere.
    const QString probe = oldText.left(oldText.indexOf(u'\n')).trimmed();
    if (probe.size() < 5)
        return std::nullopt;
    const qsizetype at = working.indexOf(probe);
    if (at < 0)
        return std::nullopt;
    return QStringLiteral("Found similar text \"") + probe + QStringLiteral("\" at line ") +
           QString::number(1 + lineBreaksBefore(working, at)) +
           QStringLiteral(". The surrounding context or whitespace may not match exactly.");
}

// Applies all patches or none: each one changes only the copy in memory, and the file is written
// once after the last has matched. `patches` must not be empty, since the create branch takes
// front(); execute() checks that. When creating, only the first patch's new text is used, and its
// old text is not looked at.
tool::ToolResult applyPatches(const QString &path, const std::vector<TextPatch> &patches, bool createIfMissing) {
    if (!QFileInfo(path).isFile()) {
        if (!createIfMissing)
            return tool::ToolResult::error(QStringLiteral("File not found: ") + path);
        try {
            makeParentFolder(path);
            replaceFileContent(path, patches.front().newText.toUtf8());
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("Failed to create file: ") + fsExceptionText(e));
        }
        return tool::ToolResult::success(QStringLiteral("File created: ") + path + QStringLiteral("\nContent: ") +
                                         QString::number(patches.front().newText.size()) +
                                         QStringLiteral(" characters written."));
    }
    QString original;
    try {
        // The strict decoding matters here because the whole text is encoded again on saving;
        // replacement characters for bad bytes would otherwise spread into untouched parts of the
        // file.
        original = readWholeText(path);
    } catch (const std::exception &e) {
        return tool::ToolResult::error(QStringLiteral("Failed to read file: ") + fsExceptionText(e));
    }
    // Patches run in order, each seeing the result of those before it: on "A", the patches A to B
    // and B to C leave "C". A later old_text must therefore match the text as already changed.
    QString working = original;
    QStringList applied;
    for (size_t i = 0; i < patches.size(); ++i) {
        const TextPatch &patch = patches[i];
        const QString n = QString::number(i + 1);
        const qsizetype at = working.indexOf(patch.oldText);
        if (at < 0) {
            QString text = QStringLiteral("Patch ") + n + QStringLiteral(" failed: old_text not found in file.\n");
            if (const std::optional<QString> hint = closestPatchMatch(working, patch.oldText))
                text += QStringLiteral("Hint: ") + *hint + u'\n';
            return tool::ToolResult::error(text + QStringLiteral("File: ") + path);
        }
        // Searching from at + 1 also catches overlapping matches: "aa" in "aaa" is found at 0 and
        // at 1 and is refused. An empty old_text matches at 0 and again at 1 in any text that is
        // not empty, so it is refused as well.
        if (working.indexOf(patch.oldText, at + 1) >= 0)
            return tool::ToolResult::error(
                QStringLiteral("Patch ") + n +
                QStringLiteral(" failed: old_text matches multiple locations in file. Please provide more surrounding "
                               "context to make the match unique.\nFile: ") +
                path);
        working.replace(at, patch.oldText.size(), patch.newText);
        applied << QStringLiteral("Patch ") + n + QStringLiteral(": applied at line ") +
                       QString::number(1 + lineBreaksBefore(original, at)) + QStringLiteral(" (") +
                       QString::number(patch.oldText.size()) + QStringLiteral(" chars → ") +
                       QString::number(patch.newText.size()) + QStringLiteral(" chars)");
    }
    try {
        replaceFileContent(path, working.toUtf8());
    } catch (const std::exception &e) {
        return tool::ToolResult::error(QStringLiteral("Failed to write file: ") + fsExceptionText(e));
    }
    return tool::ToolResult::success(QStringLiteral("Applied ") + QString::number(patches.size()) +
                                     QStringLiteral(" patch(es) to ") + path + QStringLiteral("\n\n") +
                                     applied.join(u'\n'));
}

} // namespace

QString FilePatchTool::name() const { return QStringLiteral("file_patch"); }

QString FilePatchTool::description() const {
    return QStringLiteral(
        "对文件应用精确的文本补丁。每个补丁将 old_text 精确替换为 new_text。单次操作可应用多个补丁。\n\n与 "
        "file_write（覆盖整个文件）不同，此工具仅修改指定的文本片段，保留其余内容。\n\n适用场景：\n- "
        "对文件的特定部分进行精准修改\n- 修复函数中的 bug 而不影响其余代码\n- 在一个文件中重命名变量\n- 更新 import "
        "语句或配置值\n\n重要：old_text 必须精确匹配（包括空白和缩进）。匹配失败时会返回带有行号提示的错误。");
}

Json FilePatchTool::inputJsonSchema() const {
    Json itemProperties = Json::object();
    itemProperties["old_text"] =
        tool_args::property("string", "要查找和替换的精确文本，必须完全匹配（包括空白和缩进）。");
    itemProperties["new_text"] = tool_args::property("string", "替换后的文本。");
    Json patches = tool_args::property("array", "要应用的补丁列表，每个补丁包含 old_text 和 new_text。");
    patches["items"] = tool_args::schema(std::move(itemProperties), {"old_text", "new_text"});
    Json properties = Json::object();
    properties["path"] = tool_args::property("string", "目标文件的绝对路径。");
    properties["patches"] = std::move(patches);
    properties["create_if_missing"] = tool_args::property(
        "boolean", "如果为 true，文件不存在时创建新文件。创建时使用第一个补丁的 new_text 作为文件内容。默认：false。");
    return tool_args::schema(std::move(properties), {"path", "patches"});
}

std::optional<QString> FilePatchTool::permissionArgKey() const { return QStringLiteral("path"); }

Json FilePatchTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"});
}

QCoro::Task<tool::ToolResult> FilePatchTool::execute(Json arguments) {
    const Json resolved = resolveArguments(std::move(arguments));
    const QString path = tool_args::text(resolved, "path");
    if (path.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("path is required"));
    // Covers absence and an empty list; a value of another type passes this test and is thrown as
    // a type error just below, so it leaves execute() as an exception, not as an error result.
    if (!tool_args::present(resolved, "patches") || (resolved.at("patches").is_array() && resolved.at("patches").empty()))
        co_return tool::ToolResult::error(QStringLiteral("patches is required and must not be empty"));
    const Json &list = resolved.at("patches");
    if (!list.is_array())
        throw Json::type_error::create(302, "\"patches\" must be a list", &list);
    std::vector<TextPatch> patches;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json &entry = list.at(i);
        // Messages about malformed entries count from 0, while applyPatches() numbers the patches
        // from 1.
        const QString index = QString::number(i);
        if (entry.is_null())
            co_return tool::ToolResult::error(QStringLiteral("Patch ") + index + QStringLiteral(" is not a valid object"));
        if (!entry.is_object())
            throw Json::type_error::create(302, "a patch must be a map", &entry);
        if (!tool_args::present(entry, "old_text"))
            co_return tool::ToolResult::error(QStringLiteral("Patch ") + index + QStringLiteral(": old_text is required"));
        if (!tool_args::present(entry, "new_text"))
            co_return tool::ToolResult::error(QStringLiteral("Patch ") + index + QStringLiteral(": new_text is required"));
        // The texts are copied into QStrings here, so the closure does not depend on the JSON
        // value.
        patches.push_back({tool_args::text(entry, "old_text"), tool_args::text(entry, "new_text")});
    }
    const bool createIfMissing = tool_args::flag(resolved, "create_if_missing", false);
    std::function<tool::ToolResult()> work = [path, patches = std::move(patches), createIfMissing] {
        return applyPatches(path, patches, createIfMissing);
    };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

} // namespace zorv::pilot
