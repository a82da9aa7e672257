/*
 * Builds the enlarged image view and the caption form, and pushes each onto the overlay host as a
 * centred route over a dimmed barrier. showImagePreview resolves the media or falls back to a
 * placeholder, and showImagePreviewDialog fits a frame to the window and puts a viewer in a card.
 * The viewer keeps one scale and one pan offset; the wheel and drag handlers change them and
 * apply() turns them into the geometry of the media's child widget. The form answers through a
 * one-shot callback that stores the texts and removes the route, and the caller is told from the
 * route's close handler.
 */
#include "widgets/media/media_preview_dialogs.h"

#include "widgets/media/media_frame_content.h"
#include "widgets/media/render_node_widget.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/block_semantics.h"
#include "widgets/row/child_forwarding_render_node.h"
#include "zorv_richtext/block_node.h"
#include "zorv_ui/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::richtext {

// ---- preview ----

ImagePreviewViewer::ImagePreviewViewer(std::unique_ptr<BlockRenderNode> media, QSizeF mediaSize,
                                       QString accessibleLabel, QWidget *parent)
    : QWidget(parent), _mediaSize(mediaSize) {
    setObjectName(QStringLiteral("zorv-richtext-image-preview-viewer"));
    _media = new RenderNodeWidget(std::move(media), this);
    // The child covers much of the viewer and would be the first to get presses and wheel turns;
    // with this set they go to the viewer, which does the panning and zooming.
    _media->setAttribute(Qt::WA_TransparentForMouseEvents);
    _media->setAccessibleName(accessibleLabel);
    setAccessibleName(accessibleLabel);
}

// A media point p, measured from the media's centre at scale 1, is shown at centre + pan + p *
// scale. The code solves this for the p under the pointer, then picks the pan that puts the same p
// there at the new scale. In a viewer 400 wide, with the pointer at x 300, scale 1 and no pan, p
// is 100; at scale 2 the pan becomes 300 - 200 - 200 = -100, and the point is again at 200 - 100 +
// 200 = 300.
void ImagePreviewViewer::zoomBy(double factor, const QPointF &around) {
    const double next = std::clamp(_scale * factor, minScale, maxScale);
    // At a limit clamp returns the limit itself, so the exact comparison holds and further wheel
    // turns do no work.
    if (next == _scale)
        return;
    // The point under the pointer stays where it is.
    const QPointF centre(width() / 2.0, height() / 2.0);
    // _scale starts at 1 and is changed only through the clamp above, so the divisor is at least
    // 0.5.
    const QPointF before = (around - centre - _pan) / _scale;
    _scale = next;
    _pan = around - centre - before * _scale;
    apply();
}

// Zooming resizes the child widget instead of scaling its painting, so the node is laid out again
// at each new width; a pan only moves the child. The rounding to whole pixels touches just the
// geometry: _scale and _pan keep their fractions, so many small steps add up without drift.
void ImagePreviewViewer::apply() {
    const QSizeF shown = _mediaSize * _scale;
    const QPointF topLeft = QPointF(width() / 2.0, height() / 2.0) + _pan - QPointF(shown.width() / 2, shown.height() / 2);
    _media->setGeometry(QRectF(topLeft, shown).toRect());
    update();
}

// The constructor gives the media no geometry, so the first resize event places it. Later ones
// centre it again and keep scale and pan.
void ImagePreviewViewer::resizeEvent(QResizeEvent *) { apply(); }

// Left empty so that the card's surface shows around a media smaller than the viewer; the child
// widget paints the media itself.
void ImagePreviewViewer::paintEvent(QPaintEvent *) {}

void ImagePreviewViewer::wheelEvent(QWheelEvent *event) {
    // A usual wheel notch reports 120, which is one step and a factor of 1.2; -120 gives 1 / 1.2.
    // Finer devices send parts of a step: two turns of 60 give about 1.095 each and multiply to
    // the same 1.2.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.2, steps), event->position());
    event->accept();
}

void ImagePreviewViewer::mousePressEvent(QMouseEvent *event) {
    _dragFrom = event->position();
    event->accept();
}

void ImagePreviewViewer::mouseMoveEvent(QMouseEvent *event) {
    // The start moves along with the pointer, so each event adds only the distance since the last
    // one. Positions are in the viewer's coordinates, which stay put while the media moves under
    // the pointer.
    if (_dragFrom) {
        _pan += event->position() - *_dragFrom;
        _dragFrom = event->position();
        apply();
    }
    event->accept();
}

void ImagePreviewViewer::mouseReleaseEvent(QMouseEvent *event) {
    _dragFrom.reset();
    event->accept();
}

namespace {

// The rounded dialog card: surface colour, clipped corners, a soft shadow.
class DialogCard final : public QWidget {
public:
    DialogCard(EditorTheme theme, double radius, QWidget *parent = nullptr)
        : QWidget(parent), _theme(std::move(theme)), _radius(radius) {
        // Keeps Qt from filling the background, so the area outside the rounded corners stays
        // see-through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.fillPath(path, minimalMenuSurfaceColor(_theme));
        painter.setPen(QPen(minimalMenuBorderColor(_theme), 1));
        painter.drawPath(path);
    }
    // An ignored press would go on to the parent widget; accepting it ends it at the card.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    EditorTheme _theme;
    double _radius;
};

} // namespace

// Takes the media over in every case: without a window it is destroyed on return, nothing is
// pushed and the result is 0.
quint64 showImagePreviewDialog(EditorOverlayHost &host, std::unique_ptr<BlockRenderNode> media, double aspectRatio,
                               const QString &accessibleLabel, const EditorTheme &theme) {
    QWidget *window = host.window();
    if (!window)
        return 0;
    // A zero, negative or non-finite ratio would give a useless height below, so 2:1 takes its
    // place.
    const double ratio = std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : 2.0;
    // At most 720 by 560, and inside the window with some margin.
    const double maxWidth = std::max(1.0, std::min(720.0, window->width() - 48.0));
    // The floor of 1 matters in a window under 49 pixels, where the subtraction leaves zero or
    // less.
    const double maxHeight = std::max(1.0, std::min(560.0, window->height() - 48.0));
    // The full width is tried first, and the height decides if it is too tall. In a window of 1000
    // by 700 the limits are 720 and 560: a ratio of 1.5 gives 720 by 480 and stays, while a ratio
    // of 1 would be 720 high and is cut to 560 by 560.
    double width = maxWidth;
    double height = width / ratio;
    if (height > maxHeight) {
        height = maxHeight;
        width = height * ratio;
    }
    auto *card = new DialogCard(theme, 16);
    card->setObjectName(QStringLiteral("zorv-richtext-image-preview"));
    // The viewer belongs to the card and the media to the viewer, so deleting the card ends all
    // three.
    auto *viewer = new ImagePreviewViewer(std::move(media), QSizeF(width, height), accessibleLabel, card);
    const QRect geometry(int((window->width() - width) / 2), int((window->height() - height) / 2), int(std::lround(width)),
                         int(std::lround(height)));
    card->setGeometry(geometry);
    viewer->setGeometry(QRect(QPoint(), geometry.size()));
    EditorOverlayHost::RouteOptions options;
    options.name = kImagePreviewRouteName;
    options.barrierColor = QColor(0, 0, 0, 138);
    options.barrierDismissible = true;
    return host.push(card, std::move(options));
}

// Without a view widget or an overlay host it returns before any media is resolved.
void showImagePreview(const EditorViewContext &view, const ImageBlockNode &block, const BlockRenderContext &context) {
    auto *widget = const_cast<QWidget *>(view.view);
    EditorOverlayHost *host = widget ? EditorOverlayHost::of(widget) : nullptr;
    if (!host)
        return;
    MediaResolveResult result = resolveMediaWithStatus(view, context);
    std::unique_ptr<BlockRenderNode> media;
    if (result.media) {
        // The viewer needs a node it can own outright; this one wraps the resolved media.
        media = std::make_unique<SharedChildRenderNode>(std::move(result.media));
    } else {
        media = std::make_unique<ImageBlockPlaceholder>(ImageBlockPlaceholderStatus::empty, view.themeOrDefault());
    }
    showImagePreviewDialog(*host, std::move(media), imageAspectRatio(block, std::nullopt), imageAccessibleLabel(block),
                           view.themeOrDefault());
}

// ---- description ----

namespace {

// Returned without a parent; the layout it is added to gives it one.
QPlainTextEdit *descriptionField(const QString &initial, const QString &hint, const EditorTheme &theme) {
    auto *field = new QPlainTextEdit(initial);
    field->setPlaceholderText(hint);
    // Tab moves on to the next control instead of typing a tab character, so the form can be
    // walked through by keyboard.
    field->setTabChangesFocus(true);
    // With a line spacing of 17 the field becomes 17 * 2 + 14 = 48 high and stays so; longer text
    // scrolls inside it.
    const QFontMetricsF metrics(field->font());
    // One to two lines.
    field->setFixedHeight(int(std::ceil(metrics.lineSpacing() * 2 + 14)));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, theme.surface);
    palette.setColor(QPalette::Text, theme.onSurface);
    field->setPalette(palette);
    return field;
}

QLabel *fieldLabel(const QString &text, const EditorTheme &theme) {
    auto *label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, popupMenuMutedColor(theme));
    label->setPalette(palette);
    return label;
}

} // namespace

ImageDescriptionEditDialog::ImageDescriptionEditDialog(const QString &initialCaption, const QString &initialAltText,
                                                       const EditorTheme &theme, QWidget *parent)
    : QWidget(parent), _theme(theme) {
    setObjectName(QStringLiteral("zorv-richtext-image-description-dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    // With no spacing of its own, the layout has only the gaps added by hand: 16 under the title
    // and 20 above the buttons.
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("修改图片描述"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(ui::scaledTextPixels(20));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, theme.onSurface);
    title->setPalette(palette);
    layout->addWidget(title);
    layout->addSpacing(16);
    auto *content = new QWidget;
    // Together with the side margins of 24 this makes the dialog 468 wide, as long as the title
    // and the buttons need less.
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldLabel(QStringLiteral("可见图注"), theme));
    _caption = descriptionField(initialCaption, QStringLiteral("显示在图片下方"), theme);
    _caption->setObjectName(QStringLiteral("zorv-richtext-image-caption-field"));
    column->addWidget(_caption);
    column->addSpacing(12);
    column->addWidget(fieldLabel(QStringLiteral("替代文本"), theme));
    _altText = descriptionField(initialAltText, QStringLiteral("供屏幕阅读器使用"), theme);
    _altText->setObjectName(QStringLiteral("zorv-richtext-image-alt-field"));
    column->addWidget(_altText);
    layout->addWidget(content);
    layout->addSpacing(20);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("取消"));
    _save = new QPushButton(QStringLiteral("保存"));
    _save->setDefault(true);
    actions->addWidget(_cancel);
    actions->addWidget(_save);
    layout->addLayout(actions);
    // Emptying onDone before the call makes the answer one-shot: a second click on either button
    // finds nothing to call. The function also lives on in a local while it runs, even if the call
    // leads to the dialog's deletion.
    QObject::connect(_cancel, &QPushButton::clicked, this, [this] {
        if (auto done = std::exchange(onDone, nullptr))
            done(std::nullopt);
    });
    // Both texts are read before done runs, and no member is touched after it, because the call
    // may remove the dialog.
    QObject::connect(_save, &QPushButton::clicked, this, [this] {
        // Taken as typed, untrimmed.
        if (auto done = std::exchange(onDone, nullptr))
            done(ImageDescriptionEditResult{_caption->toPlainText(), _altText->toPlainText()});
    });
    resize(sizeHint());
}

void ImageDescriptionEditDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 1 pixel border is centred on the path. Inset by half a pixel, the stroke on a 468 wide
    // dialog covers 0 to 468; on the bare edge its outer half would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, minimalMenuSurfaceColor(_theme));
    painter.setPen(QPen(minimalMenuBorderColor(_theme), 1));
    painter.drawPath(path);
}

// Without a window it returns 0 and done is not called.
quint64 showImageDescriptionEditDialog(EditorOverlayHost &host, const QString &caption, const QString &altText,
                                       const EditorTheme &theme,
                                       std::function<void(std::optional<ImageDescriptionEditResult>)> done) {
    QWidget *window = host.window();
    if (!window)
        return 0;
    auto *dialog = new ImageDescriptionEditDialog(caption, altText, theme);
    const QSize size = dialog->sizeHint();
    dialog->setGeometry(QRect(QPoint((window->width() - size.width()) / 2, (window->height() - size.height()) / 2), size));
    // Starts as none and is read when the route closes. A dismissal leaves it so and cancelling
    // writes none, so the caller sees both as the same answer.
    auto result = std::make_shared<std::optional<ImageDescriptionEditResult>>();
    // The callback is set before push hands out the id, so it captures a shared cell that is
    // filled in afterwards.
    auto routeId = std::make_shared<quint64>(0);
    QPointer<EditorOverlayHost> hostRef(&host);
    // The answer is stored before the route is removed, so it is in place whenever onClosed reads
    // it. If the host is already gone, there is no route left to remove.
    dialog->onDone = [result, routeId, hostRef](std::optional<ImageDescriptionEditResult> answer) {
        *result = std::move(answer);
        if (hostRef)
            hostRef->remove(*routeId);
    };
    EditorOverlayHost::RouteOptions options;
    options.name = kImageDescriptionRouteName;
    options.barrierColor = QColor(0, 0, 0, 138);
    options.barrierDismissible = true;
    // The one place that calls done, whether the route was closed by a button or by the barrier.
    options.onClosed = [result, done = std::move(done)] {
        if (done)
            done(*result);
    };
    *routeId = host.push(dialog, std::move(options));
    QPointer<QPlainTextEdit> caption_(dialog->captionField());
    // The focus is set on a later turn of the event loop, once push has returned. The dialog is
    // the timer's context, so the call is dropped if the dialog is deleted first.
    QTimer::singleShot(0, dialog, [caption_] {
        if (caption_)
            caption_->setFocus(Qt::OtherFocusReason);
    });
    return *routeId;
}

} // namespace zorv::richtext
