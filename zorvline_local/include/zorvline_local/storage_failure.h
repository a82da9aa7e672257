#pragma once
// Failures of the disk or of the database file itself, told apart from a record the store
// refuses: while one lasts, no further write can succeed, so a long run stops and says why
// instead of counting every later record as refused.
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zorv {

enum class StorageFailureKind { diskFull, readOnly, damaged, ioError, busy };

struct StorageFailure {
    StorageFailureKind kind;
    QString detail; // the store's own text
};

// An error that carries such a failure up through the layers that would otherwise take a failed
// record for a refused one, with the text the user is shown.
class StorageFailureError : public std::runtime_error {
public:
    StorageFailureError(StorageFailure failure, const QString &message)
        : std::runtime_error(message.toStdString()), _failure(std::move(failure)) {}
    const StorageFailure &failure() const { return _failure; }

private:
    StorageFailure _failure;
};

// The failure of the disk or the file behind an error (an SQLite error, a StorageFailureError, a
// box that could not be written, a failed system call), or none for any other error.
std::optional<StorageFailure> storageFailureOf(std::exception_ptr error);
// Whether an SQLite result code is one of them.
std::optional<StorageFailureKind> storageFailureKindOfCode(int sqliteCode);
// Whether a failed file write's errno is one of them (ENOSPC, EROFS, EIO, ...).
std::optional<StorageFailureKind> storageFailureKindOfErrno(int error);
// What the user is told: "磁盘空间不足", "空间文件夹只读", ...
QString storageFailureReason(StorageFailureKind kind);
// What a failure message shows as its cause: for a failure of the disk or the file, its reason in
// the user's words ("磁盘空间不足", ...), with the store's own text left to the log; else the
// error's first line.
QString failureTextForUser(std::exception_ptr error);
// What the user can do about it, as a phrase: "释放磁盘空间", "让空间文件夹可写", ...
QString storageFailureAdvice(StorageFailureKind kind);

} // namespace zorv
