#pragma once
// A read-only view of a rich-text document: the error view, the empty view, a progress
// indicator or the editor view, rebuilt whenever its controller notifies. With
// sizeToContent the editor gets the estimated height of the whole content.
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ZorvRichTextDocumentPreviewController;

struct ZorvRichTextDocumentPreviewConfig {
    std::optional<QString> content; // used without a controller
    std::optional<QString> spaceId;
    // The host's controller, never disposed by the view; none: the view owns one.
    ZorvRichTextDocumentPreviewController *controller = nullptr;
    QMarginsF padding;
    richtext::TextStyleSpec textStyle;
    bool sizeToContent = false;
    std::function<QWidget *()> emptyBuilder;
    std::function<QWidget *(const QString &error)> errorBuilder;
    // The editor's colours (page and text); none: the light theme.
    std::optional<richtext::EditorTheme> theme;
    // The ground under the content; none: the theme's. Transparent shows what lies behind.
    std::optional<QColor> background;
};

class ZorvRichTextDocumentPreview : public QWidget {
    Q_OBJECT
public:
    explicit ZorvRichTextDocumentPreview(ZorvRichTextDocumentPreviewConfig config, QWidget *parent = nullptr);
    ~ZorvRichTextDocumentPreview() override;

    // A new configuration: reloads only when the content or space changed.
    void setConfig(ZorvRichTextDocumentPreviewConfig config);
    const ZorvRichTextDocumentPreviewConfig &config() const { return _config; }
    // The controller in use: the host's, else the owned one.
    ZorvRichTextDocumentPreviewController *controller() const;
    ZorvRichTextDocumentPreviewController *ownedController() const { return _owned.get(); }
    // What the view shows now.
    QWidget *content() const { return _content; }

    bool hasHeightForWidth() const override { return _config.sizeToContent; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void attach();
    void detach();
    void rebuild();
    double contentHeightFor(double width) const;

    ZorvRichTextDocumentPreviewConfig _config;
    std::unique_ptr<ZorvRichTextDocumentPreviewController> _owned;
    ZorvRichTextDocumentPreviewController *_listened = nullptr;
    std::uint64_t _listener = 0;
    std::uint64_t _instanceListener = 0;
    QPointer<QWidget> _content;
};

} // namespace zorv
