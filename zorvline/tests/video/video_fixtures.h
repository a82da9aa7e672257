#pragma once
// Shared pieces of the video tests: the generated test clip, a note editor whose video blocks
// show the inline preview, and frame checks.
#include "parts/editor/richtext/zorv_line_rich_text_video_preview.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace zorv::test {

// A YUV4MPEG2 clip: `seconds` long at 25 frames a second, 160 × 120, bright in its first half
// and dark in its second.
inline bool writeVideoTestClip(const QString &path, int seconds = 3) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const int w = 160, h = 120, frames = seconds * 25;
    file.write("YUV4MPEG2 W160 H120 F25:1 Ip A1:1 C420jpeg\n");
    const QByteArray chroma(w * h / 2, char(128));
    for (int i = 0; i < frames; ++i) {
        file.write("FRAME\n");
        file.write(QByteArray(w * h, char(i < frames / 2 ? 235 : 16)));
        file.write(chroma);
    }
    return file.error() == QFile::NoError;
}

// The mean brightness (0 to 255) of the middle of an image.
inline int videoTestBrightness(const QImage &image) {
    if (image.isNull())
        return -1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect middle(rgb.width() / 4, rgb.height() / 4, std::max(1, rgb.width() / 2), std::max(1, rgb.height() / 2));
    qint64 sum = 0, n = 0;
    for (int y = middle.top(); y <= middle.bottom(); y += 2)
        for (int x = middle.left(); x <= middle.right(); x += 2) {
            sum += qGray(rgb.pixel(x, y));
            ++n;
        }
    return n ? int(sum / n) : -1;
}

// Shows every video block of an editor with the inline preview over its `file`.
class VideoTestBlockRenderer : public richtext::BlockRenderer {
public:
    VideoTestBlockRenderer(ZorvLineRichTextOwnerToken token, std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> owner)
        : token(std::move(token)), owner(std::move(owner)) {}
    std::unique_ptr<richtext::BlockRenderNode> build(const richtext::EditorViewContext &view,
                                                     const richtext::BlockRenderContext &context) const override {
        const auto *video = dynamic_cast<const richtext::VideoBlockNode *>(context.block.get());
        if (!video)
            return nullptr;
        ZorvLineRichTextVideoPreview preview;
        preview.identity = {token, video->id(), video->file, entry};
        preview.playbackOwner = owner;
        preview.title = video->title;
        preview.resolveTrace = ZorvLineRichTextVideoResolveTrace::capture(entry);
        preview.view = const_cast<QWidget *>(view.view);
        preview.aspectRatio = video->effectiveAspectRatio();
        preview.colors = {QColor(230, 230, 235), QColor(60, 60, 70)};
        if (factory)
            preview.createPlayback = factory;
        return std::make_unique<ZorvLineRichTextVideoPreviewNode>(std::move(preview));
    }
    ZorvLineRichTextOwnerToken token;
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> owner;
    QString entry = ZorvLineRichTextVideoEntry::inlineVideo;
    ZorvLineRichTextVideoPlaybackFactory factory;
};

// A read-only editor of video blocks (with text between them) in a window of its own.
struct VideoTestEditor {
    ZorvLineRichTextOwnerToken token = makeZorvLineRichTextOwnerToken();
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> owner = std::make_shared<ZorvLineRichTextVideoPlaybackOwner>();
    std::shared_ptr<VideoTestBlockRenderer> renderer = std::make_shared<VideoTestBlockRenderer>(token, owner);
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap;
    std::unique_ptr<QWidget> window;
    richtext::ZorvRichTextEditor *view = nullptr;

    // For each source a video block "v<i>"; before every one but the first a paragraph of
    // `gapLines` lines.
    static richtext::DocumentPtr document(const std::vector<QString> &sources, int gapLines = 0) {
        std::vector<richtext::BlockPtr> blocks;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (gapLines > 0 && i > 0) {
                QString text;
                for (int l = 0; l < gapLines; ++l)
                    text += QStringLiteral("第 %1 行\n").arg(l);
                blocks.push_back(richtext::TextBlockNode::paragraph(
                    QStringLiteral("t%1").arg(i), richtext::InlineList({richtext::TextRun::create(text.trimmed())})));
            }
            richtext::VideoBlockFields fields;
            fields.file = sources[i];
            fields.title = QStringLiteral("片段 %1").arg(i);
            blocks.push_back(richtext::VideoBlockNode::create(QStringLiteral("v%1").arg(i), fields));
        }
        return richtext::RichTextDocument::create(1, richtext::BlockVector(blocks));
    }

    void build(const std::vector<QString> &sources, int gapLines = 0, QSize size = QSize(480, 360)) {
        richtext::ZorvEditorConfiguration configuration;
        configuration.permission = richtext::ZorvEditorPermission::read;
        configuration.blockRenderers.set(richtext::BlockType::video, renderer);
        bootstrap = richtext::ZorvEditorBootstrap::create(std::move(configuration));
        bootstrap->controller().replaceDocument(document(sources, gapLines));
        // The window is up before the rows are built, as a note's is.
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->show();
        richtext::ZorvEditorBuildOptions options;
        options.readOnly = true;
        view = bootstrap->buildEditor(options);
        view->setParent(window.get());
        view->setGeometry(QRect(QPoint(), size));
        view->show();
    }
    ~VideoTestEditor() {
        delete view;
        view = nullptr;
        if (bootstrap)
            bootstrap->dispose();
    }
    // The preview node of a video block while its row is built.
    ZorvLineRichTextVideoPreviewNode *preview(const QString &blockId) const {
        return dynamic_cast<ZorvLineRichTextVideoPreviewNode *>(view->builtRowNode(blockId));
    }
    ZorvLineRichTextVideoPreviewState *state(const QString &blockId) const {
        ZorvLineRichTextVideoPreviewNode *node = preview(blockId);
        return node ? node->state() : nullptr;
    }
};

} // namespace zorv::test
