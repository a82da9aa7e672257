/*
 * Shows a read-only document by keeping one child widget in step with a controller's state. The
 * controller is either the host's or one created and disposed here, and two subscriptions tie it
 * to the widget: one for state changes, one for the moment its editor instance is replaced.
 * Teardown keeps one order: stop listening, delete the child, then dispose or reload the instance
 * the child may draw from.
 */
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "moc_zorv_rich_text_document_preview.cpp"

#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>

namespace zorv {

ZorvRichTextDocumentPreview::ZorvRichTextDocumentPreview(ZorvRichTextDocumentPreviewConfig config, QWidget *parent)
    : QWidget(parent), _config(std::move(config)) {
    setObjectName(QStringLiteral("ZorvRichTextDocumentPreview"));
    if (!_config.controller)
        _owned = std::make_unique<ZorvRichTextDocumentPreviewController>(_config.content, _config.spaceId);
    attach();
    rebuild();
}

ZorvRichTextDocumentPreview::~ZorvRichTextDocumentPreview() {
    // Detaching first keeps dispose() from calling back into a half-destroyed widget; the child
    // goes next because it may still draw from the owned instance.
    detach();
    delete _content;
    if (_owned)
        _owned->dispose();
}

ZorvRichTextDocumentPreviewController *ZorvRichTextDocumentPreview::controller() const {
    return _config.controller ? _config.controller : _owned.get();
}

void ZorvRichTextDocumentPreview::attach() {
    // The subscribed pointer is kept apart from _config because setConfig() swaps _config before
    // it calls detach(), which must still reach the old controller.
    _listened = controller();
    if (_listened) {
        _listener = _listened->addListener([this] { rebuild(); });
        // The editor view must go before the instance it shows; rebuilt over the new one.
        _instanceListener = _listened->addInstanceListener([this] {
            delete _content;
            _content = nullptr;
            // Queued, so the rebuild runs after the controller's load() or dispose() has finished;
            // Qt drops the call if the widget is destroyed first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
    }
}

void ZorvRichTextDocumentPreview::detach() {
    if (_listened) {
        _listened->removeListener(_listener);
        _listened->removeInstanceListener(_instanceListener);
    }
    _listened = nullptr;
}

void ZorvRichTextDocumentPreview::setConfig(ZorvRichTextDocumentPreviewConfig config) {
    ZorvRichTextDocumentPreviewConfig old = std::move(_config);
    _config = std::move(config);
    detach();
    // The shown editor goes before any instance it may show is replaced or disposed.
    delete _content;
    _content = nullptr;
    // A host controller retires the owned one; going from a host controller to none creates a
    // fresh one; staying on the owned one reloads it only for a changed content or space. The
    // widget is detached meanwhile, so none of this calls back into it.
    if (_config.controller) {
        if (_owned) {
            _owned->dispose();
            _owned.reset();
        }
    } else if (old.controller || !_owned) {
        _owned = std::make_unique<ZorvRichTextDocumentPreviewController>(_config.content, _config.spaceId);
    } else if (old.content != _config.content || old.spaceId != _config.spaceId) {
        _owned->load(_config.content, _config.spaceId);
    }
    attach();
    rebuild();
}

double ZorvRichTextDocumentPreview::contentHeightFor(double offeredWidth) const {
    const ZorvRichTextDocumentPreviewController *c = controller();
    if (!c)
        return 0;
    double offered = offeredWidth;
    // With no width yet, the screen's width stands in, or 1200 without a screen. Offered 600 with
    // 20 of padding on each side leaves 560 for the text.
    if (offered <= 0) {
        const QScreen *screen = this->screen();
        offered = screen ? screen->availableGeometry().width() : 1200;
    }
    const double width = std::max(offered - _config.padding.left() - _config.padding.right(), 120.0);
    const double fontSize = _config.textStyle.fontSize.value_or(14);
    return c->estimateContentHeight(fontSize, _config.padding.top() + _config.padding.bottom(), width);
}

int ZorvRichTextDocumentPreview::heightForWidth(int width) const { return int(std::ceil(contentHeightFor(width))); }

QSize ZorvRichTextDocumentPreview::sizeHint() const {
    if (_config.sizeToContent)
        return QSize(width(), heightForWidth(width()));
    return _content ? _content->sizeHint() : QWidget::sizeHint();
}

void ZorvRichTextDocumentPreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!_content)
        return;
    if (_config.sizeToContent)
        _content->setGeometry(0, 0, width(), heightForWidth(width()));
    else
        _content->setGeometry(rect());
}

void ZorvRichTextDocumentPreview::rebuild() {
    delete _content;
    _content = nullptr;
    ZorvRichTextDocumentPreviewController *c = controller();
    QWidget *view = nullptr;
    // The error is tested first because a failed load can leave both a bootstrap and an error. A
    // missing controller or instance ends at the progress bar.
    if (c && c->loadError()) {
        view = _config.errorBuilder ? _config.errorBuilder(*c->loadError()) : new QWidget();
    } else if (c && c->isEmpty()) {
        view = _config.emptyBuilder ? _config.emptyBuilder() : new QWidget();
    } else if (!c || !c->bootstrap()) {
        auto *progress = new QProgressBar();
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        view = progress;
    } else {
        richtext::ZorvEditorBuildOptions options;
        options.autofocus = false;
        options.readOnly = true;
        options.padding = _config.padding;
        options.textStyle = _config.textStyle;
        options.focusNode = c->focusNode();
        if (_config.theme) {
            options.theme = *_config.theme;
            options.textColor = _config.theme->onSurface;
            // A colour set in the configured text style wins over the theme's.
            if (!options.textStyle.color)
                options.textStyle.color = _config.theme->onSurface.rgba();
        }
        options.background = _config.background;
        view = c->bootstrap()->buildEditor(options);
    }
    view->setParent(this);
    _content = view;
    if (_config.sizeToContent) {
        // The box is the estimated height, whatever the view would ask for.
        view->setMinimumSize(0, 0);
        view->setGeometry(0, 0, width(), heightForWidth(width()));
    }
    else
        view->setGeometry(rect());
    // setParent() hides a widget, so it has to be shown again here.
    view->show();
    updateGeometry();
}

} // namespace zorv
