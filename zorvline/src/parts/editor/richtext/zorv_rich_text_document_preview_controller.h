#pragma once
// A read-only rich-text editor instance over stored document JSON, with the App's media
// services: whether the document is empty, renderable or exportable, and an estimate of the
// height its content needs (from character counts and block kinds, no text layout), so a
// host can lay the whole document out at its natural height.
#include "zorv_ui/change_notifier.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {
class BlockNode;
class ZorvEditorBootstrap;
class ZorvEditorFocusHandle;
} // namespace zorv::richtext

namespace zorv {

class ZorvLineRichTextAssetAdapter;

// No block, or only text blocks whose text is blank and hold no inline embed and code
// blocks whose code is blank.
bool zorvRichTextDocumentIsEmpty(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks);

class ZorvRichTextDocumentPreviewController : public ui::ChangeNotifier {
public:
    // Makes the asset adapter of a load (tests give the space's folders); none: the default.
    using AssetAdapterFactory = std::function<std::unique_ptr<ZorvLineRichTextAssetAdapter>(const QString &spaceId)>;

    explicit ZorvRichTextDocumentPreviewController(std::optional<QString> content = std::nullopt,
                                                   std::optional<QString> spaceId = std::nullopt,
                                                   AssetAdapterFactory adapterFactory = {});
    ~ZorvRichTextDocumentPreviewController() override;

    // Replaces the instance and adapter (the new ones are in place before the old ones go);
    // listeners are not told. Nothing once disposed.
    void load(std::optional<QString> content, std::optional<QString> spaceId);

    bool isEmpty() const;
    bool canRender() const { return _bootstrap && !_loadError; }
    bool canExport() const { return canRender() && !isEmpty(); }
    double estimateContentHeight(double fontSize, double verticalPadding, double availableWidth) const;
    static double estimateContentHeight(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks,
                                        double fontSize, double verticalPadding, double availableWidth);

    richtext::ZorvEditorBootstrap *bootstrap() const { return _bootstrap.get(); }
    ZorvLineRichTextAssetAdapter *assetAdapter() const { return _assetAdapter.get(); }
    const std::shared_ptr<richtext::ZorvEditorFocusHandle> &focusNode() const { return _focusNode; }
    // The message of the last load's error, when there was one.
    const std::optional<QString> &loadError() const { return _loadError; }
    const QString &content() const { return _content; }
    const QString &spaceId() const { return _spaceId; }

    // Called when the instance is about to go (a new load has its own in place, or dispose):
    // views built over the old one must drop them first. Not a change notification.
    std::uint64_t addInstanceListener(std::function<void()> listener);
    void removeInstanceListener(std::uint64_t id);

    // Once: the instance, then the adapter.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    AssetAdapterFactory _adapterFactory;
    std::unique_ptr<richtext::ZorvEditorBootstrap> _bootstrap;
    std::unique_ptr<ZorvLineRichTextAssetAdapter> _assetAdapter;
    std::shared_ptr<richtext::ZorvEditorFocusHandle> _focusNode;
    QString _content;
    QString _spaceId;
    std::optional<QString> _loadError;
    bool _disposed = false;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> _instanceListeners;
    std::uint64_t _nextInstanceListener = 1;
    void instanceReplaced();
};

} // namespace zorv
