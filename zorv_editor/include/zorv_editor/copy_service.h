#pragma once
// The block editor's copy cache: the elements of the last copy under its copy id,
// in memory and in the file "copyCache" of the documents folder, so that pasting
// the editor's own clipboard HTML (which carries the id on its body) gives exact
// copies of the copied elements, after a restart too.
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/html_paste.h" // parseCopyIdElement: a paste reads a copy back
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::editor {

// How a clipboard HTML of a block copy ends.
enum class CopyHtmlEnding {
    // The editing core's copy paths and the image block: fragments back to back,
    // then "</body></html>".
    document,
    // copyZovElements: a newline after the body start tag and after each
    // fragment, then "</body>" and a newline.
    lines,
};

class CopyService {
public:
    // The process-wide instance handed to every block editor.
    static CopyService &instance();

    // `folder`: where "copyCache" lives; empty for the user's documents folder.
    explicit CopyService(QString folder = QString());
    CopyService(const CopyService &) = delete;
    CopyService &operator=(const CopyService &) = delete;

    // The App sets its documents folder here before the first copy.
    void setFolder(QString folder);
    QString folder() const;
    QString cacheFilePath() const;

    const std::optional<QString> &copyId() const { return _copyId; }
    void setCopyId(std::optional<QString> id) { _copyId = std::move(id); }
    // The copied elements, or null when there are none.
    const ElementList *copiedElements() const { return _elements ? &*_elements : nullptr; }

    // Remembers the id (a new time-based uuid when none is given) and the
    // elements, then replaces the cache file; a failing write fails the call.
    QCoro::Task<> saveCopyCache(ElementList elements, std::optional<QString> copyId = std::nullopt);
    // Caches the elements under a new copy id, then puts their HTML and plain
    // text on the system clipboard ("text/html" and "text/plain").
    QCoro::Task<> copyZovElements(ElementList elements);
    // Loads "copyCache" from the folder when the file exists. A file that is
    // not a JSON object, or content that is no array of element objects, fails.
    QCoro::Task<> readCopyCache(QString folder);
    // Fresh copies of the copied elements (sharing nothing), or none.
    std::optional<ElementList> cloneCopyElements() const;

    // The clipboard HTML of a copy: the envelope around the elements' fragments.
    static QString copyHtml(const QString &copyId, const ElementList &elements, CopyHtmlEnding ending);
    // The envelope's start, up to and including the body start tag.
    static QString envelopeStart(const QString &copyId);
    // The plain text of a copy: each element's text and a newline.
    static QString copyText(const ElementList &elements);

private:
    QString _folder;
    std::optional<QString> _copyId;
    std::optional<ElementList> _elements;
    // File writes and reads in call order: the file always ends as the last copy.
    AsyncMutex _fileLock;
};

// The process-wide instance.
inline CopyService &copyService() { return CopyService::instance(); }

} // namespace zorv::editor
