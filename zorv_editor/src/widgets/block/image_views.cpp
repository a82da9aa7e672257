/*
 * Draws and drives the controls that float over a picture in the editor: a frame whose edges and
 * corners resize it, a small bar with a menu, and a full-screen preview. The prefix of a view key
 * selects frame or bar, and the picture may be a block of its own or sit in a table cell; both are
 * reached through PictureHolder. The frame and the bar hold the block weakly and lock it on use,
 * so an input that comes after the block is gone does nothing. Copying and saving are coroutines
 * that may outlive the controller, so they test its alive token after each wait before they touch
 * it again.
 */
#include "zorv_editor/widgets/block/image_views.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/file_utils.h"
#include "zorv_ui/app_color.h"
#include "zorv_editor/widgets/block_float_views.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/gesture_views.h"
#include "zorv_editor/widgets/image_size_dialog.h"
#include "zorv_ui/menu_item_button.h"
#include "zorv_editor/widgets/popup/hover_drop_down_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toggle_item.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorv_ui/file_dialogs.h"
#include "zorv_ui/text_scale.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace zorv::editor {
namespace {

// Does nothing when the view context has no host, so callers need not test for one. The controller
// itself must still be alive.
void toast(ZorvEditController *controller, const QString &text) {
    if (auto *host = controller->viewContext.host)
        host->showToast(text);
}

// Gives null both for a null block and for a block that is no picture, so one test of the result
// covers both cases. The raw pointer owns nothing and is good only while the block lives.
PictureHolder *pictureOf(const std::shared_ptr<ZorvBlock> &block) { return dynamic_cast<PictureHolder *>(block.get()); }

bool namesPicture(const PictureHolder *picture, const QString &key) {
    return picture && (picture->frameKey() == key || picture->barKey() == key);
}

} // namespace

bool isImageFloatKey(const QString &key) { return key.startsWith(PictureHolder::frameKeyPrefix) || key.startsWith(PictureHolder::barKeyPrefix); }

// Finds the block a float key belongs to: the given block itself, or a picture inside one of its
// table cells. Null means that neither the block nor any of its cells carries the key.
std::shared_ptr<ZorvBlock> imageBlockOfKey(const std::shared_ptr<ZorvBlock> &block, const QString &key) {
    if (namesPicture(pictureOf(block), key))
        return block;
    if (auto *table = dynamic_cast<TableBlock *>(block.get()))
        for (const auto &row : table->cellRows)
            for (const auto &cell : row)
                if (cell && !cell->isTextCell() && namesPicture(dynamic_cast<PictureHolder *>(&cell->block()), key))
                    return cell->block().shared_from_this();
    return nullptr;
}

// DragResizeContainer.

class DragResizeContainer::HandleWidget : public MoveGestureWidget {
public:
    HandleWidget(DragResizeContainer *owner, Handle which)
        : MoveGestureWidget([owner, which](QMouseEvent &, QPointF delta) {
              // The callback may be empty, in which case a drag has no effect.
              if (owner->_onResize) {
                  const QPointF signedMove = signedDelta(which, delta);
                  owner->_onResize(signedMove.x(), signedMove.y());
              }
          }, owner),
          _which(which) {
        // The name ends in the numeric value of the enum, so reordering Handle renames the grips
        // for whoever looks them up by object name.
        setObjectName(QStringLiteral("resizeHandle%1").arg(int(which)));
        switch (which) {
        case Handle::left:
        case Handle::right: setCursor(Qt::SizeHorCursor); break;
        case Handle::top:
        case Handle::bottom: setCursor(Qt::SizeVerCursor); break;
        case Handle::topLeft:
        case Handle::bottomRight: setCursor(Qt::SizeFDiagCursor); break;
        case Handle::topRight:
        case Handle::bottomLeft: setCursor(Qt::SizeBDiagCursor); break;
        }
        // The bottom edge claims nothing: a drag there belongs to the view below.
        if (which == Handle::bottom)
            setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Handle which() const { return _which; }

private:
    Handle _which;
};

// The sides are created before the corners, and that order matters: resizeEvent raises the handles
// in list order, so the corners end up on top where they overlap the sides. The handles get their
// places only in resizeEvent.
DragResizeContainer::DragResizeContainer(double thickness, std::function<void(double, double)> onResize, QWidget *parent)
    : QWidget(parent), _thickness(thickness), _onResize(std::move(onResize)) {
    setObjectName(QStringLiteral("imageResizeFrame"));
    for (Handle h : {Handle::left, Handle::top, Handle::right, Handle::bottom, Handle::topLeft, Handle::topRight, Handle::bottomLeft,
                     Handle::bottomRight})
        _handles.push_back(new HandleWidget(this, h));
}

QWidget *DragResizeContainer::handle(Handle which) const {
    for (auto *h : _handles)
        if (h->which() == which)
            return h;
    return nullptr;
}

// Converts a pointer move into a size change in which positive means larger, whichever edge is
// pulled. Dragging the left edge by (-10, 3) gives (10, 0): ten wider, with the vertical part
// dropped. The same move on the top left corner gives (10, -3), wider but less high.
QPointF DragResizeContainer::signedDelta(Handle which, QPointF d) {
    switch (which) {
    case Handle::left: return {-d.x(), 0};
    case Handle::top: return {0, -d.y()};
    case Handle::right: return {d.x(), 0};
    case Handle::bottom: return {0, d.y()};
    case Handle::topLeft: return {-d.x(), -d.y()};
    case Handle::topRight: return {d.x(), -d.y()};
    case Handle::bottomLeft: return {-d.x(), d.y()};
    case Handle::bottomRight: return {d.x(), d.y()};
    }
    return {};
}

// Lays the grips along the border and rebuilds the mask from them. With a thickness of 8 and a
// size of 200 by 100, the right strip starts at x = 192 and the bottom right corner is the 8 by 8
// square at (192, 92).
void DragResizeContainer::resizeEvent(QResizeEvent *) {
    const int t = int(std::lround(_thickness));
    const int w = width(), h = height();
    QRegion claimed;
    for (auto *handle : _handles) {
        QRect r;
        switch (handle->which()) {
        case Handle::left: r = QRect(0, 0, t, h); break;
        case Handle::top: r = QRect(0, 0, w, t); break;
        case Handle::right: r = QRect(w - t, 0, t, h); break;
        case Handle::bottom: r = QRect(0, h - t, w, t); break;
        case Handle::topLeft: r = QRect(0, 0, t, t); break;
        case Handle::topRight: r = QRect(w - t, 0, t, t); break;
        case Handle::bottomLeft: r = QRect(0, h - t, t, t); break;
        case Handle::bottomRight: r = QRect(w - t, h - t, t, t); break;
        }
        handle->setGeometry(r);
        // Raising in list order keeps each corner above the side strips that run through it;
        // otherwise a corner drag would reach a side grip and change one dimension only.
        handle->raise();
        // The bottom strip is left out of the mask, but the two bottom corners are added on their
        // own, so they can still be dragged.
        if (handle->which() != Handle::bottom)
            claimed += r;
    }
    // Only the handles take the pointer; the picture and the bottom band pass it on.
    setMask(claimed);
}

// The bar.

ImageFloatBar::ImageFloatBar(YsEditController &controller, std::shared_ptr<ZorvBlock> block, QWidget *parent)
    : QWidget(parent), _controller(controller), _block(block) {
    setObjectName(QStringLiteral("imageFloatBar"));
    auto colour = [] { return ui::appColor().primary(); };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    row->addStretch(1);
    // Wraps an action so that the block is locked at the moment of the click, not when the button
    // is built. The bar can be given another block by setBlock, and the buttons then act on that
    // one without being rebuilt.
    auto withImage = [this](auto action) {
        return [this, action] {
            if (auto block = _block.lock(); block && pictureOf(block))
                action(block);
        };
    };
    _info = makeBlockIconButton(QStringLiteral("info"), 16, colour, withImage([this](const std::shared_ptr<ZorvBlock> &b) {
        ImageActions::showImageInfo(b, window());
    }), this);
    _preview = makeBlockIconButton(QStringLiteral("eye"), 16, colour, withImage([](const std::shared_ptr<ZorvBlock> &b) {
        ImageActions::previewImage(b);
    }), this);
    // The menu's entries act on the block the bar shows when one is chosen.
    HoverDropDownMenu::Settings menu;
    const QStringList entries = imageMenuEntries();
    // Each entry carries its index, which runMenuEntry switches on. The guarded pointer makes a
    // choice harmless if the bar has been destroyed by the time it is made.
    for (int i = 0; i < entries.size(); ++i)
        menu.items.append(ui::MenuItemButton::Settings{QIcon(), QIcon(), entries[i], [self = QPointer<ImageFloatBar>(this), i] {
            if (self)
                self->runMenuEntry(i);
        }, {}});
    // The menu calls this to get the button it hangs from, so _more is set by the builder and not
    // by the constructor directly. The controller is held through a guarded pointer because the
    // button's click handler may run after it is gone.
    menu.builder = [this, colour](QWidget *context, ui::CustomMenuController *controller) -> QWidget * {
        QPointer<ui::CustomMenuController> opener(controller);
        _more = makeBlockIconButton(QStringLiteral("ellipsis-vertical"), 16, colour, [opener] {
            if (opener)
                opener->open();
        }, context);
        _more->setObjectName(QStringLiteral("imageMoreButton"));
        return _more;
    };
    // The settings are moved into the menu, so the items and the builder must be complete before
    // this point.
    _menu = new HoverDropDownMenu(std::move(menu), this);
    _menu->setObjectName(QStringLiteral("imageMoreMenu"));
    _info->setObjectName(QStringLiteral("imageInfoButton"));
    _preview->setObjectName(QStringLiteral("imagePreviewButton"));
    for (QWidget *w : {static_cast<QWidget *>(_info), static_cast<QWidget *>(_preview), static_cast<QWidget *>(_menu)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    resize(sizeHint().width(), 24);
}

// Points an existing bar at a block and theme, so one widget can be reused. The width is taken
// anew from the size hint, while the height stays 24.
void ImageFloatBar::setBlock(std::shared_ptr<ZorvBlock> block, bool dark) {
    _block = block;
    _dark = dark;
    resize(sizeHint().width(), 24);
    update();
}

// The order of these texts is a contract with runMenuEntry, which knows the entries by position
// only. Inserting or moving one here means renumbering the cases there.
QStringList imageMenuEntries() {
    return {QStringLiteral("复制图片"), QStringLiteral("打开文件"), QStringLiteral("打开文件夹"), QStringLiteral("调整图片大小"),
            QStringLiteral("保存到文件")};
}

void ImageFloatBar::openMenu() { _menu->controller()->open(); }

// Holds a strong reference for the length of the call and hands it by value to the coroutines, so
// the block survives their waits even if the document drops it. An index without a case does
// nothing.
void ImageFloatBar::runMenuEntry(int which) {
    const std::shared_ptr<ZorvBlock> image = _block.lock();
    if (!pictureOf(image))
        return;
    // Saving uses the window only after it has waited for the file, so it gets a guarded pointer
    // that turns null if the window is closed in the meantime.
    QPointer<QWidget> parentWindow = window();
    switch (which) {
    case 0: fireAndForget(ImageActions::copyImage(image)); break;
    case 1: fireAndForget(ImageActions::openImagePath(image)); break;
    case 2: fireAndForget(ImageActions::openImageDir(image)); break;
    case 3: ImageActions::showSizeAdjustmentDialog(image, parentWindow); break;
    case 4: fireAndForget(ImageActions::saveImageToLocal(image, parentWindow)); break;
    }
}

void ImageFloatBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_dark ? QColor(0xFF36343B) : QColor(0xFFE6E0E9));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

// The views of a picture block.

QWidget *imageFloatView(YsEditController &controller, const PopupPositionWidget &view, const std::shared_ptr<ZorvBlock> &block,
                        QWidget *existing, QWidget *parent, bool dark) {
    if (view.key.startsWith(PictureHolder::frameKeyPrefix)) {
        auto *frame = qobject_cast<DragResizeContainer *>(existing);
        if (!frame) {
            // The frame's callback is stored in the widget, so a strong reference here would keep
            // a removed block alive for as long as its frame.
            const std::weak_ptr<ZorvBlock> weak = block;
            frame = new DragResizeContainer(8, [weak](double dx, double dy) {
                if (PictureHolder *picture = pictureOf(weak.lock()))
                    picture->updateImageSize(dx, dy);
            }, parent);
        }
        return frame;
    }
    if (view.key.startsWith(PictureHolder::barKeyPrefix)) {
        auto *bar = qobject_cast<ImageFloatBar *>(existing);
        if (!bar)
            bar = new ImageFloatBar(controller, block, parent);
        // Runs for new and reused bars alike, because the constructor does not take the theme and
        // a reused bar may still hold another block.
        bar->setBlock(block, dark);
        return bar;
    }
    return nullptr;
}

// Actions.

std::function<QString(QWidget *, const QString &, const QString &)> &ImageActions::savePathPicker() {
    static std::function<QString(QWidget *, const QString &, const QString &)> picker =
        [](QWidget *parent, const QString &name, const QString &filter) {
            return ui::saveFileName(parent, QString(), name, filter);
        };
    return picker;
}

// Puts the picture on the clipboard in several forms at once. Everything needed from the block is
// taken before the first wait; after that, the code works on its own copies and on pointers
// guarded by the alive token.
QCoro::Task<> ImageActions::copyImage(std::shared_ptr<ZorvBlock> block) {
    if (!pictureOf(block))
        co_return;
    ZorvEditController *controller = block->controller;
    // The controller is a raw pointer that the coroutine does not own. This token expires with it
    // and is the only thing that may be consulted after a wait.
    const std::weak_ptr<int> alive = controller->aliveToken();
    CopyService *service = controller->copyService;
    ZorvAssetsFileManager *assets = controller->assetsFileManager;
    // The range from 0 to 1 covers the picture as a single position. The kind is checked before
    // the static_cast below, which would otherwise be undefined for another element type.
    std::unique_ptr<ZovElement> element = block->copyElement(TextPosition{0}, TextPosition{1});
    if (!element || element->kind() != ElementKind::image)
        co_return;
    const QString id = static_cast<const ZovImageElement &>(*element).id;
    const QString body = element->getHtml();
    const QString text = element->getText();
    if (service) {
        ElementList list;
        // The cache takes ownership of what it is given, so it gets a clone.
        list.push_back(element->clone());
        co_await service->saveCopyCache(std::move(list));
    }
    if (alive.expired())
        co_return;
    // Read after the cache has been saved, so that the id written into the HTML belongs to this
    // copy. Without a service or an id the attribute stays empty.
    const QString copyId = service && service->copyId() ? *service->copyId() : QString();
    std::optional<ZorvAssetsFile> info;
    if (assets)
        info = co_await assets->getFileInfo(id);
    if (alive.expired())
        co_return;
    // One item: the editor's own HTML (its paste takes the cached copy), the plain text and the
    // file found by id, so that other programs can take the file.
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"></meta></head><body copyid='") + copyId +
                  QStringLiteral("'>") + body + QStringLiteral("</body></html>"));
    mime->setText(text);
    // The file link is optional: if the asset manager does not know a path, the HTML and the text
    // are still copied.
    if (info && info->path && !info->path->isEmpty())
        mime->setUrls({QUrl::fromLocalFile(*info->path)});
    QGuiApplication::clipboard()->setMimeData(mime);
    toast(controller, QStringLiteral("复制成功！"));
}

// Looks up the stored file, reads it on a worker, asks for a target and writes it there. Failures
// that throw end in the one handler at the bottom; a missing file and a cancelled dialog are
// ordinary outcomes with their own messages.
QCoro::Task<> ImageActions::saveImageToLocal(std::shared_ptr<ZorvBlock> block, QPointer<QWidget> parent) {
    const PictureHolder *picture = pictureOf(block);
    if (!picture)
        co_return;
    ZorvEditController *controller = block->controller;
    const std::weak_ptr<int> alive = controller->aliveToken();
    ZorvAssetsFileManager *assets = controller->assetsFileManager;
    // Copied before the first wait, so the lookup does not depend on the element staying
    // unchanged.
    const QString id = picture->pictureElement().id;
    try {
        std::optional<ZorvAssetsFile> info;
        if (assets)
            info = co_await assets->getFileInfo(id);
        if (alive.expired())
            co_return;
        if (!info || !info->path || info->path->isEmpty()) {
            toast(controller, QStringLiteral("找不到图片文件"));
            co_return;
        }
        const QString path = *info->path;
        // The extension is what follows the last dot, in lower case, while the base stops at the
        // first dot. A stored "photo.v2.PNG" gives "png" and "photo", so the suggested name is
        // "photo.png".
        const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
        const int dot = fileName.lastIndexOf(u'.');
        const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
        const QString base = fileName.left(fileName.indexOf(u'.') < 0 ? fileName.size() : fileName.indexOf(u'.'));
        // Runs off the calling thread, so it captures the path by value and touches neither block
        // nor controller. A file that cannot be opened comes back as no value, which keeps it
        // apart from an empty file.
        std::function<std::optional<QByteArray>()> read = [path]() -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        };
        const std::optional<QByteArray> bytes = co_await zorv::onWorker(read);
        if (alive.expired())
            co_return;
        // Tested after the alive check, so a failed read is reported only while there is still a
        // controller to report it to.
        if (!bytes)
            throw std::runtime_error("cannot read " + path.toStdString());
        QString filter;
        if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
            filter = QStringLiteral("JPEG (*.jpg *.jpeg)");
        else if (extension == QLatin1String("png"))
            filter = QStringLiteral("PNG (*.png)");
        else if (extension == QLatin1String("gif"))
            filter = QStringLiteral("GIF (*.gif)");
        else
            filter = QStringLiteral("*.") + extension;
        const QString target = savePathPicker()(parent, base + u'.' + extension, filter);
        // The controller may have gone while the user was choosing a path, so the token is tested
        // again although nothing was awaited here.
        if (alive.expired())
            co_return;
        if (target.isEmpty()) {
            toast(controller, QStringLiteral("保存已取消"));
            co_return;
        }
        QSaveFile out(target);
        // QSaveFile writes to a temporary file and puts it in place of the target in commit(). The
        // chain stops at the first failure, and a short write counts as one, so an existing target
        // keeps its old content unless all bytes were written.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(*bytes) != bytes->size() || !out.commit())
            throw std::runtime_error(out.errorString().toStdString());
        toast(controller, QStringLiteral("图片已保存：") + target);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        LogUtil::print(QStringLiteral("Save image error: ") + message);
        // The error is logged in any case, but the toast needs the controller, which may be gone
        // by now. Only the first line of the message is shown.
        if (!alive.expired())
            toast(controller, QStringLiteral("保存失败: ") + message.section(u'\n', 0, 0));
    }
}

namespace {

// Where the block's picture is stored on this device, when it is known.
QCoro::Task<std::optional<QString>> storedPicturePath(std::shared_ptr<ZorvBlock> block) {
    const PictureHolder *picture = pictureOf(block);
    ZorvAssetsFileManager *assets = picture ? block->controller->assetsFileManager : nullptr;
    if (!assets)
        co_return std::nullopt;
    const QString id = picture->pictureElement().id;
    const std::optional<ZorvAssetsFile> info = co_await assets->getFileInfo(id);
    if (!info || !info->path || info->path->isEmpty())
        co_return std::nullopt;
    co_return *info->path;
}

} // namespace

QCoro::Task<> ImageActions::openImagePath(std::shared_ptr<ZorvBlock> block) {
    const std::optional<QString> path = co_await storedPicturePath(std::move(block));
    if (path)
        co_await FileUtils::openFile(*path);
}

QCoro::Task<> ImageActions::openImageDir(std::shared_ptr<ZorvBlock> block) {
    const std::optional<QString> path = co_await storedPicturePath(std::move(block));
    // Opens the directory that contains the file, not the file itself.
    if (path)
        co_await FileUtils::openFolder(QFileInfo(*path).absolutePath());
}

// Offers the natural and the currently shown size in a dialog and applies the chosen one. The
// block is held weakly in the callback, so a size confirmed after the block is gone is ignored.
void ImageActions::showSizeAdjustmentDialog(const std::shared_ptr<ZorvBlock> &block, QWidget *parent) {
    const PictureHolder *picture = pictureOf(block);
    if (!picture)
        return;
    const QSize natural = picture->pictureSize();
    const std::weak_ptr<ZorvBlock> weak = block;
    showImageSizeAdjustmentDialog(parent, natural.width(), natural.height(), [weak](double w, double h) {
        if (PictureHolder *target = pictureOf(weak.lock()))
            target->setImageSize(w, h);
    }, picture->shownSize().width(), picture->shownSize().height(), block->controller->viewContext.devicePixelRatio);
}

// Returns without waiting for the user. The dialog deletes itself on closing, so the returned
// pointer must not be kept beyond that.
QWidget *ImageActions::showImageInfo(const std::shared_ptr<ZorvBlock> &block, QWidget *parent) {
    const PictureHolder *picture = pictureOf(block);
    if (!picture)
        return nullptr;
    const ZovImageElement &e = picture->pictureElement();
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("imageInfoDialog"));
    dialog->setWindowTitle(QStringLiteral("图片信息"));
    dialog->resize(500, 400);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("图片信息"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(ui::scaledTextPixels(18));
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    const QSize natural = picture->pictureSize();
    auto *text = new QLabel(QStringLiteral("文件名：") + e.file + QStringLiteral("\n\n 尺寸：") + QString::number(natural.width()) +
                            QStringLiteral(" * ") + QString::number(natural.height()));
    text->setObjectName(QStringLiteral("imageInfoText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text, 1);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

// Opens a window over all pictures of the document, starting at the one that was clicked. The
// window has no parent and deletes itself on closing, so the caller does not own the result.
QWidget *ImageActions::previewImage(const std::shared_ptr<ZorvBlock> &block) {
    const PictureHolder *picture = pictureOf(block);
    if (!picture)
        return nullptr;
    const QString shownId = picture->pictureElement().id;
    // Every picture of the document in order: picture blocks, and the picture cells of tables
    // row by row; each read by id.
    ZorvAssetsFileManager *assets = block->controller->assetsFileManager;
    std::vector<MultiSourceFileImage> pictures;
    std::vector<QString> ids;
    // Fills both lists together, so that an index found in ids is also the right index in
    // pictures.
    auto add = [&](const QString &id) {
        pictures.push_back(ImageBlock::providerFor(assets, id));
        ids.push_back(id);
    };
    for (const auto &b : block->controller->blockManager.blocks) {
        if (auto image = std::dynamic_pointer_cast<ImageBlock>(b)) {
            // Deleted blocks can still be in the block list and must not show up while paging.
            if (!image->deleted)
                add(image->imageElement().id);
        } else if (auto *table = dynamic_cast<TableBlock *>(b.get())) {
            for (const auto &row : table->cellRows)
                for (const auto &cell : row)
                    if (auto *picture = cell ? dynamic_cast<ImageTableCell *>(&cell->block()) : nullptr)
                        add(picture->imageElement().id);
        }
    }
    // Matches by id, so the first picture with that id is taken. An id that is not in the list
    // starts the preview at the first picture.
    const auto found = std::find(ids.begin(), ids.end(), shownId);
    const int start = found == ids.end() ? 0 : int(found - ids.begin());
    // Keeps the window from opening without a picture. The start index is already 0 here, since
    // nothing can be found in an empty list, and so fits the single entry.
    if (pictures.empty())
        add(shownId);
    auto *window = new ImagePreviewWindow(std::move(pictures), start);
    window->showFullScreen();
    return window;
}

// ImagePreviewWindow.

ImagePreviewWindow::ImagePreviewWindow(std::vector<MultiSourceFileImage> pictures, int start)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), _pictures(std::move(pictures)) {
    setObjectName(QStringLiteral("imagePreviewWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // Limits the start to a valid index: 5 with three pictures becomes 2. The inner max keeps the
    // upper bound at 0 for an empty list, because std::clamp is undefined when the upper bound is
    // below the lower.
    showIndex(std::clamp(start, 0, std::max(0, count() - 1)));
}

// Switches to a picture and clears the old one first, so a slow load shows black instead of the
// previous picture. The index must be in range; callers see to that.
void ImagePreviewWindow::showIndex(int index) {
    if (_pictures.empty())
        return;
    _index = index;
    _image = QImage();
    const std::weak_ptr<int> alive = _alive;
    QPointer<ImagePreviewWindow> self(this);
    // Read by id through the asset manager, never from a stored path.
    auto picture = _pictures[std::size_t(index)].resolve([self, alive, index](std::shared_ptr<const DecodedPicture> p) {
        // A late result is dropped if the window is gone or has moved on. If the user pages from 2
        // to 3 before picture 2 arrives, _index is 3 and the result for 2 must not replace what is
        // shown.
        if (!self || alive.expired() || self->_index != index)
            return;
        // A null result means that there is no picture to show, and the window stays black.
        self->_image = p ? p->image : QImage();
        self->update();
    });
    // The picture may be available at once, in which case it comes as the return value; otherwise
    // the callback delivers it.
    if (picture)
        _image = picture->image;
    update();
}

void ImagePreviewWindow::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape: close(); return;
    // At either end of the list the arrow keys are still consumed but change nothing; paging does
    // not wrap around.
    case Qt::Key_Left:
        if (_index > 0)
            showIndex(_index - 1);
        return;
    case Qt::Key_Right:
        if (_index + 1 < count())
            showIndex(_index + 1);
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void ImagePreviewWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_image.isNull())
        return;
    // Shrinks a large picture to fit but never enlarges a small one. In a 1920 by 1080 window, a
    // 400 by 300 picture would fit at 1440 by 1080, which is wider than the original, so it is
    // drawn at 400 by 300 from (760, 390). One of 3840 by 1080 becomes 1920 by 540 and starts at y
    // = 270.
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF shown = fitted.width() > _image.width() ? QSizeF(_image.size()) : fitted;
    const QRectF box(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, _image);
}

} // namespace zorv::editor
