#include "zorvline_shared/box_store.h"

#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <algorithm>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <string_view>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorv {

// One background thread that writes dirty boxes. A short wait after the first
// change lets a burst of writes land in one file write; after a long write the
// wait is three times as long as that write took (up to a second), so that a
// large box under a stream of changes is not rewritten back to back and its
// writes leave the disk to others most of the time. A flush does not wait.
//
// The thread keeps its state alive on its own: boxes hold the writer, and the
// last box can be let go on the writer thread itself (a box outliving its
// store, released right after its write). The writer then detaches instead of
// joining itself, and the thread ends on its own.
class BoxWriter {
public:
    BoxWriter() : _state(std::make_shared<State>()), _thread([state = _state] { run(state); }) {}
    ~BoxWriter() {
        {
            std::lock_guard lock(_state->mutex);
            _state->stop = true;
        }
        _state->cv.notify_all();
        if (_thread.get_id() == std::this_thread::get_id())
            _thread.detach();
        else
            _thread.join();
    }

    // `now`: a flush waits for it, so the writer does not wait for more changes.
    void schedule(const std::shared_ptr<Box> &box, bool now = false) {
        {
            std::lock_guard lock(_state->mutex);
            if (now)
                _state->urgent = true;
            if (box->_queued && !now)
                return;
            if (!box->_queued) {
                box->_queued = true;
                _state->queue.push_back(box);
            }
        }
        _state->cv.notify_all();
    }

    // Until the box is written up to `generation`, or a write attempt that
    // started after `startedBefore` attempts has ended, whatever its outcome.
    // Attempts run one after the other on the one thread.
    void waitAttempt(Box *box, std::uint64_t generation, std::uint64_t startedBefore) {
        std::unique_lock lock(_state->mutex);
        _state->done.wait(lock, [&] {
            std::lock_guard boxLock(box->_mutex);
            return (box->_written >= generation && !box->compactPending()) || box->_attemptsEnded > startedBefore;
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv, done;
        std::deque<std::weak_ptr<Box>> queue;
        bool stop = false;
        bool urgent = false;
        std::chrono::milliseconds lastWrite{0};
    };

    static void run(std::shared_ptr<State> state) {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->cv.wait(lock, [&] { return state->stop || !state->queue.empty(); });
            if (state->queue.empty() && state->stop)
                return;
            if (!state->stop && !state->urgent) {
                const auto pause = std::clamp(state->lastWrite * kPauseFactor, std::chrono::milliseconds(kCoalesceMs),
                                              std::chrono::milliseconds(kLongestPauseMs));
                state->cv.wait_for(lock, pause, [&] { return state->stop || state->urgent; });
            }
            state->urgent = false;
            while (!state->queue.empty()) {
                std::shared_ptr<Box> box = state->queue.front().lock();
                state->queue.pop_front();
                if (!box)
                    continue;
                box->_queued = false;
                lock.unlock();
                const auto start = std::chrono::steady_clock::now();
                box->writeToDisk();
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
                box.reset(); // may end the box, and with it the writer: not under the lock
                lock.lock();
                state->lastWrite = took;
                state->done.notify_all();
            }
        }
    }

    static constexpr int kCoalesceMs = 8;
    static constexpr int kLongestPauseMs = 1000;
    static constexpr int kPauseFactor = 3;
    std::shared_ptr<State> _state;
    std::thread _thread;
};

namespace {

// Writes the pieces one after the other, many per call.
void writeAll(int fd, const std::vector<std::string_view> &pieces) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty())
            vectors.push_back({const_cast<char *>(piece.data()), piece.size()});
    std::size_t at = 0;
    while (at < vectors.size()) {
        const int count = int(std::min<std::size_t>(vectors.size() - at, IOV_MAX));
        const ssize_t n = ::writev(fd, vectors.data() + at, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "write failed");
        }
        // Past the pieces written whole; a piece written in part keeps its rest.
        std::size_t done = std::size_t(n);
        while (at < vectors.size() && done >= vectors[at].iov_len) {
            done -= vectors[at].iov_len;
            ++at;
        }
        if (done > 0) {
            vectors[at].iov_base = static_cast<char *>(vectors[at].iov_base) + done;
            vectors[at].iov_len -= done;
        }
    }
}

void syncFolderOf(const QString &path) {
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Temporary file, data sync, rename over the old file, sync of the folder.
void atomicWrite(const QString &path, const std::vector<std::string_view> &data) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray tmp = target + ".tmp";
    int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + tmp.toStdString());
    try {
        writeAll(fd, data);
        if (::fdatasync(fd) != 0)
            throw std::system_error(errno, std::generic_category(), "sync failed");
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.constData());
        throw;
    }
    ::close(fd);
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(tmp.constData());
        throw std::system_error(error, std::generic_category(), "cannot replace the box file");
    }
    syncFolderOf(path);
}

// A box's log holds small changes beside its file. The first line names the
// file it applies to (its size and checksum), so a log left behind by a crash
// between writing a new file and dropping the old log is never read over the
// new file. Each record is a line "<length> <checksum>" in hexadecimal and the
// record's JSON text: an object of the values put, or a list of the keys
// removed. A record cut short by a crash fails its checksum and ends the log.
constexpr std::int64_t kLogFromFileSize = 256 * 1024; // smaller boxes are written whole
constexpr std::size_t kRecordHeadSize = 26;           // 16 + 1 + 8 + 1

QString logPathOf(const QString &boxPath) { return boxPath + QStringLiteral(".log"); }

std::uint32_t checksumOf(const std::vector<std::string_view> &pieces) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (const std::string_view piece : pieces) {
        std::size_t at = 0;
        while (at < piece.size()) {
            const uInt n = uInt(std::min<std::size_t>(piece.size() - at, 1u << 30));
            crc = ::crc32(crc, reinterpret_cast<const Bytef *>(piece.data() + at), n);
            at += n;
        }
    }
    return std::uint32_t(crc);
}

std::uint64_t bytesOf(const std::vector<std::string_view> &pieces) {
    std::uint64_t n = 0;
    for (const std::string_view piece : pieces)
        n += piece.size();
    return n;
}

std::string logHeadFor(std::int64_t fileSize, std::uint32_t fileCrc) {
    char head[64];
    std::snprintf(head, sizeof head, "zorvbox-log 1 %016llx %08x\n", static_cast<unsigned long long>(fileSize),
                  unsigned(fileCrc));
    return head;
}

std::string recordHeadFor(const std::vector<std::string_view> &payload) {
    char head[kRecordHeadSize + 1];
    std::snprintf(head, sizeof head, "%016llx %08x\n", static_cast<unsigned long long>(bytesOf(payload)),
                  unsigned(checksumOf(payload)));
    return std::string(head, kRecordHeadSize);
}

// Appends records to the log (a new log starts with `head`), then syncs it.
void appendToLog(const QString &path, const std::string &head, const std::vector<std::string_view> &data) {
    const QByteArray name = QFile::encodeName(path);
    const bool fresh = !head.empty();
    const int flags = O_WRONLY | O_CLOEXEC | (fresh ? O_CREAT | O_TRUNC : O_APPEND);
    int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + name.toStdString());
    try {
        if (fresh)
            writeAll(fd, {head});
        writeAll(fd, data);
        if (::fdatasync(fd) != 0)
            throw std::system_error(errno, std::generic_category(), "sync failed");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (fresh)
        syncFolderOf(path);
}

// Reads a box file's top-level object straight into the box's map. Parsing it
// into an ordered JSON object first would search its keys one by one for every
// entry, which made opening a large box quadratic; the values themselves are
// built by the library's own DOM builder.
class BoxFileLoader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    explicit BoxFileLoader(std::map<QString, Json> &out) : _out(out) {}
    bool rootWasObject() const { return _rootSeen && _rootClosed; }

    bool null() { return _nested ? _nested->null() : put(Json(nullptr)); }
    bool boolean(bool v) { return _nested ? _nested->boolean(v) : put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return _nested ? _nested->number_integer(v) : put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return _nested ? _nested->number_unsigned(v) : put(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t &text) {
        return _nested ? _nested->number_float(v, text) : put(Json(v));
    }
    bool string(Json::string_t &v) { return _nested ? _nested->string(v) : put(Json(std::move(v))); }
    bool binary(Json::binary_t &v) { return _nested ? _nested->binary(v) : put(Json::binary(std::move(v))); }
    bool start_object(std::size_t n) {
        if (!_rootSeen) {
            _rootSeen = true;
            return true;
        }
        return startNested(n, true);
    }
    bool end_object() {
        if (_nested)
            return endNested(true);
        _rootClosed = true;
        return true;
    }
    bool start_array(std::size_t n) {
        if (!_rootSeen)
            return false; // a box file is an object
        return startNested(n, false);
    }
    bool end_array() { return _nested ? endNested(false) : false; }
    bool key(Json::string_t &k) {
        if (_nested)
            return _nested->key(k);
        _key = QString::fromStdString(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool put(Json value) {
        if (!_rootSeen || _rootClosed)
            return false; // a scalar where the box's object belongs
        _out[_key] = std::move(value);
        return true;
    }
    bool startNested(std::size_t n, bool object) {
        if (!_nested) {
            _value = Json();
            _nested.emplace(_value, false);
        }
        ++_depth;
        return object ? _nested->start_object(n) : _nested->start_array(n);
    }
    bool endNested(bool object) {
        const bool ok = object ? _nested->end_object() : _nested->end_array();
        if (--_depth == 0) {
            _nested.reset();
            return ok && put(std::move(_value));
        }
        return ok;
    }

    std::map<QString, Json> &_out;
    QString _key;
    Json _value;
    std::optional<Dom> _nested;
    int _depth = 0;
    bool _rootSeen = false;
    bool _rootClosed = false;
};

} // namespace

Box::Box(QString name, QString path, std::shared_ptr<BoxWriter> writer)
    : _name(std::move(name)), _path(std::move(path)), _writer(std::move(writer)) {}

Box::~Box() = default;

void Box::load() {
    QFile file(_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read box file " + _path.toStdString());
    const QByteArray bytes = file.readAll();
    file.close();
    std::map<QString, Json> values;
    BoxFileLoader loader(values);
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &loader);
    if (!parsed || !loader.rootWasObject()) {
        // Keep the unreadable file for inspection and start empty.
        const QString aside = _path + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(_path, aside);
        LogUtil::warn(QStringLiteral("[BoxStore] unreadable box \"%1\" moved aside to %2").arg(_name, aside));
        return;
    }
    _fileOnDisk = true;
    _fileSize = bytes.size();
    _fileCrc = checksumOf({std::string_view(bytes.constData(), std::size_t(bytes.size()))});
    _wholeWrite = false;
    loadLog(values);
    for (auto &[key, value] : values)
        _values[key].value = std::make_shared<Json>(std::move(value));
}

void Box::loadLog(std::map<QString, Json> &values) {
    QFile file(logPathOf(_path));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return; // _logBytes 0: the next record starts a new log
    const QByteArray bytes = file.readAll();
    file.close();
    const std::string head = logHeadFor(_fileSize, _fileCrc);
    if (!bytes.startsWith(QByteArray::fromStdString(head)))
        return; // the log of an earlier file
    const char *const data = bytes.constData();
    const std::size_t size = std::size_t(bytes.size());
    std::size_t at = head.size();
    while (at < size) {
        if (size - at < kRecordHeadSize || data[at + 16] != ' ' || data[at + kRecordHeadSize - 1] != '\n')
            break;
        const std::string lengthText(data + at, 16), crcText(data + at + 17, 8);
        char *stop = nullptr;
        const unsigned long long length = std::strtoull(lengthText.c_str(), &stop, 16);
        if (*stop != '\0')
            break;
        const unsigned long crc = std::strtoul(crcText.c_str(), &stop, 16);
        if (*stop != '\0' || length > size - at - kRecordHeadSize)
            break;
        const std::string_view payload(data + at + kRecordHeadSize, std::size_t(length));
        if (checksumOf({payload}) != std::uint32_t(crc))
            break;
        if (!payload.empty() && payload.front() == '[') {
            const Json keys = Json::parse(payload.begin(), payload.end(), nullptr, false);
            if (!keys.is_array())
                break;
            for (const Json &key : keys)
                if (key.is_string())
                    values.erase(QString::fromStdString(key.get_ref<const std::string &>()));
        } else {
            std::map<QString, Json> put;
            BoxFileLoader loader(put);
            if (!Json::sax_parse(payload.begin(), payload.end(), &loader) || !loader.rootWasObject())
                break;
            for (auto &[key, value] : put)
                values[key] = std::move(value);
        }
        at += kRecordHeadSize + std::size_t(length);
    }
    // Records after a torn one would never be read: the next write is whole.
    _logBytes = at == size ? std::int64_t(size) : -1;
}

std::optional<Json> Box::get(const QString &key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.find(key);
    if (it == _values.end())
        return std::nullopt;
    return *it->second.value;
}

bool Box::containsKey(const QString &key) const {
    std::lock_guard lock(_mutex);
    return _values.count(key) > 0;
}

QStringList Box::keys() const {
    std::lock_guard lock(_mutex);
    QStringList out;
    out.reserve(int(_values.size()));
    for (auto &[k, v] : _values)
        out.append(k);
    return out;
}

int Box::length() const {
    std::lock_guard lock(_mutex);
    return int(_values.size());
}

void Box::changed() { ++_generation; }

void Box::setLocked(const QString &key, std::shared_ptr<const Json> value) {
    Slot &slot = _values[key];
    slot.value = std::move(value);
    slot.text.reset();
    slot.stamp = _generation;
    dirtied(key);
}

void Box::put(const QString &key, Json value) {
    {
        std::lock_guard lock(_mutex);
        changed();
        setLocked(key, std::make_shared<Json>(std::move(value)));
    }
    _writer->schedule(shared_from_this());
}

std::shared_ptr<const Json> Box::exchange(const QString &key, std::shared_ptr<const Json> value) {
    if (!value)
        value = std::make_shared<Json>();
    std::shared_ptr<const Json> previous;
    {
        std::lock_guard lock(_mutex);
        if (const auto it = _values.find(key); it != _values.end())
            previous = std::move(it->second.value);
        changed();
        setLocked(key, std::move(value));
    }
    _writer->schedule(shared_from_this());
    return previous;
}

void Box::putAll(std::vector<std::pair<QString, Json>> values) {
    if (values.empty())
        return;
    {
        std::lock_guard lock(_mutex);
        changed();
        for (auto &[key, value] : values)
            setLocked(key, std::make_shared<Json>(std::move(value)));
    }
    _writer->schedule(shared_from_this());
}

void Box::remove(const QString &key) {
    {
        std::lock_guard lock(_mutex);
        if (!_values.erase(key))
            return;
        changed();
        dirtied(key);
    }
    _writer->schedule(shared_from_this());
}

void Box::clear() {
    {
        std::lock_guard lock(_mutex);
        _values.clear();
        changed();
        _dirty.clear();
        _wholeWrite = true;
    }
    _writer->schedule(shared_from_this());
}

void Box::replaceAll(std::map<QString, Json> values) {
    exchangeAll(std::move(values)); // the old values end here, not under the lock
}

std::map<QString, Json> Box::exchangeAll(std::map<QString, Json> values) {
    // The slots are made and taken apart outside the lock.
    std::map<QString, Slot> fresh;
    for (auto &[key, value] : values)
        fresh.emplace_hint(fresh.end(), key, Slot{std::make_shared<Json>(std::move(value)), nullptr, 0});
    std::map<QString, Slot> old;
    std::map<QString, std::uint64_t> oldDirty;
    {
        std::lock_guard lock(_mutex);
        changed();
        for (auto &[key, slot] : fresh)
            slot.stamp = _generation;
        old.swap(_values);
        _values = std::move(fresh);
        oldDirty.swap(_dirty);
        _wholeWrite = true;
    }
    _writer->schedule(shared_from_this());
    std::map<QString, Json> replaced;
    for (auto &[key, slot] : old) {
        // Every value is made as a Json that is not const; one held nowhere else is moved out.
        if (slot.value.use_count() == 1)
            replaced.emplace_hint(replaced.end(), key, std::move(const_cast<Json &>(*slot.value)));
        else
            replaced.emplace_hint(replaced.end(), key, *slot.value);
    }
    return replaced;
}

void Box::writeToDisk(bool retryingWhole) {
    // Under the lock only the kept texts are taken and the changed values
    // copied; they are turned into text outside it, so that puts into a large
    // box do not wait for the write. A whole write takes every value, a log
    // record the keys changed since the last write.
    struct Piece {
        std::shared_ptr<const std::string> text;
        QString key;          // the changed ones
        std::shared_ptr<const Json> value;
        std::uint64_t stamp = 0;
    };
    std::uint64_t generation;
    std::vector<Piece> pieces;
    std::vector<QString> removed;
    bool whole;
    std::int64_t logBytes;
    std::uint64_t compactAsk;
    {
        std::lock_guard lock(_mutex);
        if (_written >= _generation && !compactPending() && !retryingWhole)
            return;
        compactAsk = _compactAsked;
        generation = _generation;
        if (!retryingWhole)
            ++_attemptsStarted;
        logBytes = _logBytes;
        whole = retryingWhole || _wholeWrite || compactPending() || !_fileOnDisk || _fileSize < kLogFromFileSize || logBytes < 0 || logBytes > _fileSize;
        const auto take = [&pieces](const QString &k, const Slot &slot) {
            if (slot.text)
                pieces.push_back({slot.text, {}, nullptr, 0});
            else
                pieces.push_back({nullptr, k, slot.value, slot.stamp});
        };
        if (whole) {
            pieces.reserve(_values.size());
            for (const auto &[k, slot] : _values)
                take(k, slot);
        } else {
            pieces.reserve(_dirty.size());
            for (const auto &[k, stamp] : _dirty) {
                const auto it = _values.find(k);
                if (it != _values.end())
                    take(k, it->second);
                else
                    removed.push_back(k);
            }
        }
    }
    // Each piece is "key":value; the object's text is put together from them
    // here (inserting into an ordered JSON object searches its keys one by one,
    // which made large boxes quadratic to write).
    std::vector<std::pair<QString, Piece *>> made;
    for (Piece &p : pieces) {
        if (p.text)
            continue;
        std::string text = Json(p.key.toStdString()).dump();
        text += ':';
        text += p.value->dump();
        p.value.reset();
        p.text = std::make_shared<const std::string>(std::move(text));
        made.emplace_back(p.key, &p);
    }
    std::vector<std::string_view> data;
    data.reserve(pieces.size() * 2 + 2);
    data.emplace_back("{");
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            data.emplace_back(",");
        data.emplace_back(*pieces[i].text);
    }
    data.emplace_back("}");
    QString failure;
    int failureErrno = 0;
    std::int64_t fileSize = 0;
    std::uint32_t fileCrc = 0;
    try {
        if (whole) {
            fileSize = std::int64_t(bytesOf(data));
            fileCrc = checksumOf(data);
            const QString logPath = logPathOf(_path);
            if (fileSize == _fileSize && fileCrc == _fileCrc && _fileOnDisk) {
                // The file on disk already holds these values: only its log goes.
                if (QFile::exists(logPath)) {
                    QFile::remove(logPath);
                    syncFolderOf(_path);
                }
            } else {
                atomicWrite(_path, data);
                // A crash before this leaves a log that names the file it replaced.
                QFile::remove(logPath);
            }
        } else {
            std::vector<std::string_view> records;
            std::string putHead, removedHead, removedText;
            if (!pieces.empty()) {
                putHead = recordHeadFor(data);
                records.emplace_back(putHead);
                records.insert(records.end(), data.begin(), data.end());
            }
            if (!removed.empty()) {
                Json keys = Json::array();
                for (const QString &k : removed)
                    keys.push_back(k.toStdString());
                removedText = keys.dump();
                removedHead = recordHeadFor({removedText});
                records.emplace_back(removedHead);
                records.emplace_back(removedText);
            }
            if (!records.empty()) {
                const std::string head = logBytes == 0 ? logHeadFor(_fileSize, _fileCrc) : std::string();
                appendToLog(logPathOf(_path), head, records);
                logBytes += std::int64_t(head.size() + bytesOf(records));
            }
        }
        ++_diskWrites;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        const auto *system = dynamic_cast<const std::system_error *>(&e);
        failureErrno = system && system->code().category() == std::generic_category() ? system->code().value() : 0;
        LogUtil::warn(QStringLiteral("[BoxStore] writing box \"%1\" failed: %2").arg(_name, failure));
    }
    std::unique_lock lock(_mutex);
    // The new texts are kept for the values that did not change meanwhile.
    for (auto &[key, piece] : made) {
        auto it = _values.find(key);
        if (it != _values.end() && !it->second.text && it->second.stamp == piece->stamp)
            it->second.text = std::move(piece->text);
    }
    // A failed append may have left part of a record, after which no record
    // would be read: the log is given up and the box written whole at once.
    if (!failure.isEmpty() && !whole) {
        _logBytes = -1;
        lock.unlock();
        writeToDisk(true);
        return;
    }
    ++_attemptsEnded;
    // A failed write leaves the box dirty: the next flush, and the flush at
    // shutdown, write it again.
    if (failure.isEmpty()) {
        _written = std::max(_written, generation);
        _lastError.clear();
        _failingRun = 0;
        for (auto it = _dirty.begin(); it != _dirty.end();)
            it = it->second <= generation ? _dirty.erase(it) : std::next(it);
        if (whole) {
            _fileOnDisk = true;
            _fileSize = fileSize;
            _fileCrc = fileCrc;
            _logBytes = 0;
            _wholeWrite = false;
            _compactAnswered = std::max(_compactAnswered, compactAsk);
        } else {
            _logBytes = logBytes;
        }
    } else {
        _lastError = failure;
        _lastErrno = failureErrno;
        if (_failingRun == 0) {
            static std::atomic<std::uint64_t> runs{0};
            _failingRun = ++runs;
        }
    }
}

bool Box::flushSync() {
    // A flush leaves the box in one file, without a log.
    std::uint64_t target, attempts;
    {
        std::lock_guard lock(_mutex);
        target = _generation;
        attempts = _attemptsStarted;
        if (_written >= target && _logBytes == 0)
            return true;
        // Whole also when there is no log yet: the change waiting for its write would begin one.
        ++_compactAsked;
    }
    _writer->schedule(shared_from_this(), true);
    _writer->waitAttempt(this, target, attempts);
    std::lock_guard lock(_mutex);
    return _written >= target;
}

QString Box::lastError() const {
    std::lock_guard lock(_mutex);
    return _lastError;
}

int Box::lastErrno() const {
    std::lock_guard lock(_mutex);
    return _lastErrno;
}

std::uint64_t Box::failingRun() const {
    std::lock_guard lock(_mutex);
    return _failingRun;
}

bool Box::isDirty() const {
    std::lock_guard lock(_mutex);
    return _written < _generation;
}

QCoro::Task<> Box::flush() {
    auto self = shared_from_this();
    // The lambda and the future are named locals: a temporary inside co_await
    // is destroyed twice by the compiler (and its shared_ptr released twice).
    auto work = [self] { return self->flushSync(); };
    auto future = QtConcurrent::run(work);
    const bool written = co_await future;
    if (!written)
        throw BoxWriteError(QStringLiteral("writing box \"%1\" failed: %2").arg(self->_name, self->lastError()).toStdString(),
                            self->lastErrno());
}

BoxStore::BoxStore() : _writer(std::make_shared<BoxWriter>()) {}

BoxStore::~BoxStore() { flushAll(); } // a failure is logged; nothing more can be done here

BoxStore &BoxStore::instance() {
    static BoxStore store;
    return store;
}

bool BoxStore::isValidBoxName(const QString &name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}$"));
    return re.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

void BoxStore::init(const QString &dir) {
    QDir().mkpath(dir);
    std::lock_guard lock(_mutex);
    _dir = dir;
}

QString BoxStore::directory() const {
    std::lock_guard lock(_mutex);
    return _dir;
}

std::shared_ptr<Box> BoxStore::openBoxSync(const QString &name) {
    if (!isValidBoxName(name))
        throw std::invalid_argument("invalid box name");
    std::lock_guard lock(_mutex);
    if (_dir.isEmpty())
        throw std::logic_error("the box store has no folder; call init first");
    auto it = _boxes.find(name);
    if (it != _boxes.end())
        return it->second;
    std::shared_ptr<Box> box(new Box(name, _dir + u'/' + name + QStringLiteral(".box"), _writer));
    box->load();
    _boxes.emplace(name, box);
    return box;
}

QCoro::Task<std::shared_ptr<Box>> BoxStore::openBox(QString name) {
    if (auto open = box(name))
        co_return open;
    auto work = [this, name] { return openBoxSync(name); };
    auto future = QtConcurrent::run(work);
    auto opened = co_await future;
    co_return opened;
}

std::shared_ptr<Box> BoxStore::box(const QString &name) const {
    std::lock_guard lock(_mutex);
    auto it = _boxes.find(name);
    return it == _boxes.end() ? nullptr : it->second;
}

bool BoxStore::isBoxOpen(const QString &name) const { return box(name) != nullptr; }

bool BoxStore::closeBox(const QString &name) {
    std::shared_ptr<Box> b = box(name);
    if (!b)
        return true;
    // A box whose values are not on disk stays open, so that the flush at
    // shutdown tries once more.
    if (!b->flushSync())
        return false;
    {
        std::lock_guard lock(_mutex);
        auto it = _boxes.find(name);
        if (it != _boxes.end() && it->second == b)
            _boxes.erase(it);
    }
    b->_open = false;
    return true;
}

bool BoxStore::flushAll() {
    std::map<QString, std::shared_ptr<Box>> boxes;
    {
        std::lock_guard lock(_mutex);
        boxes = _boxes;
    }
    bool all = true;
    for (auto &[n, b] : boxes) {
        if (!b->flushSync()) {
            all = false;
            LogUtil::warn(QStringLiteral("[BoxStore] box \"%1\" could not be written: %2").arg(n, b->lastError()));
        }
    }
    return all;
}

} // namespace zorv
