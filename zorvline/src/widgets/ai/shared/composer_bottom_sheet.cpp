/*
 * Shows a widget as a sheet along the bottom of the window's popup layer and offers helpers for
 * filling and refreshing such sheets. The content goes into a panel that paints the background and
 * handle, the panel into a host that positions it and paints its shadow, and the host into the
 * popup overlay. Resizing the host recomputes the panel's place from the height fraction. The tab
 * helper empties its layout through clearComposerLayout before adding buttons, so it can be called
 * again for each new selection.
 */
#include "widgets/ai/shared/composer_bottom_sheet.h"

#include "theme/desktop_theme_context.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_shadow.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
namespace {

constexpr double kSheetRadius = 20;

class ComposerSheetPanel : public QWidget {
public:
    explicit ComposerSheetPanel(QWidget *content) {
        setObjectName(QStringLiteral("ComposerBottomSheet"));
        auto *column = new QVBoxLayout(this);
        // The top margin of 18 leaves room for the handle, which paintEvent draws from y 7 to 11.
        column->setContentsMargins(0, 18, 0, 12);
        column->setSpacing(0);
        column->addWidget(content, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the top corners are curved; the bottom ones stay square because they lie on the
        // window's edge.
        QPainterPath path;
        const QRectF r = QRectF(rect());
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + kSheetRadius);
        path.quadTo(r.left(), r.top(), r.left() + kSheetRadius, r.top());
        path.lineTo(r.right() - kSheetRadius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + kSheetRadius);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, DesktopLayoutTokens::neutralBackgroundColor(c));
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralLineColor(c, 0.18));
        p.drawRoundedRect(QRectF(r.center().x() - 18, 7, 36, 4), 2, 2);
    }
};

class ComposerSheetHost : public QWidget {
public:
    ComposerSheetHost(QWidget *panel, double fraction) : _panel(panel), _stack(new ui::PopupStack(this)), _fraction(fraction) {
        setAttribute(Qt::WA_TranslucentBackground);
        // 400 by 800 is a stand-by layer size until the first resizeEvent supplies the real one.
        // With a fraction of 0.65 it gives a panel 520 high, starting at y 280.
        _stack->addPopup(panel, position(QSizeF(400, 800)));
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _stack->setGeometry(rect());
        _stack->setPopupPosition(_panel, position(QSizeF(size())));
    }
    void paintEvent(QPaintEvent *) override {
        if (!_panel)
            return;
        QPainter p(this);
        // The host paints the shadow because it falls outside the panel's rectangle, where the
        // panel itself cannot draw.
        paintBoxShadow(p, QRectF(_panel->geometry()), kSheetRadius,
                       elevationShadow(12, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme())));
    }

private:
    ui::PopupPosition position(QSizeF layer) const {
        ui::PopupPosition p;
        // Rounded to whole pixels, and the top is derived from the rounded height, so the two
        // always add up to the layer's height. A layer 801 high at 0.65 gives 521 and a top of
        // 280.
        const double h = std::round(layer.height() * _fraction);
        p.size = QSizeF(layer.width(), h);
        p.topLeft = QPointF(0, layer.height() - h);
        return p;
    }
    QPointer<QWidget> _panel;
    ui::PopupStack *_stack;
    double _fraction;
};

} // namespace

// Takes over the content in either case: without an overlay it is deleted before null is returned,
// so a caller must not use it after a null result.
ui::PopupWindowWidget *showComposerBottomSheet(QWidget *context, QWidget *content, double heightFraction) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay) {
        delete content;
        return nullptr;
    }
    auto *popup = overlay->showPopup(new ComposerSheetHost(new ComposerSheetPanel(content), heightFraction), true);
    popup->setBarrierColor(QColor(0, 0, 0, 90));
    return popup;
}

void clearComposerLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // A nested layout is its own item, so it is emptied first and then freed by the delete
        // below. For a widget that delete frees only the wrapper item, not the widget.
        if (QLayout *inner = item->layout())
            clearComposerLayout(inner);
        delete item;
    }
}

void rebuildOnThemeChange(QWidget *owner, std::function<void()> rebuild) {
    // Starting a running timer restarts it, so several theme changes in a row end in one rebuild.
    // The timer is a child of the owner and both connections end with it, so no rebuild runs after
    // the owner is gone.
    auto *due = new QTimer(owner);
    due->setSingleShot(true);
    due->setInterval(0);
    QObject::connect(due, &QTimer::timeout, owner, std::move(rebuild));
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, due, [due] { due->start(); });
}

void fillComposerSheetTabs(QLayout *tabs, const QStringList &labels, int selected, const QString &objectName,
                           std::function<void(int)> onSelect) {
    clearComposerLayout(tabs);
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new DesktopButton({.label = labels[i],
                                       .style = [marked = i == selected](const DesktopTheme &t) {
                                           DesktopButtonStyle s = marked ? DesktopLayoutTokens::primaryButtonStyle(t)
                                                                         : DesktopLayoutTokens::secondaryButtonStyle(t);
                                           // The preset's fixed size is dropped so that the
                                           // Expanding policy below can share the row's width
                                           // between the tabs; only a height of at least 30 is
                                           // asked for.
                                           s.fixedSize.reset();
                                           s.minimumSize = QSizeF(0, 30);
                                           return s;
                                       },
                                       .onPressed = [onSelect, i] {
                                           if (onSelect)
                                               onSelect(i);
                                       }});
        tab->setObjectName(objectName);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(tab);
    }
}

} // namespace zorv
