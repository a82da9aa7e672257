/*
 * Carries out file operations and shell commands asked for by name with JSON arguments, and turns
 * each outcome, failures included, into a FunctionResult. The public entry point resolves the path
 * argument first, then hands the permission layer an action to run; that action dispatches on the
 * function name. Each file function resolves its path again and refuses to go on if the answer
 * differs from the one found before the grant, so the order resolve, grant, resolve again, act has
 * to stay. Directory listing and text search run on the thread pool and are awaited, while the
 * single-file operations run directly in the dispatching coroutine.
 */
#include "features/ai/service/functions/fs/fs_functions.h"

#include "features/ai/service/permission_service.h"
#include "features/ai/service/functions/function_executor.h"
#include "features/ai/service/functions/function_support.h"
#include "zorvline_shared/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

// The shell function (fs_bash.cpp): confined unless the user allowed the call.
QCoro::Task<FunctionResult> fsBash(Json arguments, bool allowedByUser);


namespace {

namespace stdfs = std::filesystem;

// The character sets the file functions can tell apart; a value of this type selects the
// validation rule in both fsDecode and fsEncode, so a new member needs a branch in each, or it
// falls through to UTF-8 there.
enum class FsEncoding { utf8, latin1, ascii };

// Matching ignores case and surrounding blanks, so " Latin-1 " gives latin1. A missing name and an
// unknown one both end as UTF-8 without an error; a wrong guess then shows up only if the bytes
// fail strict decoding.
FsEncoding fsEncodingOf(const std::optional<QString> &name) {
    if (!name)
        return FsEncoding::utf8;
    const QString n = name->trimmed().toLower();
    static const QStringList latin1{"iso-8859-1", "iso8859-1", "iso_8859-1", "iso_8859_1", "iso8859_1", "8859_1",
                                    "latin1", "latin-1", "l1", "cp819", "ibm819", "iso-ir-100", "csisolatin1",
                                    "iso_8859-1:1987"};
    static const QStringList ascii{"us-ascii", "ascii", "us", "iso646-us", "iso_646.irv:1991", "iso_646.irv:1983",
                                   "ansi_x3.4-1968", "ansi_x3.4-1986", "cp367", "ibm367", "csascii", "646",
                                   "default", "iso-ir-6", "ascii7"};
    if (latin1.contains(n))
        return FsEncoding::latin1;
    if (ascii.contains(n))
        return FsEncoding::ascii;
    return FsEncoding::utf8;
}

// Strict: bytes the character set does not allow fail.
QString fsDecode(const QByteArray &bytes, FsEncoding encoding) {
    // Every byte value maps to one character in Latin-1, so this branch cannot fail and needs no
    // check.
    if (encoding == FsEncoding::latin1)
        return QString::fromLatin1(bytes);
    if (encoding == FsEncoding::ascii) {
        // The bytes are checked by hand because fromLatin1 would accept 0x80 and above. For the
        // bytes 41 42 C3 the loop throws with offset 2.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (uchar(bytes[i]) > 0x7f)
                throw std::runtime_error("Input length = 1: 不是有效的 US-ASCII 字节 (偏移 " + std::to_string(i) + ")");
        return QString::fromLatin1(bytes);
    }
    // Stateless makes a sequence cut off at the end of the input an error; a stateful decoder
    // would hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy and the work happens on conversion to QString. Declaring this
    // variable as auto would make hasError() run before any byte had been decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("Input length = 1: 不是有效的 UTF-8 文本");
    return text;
}

// The counterpart of fsDecode: throws std::runtime_error rather than writing a replacement
// character, so a caller never gets bytes that differ from the text it passed in.
QByteArray fsEncode(const QString &text, FsEncoding encoding) {
    if (encoding == FsEncoding::latin1 || encoding == FsEncoding::ascii) {
        // QString holds UTF-16 units, so the limit is compared with units and the reported offset
        // counts units too. "é" is 0xe9: allowed under the 0xff limit of Latin-1, refused under
        // the 0x7f limit of ASCII. Once the loop passes, toLatin1 is exact for both sets.
        const int limit = encoding == FsEncoding::latin1 ? 0xff : 0x7f;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].unicode() > limit)
                throw std::runtime_error("Unmappable character: 字符无法用所选编码表示 (偏移 " + std::to_string(i) + ")");
        return text.toLatin1();
    }
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // As with decoding, the conversion to QByteArray is what runs the encoder, so it has to come
    // before hasError(). The error case is a surrogate without its partner, which UTF-8 cannot
    // express.
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        throw std::runtime_error("Unmappable character: 文本含有无效的 UTF-16 代理项");
    return bytes;
}

// Reads the calling thread's errno, so call it right after the failing system call; a close() in
// between may overwrite the value.
QString fsErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Gives local time without a zone suffix. Nanoseconds are cut to milliseconds by integer division:
// tv_nsec 123456789 becomes 123 and prints as ".123".
QString fsTime(const struct timespec &t) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString fsWorkingDirectory() { return PermissionService::resolveAbsolutePath(QDir::currentPath()); }


// A file-name pattern as an expression: "." literal, "*" any run, "?" one character.
QRegularExpression fsPatternExpression(const QString &pattern) {
    // The dot has to be escaped first, because the next two steps put in dots that must keep their
    // special meaning. "a?.c*" becomes "a?\.c*", then "a?\.c.*", and at last "a.\.c.*".
    QString expression = pattern;
    expression.replace(u'.', QStringLiteral("\\."));
    expression.replace(u'*', QStringLiteral(".*"));
    expression.replace(u'?', u'.');
    // The leading verb caps the matching work PCRE may spend on one subject, so a pattern that
    // backtracks heavily ends as "no match" instead of holding a worker thread. PCRE accepts such
    // verbs only at the very start of the expression.
    QRegularExpression re(QStringLiteral("(*LIMIT_MATCH=1000000)") + expression,
                          QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        throw std::runtime_error(("无效的匹配模式: " + pattern + " (" + re.errorString() + ")").toStdString());
    return re;
}

// Compares only the last path component, so a folder name never decides the result. For "/a/b.cpp"
// the last slash is at 2 and mid(3) gives "b.cpp"; without a slash lastIndexOf gives -1 and the
// whole string is used. Expects forward slashes. No expression means everything matches.
bool fsNameMatches(const QString &path, const std::optional<QRegularExpression> &re) {
    if (!re)
        return true;
    return re->match(path.mid(path.lastIndexOf(u'/') + 1)).hasMatch();
}

QString fsPathText(const stdfs::path &p) { return FsFunctions::_normalizePath(QString::fromStdString(p.string())); }

// What a directory walk hands back from the worker thread. The two counters cover every entry
// accepted, while the two arrays together stop growing at kMaxListedEntries, so the arrays are
// complete only while the sum of the counters is within that bound. An empty error means the walk
// reached its end.
struct ListOutcome {
    QString error;
    qint64 directories = 0;
    qint64 files = 0;
    Json directoryItems = Json::array();
    Json fileItems = Json::array();
};

Json fsListEntry(const QString &path, const char *type) {
    Json entry = Json::object();
    entry["path"] = path;
    entry["type"] = type;
    entry["name"] = path.mid(path.lastIndexOf(u'/') + 1);
    return entry;
}

// Directory links are listed but never entered; past 1000 entries only the counts grow.
ListOutcome fsList(QString directory, std::optional<QString> pattern, bool recursive) {
    ListOutcome out;
    try {
        // Compiled once for the whole walk rather than once per entry.
        std::optional<QRegularExpression> re;
        if (pattern)
            re = fsPatternExpression(*pattern);
        const stdfs::path root(directory.toStdString());
        std::error_code ec;
        auto take = [&](const stdfs::directory_entry &entry) {
            std::error_code statError;
            const stdfs::file_status status = entry.status(statError); // follows a link
            if (statError)
                return; // a broken link
            const QString path = fsPathText(entry.path());
            // Taken before the counter goes up: with a bound of 1000, the entry that finds 999
            // already counted is still kept and the next one is only counted.
            const bool keepItems = out.directories + out.files < FsFunctions::kMaxListedEntries;
            if (stdfs::is_directory(status)) {
                // With a pattern given, folders are neither listed nor counted. A recursive walk
                // still enters them, since the iterator and not this function decides on descent.
                if (pattern)
                    return;
                ++out.directories;
                if (keepItems)
                    out.directoryItems.push_back(fsListEntry(path, "directory"));
            } else if (stdfs::is_regular_file(status)) {
                if (!fsNameMatches(path, re))
                    return;
                ++out.files;
                if (keepItems)
                    out.fileItems.push_back(fsListEntry(path, "file"));
            }
        };
        if (recursive) {
            // The error_code overloads keep the iterators from throwing. A failed open or
            // increment sets ec, which the loop tests before it touches the iterator; one folder
            // that cannot be read therefore ends the listing with an error. With
            // directory_options::none the iterator does not enter linked directories.
            stdfs::recursive_directory_iterator it(root, stdfs::directory_options::none, ec);
            for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec))
                take(*it);
        } else {
            stdfs::directory_iterator it(root, stdfs::directory_options::none, ec);
            for (; !ec && it != stdfs::directory_iterator(); it.increment(ec))
                take(*it);
        }
        if (ec)
            out.error = QString::fromStdString(ec.message());
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

// The result of a search; a non-empty error takes precedence over any matches, as the awaiting
// coroutine then reports only the failure.
struct GrepOutcome {
    QString error;
    Json matches = Json::array();
};

// The settings and the growing result of one search, shared by the folder walk and the per-file
// scan. fsGrep fills in the settings first; the scan then appends to out until full() says stop,
// which is how the result limit holds across all files.
struct GrepSearch {
    QString pattern;
    bool caseSensitive = true;
    // Unset when the pattern is not a valid regular expression; lineMatch then looks for it as
    // plain text.
    std::optional<QRegularExpression> expression;
    std::optional<QRegularExpression> include;
    qint64 maxResults = 100;
    GrepOutcome out;

    // A maxResults of zero or less makes this true from the start, so the search opens no file and
    // returns an empty list.
    bool full() const { return qint64(out.matches.size()) >= maxResults; }

    bool lineMatch(const QString &line) const {
        // A compiled expression already carries the case option given to it in fsGrep, so
        // caseSensitive matters here only for the plain-text fallback. A pattern such as "foo("
        // does not compile and is found literally, as in "x = foo(1)".
        if (expression)
            return expression->match(line).hasMatch();
        if (caseSensitive)
            return line.contains(pattern);
        return line.toLower().contains(pattern.toLower());
    }

    void searchInFile(const QString &file) {
        if (full() || !fsNameMatches(file, include))
            return;
        // Files past the bound, unreadable ones and ones that are not UTF-8 are passed over.
        const QByteArray path = QFile::encodeName(file);
        // O_NOFOLLOW refuses a link put in place of the file after the walk looked at it.
        // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type test that
        // follows then drops it.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat info {};
        // Asks the open descriptor and not the path, so the type and size belong to the very file
        // that is read below.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > FsFunctions::kMaxGrepFileBytes) {
            ::close(fd);
            return;
        }
        QByteArray bytes;
        bytes.resize(qsizetype(info.st_size));
        qsizetype read = 0;
        // read() may return fewer bytes than asked for, hence the loop. The buffer is fixed at the
        // size seen by fstat: text appended meanwhile is left out, and a file that shrank yields
        // only what was read, which truncate() then reflects.
        while (read < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + read, size_t(bytes.size() - read));
            if (n <= 0)
                break;
            read += n;
        }
        ::close(fd);
        bytes.truncate(read);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return;
        // "\r\n" stands first so that a Windows line end counts as one break; with "\r" in front
        // it would count as two and shift the line numbers.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList lines = text.split(lineBreak);
        // A final line break leaves an empty last piece that is not a line. "a\nb\n" splits into
        // "a", "b" and "", so count is 2; "a\nb" splits into two pieces and both count.
        const qsizetype count = text.endsWith(u'\n') || text.endsWith(u'\r') ? lines.size() - 1 : lines.size();
        for (qsizetype i = 0; i < count && !full(); ++i) {
            if (!lineMatch(lines[i]))
                continue;
            Json match = Json::object();
            match["file"] = file;
            // Line numbers start at 1. The match is tested on the untouched line, and only the
            // reported content is trimmed, so leading blanks still count for an expression like "^
            // +x".
            match["line"] = i + 1;
            match["content"] = lines[i].trimmed();
            out.matches.push_back(match);
        }
    }

    // Depth first; links are not followed, so the walk stays inside the folder and ends.
    void searchDirectory(const QString &directory, bool recursive) {
        std::error_code ec;
        stdfs::recursive_directory_iterator it(stdfs::path(directory.toStdString()), stdfs::directory_options::none,
                                               ec);
        for (; !ec && it != stdfs::recursive_directory_iterator() && !full(); it.increment(ec)) {
            const stdfs::directory_entry &entry = *it;
            std::error_code statError;
            // symlink_status looks at the entry itself, where status() would report the link's
            // target and let linked files into the search.
            const stdfs::file_status status = entry.symlink_status(statError);
            if (statError || stdfs::is_symlink(status))
                continue;
            if (stdfs::is_directory(status)) {
                if (!recursive)
                    it.disable_recursion_pending();
                continue;
            }
            if (stdfs::is_regular_file(status))
                searchInFile(fsPathText(entry.path()));
        }
        // A walk that broke off leaves its reason here, even if matches were found earlier.
        if (ec)
            out.error = QString::fromStdString(ec.message());
    }
};

// Sets up a GrepSearch and runs it on a pool thread. An invalid search pattern falls back to plain
// text, but an invalid include pattern throws and comes back as an error.
GrepOutcome fsGrep(QString pattern, QString searchPath, bool recursive, bool caseSensitive,
                   std::optional<QString> includePattern, qint64 maxResults) {
    GrepSearch search;
    search.pattern = pattern;
    search.caseSensitive = caseSensitive;
    search.maxResults = maxResults;
    try {
        QRegularExpression re(QStringLiteral("(*LIMIT_MATCH=1000000)") + pattern,
                              caseSensitive ? QRegularExpression::NoPatternOption
                                            : QRegularExpression::CaseInsensitiveOption);
        if (re.isValid())
            search.expression = re;
        if (includePattern)
            search.include = fsPatternExpression(*includePattern);
        struct stat info {};
        const QByteArray path = QFile::encodeName(searchPath);
        if (::stat(path.constData(), &info) != 0) {
            search.out.error = fsErrno() + QStringLiteral(": ") + searchPath;
            return search.out;
        }
        // A single file goes straight to the scan, where the include pattern still applies:
        // searching "/work/a.txt" with "*.cpp" finds nothing.
        if (S_ISREG(info.st_mode))
            search.searchInFile(searchPath);
        else
            search.searchDirectory(searchPath, recursive);
    } catch (const std::exception &e) {
        search.out.error = QString::fromUtf8(e.what());
    }
    return search.out;
}

} // namespace

QString FsFunctions::_normalizePath(const QString &path) {
    QString out = path;
    out.replace(u'\\', u'/');
    return out;
}

// Works on the text only and does not follow links. With "/work" as the current directory,
// "src\..\a.txt" becomes "src/../a.txt", then "/work/src/../a.txt", and cleanPath reduces it to
// "/work/a.txt".
QString FsFunctions::_resolvePath(const QString &path) {
    const QString given = _normalizePath(path);
    const QString absolute = QDir::isAbsolutePath(given) ? given : QDir::currentPath() + u'/' + given;
    return _normalizePath(QDir::cleanPath(absolute));
}

// Compiles the pattern on each call and throws std::runtime_error if it is invalid; the walks
// above compile theirs once instead.
bool FsFunctions::_matchesPattern(const QString &filePath, const std::optional<QString> &pattern) {
    if (!pattern)
        return true;
    return fsNameMatches(_normalizePath(filePath), fsPatternExpression(*pattern));
}

// The names here have to equal the strings _executeInternal and execute compare with. The defaults
// are only descriptions: the functions apply their own through value_or, such as recursive false
// for list_files but true for grep, so a change to one needs the same change in the other.
QList<FunctionDefinition> FsFunctions::definitions() {
    using namespace fn;
    const auto withDefault = [](Json p, Json value) {
        p["default"] = value;
        return p;
    };
    const Json path = prop("string", QStringLiteral("文件路径（绝对路径或相对路径）"));
    const Json encoding = withDefault(prop("string", QStringLiteral("文件编码，默认 utf-8")), "utf-8");
    return {
        {QStringLiteral("read_file"), QStringLiteral("读取文件内容（需要读取权限）"),
         schema({{"path", path}, {"encoding", encoding}}, {"path"})},
        {QStringLiteral("write_file"), QStringLiteral("写入文件内容（需要写入权限）"),
         schema({{"path", path},
                 {"content", prop("string", QStringLiteral("要写入的内容"))},
                 {"encoding", encoding},
                 {"createDir", withDefault(prop("boolean", QStringLiteral("是否自动创建父目录")), false)}},
                {"path", "content"})},
        {QStringLiteral("list_files"), QStringLiteral("列出目录中的文件（需要列表权限）"),
         schema({{"path", prop("string", QStringLiteral("目录路径（绝对路径或相对路径），默认为当前目录"))},
                 {"pattern", prop("string", QStringLiteral("文件匹配模式，如 *.cpp, **/*.json"))},
                 {"recursive", withDefault(prop("boolean", QStringLiteral("是否递归列出子目录")), false)}})},
        {QStringLiteral("delete_file"), QStringLiteral("删除文件（需要删除权限，默认禁用）"),
         schema({{"path", path}}, {"path"})},
        {QStringLiteral("file_exists"), QStringLiteral("检查文件或目录是否存在"),
         schema({{"path", prop("string", QStringLiteral("文件或目录路径"))}}, {"path"})},
        {QStringLiteral("get_file_info"), QStringLiteral("获取文件信息（大小、修改时间等）"),
         schema({{"path", prop("string", QStringLiteral("文件路径"))}}, {"path"})},
        {QStringLiteral("grep"), QStringLiteral("在文件中搜索内容（需要搜索权限）"),
         schema({{"pattern", prop("string", QStringLiteral("搜索模式（支持正则表达式）"))},
                 {"path", prop("string", QStringLiteral("搜索路径（文件或目录）"))},
                 {"recursive", withDefault(prop("boolean", QStringLiteral("是否递归搜索子目录")), true)},
                 {"caseSensitive", withDefault(prop("boolean", QStringLiteral("是否区分大小写")), true)},
                 {"includePattern", prop("string", QStringLiteral("文件包含模式，如 *.cpp, *.json"))},
                 {"maxResults", withDefault(prop("number", QStringLiteral("最大返回结果数")), 100)}},
                {"pattern"})},
        {QStringLiteral("bash"), QStringLiteral("执行 shell 命令（需要命令执行权限，默认禁用）"),
         schema({{"command", prop("string", QStringLiteral("要执行的命令"))},
                 {"workingDir", prop("string", QStringLiteral("工作目录，默认为当前目录"))},
                 {"timeout", withDefault(prop("number", QStringLiteral("超时时间（秒），默认30秒")), 30)}},
                {"command"})},
    };
}

// Nothing is touched on disk before the grant except to resolve the path. The shell function has
// no path argument to compare, so checked stays empty for it.
QCoro::Task<FunctionResult> FsFunctions::execute(QString functionName, Json arguments,
                                                 std::optional<QString> projectUuid,
                                                 std::optional<QString> sessionId) {
    // The path the permission check sees is the one the function will act on; its links
    // are followed on a worker.
    std::optional<QString> checked;
    if (functionName != u"bash") {
        const std::optional<QString> path = fn::text(arguments, "path");
        // Captures the path by value because it is run on another thread. A missing or empty path
        // means the working directory, the same choice fsTarget makes; if the two differed, the
        // comparison there would fail for every call without a path.
        std::function<QString()> resolve = [path] {
            return fn::nonEmpty(path) ? PermissionService::resolveAbsolutePath(*path) : fsWorkingDirectory();
        };
        auto resolving = onWorker<QString>(std::move(resolve));
        checked = co_await std::move(resolving);
    }
    // A command the user allowed on the card runs as the user; one let through unasked, confined.
    GrantedFunctionAction action = [functionName, arguments, checked](bool allowedByUser) {
        if (functionName == u"bash")
            return fsBash(arguments, allowedByUser);
        return _executeInternal(functionName, arguments, checked);
    };
    auto running = FunctionExecutor::executeWithGrant(arguments, std::move(action), functionName, projectUuid,
                                                      sessionId.value_or(QString()));
    FunctionResult result = co_await std::move(running);
    co_return result;
}

namespace {

// The canonical path of the argument now; none (and the failure) when it is no longer
// the one that was checked.
struct FsTarget {
    QString path;
    std::optional<FunctionResult> failure;
};

// Resolves the argument a second time, since links may have been changed while the call waited for
// its grant. If "/work/a" led to "/work/data" before and leads to "/etc" now, the texts differ and
// the call fails. Without a checked path there is nothing to compare and the fresh path is used.
FsTarget fsTarget(const QString &name, const std::optional<QString> &argument, const std::optional<QString> &checked) {
    const QString now = fn::nonEmpty(argument) ? PermissionService::resolveAbsolutePath(*argument)
                                               : fsWorkingDirectory();
    if (checked && now != *checked)
        return {*checked, FunctionResult::failure(name, QStringLiteral("路径已变化: ") + *checked)};
    return {now, std::nullopt};
}

Json fsData(std::initializer_list<std::pair<const char *, Json>> values) {
    Json data = Json::object();
    for (const auto &[key, value] : values)
        data[key] = value;
    return data;
}

// Reads through one descriptor from check to content, so the type test, the size test and the
// bytes all concern the same file. The size it reports counts bytes on disk, not characters of the
// decoded text.
FunctionResult fsReadFile(const Json &args, const std::optional<QString> &checked) {
    const QString name = QStringLiteral("read_file");
    const std::optional<QString> argument = fn::text(args, "path");
    const FsEncoding encoding = fsEncodingOf(fn::text(args, "encoding"));
    if (!argument)
        return FunctionResult::failure(name, QStringLiteral("path 参数不能为空"));
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        return *target.failure;
    const QByteArray path = QFile::encodeName(target.path);
    // No link is followed at the end: the canonical path names the file itself.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP signals that the last component is a link. A canonical path has
        // none there, so the path must have changed since it was resolved.
        if (errno == ELOOP)
            return FunctionResult::failure(name, QStringLiteral("路径已变化: ") + target.path);
        if (errno == ENOENT || errno == ENOTDIR)
            return FunctionResult::failure(name, QStringLiteral("文件不存在: ") + target.path);
        return FunctionResult::failure(name, QStringLiteral("读取文件失败: ") + fsErrno());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FunctionResult::failure(name, QStringLiteral("文件不存在: ") + target.path);
    }
    // An early refusal that spares reading a file already known to be too large; the check after
    // the loop is still needed, as st_size can be out of date or, for some virtual files, zero.
    if (info.st_size > FsFunctions::kMaxReadBytes) {
        ::close(fd);
        return FunctionResult::failure(name, QStringLiteral("文件过大: ") + QString::number(qint64(info.st_size)));
    }
    QByteArray bytes;
    // One byte more than allowed, so that too much content can be noticed: a read that fills the
    // buffer proves the file exceeds the limit, while one of exactly kMaxReadBytes is accepted.
    bytes.resize(qsizetype(FsFunctions::kMaxReadBytes) + 1);
    qsizetype read = 0;
    while (read < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + read, size_t(bytes.size() - read));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close(), which may change errno.
            const QString error = fsErrno();
            ::close(fd);
            return FunctionResult::failure(name, QStringLiteral("读取文件失败: ") + error);
        }
        if (n == 0)
            break;
        read += n;
    }
    ::close(fd);
    if (read > FsFunctions::kMaxReadBytes)
        return FunctionResult::failure(name, QStringLiteral("文件过大: ") + QString::number(qint64(read)));
    bytes.truncate(read);
    try {
        const QString text = fsDecode(bytes, encoding);
        return FunctionResult::success(name, fsData({{"path", target.path}, {"content", text}, {"size", read}}));
    } catch (const std::exception &e) {
        return FunctionResult::failure(name, QStringLiteral("读取文件失败: ") + QString::fromUtf8(e.what()));
    }
}

// Replaces the whole content; there is no append. Missing content is refused, while empty content
// passes the write loop without a step and leaves an empty file.
FunctionResult fsWriteFile(const Json &args, const std::optional<QString> &checked) {
    const QString name = QStringLiteral("write_file");
    const std::optional<QString> argument = fn::text(args, "path");
    const std::optional<QString> content = fn::text(args, "content");
    const FsEncoding encoding = fsEncodingOf(fn::text(args, "encoding"));
    const bool createDir = fn::flag(args, "createDir").value_or(false);
    if (!argument || !content)
        return FunctionResult::failure(name, QStringLiteral("path 和 content 参数不能为空"));
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        return *target.failure;
    QByteArray bytes;
    try {
        // Encoding comes before the open because O_TRUNC empties the file at once. Text that the
        // chosen character set cannot hold thus fails while the old content is still there.
        bytes = fsEncode(*content, encoding);
    } catch (const std::exception &e) {
        return FunctionResult::failure(name, QStringLiteral("写入文件失败: ") + QString::fromUtf8(e.what()));
    }
    // For "/a.txt" the last slash is at 0, so parent is empty; that stands for the root, which
    // needs no creating. mkpath creates all missing levels, not just the last.
    const QString parent = target.path.left(target.path.lastIndexOf(u'/'));
    if (createDir && !parent.isEmpty() && !QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return FunctionResult::failure(name, QStringLiteral("写入文件失败: 无法创建目录 ") + parent);
    const QByteArray path = QFile::encodeName(target.path);
    // The mode 0666 applies only to a newly created file and is reduced by the process umask; an
    // existing file keeps its permissions.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            return FunctionResult::failure(name, QStringLiteral("路径已变化: ") + target.path);
        return FunctionResult::failure(name, QStringLiteral("写入文件失败: ") + fsErrno() + QStringLiteral(": ") +
                                                 target.path);
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as a failure too, since retrying without progress could loop
        // forever.
        if (n <= 0) {
            const QString error = fsErrno();
            ::close(fd);
            return FunctionResult::failure(name, QStringLiteral("写入文件失败: ") + error);
        }
        written += n;
    }
    // Some file systems report a delayed write error only on close, so success is claimed only
    // after it.
    if (::close(fd) != 0)
        return FunctionResult::failure(name, QStringLiteral("写入文件失败: ") + fsErrno());
    return FunctionResult::success(name, fsData({{"path", target.path}, {"size", qint64(bytes.size())}}));
}

FunctionResult fsDeleteFile(const Json &args, const std::optional<QString> &checked) {
    const QString name = QStringLiteral("delete_file");
    const std::optional<QString> argument = fn::text(args, "path");
    if (!argument)
        return FunctionResult::failure(name, QStringLiteral("path 参数不能为空"));
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        return *target.failure;
    const QByteArray path = QFile::encodeName(target.path);
    struct stat info {};
    // lstat describes the entry itself, so a link can be told from its target. A directory is
    // answered like a missing file, as this function removes files only.
    if (::lstat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return FunctionResult::failure(name, QStringLiteral("文件不存在: ") + target.path);
    if (S_ISLNK(info.st_mode))
        return FunctionResult::failure(name, QStringLiteral("路径已变化: ") + target.path);
    if (::unlink(path.constData()) != 0)
        return FunctionResult::failure(name, QStringLiteral("删除文件失败: ") + fsErrno());
    return FunctionResult::success(name, fsData({{"path", target.path}}));
}

FunctionResult fsFileExists(const Json &args, const std::optional<QString> &checked) {
    const QString name = QStringLiteral("file_exists");
    const std::optional<QString> argument = fn::text(args, "path");
    if (!argument)
        return FunctionResult::failure(name, QStringLiteral("path 参数不能为空"));
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        return *target.failure;
    // QFileInfo follows links. A socket or FIFO is neither a directory nor a regular file and is
    // therefore reported as "not_found" with exists false.
    const QFileInfo info(target.path);
    const bool isDir = info.isDir();
    const bool isFile = info.isFile();
    const char *type = isDir ? "directory" : isFile ? "file" : "not_found";
    return FunctionResult::success(name,
                                   fsData({{"path", target.path}, {"exists", isDir || isFile}, {"type", type}}));
}

FunctionResult fsGetFileInfo(const Json &args, const std::optional<QString> &checked) {
    const QString name = QStringLiteral("get_file_info");
    const std::optional<QString> argument = fn::text(args, "path");
    if (!argument)
        return FunctionResult::failure(name, QStringLiteral("path 参数不能为空"));
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        return *target.failure;
    const QByteArray path = QFile::encodeName(target.path);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return FunctionResult::failure(name, QStringLiteral("文件不存在: ") + target.path);
    if (S_ISDIR(info.st_mode))
        return FunctionResult::success(name, fsData({{"path", target.path},
                                                     {"type", "directory"},
                                                     {"modified", fsTime(info.st_mtim)},
                                                     {"accessed", fsTime(info.st_atim)}}));
    // Everything that is not a directory ends up here as "file", devices and FIFOs included. The
    // size is given only in this branch.
    return FunctionResult::success(name, fsData({{"path", target.path},
                                                 {"type", "file"},
                                                 {"size", qint64(info.st_size)},
                                                 {"modified", fsTime(info.st_mtim)},
                                                 {"accessed", fsTime(info.st_atim)}}));
}

// Checks the arguments and the folder first, then suspends while fsList walks on the pool. The
// parameters are taken by value because a coroutine outlives the expression that called it.
QCoro::Task<FunctionResult> fsListFiles(Json args, std::optional<QString> checked) {
    const QString name = QStringLiteral("list_files");
    const std::optional<QString> argument = fn::text(args, "path");
    const std::optional<QString> pattern = fn::text(args, "pattern");
    const bool recursive = fn::flag(args, "recursive").value_or(false);
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        co_return *target.failure;
    if (!QFileInfo(target.path).isDir())
        co_return FunctionResult::failure(name, QStringLiteral("目录不存在: ") + target.path);
    const QString directory = target.path;
    QFuture<ListOutcome> listing = QtConcurrent::run(fsList, directory, pattern, recursive);
    const ListOutcome out = co_await listing;
    if (!out.error.isEmpty())
        co_return FunctionResult::failure(name, QStringLiteral("列出文件失败: ") + out.error);
    const qint64 count = out.directories + out.files;
    Json data = Json::object();
    data["path"] = directory;
    data["count"] = count;
    data["directories"] = out.directories;
    data["files"] = out.files;
    // The arrays are complete only within the bound, so beyond it they are dropped rather than
    // sent in part: 1000 entries come back as items, folders before files, whereas 1001 give only
    // the counts, the flag and a message.
    if (count <= FsFunctions::kMaxListedEntries) {
        Json items = out.directoryItems;
        for (const Json &file : out.fileItems)
            items.push_back(file);
        data["items"] = items;
    } else {
        data["truncated"] = true;
        data["message"] = QStringLiteral("文件数量过多 (") + QString::number(count) + QStringLiteral(" 项)，仅显示统计信息");
    }
    co_return FunctionResult::success(name, data);
}

// The search counterpart of fsListFiles. The path may be absent, which searches the working
// directory; only the pattern is required.
QCoro::Task<FunctionResult> fsGrepFunction(Json args, std::optional<QString> checked) {
    const QString name = QStringLiteral("grep");
    const std::optional<QString> pattern = fn::text(args, "pattern");
    const std::optional<QString> argument = fn::text(args, "path");
    const bool recursive = fn::flag(args, "recursive").value_or(true);
    const bool caseSensitive = fn::flag(args, "caseSensitive").value_or(true);
    const std::optional<QString> include = fn::text(args, "includePattern");
    const qint64 maxResults = fn::integer(args, "maxResults").value_or(100);
    if (!pattern)
        co_return FunctionResult::failure(name, QStringLiteral("pattern 参数不能为空"));
    const FsTarget target = fsTarget(name, argument, checked);
    if (target.failure)
        co_return *target.failure;
    const QString searchPath = target.path;
    QFuture<GrepOutcome> searching =
        QtConcurrent::run(fsGrep, *pattern, searchPath, recursive, caseSensitive, include, maxResults);
    const GrepOutcome out = co_await searching;
    if (!out.error.isEmpty())
        co_return FunctionResult::failure(name, QStringLiteral("搜索失败: ") + out.error);
    Json data = Json::object();
    data["pattern"] = *pattern;
    data["path"] = searchPath;
    // Counts the matches returned, which maxResults caps: with 250 matching lines and the default
    // of 100, this says 100.
    data["count"] = out.matches.size();
    data["matches"] = out.matches;
    co_return FunctionResult::success(name, data);
}

} // namespace

// Dispatches by name after the grant and passes the checked path on to every file function. An
// unknown name becomes a failure result, not an exception.
QCoro::Task<FunctionResult> FsFunctions::_executeInternal(QString functionName, Json arguments,
                                                          std::optional<QString> checkedPath) {
    // Refers to the parameter kept in the coroutine frame, so it remains valid across the awaits
    // below.
    const QString &n = functionName;
    if (n == u"read_file")
        co_return fsReadFile(arguments, checkedPath);
    if (n == u"write_file")
        co_return fsWriteFile(arguments, checkedPath);
    if (n == u"list_files") {
        auto listing = fsListFiles(arguments, checkedPath);
        FunctionResult result = co_await std::move(listing);
        co_return result;
    }
    if (n == u"delete_file")
        co_return fsDeleteFile(arguments, checkedPath);
    if (n == u"file_exists")
        co_return fsFileExists(arguments, checkedPath);
    if (n == u"get_file_info")
        co_return fsGetFileInfo(arguments, checkedPath);
    if (n == u"grep") {
        auto searching = fsGrepFunction(arguments, checkedPath);
        FunctionResult result = co_await std::move(searching);
        co_return result;
    }
    if (n == u"bash") {
        // Execute calls the shell function itself with the user's answer; a call that arrives by
        // this route carries no such answer and so runs confined.
        auto running = fsBash(arguments, false);
        FunctionResult result = co_await std::move(running);
        co_return result;
    }
    co_return FunctionResult::failure(functionName, QStringLiteral("未知函数: ") + functionName);
}

} // namespace zorv
