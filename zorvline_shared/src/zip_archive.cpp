/*
 * Writes and reads zip archives through libzip, which is loaded on first use. The writer gathers
 * entries in a libzip handle and the target is written only at commit; a writer destroyed before
 * that leaves nothing behind. The reader checks the archive's layout with its own parser before it
 * lists the names, then inflates entries by index and counts their bytes against one limit shared
 * by all its reads. Extraction goes to a temporary file that is renamed over the target, with the
 * size and SHA-256 gathered on the way. Files extracted unsynced are meant to go through syncFiles
 * afterwards.
 */
#include "zorvline_shared/zip_archive.h"

#include "zorvline_shared/lazy_library.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

namespace {

// A libzip function has to be listed here before the code below can call it through
// zipFunctions().
#define ZORV_ZIP_FUNCTIONS(F)                                                                                          \
    F(zip_close)                                                                                                       \
    F(zip_discard)                                                                                                     \
    F(zip_error_fini)                                                                                                  \
    F(zip_error_init_with_code)                                                                                        \
    F(zip_error_strerror)                                                                                              \
    F(zip_fclose)                                                                                                      \
    F(zip_file_add)                                                                                                    \
    F(zip_file_strerror)                                                                                               \
    F(zip_fopen_index)                                                                                                 \
    F(zip_fread)                                                                                                       \
    F(zip_get_name)                                                                                                    \
    F(zip_get_num_entries)                                                                                             \
    F(zip_open)                                                                                                        \
    F(zip_set_file_compression)                                                                                        \
    F(zip_source_buffer)                                                                                               \
    F(zip_source_file)                                                                                                 \
    F(zip_source_free)                                                                                                 \
    F(zip_stat_index)                                                                                                  \
    F(zip_stat_init)                                                                                                   \
    F(zip_strerror)

ZORV_LAZY_FUNCTIONS(ZipFunctions, ZORV_ZIP_FUNCTIONS)

// libzip, opened at the first archive: the program maps it (and the libraries it brings) no more
// at start. Throws LazyLibraryError when it cannot be opened, and tries again at the next call.
const ZipFunctions &zipFunctions() {
    // A function static whose constructor throws stays uninitialised, which is what makes the next
    // call try again. The library has to come first, as the function table is filled from it.
    static LazyLibrary library(ZORV_LIBZIP_SONAME);
    static const ZipFunctions functions(library);
    return functions;
}

QString zipArchiveErrorText(zip *archive) {
    return QString::fromUtf8(zipFunctions().zip_strerror(archive));
}

QString zipOpenErrorText(int code) {
    // A failed zip_open leaves no handle to ask, only a code, so a temporary error object turns it
    // into text. The text is copied before zip_error_fini, which frees the string behind it.
    zip_error_t error;
    zipFunctions().zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zipFunctions().zip_error_strerror(&error));
    zipFunctions().zip_error_fini(&error);
    return text;
}

// ---- the archive's layout, checked as the standard tools check it

quint64 zipLe(const QByteArray &bytes, qsizetype at, int width) {
    // Little-endian, so the highest byte is taken first: 50 4B 05 06 at width 4 gives 0x06054b50.
    // The cast to quint8 keeps bytes above 0x7F from being sign-extended. Nothing is checked here;
    // the caller must know that at + width lies within the bytes.
    quint64 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// Why the archive's entries do not lie where its central directory says (an entry whose local
// header is missing or names another file, entries that share or overlap their headers, a header
// inside the directory); none when they do. ZIP64 records and fields are read. libzip's own check
// also compares fields that standard tools let differ (Info-ZIP's ZIP64 local fields of
// folders), so it is not used.
std::optional<QString> zipLayoutProblem(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the archive: ") + file.errorString();
    const qint64 size = file.size();
    // Gives an empty array for a position it cannot reach and a short one at the end of the file,
    // so callers compare the size before they use the bytes.
    const auto readAt = [&file](qint64 at, qint64 n) -> QByteArray {
        if (at < 0 || !file.seek(at))
            return {};
        return file.read(n);
    };
    constexpr qint64 kEndRecord = 22;
    // The end record is 22 bytes plus a comment of at most 65535, so the last 65557 bytes are
    // enough to find it. A file shorter than 22 bytes makes the search below start under zero and
    // find nothing.
    const qint64 tailSize = std::min<qint64>(size, 0xFFFF + kEndRecord);
    const QByteArray tail = readAt(size - tailSize, tailSize);
    qsizetype end = -1;
    // Searched from the back, so the match nearest the end of the file wins over the same four
    // bytes inside an entry's data.
    for (qsizetype i = tail.size() - kEndRecord; i >= 0; --i) {
        if (zipLe(tail, i, 4) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return QStringLiteral("no end of central directory");
    const qint64 endAt = size - tailSize + end;
    quint64 entries = zipLe(tail, end + 10, 2);
    quint64 directorySize = zipLe(tail, end + 12, 4);
    quint64 directoryOffset = zipLe(tail, end + 16, 4);
    qint64 directoryEnd = endAt;
    // All ones in a field means that the real value is in the ZIP64 record. Without a locator the
    // values stand as read: an archive may simply have 65535 entries.
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        const QByteArray locator = readAt(endAt - 20, 20);
        if (locator.size() == 20 && zipLe(locator, 0, 4) == 0x07064b50) {
            // Where the locator says, or (data in front of the archive shifts every offset alike)
            // right before the locator.
            qint64 recordAt = qint64(zipLe(locator, 8, 8));
            QByteArray record = readAt(recordAt, 56);
            if (record.size() != 56 || zipLe(record, 0, 4) != 0x06064b50) {
                recordAt = endAt - 20 - 56;
                record = readAt(recordAt, 56);
            }
            if (record.size() != 56 || zipLe(record, 0, 4) != 0x06064b50)
                return QStringLiteral("a broken ZIP64 end record");
            entries = zipLe(record, 32, 8);
            directorySize = zipLe(record, 40, 8);
            directoryOffset = zipLe(record, 48, 8);
            // With ZIP64 the directory ends where this record begins, not at the classic end
            // record; the bias below is worked out from that end.
            directoryEnd = recordAt;
        }
    }
    constexpr quint64 kMaxDirectory = quint64(256) << 20;
    // A directory entry takes at least 46 bytes, so a directory of 460 bytes passes with at most
    // 11 entries. This bounds the count before memory is reserved for it, and the 256 MiB cap
    // bounds the read of the directory itself.
    if (directorySize > quint64(directoryEnd) || directorySize > kMaxDirectory || entries > directorySize / 46 + 1)
        return QStringLiteral("a central directory out of its place");
    // The number of bytes in front of the archive proper. A directory of 100 bytes that ends at
    // 1500 but gives its offset as 900 really starts at 1400, so the bias is 500, and it is added
    // to each stored offset.
    const qint64 bias = directoryEnd - qint64(directorySize) - qint64(directoryOffset);
    if (bias < 0)
        return QStringLiteral("a central directory out of its place");
    const QByteArray directory = readAt(qint64(directoryOffset) + bias, qint64(directorySize));
    if (directory.size() != qsizetype(directorySize))
        return QStringLiteral("a truncated central directory");
    struct Span {
        quint64 begin, end;
    };
    std::vector<Span> spans;
    spans.reserve(std::size_t(entries));
    qsizetype at = 0;
    // The directory's real position in the file; no local header may reach past it.
    const quint64 dataEnd = directoryOffset + quint64(bias);
    for (quint64 i = 0; i < entries; ++i) {
        if (at + 46 > directory.size() || zipLe(directory, at, 4) != 0x02014b50)
            return QStringLiteral("a broken central directory entry");
        quint64 compressed = zipLe(directory, at + 20, 4);
        quint64 inflated = zipLe(directory, at + 24, 4);
        const qsizetype nameLength = qsizetype(zipLe(directory, at + 28, 2));
        const qsizetype extraLength = qsizetype(zipLe(directory, at + 30, 2));
        const qsizetype commentLength = qsizetype(zipLe(directory, at + 32, 2));
        quint64 local = zipLe(directory, at + 42, 4);
        // The three variable parts are checked together before they are cut out, since mid() would
        // quietly return less than was asked for.
        if (at + 46 + nameLength + extraLength + commentLength > directory.size())
            return QStringLiteral("a broken central directory entry");
        const QByteArray name = directory.mid(at + 46, nameLength);
        const QByteArray extra = directory.mid(at + 46 + nameLength, extraLength);
        // The ZIP64 extra field holds only the values whose 32-bit field is all ones, in the fixed
        // order inflated size, compressed size, offset. The loop over the pointers must keep that
        // order: when only the offset is all ones, the first eight bytes are the offset.
        if (inflated == 0xFFFFFFFF || compressed == 0xFFFFFFFF || local == 0xFFFFFFFF) {
            for (qsizetype e = 0; e + 4 <= extra.size();) {
                const quint64 id = zipLe(extra, e, 2);
                const qsizetype length = qsizetype(zipLe(extra, e + 2, 2));
                // An extra field that runs past the end stops the walk without refusing the
                // archive; only a ZIP64 field too short for its values is refused.
                if (e + 4 + length > extra.size())
                    break;
                if (id == 0x0001) {
                    qsizetype field = e + 4;
                    for (quint64 *value : {&inflated, &compressed, &local}) {
                        if (*value != 0xFFFFFFFF)
                            continue;
                        if (field + 8 > e + 4 + length)
                            return QStringLiteral("a broken ZIP64 field");
                        *value = zipLe(extra, field, 8);
                        field += 8;
                    }
                }
                e += 4 + length;
            }
        }
        at += 46 + nameLength + extraLength + commentLength;
        const quint64 begin = local + quint64(bias);
        const QByteArray header = readAt(qint64(begin), 30);
        if (header.size() != 30 || zipLe(header, 0, 4) != 0x04034b50)
            return QStringLiteral("an entry without its local header: ") + QString::fromUtf8(name);
        const qsizetype localNameLength = qsizetype(zipLe(header, 26, 2));
        // The local header has its own extra length, which may differ from the directory's, so the
        // header's end is computed from this one.
        const quint64 localExtraLength = zipLe(header, 28, 2);
        // Names are compared as raw bytes, so their encoding plays no part.
        if (readAt(qint64(begin) + 30, localNameLength) != name)
            return QStringLiteral("an entry whose local header names another file: ") + QString::fromUtf8(name);
        // The headers are what must not be shared: a compressed size that reaches past its entry
        // is read as the tools read it, to the end of its stream, and the checksum decides.
        const quint64 headerEnd = begin + 30 + quint64(localNameLength) + localExtraLength;
        if (headerEnd > dataEnd)
            return QStringLiteral("an entry inside the central directory: ") + QString::fromUtf8(name);
        spans.push_back({begin, headerEnd});
    }
    // Once sorted by start, comparing neighbours is enough to find an overlap. Spans 0 to 40 and
    // 30 to 70 collide because 30 < 40, and two entries that share a header have equal starts; a
    // span that begins exactly where the last one ended is fine.
    std::sort(spans.begin(), spans.end(), [](const Span &l, const Span &r) { return l.begin < r.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].begin < spans[i - 1].end)
            return QStringLiteral("overlapping entries");
    return std::nullopt;
}

} // namespace

// ---- writer

ZipWriter::ZipWriter(const QString &targetPath) : _target(targetPath) {
    int code = 0;
    // Truncating makes libzip treat an existing target as empty, but the file on disk stays as it
    // is until commit.
    _archive = zipFunctions().zip_open(QFile::encodeName(targetPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!_archive)
        throw ZipError(QStringLiteral("cannot create %1: %2").arg(targetPath, zipOpenErrorText(code)));
}

ZipWriter::~ZipWriter() { discard(); }

void ZipWriter::discard() {
    if (_archive)
        zipFunctions().zip_discard(_archive);
    // A null handle marks the writer as closed: discard can run again, and adding or committing
    // then throws.
    _archive = nullptr;
}

void ZipWriter::compress(std::int64_t index, const QString &name) {
    // Level 0 asks for libzip's default level. This only records the choice; the deflating itself
    // happens in commit.
    if (zipFunctions().zip_set_file_compression(_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
        throw ZipError(QStringLiteral("cannot deflate %1: %2").arg(name, zipArchiveErrorText(_archive)));
}

void ZipWriter::addBytes(const QString &name, const QByteArray &bytes) {
    if (!_archive)
        throw ZipError(QStringLiteral("the archive is closed"));
    // libzip frees the copy once the archive is written; it keeps (and frees) nothing of an
    // empty buffer, so an empty entry is given none.
    void *copy = nullptr;
    // The data is copied because libzip reads it only at commit, when the caller's array may be
    // gone.
    if (!bytes.isEmpty()) {
        copy = std::malloc(size_t(bytes.size()));
        if (!copy)
            throw ZipError(QStringLiteral("out of memory"));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    }
    // The last argument hands the copy to the source. If no source is made the copy is still ours
    // and is freed below.
    zip_source_t *source = zipFunctions().zip_source_buffer(_archive, copy, zip_uint64_t(bytes.size()), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        throw ZipError(QStringLiteral("cannot add %1: %2").arg(name, zipArchiveErrorText(_archive)));
    }
    const QByteArray utf8 = name.toUtf8();
    // Adding a name a second time replaces the earlier entry. On success the archive owns the
    // source; on failure it does not, and freeing the source frees the copy with it.
    const zip_int64_t index =
        zipFunctions().zip_file_add(_archive, utf8.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zipFunctions().zip_source_free(source);
        throw ZipError(QStringLiteral("cannot add %1: %2").arg(name, zipArchiveErrorText(_archive)));
    }
    compress(index, name);
}

void ZipWriter::addFile(const QString &name, const QString &sourcePath) {
    if (!_archive)
        throw ZipError(QStringLiteral("the archive is closed"));
    // Takes the whole file, from offset 0 to its end. libzip reads it only at commit, so the file
    // must stay in place and unchanged until then.
    zip_source_t *source = zipFunctions().zip_source_file(_archive, QFile::encodeName(sourcePath).constData(), 0, -1);
    if (!source)
        throw ZipError(QStringLiteral("cannot add %1: %2").arg(name, zipArchiveErrorText(_archive)));
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index =
        zipFunctions().zip_file_add(_archive, utf8.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zipFunctions().zip_source_free(source);
        throw ZipError(QStringLiteral("cannot add %1: %2").arg(name, zipArchiveErrorText(_archive)));
    }
    compress(index, name);
}

std::int64_t ZipWriter::entryCount() const {
    // Zero once the writer has been committed or discarded, as there is no handle left to ask.
    return _archive ? zipFunctions().zip_get_num_entries(_archive, 0) : 0;
}

void ZipWriter::commit() {
    if (!_archive)
        throw ZipError(QStringLiteral("the archive is closed"));
    // libzip writes no file for an archive without entries and removes an existing one, so this is
    // refused first. The handle stays open, and entries can still be added.
    if (zipFunctions().zip_get_num_entries(_archive, 0) == 0)
        throw ZipError(QStringLiteral("an archive without entries"));
    // libzip writes a temporary file in the target's folder and renames it.
    if (zipFunctions().zip_close(_archive) != 0) {
        // A failed zip_close leaves the handle open and holding the error, so the text is taken
        // before discard frees it.
        const QString text = zipArchiveErrorText(_archive);
        discard();
        throw ZipError(QStringLiteral("cannot write %1: %2").arg(_target, text));
    }
    // A successful zip_close has freed the handle; kept, it would be freed again by the
    // destructor.
    _archive = nullptr;
}

// ---- reader

ZipReader::ZipReader(const QString &path, std::int64_t totalLimit) : _totalLimit(totalLimit) {
    int code = 0;
    _archive = zipFunctions().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!_archive)
        throw ZipError(zipOpenErrorText(code));
    // What the standard tools refuse is refused; the entries' sizes and checksums are checked as
    // they are read.
    if (const std::optional<QString> problem = zipLayoutProblem(path)) {
        // The destructor does not run for a constructor that throws, so the handle is released
        // here.
        zipFunctions().zip_discard(_archive);
        _archive = nullptr;
        throw ZipError(QStringLiteral("Zip archive inconsistent: ") + *problem);
    }
    const zip_int64_t count = zipFunctions().zip_get_num_entries(_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // The raw name is taken as UTF-8 when it survives decoding and encoding unchanged. A lone
        // byte 0x81 does not, as it decodes to U+FFFD, and then libzip's guess at the encoding is
        // used.
        const char *raw = zipFunctions().zip_get_name(_archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        QString name;
        if (raw) {
            const QByteArray bytes(raw);
            QString decoded = QString::fromUtf8(bytes);
            if (decoded.toUtf8() == bytes && !decoded.contains(QChar(0xFFFD)))
                name = decoded;
            else if (const char *guessed = zipFunctions().zip_get_name(_archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
                name = QString::fromUtf8(guessed);
        }
        // Appended even when empty, so that a position in the list is always libzip's index of the
        // entry.
        _names.append(name);
    }
}

ZipReader::~ZipReader() {
    if (_archive)
        zipFunctions().zip_discard(_archive);
}

// The first match when a name occurs twice, -1 when it is missing; inflate refuses -1.
int ZipReader::indexOf(const QString &name) const { return int(_names.indexOf(name)); }

std::int64_t ZipReader::declaredSize(int index) const {
    zip_stat_t st;
    zipFunctions().zip_stat_init(&st);
    // The valid bits tell which fields libzip filled in; without the size bit st.size means
    // nothing.
    if (zipFunctions().zip_stat_index(_archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw ZipError(QStringLiteral("cannot read entry %1").arg(index));
    return std::int64_t(st.size);
}

// Hands the entry to the sink in pieces of up to 64 KiB. The pieces arrive before the whole entry
// is verified, so when this throws the caller must drop what its sink has collected.
template <class Sink>
void ZipReader::inflate(int index, std::int64_t maxBytes, Sink &&sink) {
    if (index < 0 || index >= _names.size())
        throw ZipError(QStringLiteral("no entry %1").arg(index));
    const std::int64_t declared = declaredSize(index);
    if (declared > maxBytes)
        throw ZipError(QStringLiteral("entry too large: %1").arg(_names[index]));
    // Checked before anything is inflated: with a limit of 100 and 70 bytes already read, an entry
    // that declares 40 is refused. The count covers every read of this reader, so reading one
    // entry twice counts twice.
    if (_inflated + declared > _totalLimit)
        throw ZipError(QStringLiteral("the archive inflates past its limit"));
    zip_file_t *file = zipFunctions().zip_fopen_index(_archive, zip_uint64_t(index), 0);
    if (!file)
        throw ZipError(QStringLiteral("cannot open %1: %2").arg(_names[index], zipArchiveErrorText(_archive)));
    // Closes the entry on each way out, including an exception thrown by the sink.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> guard(file, zipFunctions().zip_fclose);
    char buffer[64 * 1024];
    std::int64_t total = 0;
    for (;;) {
        const zip_int64_t n = zipFunctions().zip_fread(file, buffer, sizeof buffer);
        if (n < 0)
            throw ZipError(QStringLiteral("cannot read %1: %2")
                               .arg(_names[index], QString::fromUtf8(zipFunctions().zip_file_strerror(file))));
        // The loop must go on to this zero instead of stopping at the declared size: libzip
        // compares the checksum at the end of the data and reports a mismatch as a failed read.
        if (n == 0)
            break;
        total += n;
        // The declared size is the cap: a crafted header cannot make an entry inflate past it.
        if (total > declared)
            throw ZipError(QStringLiteral("entry inflates past its declared size: %1").arg(_names[index]));
        _inflated += n;
        sink(buffer, qsizetype(n));
    }
    if (total != declared)
        throw ZipError(QStringLiteral("entry is shorter than declared: %1").arg(_names[index]));
}

QByteArray ZipReader::read(int index, std::int64_t maxBytes) {
    QByteArray out;
    inflate(index, maxBytes, [&out](const char *data, qsizetype n) { out.append(data, n); });
    return out;
}

namespace {

// A temporary file beside the target, renamed into place when whole: a reader never sees half
// a file. Nothing is synced here. New files get the usual mode (0666 less the umask).
class ZipUnsyncedFile {
public:
    explicit ZipUnsyncedFile(const QString &target) : _target(QFile::encodeName(target)) {
        // O_EXCL refuses a name that is already taken, and another random one is tried, up to 100
        // times. Any other error ends the loop at once, as a new name would not help.
        for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
            _temp = _target + ".part-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            _fd = ::open(_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (_fd < 0 && errno != EEXIST)
                break;
        }
        if (_fd < 0) {
            // Saved first, since building the message may change errno.
            const int error = errno;
            throw ZipError(QStringLiteral("cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(error))), error);
        }
        struct stat existing {};
        // A regular file at the target passes its permission bits on, unaffected by the umask:
        // mode 0100600 masked with 07777 gives 0600. lstat looks at the target itself, not at what
        // a link points to.
        if (::lstat(_target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(_fd, existing.st_mode & 07777);
    }
    ~ZipUnsyncedFile() {
        if (_fd >= 0)
            ::close(_fd);
        // Without a commit the temporary file is removed, also when inflate throws halfway.
        if (!_committed)
            ::unlink(_temp.constData());
    }
    void write(const char *data, qsizetype n) {
        while (n > 0) {
            // A write may take fewer bytes than asked, so the loop moves on by what was taken. An
            // interrupted call is simply repeated.
            const ssize_t done = ::write(_fd, data, std::size_t(n));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                fail();
            }
            data += done;
            n -= done;
        }
    }
    void commit() {
        // The descriptor is given up before close, because it must not be closed again by the
        // destructor even if close fails. Closing comes before the rename so that a write error
        // reported late still keeps the file out of place.
        const int fd = std::exchange(_fd, -1);
        if (::close(fd) != 0 || ::rename(_temp.constData(), _target.constData()) != 0)
            fail();
        _committed = true;
    }

private:
    [[noreturn]] void fail() const {
        const int error = errno;
        throw ZipError(QStringLiteral("cannot write %1: %2")
                           .arg(QFile::decodeName(_target), QString::fromLocal8Bit(std::strerror(error))),
                       error);
    }
    QByteArray _target, _temp;
    int _fd = -1;
    bool _committed = false;
};

} // namespace

QStringList ZipReader::syncFiles(const QStringList &paths) {
    // An empty string means success and any other text is the error, hence the fallback text below
    // for an error without one.
    const std::function<QString(const QString &)> sync = [](const QString &path) -> QString {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fdatasync(fd) != 0) {
            const QString error = QString::fromLocal8Bit(std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            return error.isEmpty() ? QStringLiteral("sync failed") : error;
        }
        ::close(fd);
        return QString();
    };
    // Syncs the files in parallel and returns when all are done, with results in the order of the
    // paths.
    return QtConcurrent::blockingMapped<QStringList>(paths, sync);
}

ZipReader::Written ZipReader::extractTo(int index, const QString &targetPath, bool synced) {
    // A link at the target is replaced, never followed.
    const QFileInfo info(targetPath);
    if (info.isSymLink() && !QFile::remove(targetPath))
        throw ZipError(QStringLiteral("cannot replace %1").arg(targetPath));
    // Only a new file goes in unsynced (its record is stored after the side-by-side sync): one
    // that replaces a file is synced before it is renamed over it, so a crash never leaves an
    // empty file where the old one was.
    if (!synced && !info.exists()) {
        ZipUnsyncedFile out(targetPath);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        Written written;
        // Passing the total limit as the entry's own means that only the archive's overall limit
        // applies here.
        inflate(index, _totalLimit, [&](const char *data, qsizetype n) {
            out.write(data, n);
            hash.addData(QByteArrayView(data, n));
            written.size += n;
        });
        out.commit();
        written.sha256 = QString::fromLatin1(hash.result().toHex());
        return written;
    }
    QSaveFile out(targetPath);
    // Without this QSaveFile could write straight into the target when it cannot create its
    // temporary file, and a failure halfway would damage the old file.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ZipError(QStringLiteral("cannot write %1: %2").arg(targetPath, out.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Written written;
    inflate(index, _totalLimit, [&](const char *data, qsizetype n) {
        // Throwing from the sink leaves through inflate and destroys the uncommitted QSaveFile, so
        // the target stays as it was.
        if (out.write(data, n) != n)
            throw ZipError(QStringLiteral("cannot write %1: %2").arg(targetPath, out.errorString()));
        hash.addData(QByteArrayView(data, n));
        written.size += n;
    });
    // The rename happens only here, after inflate has checked the size and checksum.
    if (!out.commit())
        throw ZipError(QStringLiteral("cannot write %1: %2").arg(targetPath, out.errorString()));
    written.sha256 = QString::fromLatin1(hash.result().toHex());
    return written;
}

} // namespace zorv
