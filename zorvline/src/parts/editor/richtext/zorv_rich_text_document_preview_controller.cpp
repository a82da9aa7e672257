/*
 * Loads rich-text JSON into a read-only editor instance and estimates the height of its content
 * without laying it out. A load builds the asset adapter first, then the instance that resolves
 * media through it, and puts both in place before telling instance listeners to let go of the old
 * one. The old objects are disposed only after those listeners have run, the instance before the
 * adapter. Failures while building or parsing end up as a stored message that the view can show.
 * The estimate walks the blocks and adds a rough figure for each kind.
 */
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"

#include "core/space/space_util.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_link_opener.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <cmath>

namespace zorv {
namespace {

// Visual lines of a text at so many characters per line, times the line height.
double previewTextBlockHeight(const QString &text, int charactersPerLine, double lineHeight) {
    qint64 lines = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    // The loop runs one step past the end so that the last line counts without a newline; i ==
    // size is tested first, so data[size] is not read. An empty line counts as one. At 64
    // characters per line, a line of 130 gives (130 + 63) / 64 = 3 visual lines.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i == size || data[i] == u'\n') {
            const qsizetype length = i - start;
            lines += std::max<qint64>(1, (length + charactersPerLine - 1) / charactersPerLine);
            start = i + 1;
        }
    }
    return std::max(lineHeight, double(lines) * lineHeight);
}

bool previewInlineHasEmbed(const richtext::InlineList &content) {
    for (const richtext::InlinePtr &node : content) {
        if (node && node->asEmbed())
            return true;
    }
    return false;
}

QString previewErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ZorvRichTextDocumentPreviewController::ZorvRichTextDocumentPreviewController(std::optional<QString> content,
                                                                             std::optional<QString> spaceId,
                                                                             AssetAdapterFactory adapterFactory)
    : _adapterFactory(std::move(adapterFactory)),
      _focusNode(std::make_shared<richtext::ZorvEditorFocusHandle>(QStringLiteral("rich-text-preview"))) {
    load(std::move(content), std::move(spaceId));
}

ZorvRichTextDocumentPreviewController::~ZorvRichTextDocumentPreviewController() { dispose(); }

void ZorvRichTextDocumentPreviewController::load(std::optional<QString> content, std::optional<QString> spaceId) {
    if (_disposed)
        return;
    // Missing or blank content is loaded as an empty JSON array, so the parser does not get an
    // empty string.
    const QString trimmed = content.value_or(QString()).trimmed();
    _content = trimmed.isEmpty() ? QStringLiteral("[]") : trimmed;
    _spaceId = spaceId ? *spaceId : SpaceUtil::getCurrentSpaceId();
    // The old pair is moved out but kept alive, since views may draw from it until
    // instanceReplaced() below. If the new load throws, the members stay null and the old document
    // is not restored.
    std::unique_ptr<richtext::ZorvEditorBootstrap> previousBootstrap = std::move(_bootstrap);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> previousAdapter = std::move(_assetAdapter);
    _loadError.reset();

    std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter;
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap;
    try {
        if (_adapterFactory) {
            adapter = _adapterFactory(_spaceId);
        } else {
            ZorvLineRichTextAssetAdapter::Options options;
            options.spaceId = _spaceId;
            options.externalImageInputEnabled = [] { return false; };
            adapter = std::make_unique<ZorvLineRichTextAssetAdapter>(std::move(options));
        }
        richtext::ZorvEditorConfiguration configuration;
        configuration.permission = richtext::ZorvEditorPermission::read;
        configuration.mediaResolver = adapter->mediaResolver();
        configuration.enableMermaid = true;
        configuration.enableOutline = true;
        configuration.enableFindReplace = true;
        configuration.enableToolbar = true;
        configuration.enableDocumentStats = true;
        configuration.externalImagesEnabled = true;
        configuration.desktopToolbarMode = richtext::ZorvDesktopToolbarMode::fixed;
        configuration.linkOpener = [](const QString &url) { ZorvLineRichTextLinkOpener::shared().open(url); };
        bootstrap = richtext::ZorvEditorBootstrap::create(std::move(configuration));
        // A failed result sets the error but does not stop the load, so the bootstrap is kept
        // beside it.
        const richtext::TryLoadJsonAutoResult loaded = bootstrap->controller().tryLoadJsonAuto(_content);
        if (!loaded.succeeded())
            _loadError = loaded.errorMessage().isEmpty() ? QStringLiteral("unreadable content") : loaded.errorMessage();
        bootstrap->controller().setPermission(richtext::ZorvEditorPermission::read);
        _bootstrap = std::move(bootstrap);
        _assetAdapter = std::move(adapter);
    } catch (...) {
        _loadError = previewErrorMessage(std::current_exception());
        // The locals are non-null only for what was built before the throw, since success moves
        // them into the members.
        if (bootstrap)
            bootstrap->dispose();
        if (adapter)
            adapter->dispose();
    }
    // Runs with the new state in place and the old instance still alive, so a listener can delete
    // its editor in time. The first load has no old instance and tells nobody.
    if (previousBootstrap)
        instanceReplaced();
    if (previousBootstrap)
        previousBootstrap->dispose();
    if (previousAdapter)
        previousAdapter->dispose();
}

std::uint64_t ZorvRichTextDocumentPreviewController::addInstanceListener(std::function<void()> listener) {
    const std::uint64_t id = _nextInstanceListener++;
    _instanceListeners.emplace_back(id, std::move(listener));
    return id;
}

void ZorvRichTextDocumentPreviewController::removeInstanceListener(std::uint64_t id) {
    std::erase_if(_instanceListeners, [id](const auto &entry) { return entry.first == id; });
}

void ZorvRichTextDocumentPreviewController::instanceReplaced() {
    // A copy is walked so that a listener may add or remove entries during the call.
    const auto listeners = _instanceListeners;
    for (const auto &entry : listeners)
        entry.second();
}

// Only text and code blocks can be blank; an image, a table or another kind counts as content. An
// embed makes a text block non-empty even when its plain text is blank. A list without blocks is
// empty.
bool zorvRichTextDocumentIsEmpty(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks) {
    for (const richtext::BlockPtr &block : blocks) {
        if (const auto *text = block->as<richtext::TextBlockNode>()) {
            if (previewInlineHasEmbed(text->content()) || !text->plainText().trimmed().isEmpty())
                return false;
        } else if (const auto *code = block->as<richtext::CodeBlockNode>()) {
            if (!code->code.trimmed().isEmpty())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ZorvRichTextDocumentPreviewController::isEmpty() const {
    // A failed load does not count as empty, which keeps the error distinct from a blank document.
    if (!_bootstrap || _loadError)
        return false;
    const richtext::DocumentPtr document = _bootstrap->document();
    return !document || zorvRichTextDocumentIsEmpty(document->blocks());
}

double ZorvRichTextDocumentPreviewController::estimateContentHeight(double fontSize, double verticalPadding,
                                                                    double availableWidth) const {
    // Placeholder height while there is no document: padding 24 gives max(64, 72) = 72, padding 40
    // gives 80.
    if (!_bootstrap)
        return std::max(verticalPadding + 40, 72.0);
    const richtext::DocumentPtr document = _bootstrap->document();
    if (!document)
        return std::max(verticalPadding + 40, 72.0);
    return estimateContentHeight(document->blocks(), fontSize, verticalPadding, availableWidth);
}

double ZorvRichTextDocumentPreviewController::estimateContentHeight(
    const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks, double fontSize, double verticalPadding,
    double availableWidth) {
    if (blocks.empty())
        return std::max(verticalPadding + 40, 72.0);
    const double width = std::max(availableWidth, 120.0);
    // A character is taken as 0.62 of the font size wide: width 560 at size 14 gives int(560 /
    // 8.68) = 64 characters. A paragraph of 130 characters is then 3 lines of 22.4, or 67.2; with
    // 32 of padding, the gap of 12 and the closing 24, the total is 135.2.
    const int charactersPerLine = std::max(12, int(width / (fontSize * 0.62)));
    double height = verticalPadding;
    for (const richtext::BlockPtr &block : blocks) {
        // Stays in force for block types that have no case below and are not text blocks.
        double added = 64;
        switch (block->type()) {
        case richtext::BlockType::code:
            added = previewTextBlockHeight(static_cast<const richtext::CodeBlockNode &>(*block).code, charactersPerLine,
                                           fontSize * 1.55) +
                    28;
            break;
        case richtext::BlockType::callout:
            added = previewTextBlockHeight(block->plainText(), charactersPerLine, fontSize * 1.6) + 34;
            break;
        case richtext::BlockType::image: {
            const auto &image = static_cast<const richtext::ImageBlockNode &>(*block);
            // Width 560 without a set height gives 347.2. The caption is added after the clamp, so
            // a captioned image can reach 444.
            added = std::clamp(image.showHeight.value_or(0.62 * width), 96.0, 420.0);
            if (!image.caption.trimmed().isEmpty())
                added += 24;
            break;
        }
        case richtext::BlockType::video: {
            const auto &video = static_cast<const richtext::VideoBlockNode &>(*block);
            // A missing, non-finite, zero or negative ratio falls back to 16:9, which gives 315 at
            // width 560.
            const double ratio = video.aspectRatio && std::isfinite(*video.aspectRatio) && *video.aspectRatio > 0
                                     ? *video.aspectRatio
                                     : 16.0 / 9.0;
            added = std::clamp(width / ratio, 220.0, 420.0);
            break;
        }
        case richtext::BlockType::table:
            // One row gives 92 and is raised to 120; three rows give 188.
            added = std::max(
                double(static_cast<const richtext::TableBlockNode &>(*block).table().rows.size()) * 48 + 44, 120.0);
            break;
        case richtext::BlockType::file:
            added = 76;
            break;
        default:
            if (block->as<richtext::TextBlockNode>())
                added = previewTextBlockHeight(block->plainText(), charactersPerLine, fontSize * 1.6);
            break;
        }
        height += added + 12;
    }
    return std::max(height + 24, 72.0);
}

void ZorvRichTextDocumentPreviewController::dispose() {
    if (_disposed)
        return;
    // Set before the listeners run, so a load() made by one of them returns at once.
    _disposed = true;
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap = std::move(_bootstrap);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter = std::move(_assetAdapter);
    // Listeners are told while the instance is still alive, so they can delete their editors
    // first; the members are already moved out, so the controller shows them no instance.
    if (bootstrap)
        instanceReplaced();
    _instanceListeners.clear();
    if (bootstrap)
        bootstrap->dispose();
    if (adapter)
        adapter->dispose();
    _focusNode.reset();
}

} // namespace zorv
