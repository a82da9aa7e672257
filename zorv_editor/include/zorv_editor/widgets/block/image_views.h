#pragma once
// The widgets of a picture block or a table's picture cell over the editor: the resize frame of eight handles around the
// picture, the bar of actions above it while the caret stands in it, and the actions
// themselves (copy, open, reveal, size, save, preview, information).
#include "zorv_editor/editor/block/image_block.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace zorv::editor {

class HoverDropDownMenu;
class ImageBlock;
class YsEditController;
class ZorvBlock;
struct PopupPositionWidget;

bool isImageFloatKey(const QString &key);
// The picture block, or the picture cell of a table block, whose floating view the key names.
std::shared_ptr<ZorvBlock> imageBlockOfKey(const std::shared_ptr<ZorvBlock> &block, const QString &key);
QWidget *imageFloatView(YsEditController &controller, const PopupPositionWidget &view, const std::shared_ptr<ZorvBlock> &block,
                        QWidget *existing, QWidget *parent, bool dark);

// A frame of eight handles of thickness t around a child area; each move of a pointer pressed
// on a handle reports (dx, dy) signed so that outwards is positive. The bottom edge claims no
// pointer: a press there reaches the view below.
class DragResizeContainer : public QWidget {
    Q_OBJECT
public:
    enum class Handle { left, top, right, bottom, topLeft, topRight, bottomLeft, bottomRight };
    DragResizeContainer(double thickness, std::function<void(double dx, double dy)> onResize, QWidget *parent = nullptr);
    QWidget *handle(Handle which) const;
    // The signed change a handle reports for a pointer move of (dx, dy).
    static QPointF signedDelta(Handle which, QPointF delta);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class HandleWidget;
    double _thickness;
    std::function<void(double, double)> _onResize;
    std::vector<HandleWidget *> _handles;
};

// The bar above a picture: information, preview and a menu of actions.
class ImageFloatBar : public QWidget {
    Q_OBJECT
public:
    ImageFloatBar(YsEditController &controller, std::shared_ptr<ZorvBlock> block, QWidget *parent);
    void setBlock(std::shared_ptr<ZorvBlock> block, bool dark);
    QWidget *infoButton() const { return _info; }
    QWidget *previewButton() const { return _preview; }
    QWidget *moreButton() const { return _more; }
    // The "more" menu of actions, opened by a click on its button (hovering opens nothing).
    HoverDropDownMenu *menu() const { return _menu; }
    // Opens the menu of actions below the more button (above it without room below).
    void openMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void runMenuEntry(int which);
    YsEditController &_controller;
    std::weak_ptr<ZorvBlock> _block;
    QWidget *_info = nullptr;
    QWidget *_preview = nullptr;
    QWidget *_more = nullptr;
    HoverDropDownMenu *_menu = nullptr;
    bool _dark = false;
};

// The menu's entries in order.
QStringList imageMenuEntries();

// The actions of a picture block or a table's picture cell (a block that is a PictureHolder; any
// other block does nothing).
struct ImageActions {
    // Copies the picture as one clipboard item: the editor's HTML with its copy id, plain text
    // and the file's address, the file found by id.
    static QCoro::Task<> copyImage(std::shared_ptr<ZorvBlock> block);
    static QCoro::Task<> saveImageToLocal(std::shared_ptr<ZorvBlock> block, QPointer<QWidget> parent);
    static QCoro::Task<> openImagePath(std::shared_ptr<ZorvBlock> block);
    static QCoro::Task<> openImageDir(std::shared_ptr<ZorvBlock> block);
    static void showSizeAdjustmentDialog(const std::shared_ptr<ZorvBlock> &block, QWidget *parent);
    static QWidget *showImageInfo(const std::shared_ptr<ZorvBlock> &block, QWidget *parent);
    static QWidget *previewImage(const std::shared_ptr<ZorvBlock> &block);
    // Where a save goes: the file dialog, replaced in tests. Gets the suggested name and the
    // filter; an empty answer cancels.
    static std::function<QString(QWidget *parent, const QString &name, const QString &filter)> &savePathPicker();
};

// A frameless full-screen window paging through pictures with the arrow keys; Escape closes it.
class ImagePreviewWindow : public QWidget {
    Q_OBJECT
public:
    ImagePreviewWindow(std::vector<MultiSourceFileImage> pictures, int start);
    int index() const { return _index; }
    int count() const { return int(_pictures.size()); }
    // The picture shown, once loaded.
    const QImage &shown() const { return _image; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showIndex(int index);
    std::vector<MultiSourceFileImage> _pictures;
    int _index = 0;
    QImage _image;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace zorv::editor
