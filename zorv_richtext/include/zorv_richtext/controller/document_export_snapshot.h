#pragma once
// The JSON, Markdown and plain text of one document version, made together.
#include "zorv_richtext/rich_text_document.h"

#include <QCoro/QCoroTask>

namespace zorv::richtext {

struct DocumentExportSnapshot {
    QString json;
    QString markdown;
    QString plainText;

    friend bool operator==(const DocumentExportSnapshot &, const DocumentExportSnapshot &) = default;
};

// JSON first, then Markdown, then plain text.
DocumentExportSnapshot encodeDocumentSnapshot(const RichTextDocument &document);
// In the background the document's persistent snapshot is encoded on a thread of the
// global thread pool: the result is the version given, whatever is edited meanwhile.
// Otherwise it is encoded at once and the task is complete when returned.
QCoro::Task<DocumentExportSnapshot> buildDocumentExportSnapshot(DocumentPtr document, bool inBackground);

} // namespace zorv::richtext
