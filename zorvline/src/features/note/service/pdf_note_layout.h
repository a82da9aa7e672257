#pragma once
// The page layout of a block-editor note as a PDF: A4 with 2 cm margins, the
// title, one box per block broken across pages, and "第 N 页" on every page.
// Runs on any thread; the caller owns the blocks while it runs.
#include "features/note/service/pdf_page_flow.h"
#include "zorv_editor/entity/zov_element.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv::editor {
class ZovTextElement;
}

namespace zorv {

struct PdfNoteLayoutOptions {
    QString regularFamily;
    QString boldFamily;
    // Whether a picture's path may be read (the note's content may come from another device).
    std::function<bool(const QString &path)> mayReadImage;
};

class PdfNoteLayout {
public:
    // Printable area of A4 with the writer's 2 cm margins, in points.
    static constexpr double kPageWidth = 481.8897637795275;
    static constexpr double kPageHeight = 728.503937007874;

    // The character style of a text element: the regular font at 14 points, then bold,
    // italic, underline, strike-through (which replaces an underline) and the element's size.
    static QFont textStyle(const editor::ZovTextElement &element, const QFont &regular, const QFont &bold);

    // The document's bytes. Throws std::runtime_error when the writer fails.
    static QByteArray render(editor::ElementList &blocks, const QString &title, const PdfNoteLayoutOptions &options,
                             PdfLayoutReport *report = nullptr);
};

} // namespace zorv
