#pragma once
// The file manager of one space: which of its file records content refers to
// and from where, which none does, how much space they take, and the complete
// removal of a file. The direct scan reads through the per-space services;
// the scan with a cache hands over to the space's FileReferenceScanHelper.
#include "features/files/service/file_reference_scan_helper.h"
#include "features/files/service/space_usage_info.h"
#include "zorvline_local/zorv_file_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zorv {

class FileManagerServiceImpl;

enum class ReferenceType { note, document, taskNote, taskFile };
// "ReferenceType." and the name.
QString toString(ReferenceType type);

// One place that refers to a file.
struct FileReferenceType {
    ReferenceType type = ReferenceType::note;
    QString sourceId;                  // the note, document content or task node
    std::optional<QString> sourceName; // its title or name
    QString toString() const;
};

struct ReferencedFile {
    ZorvFileInfo file;
    // In the order found; one per type and source.
    QList<FileReferenceType> references;
};

struct FileManagerResult {
    QList<ReferencedFile> referencedFiles; // in the order each file was first found
    QList<ZorvFileInfo> unreferencedFiles;
    std::int64_t totalSize = 0;            // every local file, referenced or not
};

// An operation this build cannot do yet.
class FileManagerUnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct FileManagerService {
    // The file manager of the space; the current space when none is given.
    static FileManagerServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class FileManagerServiceImpl {
public:
    // One per space id, kept for the process; an empty id fails with ArgumentError.
    static FileManagerServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    FileReferenceScanHelper &helper();

    // Every file record, soft-deleted ones too, newest first.
    QCoro::Task<QList<ZorvFileInfo>> getLocalFiles();
    // Reads every live note, document content and task node, and the history versions and
    // editor caches of notes and pages.
    QCoro::Task<FileManagerResult> scanReferencedFiles();
    QCoro::Task<FileReferenceScanResult> scanLocalFiles(FileScanProgress progress = {});
    // Always fails with FileManagerUnimplementedError.
    QCoro::Task<FileReferenceScanResult> scanCloudFiles();
    QCoro::Task<SpaceUsageInfo> calculateSpaceUsage();
    // Removes the live file: its bytes when they lie in the space's asset
    // folders (any other path is left alone), its record (soft delete, handed
    // on) and its cached mentions.
    QCoro::Task<> deleteFile(QString fileUuid);

    // The uuids the direct scan takes from one content: whole values that are
    // uuids, and what the content reader finds.
    static QStringList extractFileUuidsFromContent(const QString &content, const QString &contentType);

private:
    explicit FileManagerServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    struct DirectScan;
    QCoro::Task<> scanTaskNodes(DirectScan &scan);
    QCoro::Task<> scanNotes(DirectScan &scan);
    QCoro::Task<> scanDocuments(DirectScan &scan);
    // The stored bodies of pages (`pages`) or notes beside the lists: page contents, the
    // history versions and the editors' caches.
    QCoro::Task<> scanKeptCopies(DirectScan &scan, bool pages);

    QString _spaceId;
    FileReferenceScanHelper *_helper = nullptr;
};

} // namespace zorv
