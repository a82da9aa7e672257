/*
 * Opens the editor's popups with its own sizes and makes the entries that fill them. Both drop
 * menu functions fill a settings object and pass it to one shared coroutine, which shows the menu
 * in the context's overlay and finishes when it has closed. Entries carry functions that create
 * their widgets, so building an entry makes no widget yet.
 */
#include "zorv_editor/widgets/popup/edit_popups.h"

#include "zorv_ui/popup_overlay.h"

#include <QPainter>

namespace zorv::editor {
namespace {

constexpr double kSplitHeight = 10;
constexpr double kSplitLineMargin = 4;

// The separator's line: 0.5 high in the hint colour at 0.1, centred in its 10 of height.
class DropSplitLine : public QWidget {
public:
    DropSplitLine() {
        setObjectName(QStringLiteral("ContextMenuSplit"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // 2 * 4 + 1 = 9, which still fits into the 10 that dropSplit gives the entry.
        setMinimumHeight(int(2 * kSplitLineMargin + 1));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor line = palette().color(QPalette::PlaceholderText);
        line.setAlphaF(0.1f);
        p.fillRect(QRectF(0, height() / 2.0 - 0.25, width(), 0.5), line);
    }
};

// A text of a row, elided to its room; a hint takes the hint colour.
class DropRowText : public QWidget {
public:
    DropRowText(QString text, bool hint) : _text(std::move(text)), _hint(hint) {
        setObjectName(hint ? QStringLiteral("DropRowHint") : QStringLiteral("DropRowTitle"));
        // The text is also a dynamic property, so it can be read through QObject without this
        // file-local class.
        setProperty("text", _text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return _text; }
    // The extra pixel keeps a text that gets exactly this width from being elided.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text) + 1, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Hand-drawn text doesn't grey out by itself, so the disabled colours are picked here.
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        p.setPen(palette().color(group, _hint ? QPalette::PlaceholderText : QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | (_hint ? Qt::AlignTrailing : Qt::AlignLeading),
                   fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
    bool _hint;
};

// The settings come by value because a coroutine's frame must own what it uses. Without an overlay
// it finishes at once, so a caller can't tell that from a closed menu. Nothing after the await
// touches the context or the popup.
QCoro::Task<> showMenu(QWidget *context, ui::DropMenuWidget::Settings settings, bool modal) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay)
        co_return;
    ui::PopupWindowWidget *popup = overlay->showPopup(new ui::DropMenuWidget(std::move(settings)), modal, modal);
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
}

} // namespace

QCoro::Task<> showPopupWindow(QWidget *context, QWidget *child) {
    co_await ui::showPopupWindow(context, child, false);
}

QCoro::Task<> showCustomDropMenu(std::function<QWidget *(QWidget *popupContext)> builder, QWidget *context) {
    ui::CustomDropMenuOptions options;
    options.alignment = Alignment::bottomLeft;
    options.fallbackAlignment = Alignment::bottomRight;
    options.takeFocus = false;
    co_await ui::showCustomDropMenu(std::move(builder), context, kCustomDropMenuHeight, kCustomDropMenuWidth,
                                    options);
}

QCoro::Task<> showDropMenu(QWidget *context, QList<ui::DropMenu> entries) {
    ui::DropMenuWidget::Settings settings;
    settings.anchorRect = ui::anchorOf(context);
    settings.items = std::move(entries);
    settings.width = kDropMenuWidth;
    settings.itemHeight = kDropMenuItemHeight;
    co_await showMenu(context, std::move(settings), true);
}

// The rect goes to the menu unmapped, so the caller must give it in the overlay's coordinates, as
// SlashMenuView does with its anchor.
QCoro::Task<> showMouseDropMenu(QWidget *context, QRectF rect, QList<ui::DropMenu> entries) {
    ui::DropMenuWidget::Settings settings;
    settings.anchorRect = rect;
    settings.items = std::move(entries);
    settings.width = kMouseDropMenuWidth;
    settings.itemHeight = kMouseDropMenuItemHeight;
    co_await showMenu(context, std::move(settings), false);
}

void hideDropMenu(QWidget *context) { ui::hideDropMenu(context); }

ui::DropMenu dropSplit() {
    ui::DropMenu split;
    split.child = [] { return new DropSplitLine; };
    // Disabled, because a separator has no action; its widget lets the mouse through as well.
    split.enabled = false;
    split.height = kSplitHeight;
    return split;
}

ui::DropMenu dropText(const QString &title, const QString &trailing, std::function<void(QWidget *rowContext)> onTap) {
    ui::DropMenu entry;
    entry.child = [title] { return new DropRowText(title, false); };
    // An empty trailing text leaves the function unset, so no empty hint widget is made.
    if (!trailing.isEmpty())
        entry.trailing = [trailing] { return new DropRowText(trailing, true); };
    entry.onTap = std::move(onTap);
    return entry;
}

} // namespace zorv::editor
