#pragma once
// The phone drawboard's floating tool bar: the seven everyday tools in a row that scrolls
// sideways, the drawing colour with its popup of the 19 preset colours and a custom colour, and
// the button of the sheet with all further tools. It follows the canvas's active tool and brush.
#include "zorv_draw/elements/canvas_element.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace zorv {

class MobileToolbarPopupWatch;
class ZorvDrawContentController;

// An icon button of the bar (at least 44 × 44) whose icon sits in a 32 × 32 selection frame,
// the frame keyed "mobile-toolbar-selection-" and the label.
class MobileToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    MobileToolbarButton(QString icon, QString label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QWidget *selectionFrame() const { return _frame; }
    // The colour button shows a dot of this colour instead of an icon.
    void setIndicatorColor(std::optional<draw::Argb> color);
    QSize sizeHint() const override { return QSize(44, 44); }
    QSize minimumSizeHint() const override { return QSize(44, 44); }
    const QString &label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _icon;
    QString _label;
    bool _selected = false;
    bool _hovered = false;
    double _frameOpacity = 0; // animated over 120 ms
    QVariantAnimation *_frameAnimation;
    QWidget *_frame;
    QWidget *_indicator = nullptr;
    std::optional<draw::Argb> _indicatorColor;
};

class MobileDrawboardToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr double kPopupHeight = 52;

    explicit MobileDrawboardToolbar(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    ~MobileDrawboardToolbar() override;
    // Another controller with another canvas: listens there and closes the popup.
    void setController(ZorvDrawContentController *controller);

    MobileToolbarButton *toolButton(const QString &label) const;
    QList<MobileToolbarButton *> toolButtons() const { return _tools; }
    MobileToolbarButton *colorButton() const { return _color; }
    MobileToolbarButton *moreButton() const { return _more; }
    // The popup's card while it shows.
    QWidget *colorPopup() const;
    bool isMoreSheetOpen() const { return _moreSheetOpen; }

    // Where the popup goes for a button in an overlay of that size (overlay coordinates).
    static QRectF colorPopupGeometry(QSizeF overlay, QRectF button);
    // The brush in that colour, its fill in that colour at 12 %.
    void applyDrawingColor(draw::Argb color);
    void showColorPopup();
    void dismissColorPopup(bool rebuild = true);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void selectTool(const QString &toolId);
    void handleColorPressed();
    void openCustomColor();
    void openMoreSheet();
    void listen();

    QPointer<ZorvDrawContentController> _controller;
    QPointer<QObject> _canvasKey;
    QList<MobileToolbarButton *> _tools;
    QStringList _toolIds;
    MobileToolbarButton *_color = nullptr;
    MobileToolbarButton *_more = nullptr;
    bool _moreSheetOpen = false;
    QPointer<QWidget> _colorPopupEntry;
    std::unique_ptr<MobileToolbarPopupWatch> _popupWatch;
};

} // namespace zorv
