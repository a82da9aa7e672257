/*
 * Sorts the errors of storage work into a few kinds, so that callers can show the user a reason
 * and an advice. An exception goes through storageFailureOf, which reads an SQLite result code or
 * an errno from it and leaves the choice of kind to the two code mappers. An error that fits no
 * kind gives nullopt, and failureTextForUser then falls back on the exception's own message.
 */
#include "zorvline_local/storage_failure.h"

#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

namespace zorv {

std::optional<StorageFailureKind> storageFailureKindOfCode(int sqliteCode) {
    // Extended result codes keep the primary code in their low byte, so the mask lets one case
    // cover a whole family: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return StorageFailureKind::diskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StorageFailureKind::readOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StorageFailureKind::damaged;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
        return StorageFailureKind::ioError;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StorageFailureKind::busy;
    default:
        return std::nullopt;
    }
}

std::optional<StorageFailureKind> storageFailureKindOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return StorageFailureKind::diskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return StorageFailureKind::readOnly;
    case EIO:
        return StorageFailureKind::ioError;
    default:
        return std::nullopt;
    }
}

std::optional<StorageFailure> storageFailureOf(std::exception_ptr error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const StorageFailureError &e) {
        // Already classified where it was thrown, so its kind and text pass through unchanged.
        return e.failure();
    } catch (const SqliteError &e) {
        // A code without a kind, such as a constraint violation, leaves the handler and reaches
        // the nullopt at the end.
        if (const std::optional<StorageFailureKind> kind = storageFailureKindOfCode(e.code()))
            return StorageFailure{*kind, QString::fromUtf8(e.what())};
    } catch (const BoxWriteError &e) {
        if (const std::optional<StorageFailureKind> kind = storageFailureKindOfErrno(e.errorNumber()))
            return StorageFailure{*kind, QString::fromUtf8(e.what())};
    } catch (const std::system_error &e) {
        // Numbers of other categories are not errno values: the iostream category's stream error
        // is 1, which would read as EPERM on Linux.
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
            if (const std::optional<StorageFailureKind> kind = storageFailureKindOfErrno(e.code().value()))
                return StorageFailure{*kind, QString::fromUtf8(e.what())};
        }
    } catch (...) {
    }
    return std::nullopt;
}

QString failureTextForUser(std::exception_ptr error) {
    if (const std::optional<StorageFailure> failure = storageFailureOf(error))
        return storageFailureReason(failure->kind);
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Only the first line is shown, so "a\nb" gives "a".
        return QString::fromUtf8(e.what()).section(u'\n', 0, 0);
    } catch (...) {
    }
    // Reached for a null pointer and for a thrown object that is not a std::exception.
    return QStringLiteral("未知错误");
}

QString storageFailureReason(StorageFailureKind kind) {
    switch (kind) {
    case StorageFailureKind::diskFull:
        return QStringLiteral("磁盘空间不足");
    case StorageFailureKind::readOnly:
        return QStringLiteral("空间文件夹只读，无法写入");
    case StorageFailureKind::damaged:
        return QStringLiteral("空间数据库已损坏");
    case StorageFailureKind::ioError:
        return QStringLiteral("读写磁盘出错");
    case StorageFailureKind::busy:
        return QStringLiteral("空间数据库正被其他程序占用");
    }
    // Only a value outside the enumerators gets here, and it yields an empty string.
    return {};
}

QString storageFailureAdvice(StorageFailureKind kind) {
    switch (kind) {
    case StorageFailureKind::diskFull:
        return QStringLiteral("释放磁盘空间");
    case StorageFailureKind::readOnly:
        return QStringLiteral("让空间文件夹可写");
    case StorageFailureKind::damaged:
        return QStringLiteral("打开其他空间，或从同步后端或 ZIP 导出恢复此空间");
    case StorageFailureKind::ioError:
        return QStringLiteral("检查磁盘");
    case StorageFailureKind::busy:
        return QStringLiteral("关闭占用它的其他程序");
    }
    return {};
}

} // namespace zorv
