/*
 * Draws a mind-map note in two forms over the same controller type: a full view with the map, a
 * side pane for linked collections and a floating strip of date, tags and tools, and a phone view
 * with the map alone. In both, build() can run repeatedly: it shows a progress box until the
 * controller has an editor, then makes the canvas once and afterwards only swaps its editor and
 * theme. The full view also makes its strip anew on each build, so tags, times and the save state
 * are read from the controller there. User actions go back to the controller or straight to the
 * map editor. Dialogs and callbacks can finish after the view or controller is gone, so they hold
 * QPointers and test them before acting.
 */
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "moc_zorv_mind_content_view.cpp"
#include "kit/theme/text_scale.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_sidebar_controls.h" // completes the picker's input controller
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/widget/note_info_dialog.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "parts/editor/widget/note_view_slots.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

// Works out the strip's sizes from the width of the map, not of the window. The 24 taken off are
// the strip's margins: layoutStrip() puts it at x 16, so 8 stay free on the right. A map of 1000
// gives 976 available, and a map of 24 or less gives 0 instead of a negative width.
MindFloatingStripLayout MindFloatingStripLayout::forWidth(double width) {
    MindFloatingStripLayout l;
    l.available = width > 24 ? width - 24 : 0;
    l.oneRow = width >= rowBreak;
    // In one row the info panel gets what the toolbar and a gap of 8 leave over, held between 0
    // and 520, so a very wide map does not stretch the tags without end. In two rows the panel has
    // a line of its own and takes the full available width.
    l.infoWidth = l.oneRow ? std::clamp(l.available - toolbarWidth - 8, 0.0, 520.0) : l.available;
    return l;
}

// The address decides whether there is a link at all: without one the result is empty, even if a
// text was typed. With an address but no text, the address doubles as the text, so an empty text
// and the address "x" give the pair ("x", "x").
std::optional<std::pair<QString, QString>> mindLinkToAdd(const QString &text, const QString &url) {
    if (url.isEmpty())
        return std::nullopt;
    return std::make_pair(text.isEmpty() ? url : text, url);
}

// Starts from the palette's theme and replaces just the surface and primary colours with those of
// the widget's colour scheme; the remaining colours stay as the palette gave them. The scheme is
// looked up through the context widget, so the result belongs to that widget and has to be
// computed again when the scheme changes.
mindmap::MindCanvasTheme mindViewCanvasTheme(const QWidget *context) {
    mindmap::MindCanvasTheme theme = mindmap::MindCanvasTheme::fromPalette();
    const ColorScheme s = schemeOf(context);
    theme.surface = s.surface.toQColor();
    theme.surfaceContainerHighest = s.surfaceContainerHighest.toQColor();
    theme.primary = s.primary.toQColor();
    return theme;
}

// Sets style and theme in one go. The build() methods below do the two separately: the style once
// when the canvas is made, the theme on each build that shows the map.
void styleMindCanvas(mindmap::MindMap *canvas, const QWidget *context) {
    canvas->setMindStyle(&mindmap::MindLevelStyle::instance());
    canvas->setTheme(mindViewCanvasTheme(context));
}

namespace {

const QColor kMindDateColor = QColor(0xFF98A2B3);
const QColor kMindTagIconColor = QColor(0xFF637083);

// A tag chip in its selected look: primary at alpha 0.1, radius 8, 12-pixel text.
class MindTagChip : public QWidget {
public:
    MindTagChip(QString tag, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _tag(std::move(tag)), _onTap(std::move(onTap)) {
        // ZorvMindContentView::tagAreaTexts() finds chips by this object name and then casts them
        // statically to MindTagChip. No other kind of widget inside the info panel may carry the
        // name.
        setObjectName(QStringLiteral("MindTagChip"));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        setFont(f);
        // The text is drawn centred, so the extra 16 pixels become 8 on either side: a tag 40
        // pixels wide gets a chip of 56 by 24. The width depends on the font set just before,
        // which is why the size is fitted after setFont().
        fitToFont(this, [this] { setFixedSize(fontMetrics().horizontalAdvance(_tag) + 16, 24); });
    }
    const QString &tag() const { return _tag; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = currentDesktopTheme().primary;
        fill.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(schemeColor(schemeOf(this).onSurface));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _tag);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The tap fires on release, and only with the left button and the pointer still inside, so
        // a press can be taken back by dragging off the chip.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _tag;
    std::function<void()> _onTap;
};

// The date button: clock, 6-pixel gap, the update time in 12-pixel text.
class MindDateButton : public QWidget {
public:
    MindDateButton(QString text, QString tooltip, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MindDateButton"));
        setToolTip(tooltip);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        setFont(f);
        // The panel may squeeze the button below its size hint. At 16 pixels the clock alone is
        // left and the time text has no room.
        setMinimumWidth(16);
        setFixedHeight(24);
    }
    // Icon, gap and text: a time 100 pixels wide asks for 122. The 16 + 6 here must match the 22
    // at which paintEvent() starts the text, or the text is elided although the button has its
    // preferred width.
    QSize sizeHint() const override { return QSize(16 + 6 + fontMetrics().horizontalAdvance(_text), 24); }
    const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LucideIconRenderer::paint(p, QRectF(0, (height() - 16) / 2.0, 16, 16),
                                  {QStringLiteral("clock"), 16, kMindDateColor, std::nullopt, devicePixelRatioF()});
        p.setPen(kMindDateColor);
        // The width is held at 0 when the button is narrower than icon and gap; otherwise the text
        // is elided to whatever remains.
        const QRect textRect(22, 0, std::max(0, width() - 22), height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(_text, Qt::ElideRight, textRect.width()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _text;
    std::function<void()> _onTap;
};

// The info panel: a row from 300 on, else a column (date above the tags).
class MindInfoPanel : public QWidget {
public:
    // Date and tags arrive without a parent. Reparenting hands them to the panel, so deleting the
    // panel in buildStrip() deletes both, together with the chips inside.
    MindInfoPanel(QWidget *date, QWidget *tags, QWidget *parent) : QWidget(parent), _date(date), _tags(tags) {
        setObjectName(QStringLiteral("MindInfoPanel"));
        _date->setParent(this);
        _tags->setParent(this);
    }
    bool isRow() const { return width() >= kMindInfoPanelRowWidth; }
    // Answers the height for a width the panel does not have yet, because layoutStrip() needs it
    // before setting the geometry. It has to agree with resizeEvent(): 28 for the row, and 24 for
    // the date, 4 of gap and 28 for the tags, 56 in all, for the column.
    int heightFor(int w) const { return w >= kMindInfoPanelRowWidth ? 28 : 24 + 4 + 28; }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (isRow()) {
            // The date takes at most its preferred width and the tags get the rest after a gap of
            // 8. In a panel 400 wide with a date of 122, the tags start at 130 and are 270 wide.
            // The y of 2 centres the 24-pixel date in the 28-pixel row.
            const int dateWidth = std::min(_date->sizeHint().width(), width());
            _date->setGeometry(0, 2, dateWidth, 24);
            _tags->setGeometry(dateWidth + 8, 0, std::max(0, width() - dateWidth - 8), 28);
        } else {
            _date->setGeometry(0, 0, width(), 24);
            _tags->setGeometry(0, 28, width(), 28);
        }
    }

private:
    QWidget *_date;
    QWidget *_tags;
};

QString mindViewError(std::exception_ptr error) { return describeException(error).text; }

} // namespace

// ---- the full view ----

ZorvMindContentView::ZorvMindContentView(ZorvMindContentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvMindContentView"));
    // The canvas and the node editor take the keyboard; a press on the view's own parts (the
    // floating strip) leaves it where it was.
    setFocusPolicy(Qt::NoFocus);
    // The children have no layout: resizeEvent() and layoutStrip() place them by hand, because the
    // strip has to float over the map. Split, canvas and side pane are not made here, since the
    // canvas needs an editor and that exists only after the first load.
    _progressBox = new QWidget(this);
    auto *center = new QVBoxLayout(_progressBox);
    _progress = new NoteProgressIndicator(36, std::nullopt, _progressBox);
    center->addWidget(_progress, 0, Qt::AlignCenter);
    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("MindFloatingStrip"));
}

ZorvMindContentView::~ZorvMindContentView() = default;

// Null when the view has no controller or one of another type, which is why the callers test the
// result before using it.
ZorvMindContentController *ZorvMindContentView::mindController() const {
    return qobject_cast<ZorvMindContentController *>(controller());
}

// Asks isHidden() and not isVisible(), so the answer is also right while the view itself is not on
// screen yet.
bool ZorvMindContentView::isShowingProgress() const { return _progressBox && !_progressBox->isHidden(); }

// Brings the widgets in line with the controller's present state. The large parts are made on the
// first build with a loaded editor and kept from then on, while the strip is replaced each time,
// also during loading. The strip is laid out last because its width depends on where the split has
// put the canvas.
void ZorvMindContentView::build() {
    ZorvMindContentController *c = mindController();
    mindmap::DMindMapController *editor = c ? c->mindMapController() : nullptr;
    // A reload can run while an editor from the earlier load is still there, so isLoading() is
    // asked as well. The split is then only hidden and comes back with its canvas and pane intact.
    const bool loading = !editor || c->isLoading();
    if (loading) {
        _progressBox->show();
        if (_split)
            _split->hide();
    } else {
        if (!_split) {
            _canvas = new mindmap::MindMap(editor);
            _canvas->setObjectName(QStringLiteral("MindCanvas"));
            // Moving the divider or opening the pane resizes the canvas but not this view, so its
            // resize events are watched to lay the strip out again.
            _canvas->installEventFilter(this);
            _canvas->setMindStyle(&mindmap::MindLevelStyle::instance());
            QPointer<ZorvMindContentController> owner(c);
            // A tap reaches the side pane only for nodes that carry a non-empty collection link;
            // on other nodes this handler does nothing.
            _canvas->setOnNodeTap([owner](const mindmap::MindNodePtr &node) {
                if (owner && node && node->info->zorvLink && !node->info->zorvLink->isEmpty())
                    owner->selectZorvLink(*node->info->zorvLink);
            });
            _sidePane = new QWidget;
            _sidePane->setObjectName(QStringLiteral("MindSidePane"));
            auto *sideLayout = new QVBoxLayout(_sidePane);
            sideLayout->setContentsMargins(0, 0, 0, 0);
            ui::SplitLayout::Settings s;
            // The pane is the primary part and the map the secondary one, although the map is the
            // main content. The togglePrimary() and showPrimary() calls in this view therefore act
            // on the pane at the right.
            s.primary = _sidePane;
            s.secondary = _canvas;
            s.primarySize = 0;
            s.primaryMinSize = 400;
            s.primaryPosition = ui::PrimaryPosition::right;
            s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
            _split = new ui::SplitLayout(c->splitLayoutController(), std::move(s), this);
            // The view may have had its resize event before the split existed, and no further one
            // need follow, so the split gets its geometry here.
            _split->setGeometry(rect());
            _strip->raise();
        } else if (_canvas->controller() != editor) {
            // The canvas outlives an editor: when the controller holds a new one, for instance
            // after a reload, the existing canvas is pointed at it, and the split and the open
            // pane stay as they are.
            _canvas->setController(editor);
        }
        // Set on each build that shows the map, so a change of the colour scheme reaches a canvas
        // that already exists.
        _canvas->setTheme(mindViewCanvasTheme(this));
        _split->show();
        _progressBox->hide();
        syncSidePane();
    }
    buildStrip();
    layoutStrip();
}

// Puts the detail view of the controller's chosen collection into the pane. The id shown last is
// remembered and an equal one returns at once, so ordinary rebuilds keep the open collection view
// and its state instead of making it anew.
void ZorvMindContentView::syncSidePane() {
    ZorvMindContentController *c = mindController();
    if (!_sidePane || !c || c->linkSetId() == _sideCollection)
        return;
    _sideCollection = c->linkSetId();
    if (_sideContent)
        _sideContent->deleteLater();
    _sideContent = nullptr;
    if (_sideCollection) {
        NoteViewSlots &slots = NoteViewSlots::instance();
        if (NoteViewSlots::check(bool(slots.makeLinkSetDetailView), "ZorvLinkSetDetailView")) {
            QPointer<ZorvMindContentController> owner(c);
            // The detail view gets this callback to work the pane it sits in; it toggles the
            // split's primary part, which is that pane.
            _sideContent = slots.makeLinkSetDetailView(_sidePane, *_sideCollection, [owner] {
                if (owner && owner->splitLayoutController())
                    owner->splitLayoutController()->togglePrimary();
            });
        }
    }
    // With no collection chosen, or no detail view available from the slot, an empty widget fills
    // the pane, so the layout has something to hold in these cases too.
    if (!_sideContent)
        _sideContent = new QWidget(_sidePane);
    _sidePane->layout()->addWidget(_sideContent);
}

// Replaces the info panel and the toolbar as a whole instead of updating them. The old ones go
// through deleteLater(), since a rebuild can start from a handler of one of their own chips or
// buttons.
void ZorvMindContentView::buildStrip() {
    if (_infoPanel)
        _infoPanel->deleteLater();
    if (_toolbar)
        _toolbar->deleteLater();
    // The menu button is a child of the old toolbar and goes with it, so the pointer is dropped
    // before buildToolbar() sets a new one.
    _menu = nullptr;
    buildInfoPanel();
    buildToolbar();
    // Qt stacks a child made later above its older siblings, and the split is made after the
    // strip. Without raising it the strip could lie hidden behind the map.
    _strip->raise();
    _strip->show();
}

// Reads back what the tag area shows: the texts of the chips, or the hint when there are none,
// since buildInfoPanel() makes one or the other. Before the first build the list is empty.
QStringList ZorvMindContentView::tagAreaTexts() const {
    QStringList out;
    if (!_infoPanel)
        return out;
    for (auto *chip : _infoPanel->findChildren<QWidget *>(QStringLiteral("MindTagChip")))
        out << static_cast<MindTagChip *>(chip)->tag();
    if (auto *hint = _infoPanel->findChild<QLabel *>(QStringLiteral("MindTagHint")))
        out << hint->text();
    return out;
}

void ZorvMindContentView::buildInfoPanel() {
    ZorvMindContentController *c = mindController();
    QPointer<ZorvMindContentView> self(this);
    const std::optional<Moment> created = c ? c->createTime() : std::nullopt;
    const std::optional<Moment> updated = c ? c->updateTime() : std::nullopt;
    const QString tooltip = QStringLiteral("创建时间：") + NoteInfoFields::timeText(created) + QStringLiteral("\n更新时间：") +
                            NoteInfoFields::timeText(updated) + QStringLiteral("\n点击查看当天内容");
    auto *date = new MindDateButton(NoteInfoFields::timeText(updated), tooltip, [self, created, updated] {
        NoteViewSlots &slots = NoteViewSlots::instance();
        if (!self || !NoteViewSlots::check(bool(slots.showGlobalSearch), "GlobalSearchView"))
            return;
        // The search opens on the day the note was created, although the button shows the update
        // time; the update time serves only if there is no creation time. A note created on the
        // 1st and updated on the 5th opens the 1st.
        const std::optional<Moment> day = created ? created : updated;
        slots.showGlobalSearch(self, QStringLiteral("笔记"), day);
    });

    auto *tags = new QWidget;
    tags->setObjectName(QStringLiteral("MindTagArea"));
    auto *row = new QHBoxLayout(tags);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    DesktopButton::Settings tagButton;
    tagButton.icon = QStringLiteral("tag");
    tagButton.iconSize = 18;
    tagButton.tooltip = QStringLiteral("选择标签");
    tagButton.style = [](const DesktopTheme &t) {
        DesktopButtonStyle style = DesktopLayoutTokens::iconButtonStyle(t);
        style.iconColor = stateColorAll(kMindTagIconColor);
        return style;
    };
    auto *tagButtonWidget = new DesktopButton(std::move(tagButton), tags);
    tagButtonWidget->setObjectName(QStringLiteral("MindTagButton"));
    QPointer<DesktopButton> anchor(tagButtonWidget);
    tagButtonWidget->setOnPressed([self, anchor] {
        if (!self || !anchor || !self->mindController())
            return;
        TagPopupController *picker = self->mindController()->tagPopupController();
        // The picker belongs to the controller and is used again for each opening, so text left in
        // its input from the last time is cleared first.
        picker->clearInputTag();
        QPointer<ZorvMindContentController> owner(self->mindController());
        // The callback holds the controller and not this view or the button, so the chosen tags
        // still reach updateTags() if the strip has been rebuilt in the meantime.
        showTagPopup(anchor, picker, [owner] {
            if (owner)
                owner->updateTags();
        });
    });
    row->addWidget(tagButtonWidget);
    QStringList shown;
    // Blank tags get no chip. The choice between hint and chips is made on the filtered list, so a
    // note whose tags are only spaces shows the hint.
    for (const QString &tag : c ? c->selectedTags() : QStringList()) {
        if (!tag.trimmed().isEmpty())
            shown << tag;
    }
    if (shown.isEmpty()) {
        auto *hint = new QLabel(QStringLiteral("添加标签"), tags);
        hint->setObjectName(QStringLiteral("MindTagHint"));
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, schemeColor(schemeOf(this).onSurface, 0.5));
        hint->setPalette(palette);
        row->addWidget(hint, 1);
    } else {
        // Tags that do not fit are scrolled sideways instead of wrapped, because the panel's
        // height is fixed at 28 for this area. No scroll bar is shown, as it would take height
        // from the chips.
        auto *scroll = new QScrollArea(tags);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *chips = new QWidget;
        chips->setAutoFillBackground(false);
        auto *chipRow = new QHBoxLayout(chips);
        // The 2 pixels above and below bring the 24-pixel chips to the 28 pixels that
        // MindInfoPanel gives the tag area.
        chipRow->setContentsMargins(0, 2, 0, 2);
        chipRow->setSpacing(8);
        for (const QString &tag : shown) {
            chipRow->addWidget(new MindTagChip(tag, [self, tag] {
                NoteViewSlots &slots = NoteViewSlots::instance();
                if (self && NoteViewSlots::check(bool(slots.showTagLinkDialog), "TagLinkDialog"))
                    slots.showTagLinkDialog(self, tag);
            }));
        }
        // Takes up the spare width, so a few chips stay together at the left instead of being
        // spread over the area.
        chipRow->addStretch(1);
        scroll->setWidget(chips);
        row->addWidget(scroll, 1);
    }
    _infoPanel = new MindInfoPanel(date, tags, _strip);
    _infoPanel->show();
}

// Makes one icon button of the toolbar. When enabled is false the action is dropped and the button
// stays without a press handler, so it has to be built again to become usable. All these buttons
// share one object name, and the "icon" property tells them apart.
QWidget *ZorvMindContentView::buildToolbarButton(const QString &icon, const QString &tooltip,
                                                 std::function<void()> action, bool enabled) {
    DesktopButton::Settings b;
    b.icon = icon;
    b.iconSize = 20;
    b.tooltip = tooltip;
    b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    if (enabled)
        b.onPressed = std::move(action);
    auto *button = new DesktopButton(std::move(b));
    button->setObjectName(QStringLiteral("MindToolbarButton"));
    button->setProperty("icon", icon);
    return button;
}

void ZorvMindContentView::buildToolbar() {
    ZorvMindContentController *c = mindController();
    QPointer<ZorvMindContentView> self(this);
    _toolbar = new QScrollArea(_strip);
    auto *scroll = static_cast<QScrollArea *>(_toolbar);
    scroll->setObjectName(QStringLiteral("MindToolbarButtons"));
    // A press on the bar leaves the keyboard on the map (a scroll area takes click focus).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *buttons = new QWidget;
    buttons->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // When the bar is wider than its buttons, the leading stretch pushes them to the right edge.
    row->addStretch(1);
    row->addWidget(buildToolbarButton(QStringLiteral("link"), QStringLiteral("插入链接"), [self] {
        if (self)
            fireAndForget(self->showAddLinkDialog(self));
    }));
    row->addWidget(buildToolbarButton(QStringLiteral("infinity"), QStringLiteral("插入墨枢链"), [self] {
        if (self)
            self->showZorvLinkDialog(self);
    }));
    row->addWidget(buildToolbarButton(QStringLiteral("image"), QStringLiteral("插入图片"), [self] {
        if (self)
            fireAndForget(self->showAddImageDialog(self));
    }));
    row->addWidget(buildToolbarButton(QStringLiteral("code"), QStringLiteral("插入公式"), [self] {
        if (self)
            fireAndForget(self->showAddFormulaDialog(self));
    }));
    row->addWidget(buildToolbarButton(QStringLiteral("list-checks"), QStringLiteral("插入待办"), [self] {
        if (self && self->mindController() && self->mindController()->mindMapController())
            self->mindController()->mindMapController()->toggleTodo();
    }));
    QPointer<ZorvMindContentController> owner(c);
    // canSave() is read once, while the button is made, so the button follows a change of that
    // state only when the strip is built again. The press itself needs the controller alone to
    // start the save.
    row->addWidget(buildToolbarButton(
        QStringLiteral("save"), QStringLiteral("保存数据"),
        [owner, self] {
            if (owner)
                fireAndForget(runUserSave(owner->saveNote(), self.data()));
        },
        c && c->canSave()));
    // The menu gets a function and not a finished list, so entries can be worked out from the
    // controller's state when asked for. If the view is gone the list is empty.
    _menu = new NoteMoreMenu([self]() -> QList<NoteMenuEntry> { return self ? self->menuEntries() : QList<NoteMenuEntry>(); });
    row->addWidget(_menu);
    scroll->setWidget(buttons);
    scroll->setWidgetResizable(true);
    _toolbar->show();
}

// Places info panel and toolbar inside the strip and then the strip over the map. It runs after
// each build, on a resize of the view and on a resize of the canvas. It returns early while either
// part is missing, as happens for resizes before the first build.
void ZorvMindContentView::layoutStrip() {
    const MindFloatingStripLayout l = MindFloatingStripLayout::forWidth(mapWidth());
    if (!_infoPanel || !_toolbar)
        return;
    auto *panel = static_cast<MindInfoPanel *>(_infoPanel);
    auto *scroll = static_cast<QScrollArea *>(_toolbar);
    const int buttonsWidth = scroll->widget() ? scroll->widget()->sizeHint().width() : 0;
    const int barHeight = 32;
    int stripHeight = 0;
    if (l.oneRow) {
        // Both parts are centred on the same line: a panel of 28 sits at y 4 and the bar of 32 at
        // y 2, so each has its middle at 18. The bar's box keeps a fixed width at the right end,
        // whatever its buttons need.
        const int infoH = panel->heightFor(int(l.infoWidth));
        panel->setGeometry(0, (36 - infoH) / 2, int(l.infoWidth), infoH);
        const int boxX = int(l.available - MindFloatingStripLayout::toolbarWidth);
        _toolbar->setGeometry(boxX, 2, int(MindFloatingStripLayout::toolbarWidth), barHeight);
        stripHeight = int(MindFloatingStripLayout::height - 4);
    } else {
        // In two rows the bar lies 4 below the panel. With 276 available the panel is a column of
        // 56, the bar starts at 60 and the strip is 92 high; with 400 the panel is a row of 28 and
        // the strip 64. The bar is only as wide as its buttons, so the map beside them stays free.
        const int infoH = panel->heightFor(int(l.available));
        panel->setGeometry(0, 0, int(l.available), infoH);
        const int barWidth = std::min(buttonsWidth, int(l.available));
        _toolbar->setGeometry(int(l.available) - barWidth, infoH + 4, barWidth, barHeight);
        stripHeight = infoH + 4 + barHeight;
    }
    // The buttons start scrolled to their right end.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    // The strip starts at 16 from the left and ends 8 before the map's right edge, since 16 +
    // (width - 24) is width - 8.
    _strip->setGeometry(16, 4, int(l.available), stripHeight);
}

// With the pane open, the canvas's right edge in this view's coordinates serves as the width,
// because the map lies left of the pane. In a view of 1200 with the edge at 790 the strip is laid
// out for 790. Without an open pane the map has the whole width.
int ZorvMindContentView::mapWidth() const {
    // The strip floats over the map only: over the pane it would cover the collection's header.
    // Asked while the page is still being shown, too (a view built anew with the pane open):
    // whether the pane is open is read from the panes' places, not from what shows yet.
    if (_canvas && _sidePane && !_sidePane->isHidden() && _sidePane->width() > 0 && !_canvas->isHidden())
        return std::clamp(_canvas->mapTo(this, QPoint(_canvas->width(), 0)).x(), 0, width());
    return width();
}

// Watches the canvas but does not consume its events; they go on to the base class. Laying out the
// strip changes no size of the canvas, so this cannot start a loop.
bool ZorvMindContentView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _canvas && event->type() == QEvent::Resize)
        layoutStrip();
    return ui::MvcView::eventFilter(watched, event);
}

// The split is resized before the strip is laid out, since mapWidth() reads the canvas's place
// inside it. If the split moves its panes later, the canvas's own resize event brings the strip up
// to date.
void ZorvMindContentView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    _progressBox->setGeometry(rect());
    if (_split)
        _split->setGeometry(rect());
    layoutStrip();
}

// ---- menu ----

bool ZorvMindContentView::canOpenHistory() const {
    auto *c = mindController();
    return c && noteCanOpenHistory(*c);
}

// Builds the list anew on each call, so the enabled states of save and history match the
// controller at that moment. A note gets seven top entries; a document node gets five, because
// sharing and sending to an employee are left out for it.
QList<NoteMenuEntry> ZorvMindContentView::menuEntries() {
    ZorvMindContentController *c = mindController();
    QPointer<ZorvMindContentView> self(this);
    QPointer<ZorvMindContentController> owner(c);
    // Turns one of the dialog methods into a menu action that does nothing once the view is gone
    // and otherwise passes the view itself as the dialog's context.
    const auto withView = [self](void (ZorvMindContentView::*open)(QWidget *)) {
        return [self, open] {
            if (self)
                (self.data()->*open)(self);
        };
    };
    QList<NoteMenuEntry> out;
    NoteMenuEntry save{QStringLiteral("upload"), QStringLiteral("保存"), c && c->canSave(), [owner, self] {
                           if (owner)
                               fireAndForget(runUserSave(owner->saveNote(), self.data()));
                       }};
    out << save;
    out << NoteMenuEntry{QStringLiteral("history"), QStringLiteral("历史版本"), canOpenHistory(),
                         withView(&ZorvMindContentView::showHistoryDialog)};
    NoteMenuEntry convert{QStringLiteral("arrow-up-down"), QStringLiteral("转换")};
    convert.children = {
        NoteMenuEntry{QString(), QStringLiteral("转换为富文本笔记"), true,
                      [owner, self] {
                          if (owner)
                              fireAndForget(owner->convertToRichText(self));
                      }},
        NoteMenuEntry{QString(), QStringLiteral("创建任务"), true,
                      [owner, self] {
                          if (owner)
                              fireAndForget(owner->createTaskFromContent(self));
                      }},
    };
    out << convert;
    if (c && !c->noteProvider()->isDocumentNode()) {
        out << NoteMenuEntry{QStringLiteral("share-2"), QStringLiteral("分享笔记"), true,
                             withView(&ZorvMindContentView::showShareDialog)};
        out << NoteMenuEntry{QStringLiteral("bot"), QStringLiteral("发送到AI员工"), true,
                             withView(&ZorvMindContentView::showSendToEmployeeDialog)};
    }
    NoteMenuEntry exportEntry{QStringLiteral("download"), QStringLiteral("导出")};
    exportEntry.children = {NoteMenuEntry{QString(), QStringLiteral("导出为图片"), true, [owner, self] {
                                              if (owner)
                                                  fireAndForget(owner->exportAsPng(self));
                                          }}};
    out << exportEntry;
    out << NoteMenuEntry{QStringLiteral("info"), QStringLiteral("详情"), true, withView(&ZorvMindContentView::showNoteInfo)};
    return out;
}

// ---- dialogs ----

void ZorvMindContentView::showNoteInfo(QWidget *context) {
    if (ZorvMindContentController *c = mindController())
        fireAndForget(showNoteInfoDialog(context, NoteInfoFields::of(*c)));
}

void ZorvMindContentView::showHistoryDialog(QWidget *context) {
    if (auto *c = mindController())
        openNoteHistory(context, *c);
}

void ZorvMindContentView::showShareDialog(QWidget *context) {
    if (auto *c = mindController())
        openNoteShare(context, *c);
}

void ZorvMindContentView::showSendToEmployeeDialog(QWidget *context) {
    if (auto *c = mindController())
        openNoteSendToEmployee(context, *c);
}

// The dialog reports through a callback, so this coroutine ends as soon as the dialog has been
// opened, and awaiting it does not wait for the formula. The editor is looked up when the result
// arrives, because it may have been replaced while the dialog was open.
QCoro::Task<> ZorvMindContentView::showAddFormulaDialog(QWidget *context) {
    QPointer<ZorvMindContentView> self(this);
    // The formula goes to the selected node with the size the dialog measured; a cancel adds nothing.
    editor::FormulaWidget::open(context, {}, [self](std::optional<editor::FormulaResult> result) {
        if (!result || !result->formula || !self || !self->mindController() ||
            !self->mindController()->mindMapController())
            return;
        self->mindController()->mindMapController()->addFormula(*result->formula, result->width, result->height);
    });
    co_return;
}

// Lets the user choose an image, stores it among the assets of the note's space, measures it and
// adds it to the map by its asset id. View and context can both vanish during the awaits, so they
// are held separately and tested afterwards. Failures are logged and shown as a toast; a cancelled
// choice ends quietly.
QCoro::Task<> ZorvMindContentView::showAddImageDialog(QWidget *context) {
    QPointer<ZorvMindContentView> self(this);
    QPointer<QWidget> where(context);
    NoteViewSlots &slots = NoteViewSlots::instance();
    if (!NoteViewSlots::check(bool(slots.chooseImage), "ImageSelectDialog"))
        co_return;
    std::optional<QString> path;
    try {
        path = co_await slots.chooseImage(context);
    } catch (...) {
        LogUtil::print(QStringLiteral("Error in showAddImageDialog: ") + mindViewError(std::current_exception()));
        showRichTextToast(QStringLiteral("添加图片失败"), where);
        co_return;
    }
    if (!path || !self || !self->mindController())
        co_return;
    try {
        ZorvWebAssetsFileManager assets(self->mindController()->noteProvider()->spaceId());
        const std::optional<editor::ZorvAssetsFile> asset = co_await assets.parseFile(*path);
        // Stays empty if the file gave no asset or the asset has no bytes. Both cases fall through
        // to the one check below and share its message, while an unreadable image has a message of
        // its own.
        std::optional<QSize> size;
        if (asset) {
            const std::optional<QByteArray> bytes = co_await assets.readFile(asset->uuid);
            if (bytes) {
                QBuffer buffer;
                buffer.setData(*bytes);
                // QImageReader can take the size from the image's header, so the picture need not
                // be decoded just to be measured. An invalid size means that the format or the
                // data was not understood.
                QImageReader reader(&buffer);
                const QSize measured = reader.size();
                if (!measured.isValid()) {
                    LogUtil::print(QStringLiteral("Error reading network image size: ") + reader.errorString());
                    showRichTextToast(QStringLiteral("读取网络图片失败"), where);
                    co_return;
                }
                size = measured;
            }
        }
        if (!size || !asset || asset->uuid.isEmpty()) {
            LogUtil::print(QStringLiteral("Image size or ID is null"));
            showRichTextToast(QStringLiteral("处理图片失败"), where);
            co_return;
        }
        // Everything is tested again because storing and reading the file may have taken long
        // enough for the note to be closed; the image is then not added to the map and no message
        // appears.
        if (self && where && self->mindController() && self->mindController()->mindMapController())
            self->mindController()->mindMapController()->addImage(where->devicePixelRatioF(), asset->uuid, *size);
    } catch (...) {
        LogUtil::print(QStringLiteral("Error processing image: ") + mindViewError(std::current_exception()));
        showRichTextToast(QStringLiteral("处理图片时出错"), where);
    }
}

void ZorvMindContentView::showZorvLinkDialog(QWidget *context) {
    NoteViewSlots &slots = NoteViewSlots::instance();
    if (!NoteViewSlots::check(bool(slots.showLinkSetChooser), "ZorvLinkSetView"))
        return;
    QPointer<ZorvMindContentController> owner(mindController());
    // The two values are handled apart. A title that is not empty adds the link to the map, while
    // an id that is not empty opens the pane on that collection even if the title is missing. With
    // no id the pane is just shown with what it holds. Only the controller is needed here, so the
    // view may be gone by then.
    slots.showLinkSetChooser(context, [owner](QString uuid, QString title) {
        if (!owner)
            return;
        if (!title.isEmpty() && owner->mindMapController())
            owner->mindMapController()->addZorvLink(uuid);
        // The pane opens on the chosen collection, not on an empty box.
        if (!uuid.isEmpty())
            owner->selectZorvLink(uuid);
        else if (owner->splitLayoutController())
            owner->splitLayoutController()->showPrimary();
    });
}

// Asks for a text and an address and adds them as a link to the map. The two strings live in this
// coroutine's frame and the dialog's handlers write to them by reference; that holds because the
// coroutine stays suspended, with its frame alive, until the dialog has answered.
QCoro::Task<> ZorvMindContentView::showAddLinkDialog(QWidget *context) {
    QPointer<ZorvMindContentView> self(this);
    auto *text = new QLineEdit;
    text->setObjectName(QStringLiteral("MindLinkText"));
    text->setPlaceholderText(QStringLiteral("请输入链接文字"));
    auto *url = new QLineEdit;
    url->setObjectName(QStringLiteral("MindLinkUrl"));
    url->setPlaceholderText(QStringLiteral("http://"));
    QPointer<QLineEdit> textField(text), urlField(url);
    QString linkText, linkUrl;
    // Named: g++ 12 destroys a lambda written inside a co_await expression twice.
    std::function<QWidget *()> build = [text, url, &linkText, &linkUrl]() -> QWidget * {
        auto *content = new QWidget;
        // 320 wide, narrower in a small window.
        content->setMaximumWidth(320);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(text);
        column->addWidget(url);
        // The texts are copied out before the dialog closes, since the fields belong to its
        // content and may be destroyed with it. The OK button and the Return key in either field
        // all come through here, so they behave alike.
        const auto confirm = [text, url, &linkText, &linkUrl] {
            linkText = text->text();
            linkUrl = url->text();
            closeDesktopDialog(text, true);
        };
        QObject::connect(text, &QLineEdit::returnPressed, text, confirm);
        QObject::connect(url, &QLineEdit::returnPressed, url, confirm);
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("添加链接");
        s.content = content;
        s.width = 320 + 36;
        DesktopButton::Settings cancel;
        cancel.label = QStringLiteral("取消");
        cancel.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        auto *cancelButton = new DesktopButton(std::move(cancel));
        cancelButton->setOnPressed([text] { closeDesktopDialog(text, false); });
        DesktopButton::Settings ok;
        ok.label = QStringLiteral("确定");
        ok.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        auto *okButton = new DesktopButton(std::move(ok));
        okButton->setOnPressed(confirm);
        s.actions = {cancelButton, okButton};
        // While the content is being built the field is not in a shown window yet, so the focus is
        // set on the next turn of the event loop. With the field as the timer's context the call
        // is dropped if the field is deleted first.
        QTimer::singleShot(0, text, [text] { text->setFocus(); });
        return new DesktopDialogFrame(std::move(s));
    };
    const QVariant result = co_await showDesktopDialog(context, build);
    // An invalid QVariant also converts to false, so a dialog closed without an answer counts as a
    // cancel.
    if (result.toBool() != true || !self || !self->mindController())
        co_return;
    const auto link = mindLinkToAdd(linkText, linkUrl);
    if (link && self->mindController()->mindMapController())
        self->mindController()->mindMapController()->addLink(link->first, link->second);
}

// ---- the phone view ----

ZorvMobileMindContentView::ZorvMobileMindContentView(ZorvMindContentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvMobileMindContentView"));
    // Canvas and progress box share one layout and only one of them is shown at a time, so this
    // view needs no resize handling of its own.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _progressBox = new QWidget(this);
    auto *center = new QVBoxLayout(_progressBox);
    center->addWidget(new NoteProgressIndicator(36, std::nullopt, _progressBox), 0, Qt::AlignCenter);
    layout->addWidget(_progressBox);
}

bool ZorvMobileMindContentView::isShowingProgress() const { return !_progressBox->isHidden(); }

// Shows progress only while there is no editor. Unlike the full view it does not ask isLoading(),
// so a reload that keeps the old editor leaves the map on screen. The canvas gets no tap handler
// for collection links, as there is no side pane to open them in.
void ZorvMobileMindContentView::build() {
    auto *c = qobject_cast<ZorvMindContentController *>(controller());
    mindmap::DMindMapController *editor = c ? c->mindMapController() : nullptr;
    if (!editor) {
        _progressBox->show();
        if (_canvas)
            _canvas->hide();
        return;
    }
    if (!_canvas) {
        _canvas = new mindmap::MindMap(editor, this);
        _canvas->setObjectName(QStringLiteral("MindCanvas"));
        _canvas->setMindStyle(&mindmap::MindLevelStyle::instance());
        layout()->addWidget(_canvas);
    } else if (_canvas->controller() != editor) {
        _canvas->setController(editor);
    }
    _canvas->setTheme(mindViewCanvasTheme(this));
    _canvas->show();
    _progressBox->hide();
}

// Fills the whole view with the drawing-board background, which shows wherever the children paint
// none of their own, such as around the progress indicator.
void ZorvMobileMindContentView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme()));
}

} // namespace zorv
