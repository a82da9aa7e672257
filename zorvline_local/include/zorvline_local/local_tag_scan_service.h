#pragma once
// Derives tag rows and tag relations from the tags texts of item rows.
#include <QCoro/QCoroTask>
#include <QString>
#include <QList>
#include <QStringList>

#include <cstdint>

namespace zorv {

class SqlExecutor;
struct ZorvTag;

struct TagScanResult {
    std::int64_t tagsCreated = 0;
    std::int64_t tagsUpdated = 0;
    std::int64_t relationsCreated = 0;
    QString toString() const;
};

class LocalTagScanService {
public:
    static LocalTagScanService &getInstance(const QString &path);

    // Rebuild the relations of exactly these items; the number of names read.
    QCoro::Task<std::int64_t> scanNotesByIds(QStringList ids);
    QCoro::Task<std::int64_t> scanTasksByIds(QStringList ids);
    QCoro::Task<std::int64_t> scanDocReposByIds(QStringList ids);
    QCoro::Task<std::int64_t> scanDocNodesByIds(QStringList ids);
    // The note scan inside a transaction the caller holds; the tag rows it
    // created are added to `created` when given.
    QCoro::Task<std::int64_t> scanNotesByIds(SqlExecutor &db, QStringList ids, QList<ZorvTag> *created = nullptr);
    QCoro::Task<std::int64_t> scanTasksByIds(SqlExecutor &db, QStringList ids);
    QCoro::Task<std::int64_t> scanDocReposByIds(SqlExecutor &db, QStringList ids);
    QCoro::Task<std::int64_t> scanDocNodesByIds(SqlExecutor &db, QStringList ids);

    // The items the scans by id have been given in this run, for tests and benches.
    std::int64_t idsScanned() const { return _idsScanned; }

    // Whole-database passes.
    QCoro::Task<TagScanResult> scanTags();
    QCoro::Task<TagScanResult> scanTagRelations();
    QCoro::Task<> refreshUseCount();

    // A JSON array of names when the text is one; otherwise names split at ","
    // (so a name of digits only is a name, not a JSON number).
    static QStringList parseTags(const QString &text);

private:
    explicit LocalTagScanService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::int64_t> scanByIds(int kind, QStringList ids);
    QCoro::Task<std::int64_t> scanByIds(SqlExecutor &db, int kind, QStringList ids, QList<ZorvTag> *created = nullptr);
    QString _path;
    std::int64_t _idsScanned = 0;
};

} // namespace zorv
