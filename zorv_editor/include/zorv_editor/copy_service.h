#pragma once
// The block editor's copy cache: the elements of the last copy, kept under a copy
// id that the clipboard's HTML carries on its body, and saved to the file
// "copyCache" so that a paste finds them after a restart.
#include "zorv_editor/entity/zov_element.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::editor {

class ZorvAssetsFileManager;

class CopyService {
public:
    // The cache file lives in the folder; none: the application documents folder.
    explicit CopyService(QString cacheFolder = QString());
    CopyService(const CopyService &) = delete;
    CopyService &operator=(const CopyService &) = delete;

    // The process-wide instance.
    static CopyService &instance();

    std::optional<QString> copyId;
    QString cacheFolder() const { return _cacheFolder; }

    // Keeps the elements under the id (a new version-1 uuid when none) and writes
    // the cache file. A failed write throws.
    QCoro::Task<> saveCopyCache(ElementList elements, std::optional<QString> id = std::nullopt);
    // Puts the elements on the clipboard as HTML and plain text under a new copy id,
    // after the cache holds them.
    QCoro::Task<> copyZovElements(ElementList elements);
    // Loads the cache from "copyCache" in the folder, when that file exists. A file
    // that is no cache throws.
    QCoro::Task<> readCopyCache(QString folder);
    // Fresh copies of the copied elements; none when there are none.
    std::optional<ElementList> cloneCopyElements() const;

    static QString cacheFileName() { return QStringLiteral("copyCache"); }
    // The clipboard HTML of a copy: the envelope with the copy id and the fragments.
    static QString copyHtml(const QString &id, const ElementList &elements);

private:
    QString _cacheFolder;
    std::optional<ElementList> _copied;
};

// The process-wide copy service.
inline CopyService &copyService() { return CopyService::instance(); }

// Fresh copies of the cached elements when the HTML's body carries the cache's copy
// id (after reloading the cache file when it differs); none otherwise.
QCoro::Task<std::optional<ElementList>> parseCopyIdElement(CopyService &copies, QString html);
// The elements read from HTML, in document order. Images are looked up by their id
// in the assets, else taken in from their source (web addresses, and local files
// that are images).
QCoro::Task<ElementList> parseHtmlToBlockElement(QString html, ZorvAssetsFileManager *assets);

} // namespace zorv::editor
