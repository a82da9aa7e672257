/*
 * Carries mind map nodes over the clipboard as editor elements, and builds nodes from what the
 * clipboard holds. Writing flattens each branch into a list, with the depth of text nodes kept in
 * level and indent; reading rebuilds the tree from these numbers with a stack. readRichClipboard
 * tries an image first, then plain text if there is no HTML, then elements found through copies,
 * and last the converted HTML.
 */
#include "zorv_mindmap/utils/mind_rich_clipboard.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_mindmap/utils/mind_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include <vector>

namespace zorv::mindmap {

using editor::ZovImageElement;
using editor::ZovTextElement;

// A picture takes priority over a formula, and a formula over text. The result is null for a
// picture without an asset manager or a file record, and writeRichClipboard skips it. The node is
// passed by value, so the coroutine keeps it alive while it waits for the file.
QCoro::Task<std::unique_ptr<editor::ZovElement>> nodeToElement(MindNodePtr node, editor::ZorvAssetsFileManager *assets) {
    const MindNodeInfo &info = *node->info;
    const QString itemType = info.isTodo == true ? QStringLiteral("check") : QStringLiteral("text");
    if (info.image) {
        std::optional<editor::ZorvAssetsFile> file;
        if (assets) {
            try {
                file = co_await assets->getFileInfo(*info.image);
            } catch (const editor::AssetPathError &) {
                // Not an asset id: the image is left out like an unknown one.
            }
        }
        if (!file)
            co_return std::unique_ptr<editor::ZovElement>();
        auto image = std::make_unique<ZovImageElement>(*info.image, file->path.value_or(QString()),
                                                       info.imageWidth.value_or(0), info.imageHeight.value_or(0));
        image->checked = info.isChecked;
        image->childNote = info.note;
        co_return std::unique_ptr<editor::ZovElement>(std::move(image));
    }
    if (info.formula) {
        // The formula sits inside a text element, and the outer element carries the item type,
        // checked state and note.
        ZovTextElement formula(*info.formula);
        formula.itemType = QStringLiteral("formula");
        auto text = std::make_unique<ZovTextElement>(std::nullopt, std::vector<ZovTextElement>{formula});
        text->itemType = itemType;
        text->checked = info.isChecked;
        text->childNote = info.note;
        co_return std::unique_ptr<editor::ZovElement>(std::move(text));
    }
    auto text = std::make_unique<ZovTextElement>(info.content);
    text->itemType = itemType;
    text->checked = info.isChecked;
    // Depths 0 to 5 become levels 1 to 6; deeper nodes get level 0 and an indent. Depth 7 gives
    // indent 1, which elementLevel reads back as 1 + 7 = 8, again depth plus one.
    text->level = node->depth <= 5 ? node->depth + 1 : 0;
    text->indent = node->depth >= 6 ? node->depth - 6 : 0;
    text->childNote = info.note;
    co_return std::unique_ptr<editor::ZovElement>(std::move(text));
}

namespace {

// Puts both numbers on one scale: an element of level 0 starts at 7, below the six levels, and
// goes deeper with its indent.
int elementLevel(const editor::ZovElement &element) {
    return element.level != 0 ? element.level : element.indent.value_or(0) + 7;
}

} // namespace

// The new node's depth holds elementLevel for now, not its place in a tree; elementsToNodes uses
// it to find the parent. Kinds other than text and image give null.
MindNodePtr elementToNode(const editor::ZovElement &element) {
    auto info = std::make_shared<MindNodeInfo>();
    if (element.kind() == editor::ElementKind::text) {
        const auto &text = static_cast<const ZovTextElement &>(element);
        info->content = text.getText();
        info->isTodo = text.itemType == QLatin1String("check");
    } else if (element.kind() == editor::ElementKind::image) {
        const auto &image = static_cast<const ZovImageElement &>(element);
        info->image = image.id;
        info->imageWidth = image.width;
        info->imageHeight = image.height;
        // Shown at half the pixel size. Dividing by 2.0 keeps the fraction, so 301 pixels give
        // 150.5.
        info->imageShowWidth = image.width / 2.0;
        info->imageShowHeight = image.height / 2.0;
    } else {
        return nullptr;
    }
    info->isChecked = element.checked;
    info->note = element.childNote;
    return MindNode::create(std::move(info), elementLevel(element));
}

MindNodeList elementsToNodes(const editor::ElementList &elements) {
    MindNodeList topLevel;
    // Open branches by rising level: the top is the nearest earlier node of a smaller level.
    std::vector<std::pair<MindNodePtr, int>> open;
    for (const auto &element : elements) {
        MindNodePtr node = element ? elementToNode(*element) : nullptr;
        if (!node)
            continue;
        // Read before the depth is overwritten below, because later elements are compared with
        // this level.
        const int level = node->depth;
        // Levels 2, 3, 7 and 2 give a top node, its child, a grandchild and a second top node,
        // since the last 2 closes all three.
        while (!open.empty() && open.back().second >= level)
            open.pop_back();
        if (open.empty()) {
            node->depth = 0;
            topLevel.push_back(node);
        } else {
            open.back().first->addNodeToChildren(node);
        }
        open.emplace_back(node, level);
    }
    return topLevel;
}

// Both copies and assets are used across suspensions and must live until the task is done. The
// entries of nodes must not be null.
QCoro::Task<> writeRichClipboard(MindNodeList nodes, editor::CopyService &copies, editor::ZorvAssetsFileManager *assets) {
    editor::ElementList elements;
    for (const MindNodePtr &top : nodes) {
        const MindNodeList branch = top->getNodeList();
        // One after another, so that the elements keep the nodes' order.
        for (const MindNodePtr &node : branch) {
            std::unique_ptr<editor::ZovElement> element = co_await nodeToElement(node, assets);
            if (element)
                elements.push_back(std::move(element));
        }
    }
    co_await copies.copyZovElements(std::move(elements));
}

QCoro::Task<MindNodeList> readRichClipboard(double devicePixelRatio, editor::CopyService &copies,
                                            editor::ZorvAssetsFileManager *assets) {
    // The clipboard owns this object and may replace it, so what is needed is copied out before
    // the first co_await.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    std::optional<QString> html;
    std::optional<QString> text;
    QImage image;
    if (data) {
        if (data->hasHtml())
            html = data->html();
        if (data->hasText())
            text = data->text();
        if (data->hasImage())
            image = qvariant_cast<QImage>(data->imageData());
    }
    // A pasteboard image wins over any text: it becomes an asset of its own.
    if (!image.isNull() && assets) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const std::optional<editor::ZorvAssetsFile> file = co_await assets->writeImage(png);
        // If the image could not be stored, reading goes on with the text and HTML below.
        if (file && file->path && !file->path->isEmpty()) {
            const QSize size = QImageReader(*file->path).size();
            const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
            auto info = std::make_shared<MindNodeInfo>();
            // The asset id, which other devices resolve; not this device's path.
            info->image = file->uuid;
            info->imageWidth = size.width();
            info->imageHeight = size.height();
            // A picture 800 pixels wide is shown 400 wide at ratio 2.
            info->imageShowWidth = size.width() / ratio;
            info->imageShowHeight = size.height() / ratio;
            co_return MindNodeList{MindNode::create(std::move(info))};
        }
    }
    if (!html) {
        // If no text was found above, readTextClipboard gets no value and asks the clipboard
        // itself.
        MindNodeList read = co_await readTextClipboard(text);
        co_return read;
    }
    std::optional<editor::ElementList> cached = co_await editor::parseCopyIdElement(copies, *html);
    // An empty list counts as found; only a missing one leads to the HTML conversion.
    if (cached)
        co_return elementsToNodes(*cached);
    editor::ElementList converted = co_await editor::parseHtmlToBlockElement(*html, assets);
    co_return elementsToNodes(converted);
}

} // namespace zorv::mindmap
