#pragma once
// Named key-value boxes in one folder. Values (text, number, bool, list, map)
// are JSON and live in memory, so reads are synchronous. Writes are flushed to
// disk in the background by one writer thread, coalesced, and atomically
// (temporary file, sync, rename): a crash leaves either the old box or the new.
// A large box takes small changes into a log beside its file ("<name>.box.log",
// records with their length and checksum, read over the file when the box
// opens) until the log outgrows the file; then, and at every flush, the file is
// written whole again and the log dropped.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorv {

class BoxWriter;

// A box whose values could not be written to its file; they stay in memory.
class BoxWriteError : public std::runtime_error {
public:
    explicit BoxWriteError(const std::string &message, int errorNumber = 0)
        : std::runtime_error(message), _errno(errorNumber) {}
    // The system's error number of the failed call (ENOSPC, EROFS, ...), 0 when none is known.
    int errorNumber() const { return _errno; }

private:
    int _errno;
};

class Box : public std::enable_shared_from_this<Box> {
public:
    ~Box();
    QString name() const { return _name; }
    QString path() const { return _path; }
    bool isOpen() const { return _open; }

    std::optional<Json> get(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList keys() const;
    int length() const;

    void put(const QString &key, Json value);
    // Puts a value that the caller may share (made with std::make_shared<Json>) and hands
    // back the one it replaced (null for a new key): neither is copied, which for a long
    // text takes the caller longer than a frame.
    std::shared_ptr<const Json> exchange(const QString &key, std::shared_ptr<const Json> value);
    // Several values at once, in order: one change, so one write of the file.
    void putAll(std::vector<std::pair<QString, Json>> values);
    void remove(const QString &key);
    void clear();
    // Replaces every value at once: one change, so one write of the file.
    void replaceAll(std::map<QString, Json> values);
    // The same, handing back the values it replaced (large ones can then be
    // dropped on another thread).
    std::map<QString, Json> exchangeAll(std::map<QString, Json> values);

    // Blocks until everything stored so far was written; false when the write
    // failed. The values stay in memory and the box stays dirty: the next
    // flush (or the one at shutdown) tries again.
    bool flushSync();
    // The same; a failed write throws BoxWriteError.
    QCoro::Task<> flush();
    bool isDirty() const;
    QString lastError() const; // the text of the last failed write, empty after a success
    int lastErrno() const;     // its system error number, 0 when none is known
    // The run of failed writes the box is in, 0 once a write succeeded: a number no other
    // run of this or any other box has, so that a caller can tell each run once.
    std::uint64_t failingRun() const;
    // How many times the box file has been written (for tests and benchmarks).
    std::uint64_t diskWriteCount() const { return _diskWrites.load(); }

private:
    friend class BoxStore;
    friend class BoxWriter;
    // A value and its piece of the file's text ("key":value), made by the
    // writer and kept until the value changes, so that a write only turns the
    // values changed since the last one into text.
    struct Slot {
        std::shared_ptr<const Json> value; // never null; shared with the writer and with exchange's callers
        std::shared_ptr<const std::string> text; // none while the value is newer than its text
        std::uint64_t stamp = 0;                  // the generation of the value's last change
    };
    Box(QString name, QString path, std::shared_ptr<BoxWriter> writer);
    void load();
    void changed();      // with _mutex held
    void setLocked(const QString &key, std::shared_ptr<const Json> value); // with _mutex held
    void writeToDisk(bool retryingWhole = false); // on the writer thread
    void loadLog(std::map<QString, Json> &values);
    void dirtied(const QString &key) { _dirty[key] = _generation; } // with _mutex held

    QString _name, _path;
    std::shared_ptr<BoxWriter> _writer;
    mutable std::mutex _mutex;
    std::map<QString, Slot> _values;
    // Keys put or removed since the last write that reached the disk, with the
    // generation of their change: what the next log record holds.
    std::map<QString, std::uint64_t> _dirty;
    // What is on disk: the file's size and checksum (a log applies to that
    // file only) and the bytes of its log, -1 when the log cannot take more
    // records (a failed or torn append) and the next write must be whole.
    bool _fileOnDisk = false;
    std::int64_t _fileSize = 0;
    std::uint32_t _fileCrc = 0;
    std::int64_t _logBytes = 0;
    bool _wholeWrite = true; // the next write rewrites the file (a new box, after a clear or a replace)
    // Flushes' asks for the file without its log, and the last ask a whole write that began after
    // it has answered: a write already under way when a flush asks answers none.
    std::uint64_t _compactAsked = 0;
    std::uint64_t _compactAnswered = 0;
    bool compactPending() const { return _compactAnswered < _compactAsked; } // with _mutex held
    std::uint64_t _generation = 0;
    std::uint64_t _written = 0;   // the generation on disk
    std::uint64_t _attemptsStarted = 0;
    std::uint64_t _attemptsEnded = 0; // succeeded or failed
    QString _lastError;
    int _lastErrno = 0;
    std::uint64_t _failingRun = 0;
    bool _queued = false; // guarded by the writer's lock
    std::atomic<std::uint64_t> _diskWrites{0};
    bool _open = true;
};

class BoxStore {
public:
    BoxStore();
    ~BoxStore(); // flushes every open box
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    static BoxStore &instance();

    // Points the store at a folder (created when missing). Boxes opened before stay where they are.
    void init(const QString &dir);
    QString directory() const;

    // Opens (or returns the open) box; its file is read on a worker thread.
    QCoro::Task<std::shared_ptr<Box>> openBox(QString name);
    std::shared_ptr<Box> openBoxSync(const QString &name);
    std::shared_ptr<Box> box(const QString &name) const; // the open box or nothing
    bool isBoxOpen(const QString &name) const;
    // Flushes, then forgets it; when the flush fails the box stays open and false is returned.
    bool closeBox(const QString &name);
    bool flushAll(); // false when a box could not be written (logged)

    static bool isValidBoxName(const QString &name);

private:
    mutable std::mutex _mutex;
    QString _dir;
    std::map<QString, std::shared_ptr<Box>> _boxes;
    std::shared_ptr<BoxWriter> _writer;
};

} // namespace zorv
