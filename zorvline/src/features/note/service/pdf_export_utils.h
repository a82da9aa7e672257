#pragma once
// Export of a block-editor note as a PDF file: the note's blocks laid out on A4
// pages (pdf_note_layout.h), then saved where the user chooses.
#include "zorv_editor/entity/zov_element.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

struct PdfLayoutReport;
struct SpaceAssetFolders;

class PdfExportUtils {
public:
    // Asks where to save: the proposed file name and the allowed extensions; none when cancelled.
    using FileSaver = std::function<QCoro::Task<std::optional<QString>>(QString fileName, QStringList extensions)>;
    // The platform's save dialog by default; tests put their own.
    static void setFileSaver(FileSaver saver);
    // The saver in use (the platform's save dialog unless one was set).
    static FileSaver fileSaver();

    // The fonts of the document (Debian's Noto Sans CJK).
    static inline const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");

    // Builds the document of the note's blocks and title and saves it where the user
    // says; false when the dialog was cancelled (nothing is written). Pictures are read
    // only from the space's asset folders. Font, document and file failures reach the caller.
    static QCoro::Task<bool> exportToPdf(editor::ElementList blocks, QString fileName, QString title, QString spaceId);

    // The document's bytes, laid out on a worker thread.
    static QCoro::Task<QByteArray> buildPdf(editor::ElementList blocks, QString title, SpaceAssetFolders folders);
    // The same on the calling thread.
    static QByteArray buildPdfNow(editor::ElementList &blocks, const QString &title, const SpaceAssetFolders &folders,
                                  PdfLayoutReport *report = nullptr);
};

} // namespace zorv
