/*
 * Builds the picture chooser and runs it as an awaitable dialog. The link lives in a text
 * controller and in the field, kept equal by two connections; each change of the field is copied
 * to imageUrl, from which build() shows or hides the preview. The preview loads asynchronously and
 * drops answers to outdated requests. Both ways out, the confirmed link and the picked file, close
 * the dialog with a string, which show() turns back into a result; a close without a string means
 * no choice.
 */
#include "features/doc/desktop/dialog/image_select_dialog.h"
#include "moc_image_select_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/editor/richtext/zorv_line_media_image_loader.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/file_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace zorv {

namespace {

// An empty path from the file dialog counts as cancelled and becomes no value, so callers need not
// test for empty strings.
QCoro::Task<std::optional<QString>> imageSelectPickWithFileDialog(QWidget *context) {
    const QString path = ui::openFileName(context ? context->window() : nullptr, QStringLiteral("选择图片"),
                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.svg)"));
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

// Starts from the secondary button style and removes its border and fill, so it reads as plain
// text; a primary one differs only in its foreground colour.
DesktopButton *imageSelectTextButton(const QString &icon, const QString &label, bool primary) {
    return new DesktopButton({.icon = icon,
                              .label = label,
                              .style = [primary](const DesktopTheme &c) {
                                  DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
                                  s.borderWidth = 0;
                                  s.backgroundColor = stateColorAll(Qt::transparent);
                                  if (primary)
                                      s.foregroundColor = stateColorAll(DesktopLayoutTokens::primaryColor(c));
                                  return s;
                              },
                              .iconSize = 16});
}

} // namespace

// chooseFromFolder() reads this at each click, so a replacement takes effect for dialogs that are
// already open.
ImageSelectDialog::PickImage ImageSelectDialog::pickImage = imageSelectPickWithFileDialog;

// A text controller made here is a child of this object and dies with it; one passed in keeps its
// own parent.
ImageSelectController::ImageSelectController(DesktopTextController *url, QObject *parent)
    : ui::MvcController(parent), urlController(url ? url : new DesktopTextController(this)) {}

// Even an empty text is stored as a value, so after the first change imageUrl is set and blank
// links must be tested separately.
void ImageSelectController::updateImageUrl() {
    imageUrl = urlController->text();
    updateView();
}

// A clipboard without text clears the link. The update is called directly because this class does
// not listen to urlController; without a dialog connected to it, imageUrl would keep the old link.
QCoro::Task<> ImageSelectController::pasteImageUrl() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QString text = data && data->hasText() ? data->text() : QString();
    urlController->setText(text);
    updateImageUrl();
    co_return;
}

std::optional<ImageResult> ImageSelectController::confirmedResult() const {
    // A cleared or blank link is no picture.
    if (!imageUrl || imageUrl->trimmed().isEmpty())
        return std::nullopt;
    return ImageResult::file(*imageUrl);
}

ImageSelectPreview::ImageSelectPreview(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageSelectPreview"));
    setFixedHeight(int(ImageSelectDialog::previewHeight));
}

// Called on every rebuild, so a source that already loaded or failed is not loaded again. A fresh
// preview is in the loading state with an empty source, which is why the state is tested too: a
// first call with an empty source still gets through.
void ImageSelectPreview::setSource(const QString &source) {
    if (source == _source && _state != State::loading)
        return;
    _source = source;
    _image = QImage();
    _state = State::loading;
    // Numbers the loads so that only the newest may answer. Typing "a" and then "ab" makes
    // requests 1 and 2; if 1 finishes last, its number no longer matches and its picture is
    // dropped.
    const quint64 request = ++_request;
    const QString text = source.trimmed();
    using Kind = ZorvLineMediaImageLoader::SourceKind;
    // Text without a known prefix is taken as a local path. The prefixes are matched in any letter
    // case, and a file: link is turned into a path first.
    Kind kind = Kind::localFile;
    QString where = text;
    if (text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        kind = Kind::remote;
    else if (text.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive))
        kind = Kind::dataUri;
    else if (text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        where = QUrl(text).toLocalFile();
    // A blank source, or a file: link without a local path, fails at once without asking the
    // loader. The request number has already moved on, so an earlier load cannot overwrite this
    // state.
    if (where.isEmpty()) {
        _state = State::failed;
        update();
        return;
    }
    // The preview may be destroyed while the load runs, hence the guarded pointer. All state is
    // set before load() is called, so a callback that comes immediately is not overwritten
    // afterwards.
    QPointer<ImageSelectPreview> self(this);
    ZorvLineMediaImageLoader::shared().load(kind, where, [self, request](const QImage &image) {
        if (!self || self->_request != request)
            return;
        self->_image = image;
        self->_state = image.isNull() ? State::failed : State::loaded;
        self->update();
    });
    update();
}

void ImageSelectPreview::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the one-pixel border on pixel centres and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesktopLayoutTokens::line(t, 0.12), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(t));
    p.drawRoundedRect(box, 8, 8);
    if (_state == State::loaded) {
        // Fits the picture with 4 pixels free on each side and enlarges small ones too. In a 320
        // by 200 preview the space is 311 by 191, so a 1000 by 500 picture is drawn at 311 by
        // 155.5, centred.
        QSizeF size = _image.size();
        size.scale(box.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        p.drawImage(target, _image);
        return;
    }
    p.setPen(DesktopLayoutTokens::neutralMutedColor(t));
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, _state == State::failed ? QStringLiteral("图片加载失败") : QStringLiteral("加载中..."));
}

ImageSelectDialog::ImageSelectDialog(ImageSelectController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ImageSelectDialog"));
    controller->setParent(this);
    QPointer<ImageSelectDialog> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(new DesktopText(QStringLiteral("添加图片"),
                                        [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }),
                        1, Qt::AlignVCenter);
    _close = new DesktopButton({.icon = QStringLiteral("x"),
                                .tooltip = QStringLiteral("关闭"),
                                .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                .onPressed =
                                    [self] {
                                        if (self)
                                            closeDesktopDialog(self);
                                    },
                                .iconSize = 18});
    _close->setObjectName(QStringLiteral("ImageSelectClose"));
    titleRow->addWidget(_close, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addSpacing(16);

    // 320 wide when the window has room, narrower in a small one.
    auto *content = new DocDialogContent(int(contentWidth));
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    DesktopFieldDecorationOptions options;
    options.hintText = QStringLiteral("请输入图片链接");
    _field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options));
    _field->setObjectName(QStringLiteral("ImageSelectUrlField"));
    // Set before the connections below exist, so an initial text does not reach imageUrl through
    // them; it stays unset until the field changes.
    _field->setText(controller->urlController->text());
    // The right margin keeps long links from running under the paste button, which lies on top of
    // the field as its child.
    _field->edit()->setTextMargins(0, 0, 30, 0);
    _paste = new DesktopButton({.icon = QStringLiteral("clipboard-paste"),
                                .tooltip = QStringLiteral("粘贴图片链接"),
                                .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                .onPressed =
                                    [self] {
                                        if (self)
                                            fireAndForget(self->selectController()->pasteImageUrl());
                                    },
                                .iconSize = 18},
                               _field);
    _paste->setObjectName(QStringLiteral("ImageSelectPaste"));
    _field->installEventFilter(this);
    // Field to controller. The comparison here and in the reverse connection ends the round trip:
    // once both texts are equal, neither side sets the other again.
    connect(_field, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (!self)
            return;
        ImageSelectController *c = self->selectController();
        if (c->urlController->text() != text)
            c->urlController->setText(text);
        c->updateImageUrl();
    });
    connect(controller->urlController, &DesktopTextController::textChanged, this, [self](const QString &text) {
        if (self && self->_field->text() != text)
            self->_field->setText(text);
    });
    inner->addWidget(_field);
    // The slot holds the 16 pixel gap together with the preview, so hiding it removes both.
    _previewSlot = new QWidget;
    auto *previewBox = new QVBoxLayout(_previewSlot);
    previewBox->setContentsMargins(0, 16, 0, 0);
    _preview = new ImageSelectPreview;
    previewBox->addWidget(_preview);
    _previewSlot->hide();
    inner->addWidget(_previewSlot);
    inner->addSpacing(32);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    _folder = imageSelectTextButton(QStringLiteral("folder"), QStringLiteral("从文件夹选择图片..."), false);
    _folder->setObjectName(QStringLiteral("ImageSelectFolder"));
    _folder->setOnPressed([self] {
        if (self)
            fireAndForget(self->chooseFromFolder());
    });
    actions->addWidget(_folder, 0, Qt::AlignLeft);
    actions->addStretch(1);
    _confirm = imageSelectTextButton(QString(), QStringLiteral("确定"), true);
    markDialogDefault(_confirm);
    _confirm->setObjectName(QStringLiteral("ImageSelectConfirm"));
    _confirm->setOnPressed([self] {
        if (self)
            self->confirm();
    });
    actions->addWidget(_confirm, 0, Qt::AlignRight);
    inner->addLayout(actions);
    column->addWidget(content);
    // Must come last: build() uses the paste button, the preview and its slot.
    build();
}

// The cast holds because the constructor accepts no other controller type.
ImageSelectController *ImageSelectDialog::selectController() const {
    return static_cast<ImageSelectController *>(controller());
}

void ImageSelectDialog::build() {
    ImageSelectController *c = selectController();
    // Nothing can be placed or shown until the field exists.
    if (!c || !_field)
        return;
    placePasteButton();
    // A link that was typed shows its picture; a cleared field shows none.
    const bool show = c->imageUrl && !c->imageUrl->trimmed().isEmpty();
    // When the link is cleared the hidden preview keeps its last source, so typing the same link
    // again shows a finished picture without a new load.
    if (show)
        _preview->setSource(*c->imageUrl);
    _previewSlot->setVisible(show);
}

// Puts the button at the field's right end, centred vertically. With a field rectangle from x 0 to
// 319 and a button 30 wide, it starts at 319 - 30 - 2 = 287.
void ImageSelectDialog::placePasteButton() {
    const QRect box = _field->fieldRect();
    const QSize size = _paste->sizeHint();
    _paste->resize(size);
    _paste->move(box.right() - size.width() - 2, box.center().y() - size.height() / 2);
    _paste->raise();
}

// The button is not in a layout, so it has to follow the field's size by hand. The event is passed
// on, not consumed.
bool ImageSelectDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field && event->type() == QEvent::Resize)
        placePasteButton();
    return ui::MvcView::eventFilter(watched, event);
}

void ImageSelectDialog::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesktopLayoutTokens::line(t, 0.12), 1));
    p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(t));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// Closes the dialog in either case; without a usable link the invalid QVariant makes show() return
// no result.
void ImageSelectDialog::confirm() {
    const std::optional<ImageResult> result = selectController()->confirmedResult();
    closeDesktopDialog(this, result ? QVariant(result->path) : QVariant());
}

QCoro::Task<> ImageSelectDialog::chooseFromFolder() {
    QPointer<ImageSelectDialog> self(this);
    // The copy stays in the coroutine, so replacing pickImage while the picker is open does not
    // destroy the function being awaited.
    PickImage pick = pickImage;
    if (!pick)
        co_return;
    const std::optional<QString> path = co_await pick(this);
    // A cancelled picker leaves the chooser open.
    if (!self || !path)
        co_return;
    closeDesktopDialog(self, QVariant(*path));
}

QCoro::Task<std::optional<ImageResult>> ImageSelectDialog::show(QWidget *context) {
    const QVariant result =
        co_await showDesktopDialog(context, [] { return static_cast<QWidget *>(new ImageSelectDialog(new ImageSelectController)); });
    // Only a string counts as an answer; the invalid value of a plain close has another type id.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return ImageResult::file(result.toString());
}

} // namespace zorv
