/*
 * Answers the hub's HTTP requests: an upload goes through a sink that takes the body in pieces, a
 * download through an answer that carries either a text or a readable stream. serve() handles a
 * whole request, but leaves the decisions to beginUpload() and answerDownload(), which need only
 * the request's head and can be called without it. A sink is used in a fixed order: look at
 * `early` first, and only if it is unset call write() as often as needed and then finish() once.
 * The token endpoints call validateAndConsume() before they touch the file system.
 */
#include "lan_hub_endpoints.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/device/file_transfer_token_manager.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/lan/lan_file_cache_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::pilot {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Bounds what one step reads from a download's stream in serve() or writes to a part file: a body
// of 150 KiB is written as 64, 64 and 22 KiB.
constexpr qsizetype kLanEndpointChunkBytes = 64 * 1024;

void lanAnswerText(QHttpServerResponder &responder, const char *text, Status status) {
    responder.write(QByteArray(text), QByteArrayLiteral("text/plain"), status);
}

void lanAnswerJson(QHttpServerResponder &responder, const Json &body, Status status) {
    responder.write(QByteArray::fromStdString(body.dump()), QByteArrayLiteral("application/json"), status);
}

QString lanQueryValue(const QHttpServerRequest &request, const QString &key) {
    return request.query().queryItemValue(key, QUrl::FullyDecoded);
}

// A double quote in the name becomes an apostrophe, since it would end the quoted value early, and
// CR and LF become spaces, since they would end the header line. The name `a"b.txt` gives
// `attachment; filename="a'b.txt"`.
QByteArray lanDisposition(const QString &name) {
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "'").replace('\r', ' ').replace('\n', ' ');
    return QByteArrayLiteral("attachment; filename=\"") + quoted + QByteArrayLiteral("\"");
}

// The bytes of a file from `start` for `length` bytes, read as the answer goes out. It is a
// random-access device of that length, so the HTTP library writes its content length.
class LanFileSlice final : public QIODevice {
public:
    // The file must already be open for reading: open() here opens only this wrapper, whose
    // position 0 is byte `start` of the file.
    LanFileSlice(std::unique_ptr<QFile> file, qint64 start, qint64 length)
        : _file(std::move(file)), _start(start), _length(length) {
        _file->seek(start);
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _length; }
    // Moves the device's own position and the file's together, since readData() goes by the
    // file's. With start 100 and length 50, seek(10) puts the file at 110, seek(50) is the end and
    // still allowed, and seek(51) fails.
    bool seek(qint64 pos) override {
        return pos >= 0 && pos <= _length && QIODevice::seek(pos) && _file->seek(_start + pos);
    }

protected:
    qint64 readData(char *data, qint64 max) override {
        // Counted from the file's position, so a read stops at the end of the slice even when the
        // file goes on. With start 100, length 50 and the file at 140, at most 10 bytes are read.
        const qint64 left = _start + _length - _file->pos();
        if (left <= 0)
            return 0;
        return _file->read(data, std::min(max, left));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<QFile> _file;
    qint64 _start;
    qint64 _length;
};

using Answer = LanUploadSink::Answer;

Answer lanTextAnswer(int status, const QByteArray &text) { return {status, QByteArrayLiteral("text/plain"), text}; }
Answer lanJsonAnswer(int status, const Json &body) {
    return {status, QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump())};
}

// Into the hub's file cache.
class LanCacheSink final : public LanUploadSink {
public:
    // A failure to begin is kept as text instead of leaving the constructor, so the caller still
    // gets a sink; write() then drops the body and finish() reports the reason.
    LanCacheSink(LanFileCacheService &cache, const QString &name) {
        try {
            _writer = cache.beginFile(name);
        } catch (const std::exception &e) {
            _error = QString::fromUtf8(e.what());
        }
    }
    void write(QByteArrayView bytes) override {
        if (!_writer)
            return;
        try {
            _writer->write(bytes);
        } catch (const std::exception &e) {
            _error = QString::fromUtf8(e.what());
            // Without a writer, later pieces are ignored and finish() takes its error path, so a
            // partly written file is never committed.
            _writer.reset();
        }
    }
    Answer finish() override {
        Json answer = Json::object();
        try {
            // Thrown so that a failed begin, a failed write and a failed commit all end in the one
            // JSON error answer below.
            if (!_writer)
                throw std::runtime_error(_error.toStdString());
            const auto [id, size] = _writer->commit();
            answer["status"] = "ok";
            answer["fileId"] = id.toStdString();
            return lanJsonAnswer(200, answer);
        } catch (const std::exception &e) {
            answer["status"] = "error";
            answer["message"] = e.what();
            return lanJsonAnswer(500, answer);
        }
    }

private:
    std::unique_ptr<LanFileCacheService::Writer> _writer;
    QString _error;
};

// Puts `from` at `to` only if nothing is there, also where the folder has no hard links (FAT,
// exFAT); 0 or the error.
int lanTakeFreeName(const char *from, const char *to) {
    // The kernel checks the target and moves the file in one step, so a file that appears just
    // before the call is not replaced; the call then fails with EEXIST.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only errors that say the flag or the call is not supported lead on to the next method.
    // Others, such as EEXIST, are the final result.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // link() fails too when the target exists, so it keeps the same rule. For a moment the file
    // has both names, until the old one is removed.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    // EEXIST returns here as well; only a folder without hard links goes on to the last method.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // The name is held by an empty file made only if none is there, then taken.
    const int held = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held < 0)
        return errno;
    ::close(held);
    if (::rename(from, to) == 0)
        return 0;
    // Saved before unlink(), which may change errno. The unlink removes the empty placeholder,
    // which would otherwise stay at the target path after a failed move.
    const int error = errno;
    ::unlink(to);
    return error;
}

// ".<name>.XXXXXX.part", the form of the part files below.
bool lanIsPartName(std::string_view name) {
    constexpr std::string_view end = ".part";
    constexpr std::size_t kRandom = 6;
    // The shortest name is 14 characters: a dot, one character of the file's name, a dot, six
    // random ones and ".part", as in ".a.Ab12Cd.part". The check also keeps the offsets computed
    // below from wrapping under zero.
    if (name.size() < 1 + 1 + 1 + kRandom + end.size() || name.front() != '.' || !name.ends_with(end))
        return false;
    const std::string_view random = name.substr(name.size() - end.size() - kRandom, kRandom);
    for (const char c : random)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    // The character just before the random part: in ".a.Ab12Cd.part" that is index 14 - 5 - 6 - 1
    // = 2, the second dot.
    return name[name.size() - end.size() - kRandom - 1] == '.';
}

// Counted from the last modification. The age covers the short time in which a new part file
// exists but its sink has not locked it yet; an upload that stalls for longer is covered by its
// lock.
constexpr std::time_t kLanLeftPartAgeSeconds = 10 * 60;

// Removes the part files an upload left when its process ended midway: only plain files of
// the part form, untouched for a while, that no live upload holds (each holds a lock on its
// own), never through a link.
void lanRemoveLeftParts(const QString &folder) {
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The cleanup is best effort: a folder or an entry that can't be opened is passed over, and
    // the upload that triggered it goes on.
    if (dirFd < 0)
        return;
    // On success the stream owns dirFd and closedir() closes it, so only the failure branch closes
    // it by hand. The descriptor stays usable for the *at() calls below, which keeps them in this
    // folder even if its path changes.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        if (!lanIsPartName(entry->d_name))
            continue;
        struct stat named {};
        // A link is judged as itself, not by its target. A file with a second hard link is left
        // alone, as it may be in the middle of the link() step of lanTakeFreeName(). Modified 599
        // seconds ago, a file stays; at 600 it can go.
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_nlink != 1 || now - named.st_mtime < kLanLeftPartAgeSeconds)
            continue;
        // The entry may have changed since the check: O_NOFOLLOW refuses a link in its place, and
        // O_NONBLOCK keeps the open from waiting on a FIFO.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // Equal inode and device show that the opened file is the one checked above. The lock
        // attempt does not wait: if a live sink holds the lock, it fails and the file stays.
        if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat still {};
            // unlinkat() goes by name, not by descriptor, so the name is compared once more with
            // the lock held: its sink may have moved the file away and another may have taken the
            // name.
            if (::fstatat(dirFd, entry->d_name, &still, AT_SYMLINK_NOFOLLOW) == 0 && still.st_ino == opened.st_ino &&
                still.st_dev == opened.st_dev)
                ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// To the path of an upload token: written beside it, then put in its place whole, over the
// old file only when the token allows it.
class LanTokenSink final : public LanUploadSink {
public:
    // The part file is made in the target's own folder, so that the final move is a rename within
    // one folder and not a copy. For `/srv/a.txt` it is named like `/srv/.a.txt.Ab12Cd.part`, the
    // form lanIsPartName() recognises; the two must change together.
    LanTokenSink(QString path, bool overwrite, bool exists)
        : _path(std::move(path)), _overwrite(overwrite),
          _temp(QFileInfo(_path).absolutePath() + QStringLiteral("/.") + QFileInfo(_path).fileName() +
                QStringLiteral(".XXXXXX.part")) {
        // With _error set, write() does nothing and finish() answers 500, so a failed open needs
        // no other handling.
        if (!_temp.open()) {
            _error = _temp.errorString();
            return;
        }
        ::flock(_temp.handle(), LOCK_EX | LOCK_NB); // live: not a leftover
        // Set before the move, so the file appears at its path with its final mode: that of the
        // file it replaces, or 0644 for a new one.
        QFile::setPermissions(_temp.fileName(),
                              exists ? QFileInfo(_path).permissions()
                                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    void write(QByteArrayView bytes) override {
        // The first error is kept, and everything that comes after it is dropped.
        if (!_error.isEmpty())
            return;
        for (qsizetype at = 0; at < bytes.size(); at += kLanEndpointChunkBytes) {
            const QByteArrayView chunk = bytes.sliced(at, std::min(kLanEndpointChunkBytes, bytes.size() - at));
            // A short write counts as a failure, so _written grows only by chunks taken in full.
            if (_temp.write(chunk.data(), chunk.size()) != chunk.size()) {
                _error = _temp.errorString();
                _temp.close();
                return;
            }
            _written += chunk.size();
        }
    }
    Answer finish() override {
        // Written bytes may still sit in QFile's buffer. Flushing before the move lets a full disk
        // show up as an error while the old file is still in place.
        if (_error.isEmpty() && !_temp.flush())
            _error = _temp.errorString();
        if (_error.isEmpty()) {
            const QByteArray from = QFile::encodeName(_temp.fileName());
            const QByteArray to = QFile::encodeName(_path);
            if (_overwrite) {
                // rename() replaces the target in one step, so a reader opens either the old file
                // or the whole new one. If the path is a symbolic link, the link itself is
                // replaced, not the file it points to.
                if (::rename(from.constData(), to.constData()) == 0)
                    _temp.setAutoRemove(false);
                else
                    _error = QString::fromLocal8Bit(std::strerror(errno));
            } else if (const int error = lanTakeFreeName(from.constData(), to.constData()); error == 0) {
                // The file now belongs to the target path, so the temporary file's destructor must
                // no longer remove anything. Wherever this is not reached, auto-removal stays on
                // and deletes the part file.
                _temp.setAutoRemove(false);
            } else { // never over a file that came meanwhile
                _error = QString::fromLocal8Bit(std::strerror(error));
            }
        }
        if (!_error.isEmpty())
            return lanTextAnswer(500, "Write failed: " + _error.toUtf8());
        Json answer = Json::object();
        answer["status"] = "ok";
        answer["bytesWritten"] = _written;
        answer["filePath"] = _path.toStdString();
        return lanJsonAnswer(200, answer);
    }

private:
    // Must stay declared before _temp, whose initialiser reads it: members are initialised in the
    // order of declaration.
    QString _path;
    bool _overwrite;
    QTemporaryFile _temp; // removed with the sink unless it took the path
    QString _error;
    std::int64_t _written = 0;
};

} // namespace

LanDownloadAnswer LanDownloadAnswer::text(int status, const QByteArray &text) {
    return {.status = status, .headers = {{"content-type", "text/plain"}}, .body = text};
}

namespace {

// Carries a refusal decided from the head alone. A caller that doesn't look at `early` and sends
// the body anyway gets the same answer from finish().
class LanEarlySink final : public LanUploadSink {
public:
    explicit LanEarlySink(Answer answer) { early = std::move(answer); }
    void write(QByteArrayView) override {}
    Answer finish() override { return *early; }
};

} // namespace

void LanHubEndpoints::serve(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    const QString path = request.url().path();
    const auto method = request.method();
    const bool post = method == QHttpServerRequest::Method::Post;
    const bool get = method == QHttpServerRequest::Method::Get;
    if (post && path == QLatin1String("/upload"))
        return upload(request, responder);
    // These are the two paths answerDownload() knows, which is why its result is dereferenced
    // below without a check. A path added here must be added there too.
    if (get && (path == QLatin1String("/download") || path == QLatin1String("/file-download"))) {
        // The lookup refers to the request, so this head must not be kept beyond the call.
        const LanUploadHead head{.path = path, .query = request.query(),
                                 .header = [&request](const QByteArray &name) { return request.value(name); }};
        // Only without the TLS listener's watch, which answers these itself as the bytes go out.
        LanDownloadAnswer answer = *answerDownload(head);
        responder.writeStatusLine(Status(answer.status));
        for (const auto &[name, value] : answer.headers)
            responder.writeHeader(name, value);
        const qint64 length = answer.stream ? answer.length : answer.body.size();
        responder.writeHeader("content-length", QByteArray::number(length));
        if (!answer.stream) {
            responder.writeBody(answer.body);
        } else {
            // Counts down from the announced length, so no more than that is sent. An empty read,
            // at an early end or on an error, leaves the loop, which would otherwise spin without
            // progress.
            for (qint64 left = length; left > 0;) {
                const QByteArray chunk = answer.stream->read(std::min<qint64>(left, kLanEndpointChunkBytes));
                if (chunk.isEmpty())
                    break;
                responder.writeBody(chunk);
                left -= chunk.size();
            }
        }
        return;
    }
    if (get && path == QLatin1String("/api/devices/online"))
        return onlineDevices(request, responder);
    if (post && path == QLatin1String("/file-upload"))
        return upload(request, responder);
    lanAnswerText(responder, "Not found", Status::NotFound);
}

// A body the HTTP server read whole (one it could not hand over as it came).
void LanHubEndpoints::upload(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    const LanUploadHead head{.path = request.url().path(), .query = request.query(),
                             .header = [&request](const QByteArray &name) { return request.value(name); }};
    const std::unique_ptr<LanUploadSink> sink = beginUpload(head);
    if (!sink)
        return lanAnswerText(responder, "Not found", Status::NotFound);
    Answer answer;
    // A refused upload never has its body passed to the sink.
    if (sink->early) {
        answer = *sink->early;
    } else {
        sink->write(request.body());
        answer = sink->finish();
    }
    responder.write(answer.body, answer.contentType, Status(answer.status));
}

std::unique_ptr<LanUploadSink> LanHubEndpoints::beginUpload(const LanUploadHead &head) {
    if (head.path == QLatin1String("/upload"))
        return cacheUpload(head);
    if (head.path == QLatin1String("/file-upload"))
        return tokenUpload(head);
    return nullptr;
}

std::unique_ptr<LanUploadSink> LanHubEndpoints::cacheUpload(const LanUploadHead &head) {
    // Needs quotes and at least one character: `filename="a.txt"` gives a.txt, while
    // `filename=a.txt` and `filename=""` do not match and leave the name to the x-file-name
    // header, then to "unknown".
    static const QRegularExpression quotedName(QStringLiteral("filename=\"([^\"]+)\""));
    QString name;
    const QString contentType = QString::fromUtf8(head.header("content-type"));
    if (contentType.contains(QLatin1String("filename="))) {
        const QRegularExpressionMatch m = quotedName.match(contentType);
        if (m.hasMatch())
            name = m.captured(1);
    }
    if (name.isEmpty()) {
        const QByteArray header = head.header("x-file-name");
        name = header.isEmpty() ? QStringLiteral("unknown") : QString::fromUtf8(header);
    }
    return std::make_unique<LanCacheSink>(_cache, name);
}

LanDownloadAnswer LanHubEndpoints::download(const LanUploadHead &head) {
    if (!head.query.hasQueryItem(QStringLiteral("fileId")))
        return LanDownloadAnswer::text(400, "Missing fileId");
    const QString id = head.query.queryItemValue(QStringLiteral("fileId"), QUrl::FullyDecoded);
    const std::optional<FileMetadata> meta = _cache.getMetadata(id);
    // The stream is asked for only when there is metadata, so a non-null stream also means that
    // `meta` is set where its file name is used below.
    std::unique_ptr<QIODevice> stream = meta ? _cache.getFileStream(id) : nullptr;
    if (!stream)
        return LanDownloadAnswer::text(404, "File not found");
    LanDownloadAnswer answer{.status = 200,
                             .headers = {{"content-type", "application/octet-stream"},
                                         {"content-disposition", lanDisposition(meta->fileName)}}};
    // Taken before the stream is moved into the answer, which leaves the local pointer null.
    answer.length = stream->size();
    answer.stream = std::move(stream);
    return answer;
}

void LanHubEndpoints::onlineDevices(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    try {
        const QString topic = lanQueryValue(request, QStringLiteral("topic"));
        Json devices = Json::array();
        // The list is fetched anew for each request, and a missing or empty topic matches every
        // connection.
        for (const LanClient &c : _clients())
            if (topic.isEmpty() || c.topic == topic)
                devices.push_back(LanDeviceInfo::fromLanClient(c).toMap());
        Json answer = Json::object();
        answer["devices"] = std::move(devices);
        lanAnswerJson(responder, answer, Status::Ok);
    } catch (const std::exception &e) {
        Json answer = Json::object();
        answer["error"] = e.what();
        lanAnswerJson(responder, answer, Status::InternalServerError);
    }
}

LanDownloadAnswer LanHubEndpoints::fileDownload(const LanUploadHead &head) {
    const QString token = head.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return LanDownloadAnswer::text(400, "Missing token");
    // This comes before the file and the range are looked at, so a 404 or 416 below is given after
    // the token went through this call, not instead of it.
    const std::optional<FileTransferToken> allowed = _tokens().validateAndConsume(token, QStringLiteral("download"));
    if (!allowed)
        return LanDownloadAnswer::text(403, "Invalid or expired token");
    auto file = std::make_unique<QFile>(allowed->filePath);
    if (!QFileInfo(allowed->filePath).isFile() || !file->open(QIODevice::ReadOnly))
        return LanDownloadAnswer::text(404, "File not found");
    const qint64 size = file->size();
    // Without a slash lastIndexOf() gives -1, and mid(0) keeps the whole text.
    const QString name = allowed->filePath.mid(allowed->filePath.lastIndexOf(QLatin1Char('/')) + 1);

    // The end may be left out, the start may not: `bytes=-500` does not match and is answered with
    // the whole file and status 200.
    static const QRegularExpression rangeForm(QStringLiteral("bytes=(\\d+)-(\\d*)"));
    const QByteArray range = head.header("range");
    const QRegularExpressionMatch m = range.isEmpty() ? QRegularExpressionMatch() : rangeForm.match(QString::fromLatin1(range));
    qint64 start = 0;
    // `end` is inclusive. An empty file gives -1 here, and so a length of 0 below.
    qint64 end = size - 1;
    LanDownloadAnswer answer{.status = 200,
                             .headers = {{"content-type", "application/octet-stream"},
                                         {"content-disposition", lanDisposition(name)}}};
    if (m.hasMatch()) {
        bool startOk = false, endOk = true;
        start = m.captured(1).toLongLong(&startOk);
        end = m.captured(2).isEmpty() ? size - 1 : m.captured(2).toLongLong(&endOk);
        // Both groups hold only digits, so a conversion fails only for a number too large for 64
        // bits.
        if (!startOk || !endOk)
            return LanDownloadAnswer::text(500, "Internal Server Error");
        if (!(start < size && end < size && end >= start))
            return LanDownloadAnswer{.status = 416, .headers = {{"content-range", "bytes */" + QByteArray::number(size)}}};
        answer.status = 206;
        const QByteArray contentRange = "bytes " + QByteArray::number(start) + "-" + QByteArray::number(end) + "/" +
                                        QByteArray::number(size);
        answer.headers.append(std::pair<QByteArray, QByteArray>("content-range", contentRange));
    }
    answer.headers.append(std::pair<QByteArray, QByteArray>("accept-ranges", "bytes"));
    // The length read now is the answer's, whatever the file does meanwhile.
    answer.length = end - start + 1;
    // The slice takes over the open file, which lives as long as the answer's stream. For
    // `bytes=200-299` it starts at 200 and has a length of 100.
    answer.stream = std::make_unique<LanFileSlice>(std::move(file), start, answer.length);
    return answer;
}

std::optional<LanDownloadAnswer> LanHubEndpoints::answerDownload(const LanUploadHead &head) {
    if (head.path == QLatin1String("/download"))
        return download(head);
    if (head.path == QLatin1String("/file-download"))
        return fileDownload(head);
    return std::nullopt;
}

std::unique_ptr<LanUploadSink> LanHubEndpoints::tokenUpload(const LanUploadHead &head) {
    const QString token = head.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return std::make_unique<LanEarlySink>(lanTextAnswer(400, "Missing token"));
    const std::optional<FileTransferToken> allowed = _tokens().validateAndConsume(token, QStringLiteral("upload"));
    if (!allowed)
        return std::make_unique<LanEarlySink>(lanTextAnswer(403, "Invalid or expired token"));
    const QString path = allowed->filePath;
    const QString parent = QFileInfo(path).absolutePath();
    // Missing folders are created only once the token has been accepted; a folder that is already
    // there counts as success.
    if (!QDir().mkpath(parent))
        return std::make_unique<LanEarlySink>(lanTextAnswer(500, "Upload failed: cannot create " + parent.toUtf8()));
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // to count such a link as a taken path.
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    // Refuses before the body is read. A file that appears after this check is caught by
    // lanTakeFreeName() in the sink's finish().
    if (exists && !allowed->overwrite)
        return std::make_unique<LanEarlySink>(lanTextAnswer(409, "File already exists"));
    lanRemoveLeftParts(parent);
    return std::make_unique<LanTokenSink>(path, allowed->overwrite, exists);
}

} // namespace zorv::pilot
