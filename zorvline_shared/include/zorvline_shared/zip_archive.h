#pragma once
// A small zip reader and writer over libzip. The writer streams its entries
// into a temporary file beside the target and renames it into place when
// committed; the reader inflates one entry at a time under size caps, so a
// crafted archive cannot exhaust memory or disk.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>

struct zip;

namespace zorv {

class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString &message, int systemError = 0)
        : std::runtime_error(message.toStdString()), _systemError(systemError) {}
    // The errno of a failed write of an extracted file (ENOSPC, EROFS, ...), or 0.
    int systemError() const { return _systemError; }

private:
    int _systemError;
};

class ZipWriter {
public:
    // Nothing is written at the target until commit(); the parent folder must exist.
    explicit ZipWriter(const QString &targetPath);
    ~ZipWriter(); // discards what was not committed
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Deflated file entries; a name already added is replaced at its position.
    void addBytes(const QString &name, const QByteArray &bytes);
    // The file's bytes are read when the archive is committed, not now.
    void addFile(const QString &name, const QString &sourcePath);
    std::int64_t entryCount() const;
    // Writes the archive beside the target, then renames it into place.
    void commit();
    // Leaves nothing behind.
    void discard();

private:
    void compress(std::int64_t index, const QString &name);
    zip *_archive = nullptr;
    QString _target;
};

class ZipReader {
public:
    // All entries together never inflate past this.
    static constexpr std::int64_t kDefaultTotalLimit = std::int64_t(4) << 30;

    explicit ZipReader(const QString &path, std::int64_t totalLimit = kDefaultTotalLimit);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // Entry names in archive order, as UTF-8 texts ("" for a name that is not).
    const QStringList &names() const { return _names; }
    int indexOf(const QString &name) const; // the first entry of that name, or -1
    std::int64_t declaredSize(int index) const;
    // The inflated bytes; fails past the entry's declared size, past maxBytes,
    // past the archive's total limit, or on a bad checksum.
    QByteArray read(int index, std::int64_t maxBytes = std::int64_t(256) << 20);
    // Streams the inflated bytes into a regular file (replacing one that is
    // there) under the same caps; returns the byte count and the SHA-256 in hex.
    struct Written {
        std::int64_t size = 0;
        QString sha256;
    };
    // The file is synced to disk before it replaces the target; with `synced` false it replaces
    // the target at once and the caller syncs it (syncFiles), many files at a time.
    Written extractTo(int index, const QString &targetPath, bool synced = true);
    // Syncs the files to disk side by side (the file system joins the syncs); for each file,
    // an empty text or the error.
    static QStringList syncFiles(const QStringList &paths);
    std::int64_t inflatedSoFar() const { return _inflated; }

private:
    template <class Sink>
    void inflate(int index, std::int64_t maxBytes, Sink &&sink);
    zip *_archive = nullptr;
    QStringList _names;
    std::int64_t _totalLimit;
    std::int64_t _inflated = 0;
};

} // namespace zorv
