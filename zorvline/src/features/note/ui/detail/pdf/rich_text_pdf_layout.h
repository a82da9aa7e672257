#pragma once
// The PDF of a rich-text note: A4 pages with 40-point margins, the title as a first-level
// header, one box per block broken across pages, and "第 N 页" on every page. Runs on any
// thread; the blocks are immutable and shared.
#include "features/files/service/file/zorvline_path_utils.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {
class BlockNode;
}

namespace zorv {

struct PdfLayoutReport;

struct RichTextPdfInput {
    std::vector<std::shared_ptr<const richtext::BlockNode>> blocks;
    QString title;
    // Per block: what the image resolver answered for an image block (none otherwise).
    std::vector<std::optional<QString>> resolvedImages;
    // Pictures are read only from these folders.
    SpaceAssetFolders folders;
    QString regularFamily = QStringLiteral("Noto Sans CJK SC");
    QString boldFamily = QStringLiteral("Noto Sans CJK SC");
    // Code is set in these, in order: a monospace font, then a CJK font for what it lacks.
    QStringList codeFamilies{QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                             QStringLiteral("Noto Sans CJK SC")};
};

class RichTextPdfLayout {
public:
    static constexpr double kMargin = 40;
    static constexpr double kImageBoxWidth = 460;
    // Pictures are decoded at most this many pixels on their longest side.
    static constexpr int kImageMaxSide = 1600;

    // The document's bytes, text maps repaired. Throws std::runtime_error when the writer fails.
    static QByteArray render(const RichTextPdfInput &input, PdfLayoutReport *report = nullptr);
};

} // namespace zorv
