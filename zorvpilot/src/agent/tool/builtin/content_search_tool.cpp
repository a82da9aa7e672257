/*
 * Searches file contents by regular expression, or file and directory names by glob, and returns
 * the hits as text. execute resolves the path, checks the argument kinds and hands search to a
 * worker; search then picks searchByFileName, searchInFile or searchByContent from searchType and
 * from what the path is. Both content searches read through SearchLineReader, which signals
 * trouble by exception: for a single file that becomes an error result, in a directory walk the
 * file is skipped. Limits on the number and total size of hits keep the answer short.
 */
#include "zorvpilot/agent/tool/builtin/content_search_tool.h"

#include "zorvpilot/agent/tool/rule_pattern.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/tool/tool_path.h"
#include "zorvpilot/utils/logger.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

namespace zorv::pilot {
namespace {

// Measured in UTF-16 units over the entries and their line breaks, and tested before the next line
// is read, so the entry that crosses it is kept whole: at 30700, an entry of 499 units brings the
// total to 31200. The truncation message in searchByContent repeats the figure as 30KB.
constexpr qsizetype kOutputLimit = 30720;
// Applies to name searches, which do not use maxResults. The message in searchByFileName repeats
// the number 200 as text.
constexpr int kPathLimit = 200;

const Logger &contentSearchLogger() {
    static const Logger logger(QStringLiteral("ContentSearchTool"));
    return logger;
}

// Entries need a leading dot and lower case, because searchByContent looks up the lower-cased part
// of the name from its last dot on: archive.tar.GZ is looked up as .gz.
const QSet<QString> &skippedExtensions() {
    static const QSet<QString> extensions = {
        ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".ico", ".webp", ".mp3", ".mp4", ".avi", ".mov",
        ".wav", ".flac", ".zip", ".tar", ".gz", ".rar", ".7z", ".exe", ".dll", ".so", ".dylib",
        ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".class", ".jar", ".pyc", ".o", ".obj", ".ttf",
        ".otf", ".woff", ".woff2", ".jks", ".wasm", ".pdb", ".bin", ".lock"};
    return extensions;
}

// Reads a UTF-8 file line by line (line feeds, carriage returns and their pairs end
// lines); invalid UTF-8 fails with std::runtime_error.
class SearchLineReader {
public:
    explicit SearchLineReader(const QString &path) : _file(path) {
        if (!_file.open(QIODevice::ReadOnly))
            throw std::runtime_error(_file.errorString().toStdString());
    }

    // Hands out the text up to the next line end, without the line end itself, calling fill until
    // one turns up or the file ends. A last line without a line end is still returned, while a
    // file that ends in one yields no extra empty line.
    bool next(QString &line) {
        for (;;) {
            const qsizetype end = findLineEnd();
            if (end >= 0) {
                line = _buffer.mid(_start, end - _start);
                _start = end + 1;
                if (_buffer[end] == u'\r') {
                    if (_start < _buffer.size()) {
                        if (_buffer[_start] == u'\n')
                            ++_start;
                    } else {
                        // The carriage return is the last unit in the buffer, so a line feed
                        // belonging to it can only arrive with the next read, and fill skips it
                        // then. Otherwise "a\r" followed by "\nb" would give an empty line between
                        // a and b and shift the later line numbers.
                        _pendingCarriageReturn = true;
                    }
                }
                return true;
            }
            if (_atEnd) {
                if (_start >= _buffer.size())
                    return false;
                line = _buffer.mid(_start);
                _start = _buffer.size();
                return true;
            }
            fill();
        }
    }

private:
    qsizetype findLineEnd() const {
        for (qsizetype i = _start; i < _buffer.size(); ++i)
            if (_buffer[i] == u'\n' || _buffer[i] == u'\r')
                return i;
        return -1;
    }

    void fill() {
        const QByteArray bytes = _file.read(1 << 16);
        if (bytes.isEmpty()) {
            // read returns an empty array both at the end of the file and on failure, so the error
            // state has to tell them apart.
            if (_file.error() != QFileDevice::NoError)
                throw std::runtime_error(_file.errorString().toStdString());
            _buffer += _decoder.decode(QByteArrayView());
            _atEnd = true;
        } else {
            // Keeps just the unread tail in front of the new text and rewinds _start to match.
            // Lines already returned are dropped, so the buffer grows with the longest line and
            // not with the whole file.
            _buffer = _buffer.mid(_start) + _decoder.decode(bytes);
            _start = 0;
        }
        // Comes before a line of the new chunk is handed out, though lines from earlier reads may
        // already have been used by the caller.
        if (_decoder.hasError())
            throw std::runtime_error("the file is not valid UTF-8 text");
        if (_pendingCarriageReturn && _start < _buffer.size()) {
            if (_buffer[_start] == u'\n')
                ++_start;
            _pendingCarriageReturn = false;
        }
    }

    QFile _file;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _buffer;
    qsizetype _start = 0;
    bool _atEnd = false;
    bool _pendingCarriageReturn = false;
};

// A line counts only on an explicit matched; other results of the search are treated as no match.
bool searchLineMatches(const RulePattern &pattern, const QString &line) {
    return pattern.search(line, false) == RulePattern::Result::matched;
}

QString searchText(const Json &arguments, const char *key) {
    if (!arguments.contains(key) || arguments.at(key).is_null())
        return {};
    return QString::fromStdString(arguments.at(key).get<std::string>());
}

int searchInt(const Json &arguments, const char *key, int fallback) {
    if (!arguments.contains(key) || arguments.at(key).is_null())
        return fallback;
    const Json &value = arguments.at(key);
    if (!value.is_number_integer())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an integer", &value);
    return value.get<int>();
}

// Only JSON booleans are accepted, so 0, 1 or "true" raise a type error.
bool searchFlag(const Json &arguments, const char *key, bool fallback) {
    if (!arguments.contains(key) || arguments.at(key).is_null())
        return fallback;
    return arguments.at(key).get<bool>();
}

QString lastPathPart(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Searches one file that was named directly. Unlike the directory walk, it applies no extension or
// name filter, and a read failure makes the whole call an error and drops the matches found so
// far.
tool::ToolResult searchInFile(const QString &path, const QString &pattern, const RulePattern &expression,
                              int maxResults) {
    QStringList entries;
    qsizetype size = 0;
    try {
        SearchLineReader reader(path);
        QString line;
        int number = 0;
        // The limits stand before reader.next, so nothing more is read once enough is held. The
        // line number rises for lines without a match too, which keeps it equal to the position in
        // the file, starting at 1.
        while (int(entries.size()) < maxResults && size < kOutputLimit && reader.next(line)) {
            ++number;
            if (!searchLineMatches(expression, line))
                continue;
            const QString entry = path + u':' + QString::number(number) + QStringLiteral(": ") + line;
            entries << entry;
            size += entry.size() + 1;
        }
    } catch (const std::exception &e) {
        return tool::ToolResult::error(QStringLiteral("读取文件失败: ") + QString::fromUtf8(e.what()));
    }
    if (entries.isEmpty())
        return tool::ToolResult::success(QStringLiteral("在文件 ") + path + QStringLiteral(" 中未找到匹配 \"") + pattern +
                                         QStringLiteral("\" 的内容"));
    QStringList lines{QStringLiteral("在文件 %1 中找到 %2 个匹配:").arg(path).arg(entries.size())};
    lines << entries;
    if (int(entries.size()) >= maxResults)
        lines << QStringLiteral("[结果已截断] 已达到 %1 行上限。建议: 使用更精确的 pattern 缩小搜索范围。").arg(maxResults);
    QString text = lines.join(u'\n');
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return tool::ToolResult::success(text);
}

tool::ToolResult searchByContent(const QString &directory, const QString &pattern, const RulePattern &expression,
                                 const QString &filePattern, int maxResults, bool recursive) {
    std::unique_ptr<RulePattern> nameExpression;
    if (!filePattern.isEmpty()) {
        nameExpression = std::make_unique<RulePattern>(ContentSearchTool::globToRegex(filePattern));
        if (!nameExpression->isValid())
            return tool::ToolResult::error(QStringLiteral("正则表达式语法错误: ") + nameExpression->errorText());
    }
    QStringList entries;
    qsizetype size = 0;
    int filesWithMatches = 0;
    bool cutOff = false;
    // Hidden files are searched too. Symbolic links are left out, so a linked file is not reported
    // a second time under the link's path.
    QDirIterator it(directory, QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        if (int(entries.size()) >= maxResults || size >= kOutputLimit)
            break;
        const QString path = it.next();
        const QString name = lastPathPart(path);
        const qsizetype dot = name.lastIndexOf(u'.');
        // The extension list is applied before filePattern and is not overridden by it: *.pdf
        // finds nothing here. A name without a dot, such as Makefile, passes.
        if (dot >= 0 && skippedExtensions().contains(name.mid(dot).toLower()))
            continue;
        if (nameExpression && !searchLineMatches(*nameExpression, name))
            continue;
        try {
            SearchLineReader reader(path);
            QString line;
            int number = 0;
            bool matchedHere = false;
            for (;;) {
                // This test follows directly after an entry is added, so reaching a limit sets
                // cutOff before the outer loop sees the same condition and stops.
                if (int(entries.size()) >= maxResults || size >= kOutputLimit) {
                    cutOff = true;
                    break;
                }
                if (!reader.next(line))
                    break;
                ++number;
                if (!searchLineMatches(expression, line))
                    continue;
                const QString entry = path + u':' + QString::number(number) + QStringLiteral(": ") + line;
                entries << entry;
                size += entry.size() + 1;
                // Counts the file once, at its first match: three matches in one file and one in
                // another give 2 files and 4 matches in the heading.
                if (!matchedHere) {
                    matchedHere = true;
                    ++filesWithMatches;
                }
            }
        } catch (const std::exception &e) {
            // One unreadable or non-UTF-8 file must not end the whole walk. Matches taken from it
            // before the failure stay in entries.
            contentSearchLogger().debug(QStringLiteral("skipping unreadable file: ") + path + QStringLiteral(", error: ") +
                                        QString::fromUtf8(e.what()));
        }
    }
    if (entries.isEmpty())
        return tool::ToolResult::success(QStringLiteral("未找到匹配 \"") + pattern + QStringLiteral("\" 的内容"));
    QStringList lines{QStringLiteral("在 %1 个文件中找到 %2 个匹配:").arg(filesWithMatches).arg(entries.size())};
    lines << entries;
    if (int(entries.size()) >= maxResults)
        lines << QStringLiteral("[结果已截断] 已达到 %1 行上限。建议: 使用更精确的 pattern 或 filePattern 缩小搜索范围。")
                     .arg(maxResults);
    else if (cutOff)
        lines << QStringLiteral("[结果已截断] 输出超过 30KB 限制。建议: 使用更精确的 pattern 或 filePattern 缩小搜索范围。");
    QString text = lines.join(u'\n');
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return tool::ToolResult::success(text);
}

tool::ToolResult searchByFileName(const QString &directory, const QString &pattern, bool recursive) {
    const RulePattern expression(ContentSearchTool::globToRegex(pattern));
    if (!expression.isValid())
        return tool::ToolResult::error(QStringLiteral("文件名模式语法错误: ") + expression.errorText());
    QStringList paths;
    bool cutOff = false;
    // AllEntries lets directories match by name as well as files.
    QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!searchLineMatches(expression, lastPathPart(path)))
            continue;
        paths << path;
        if (paths.size() >= kPathLimit) {
            cutOff = true;
            break;
        }
    }
    if (paths.isEmpty())
        return tool::ToolResult::success(QStringLiteral("未找到匹配 \"") + pattern + QStringLiteral("\" 的文件"));
    // Sorting comes after the cut, so a truncated result holds the first 200 paths found, not the
    // first 200 in sorted order.
    std::sort(paths.begin(), paths.end());
    QStringList lines{QStringLiteral("找到 %1 个匹配文件:").arg(paths.size())};
    lines << paths;
    if (cutOff)
        lines << QStringLiteral("[结果已截断] 已达到 200 条上限，可能还有更多匹配。建议: 使用更具体的 pattern 缩小搜索范围。");
    QString text = lines.join(u'\n');
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return tool::ToolResult::success(text);
}

Json searchProperty(const char *type, const char *description) {
    Json property = Json::object();
    property["type"] = type;
    property["description"] = description;
    return property;
}

} // namespace

QString ContentSearchTool::name() const { return QStringLiteral("content_search"); }

QString ContentSearchTool::description() const {
    return QStringLiteral("搜索工具，支持两种模式：1) content（默认）- 在文件内容中搜索文本或正则表达式，返回匹配行及文件路径和行号；"
                          "2) file - 按文件名模式搜索文件，返回匹配的文件路径列表。");
}

Json ContentSearchTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["path"] = searchProperty("string", "要搜索的文件或目录路径");
    properties["pattern"] = searchProperty(
        "string", "搜索模式。content 模式下为文本或正则表达式；file 模式下为文件名通配符（如 \"*.dart\"、\"test_*.py\"）");
    Json searchType = Json::object();
    searchType["type"] = "string";
    searchType["enum"] = Json::array({"content", "file"});
    searchType["description"] = "搜索类型。content: 在文件内容中搜索（默认）；file: 按文件名搜索";
    properties["searchType"] = searchType;
    properties["filePattern"] =
        searchProperty("string", "可选的 glob 模式用于过滤文件（如 \"*.dart\"）。仅 content 模式有效。默认：搜索所有文本文件");
    properties["maxResults"] = searchProperty("integer", "最大返回匹配行数。默认：100");
    properties["caseSensitive"] = searchProperty("boolean", "是否区分大小写。默认：true");
    properties["recursive"] = searchProperty("boolean", "是否递归搜索子目录。默认：true");
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = Json::array({"path", "pattern"});
    return schema;
}

// Names path as the argument to check for searches that read file contents; a name search yields
// no key. An unknown or non-string searchType counts as a content search, the same split that
// search makes.
std::optional<QString> ContentSearchTool::readPermissionArgKey(const Json &arguments) const {
    if (arguments.is_object() && arguments.contains("searchType") && arguments.at("searchType") == "file")
        return std::nullopt;
    return QStringLiteral("path");
}

Json ContentSearchTool::resolveArguments(Json arguments) const {
    return resolveToolPathArguments(std::move(arguments), {"path"});
}

// The anchors force the pattern to cover the complete name, and characters with a meaning in
// regular expressions are escaped: test_*.py becomes ^test_.*\.py$, which rejects my_test_a.py.
// Brackets and braces are therefore literal characters, not glob sets.
QString ContentSearchTool::globToRegex(const QString &glob) {
    static const QString special = QStringLiteral(".()[]{}+^$|\\");
    QString regex = QStringLiteral("^");
    for (const QChar c : glob) {
        if (c == u'*')
            regex += QStringLiteral(".*");
        else if (c == u'?')
            regex += u'.';
        else if (special.contains(c))
            regex += u'\\' + QString(c);
        else
            regex += c;
    }
    return regex + u'$';
}

// Works from its arguments alone and uses no tool object, which is what lets execute run it on a
// worker.
tool::ToolResult ContentSearchTool::search(const Json &arguments) {
    const QString path = searchText(arguments, "path");
    const QString pattern = searchText(arguments, "pattern");
    const QString searchType = searchText(arguments, "searchType");
    const QString filePattern = searchText(arguments, "filePattern");
    // The default of 100 also stands in the schema text and in the check in execute.
    const int maxResults = searchInt(arguments, "maxResults", 100);
    const bool caseSensitive = searchFlag(arguments, "caseSensitive", true);
    const bool recursive = searchFlag(arguments, "recursive", true);
    if (path.isEmpty())
        return tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空"));
    if (pattern.isEmpty())
        return tool::ToolResult::error(QStringLiteral("参数错误: pattern 不能为空"));
    const QFileInfo info(path);
    // Other values, an empty or unknown one included, fall through to the content search.
    if (searchType == u"file") {
        if (!info.isDir())
            return tool::ToolResult::error(QStringLiteral("目录不存在: ") + path);
        try {
            return searchByFileName(path, pattern, recursive);
        } catch (const std::exception &e) {
            return tool::ToolResult::error(QStringLiteral("搜索文件失败: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!info.exists())
        return tool::ToolResult::error(QStringLiteral("路径不存在: ") + path);
    // caseSensitive affects this expression alone; the name patterns are built without it.
    const RulePattern expression(pattern, caseSensitive);
    if (!expression.isValid())
        return tool::ToolResult::error(QStringLiteral("正则表达式语法错误: ") + expression.errorText());
    // A path that leads to a file, also through a symbolic link, is searched whatever filePattern
    // and recursive say.
    if (info.isFile())
        return searchInFile(path, pattern, expression, maxResults);
    // Reached when the path exists but is neither a file nor a directory, for example a named
    // pipe.
    if (!info.isDir())
        return tool::ToolResult::error(QStringLiteral("路径不存在: ") + path);
    try {
        return searchByContent(path, pattern, expression, filePattern, maxResults, recursive);
    } catch (const std::exception &e) {
        return tool::ToolResult::error(QStringLiteral("搜索内容失败: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<tool::ToolResult> ContentSearchTool::execute(Json arguments) {
    // The checks below mirror the reads at the start of search; an argument added there needs its
    // check here too.
    const Json resolved = resolveArguments(std::move(arguments));
    // Argument kinds are checked here, so a wrong one fails the call itself.
    (void)searchText(resolved, "path");
    (void)searchText(resolved, "pattern");
    (void)searchText(resolved, "searchType");
    (void)searchText(resolved, "filePattern");
    (void)searchInt(resolved, "maxResults", 100);
    (void)searchFlag(resolved, "caseSensitive", true);
    (void)searchFlag(resolved, "recursive", true);
    // The lambda owns a copy of the resolved arguments and captures no pointer to the tool, so the
    // work does not depend on how long the tool object lives.
    std::function<tool::ToolResult()> work = [resolved] { return search(resolved); };
    tool::ToolResult result = co_await onWorker(std::move(work));
    co_return result;
}

} // namespace zorv::pilot
