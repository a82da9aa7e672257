#pragma once
// The floating toolbar over an in-place text edit (320 x 40): five colour dots, a custom
// colour, the font size and the font family of the edited text or label. Its changes apply
// without history; the edit becomes one step when it ends.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/element_values.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace zorv::draw {

class AbstractTextEditingTarget;
class ColorDot;
class InfiniteCanvasController;

class TextEditToolbar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 40;
    // The toolbar's box over an edited box: centred on `centreX` with its lower edge 8 above
    // `boxTop`, moved sideways into a view of that width where it would stick out of it (at
    // its left edge in a view narrower than the toolbar).
    static QRectF placeOver(double centreX, double boxTop, double viewWidth);
    static constexpr Argb kColors[] = {0xFF000000, 0xFFFFFFFF, 0xFFEF4444, 0xFF3B82F6, 0xFF22C55E};
    static constexpr double kFontSizes[] = {14, 18, 24, 32, 48};

    // target: the edit's current target (asked anew at every use); onRestoreFocus: gives the
    // text input its focus back.
    TextEditToolbar(InfiniteCanvasController *controller, std::function<std::unique_ptr<AbstractTextEditingTarget>()> target,
                    std::function<void()> onRestoreFocus, QWidget *parent = nullptr);
    ~TextEditToolbar() override;

    // The listed size nearest to the size; a tie keeps the smaller.
    static double nearestFontSize(double size);
    // "sans", "serif" ("Times New Roman") or "mono" ("Consolas").
    static QString familyKey(const std::optional<QString> &family);

    // Shows the target's colour, size and family.
    void refresh();
    // Applies to the edit when it is still open, then gives the focus back.
    void update(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize);
    QCoro::Task<> showColorPicker();

    QList<ColorDot *> colorDots() const { return _dots; }
    QToolButton *customColorButton() const { return _custom; }
    QToolButton *fontSizeButton() const { return _size; }
    QToolButton *fontFamilyButton() const { return _family; }
    QMenu *fontSizeMenu() const { return _sizeMenu; }
    QMenu *fontFamilyMenu() const { return _familyMenu; }

private:
    QPointer<InfiniteCanvasController> _controller;
    std::function<std::unique_ptr<AbstractTextEditingTarget>()> _target;
    std::function<void()> _onRestoreFocus;
    QList<ColorDot *> _dots;
    QToolButton *_custom = nullptr;
    QToolButton *_size = nullptr;
    QToolButton *_family = nullptr;
    QMenu *_sizeMenu = nullptr;
    QMenu *_familyMenu = nullptr;
    bool _menuChose = false;
};

} // namespace zorv::draw
