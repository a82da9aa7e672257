/*
 * Builds the desktop formatting toolbar as one row of buttons and keeps it in step with a
 * ToolbarController. The row is created once; after that, notifications from the controller or the
 * item registry lead to rebuild(), which takes one snapshot of the state and writes it into the
 * controls, the custom items and an open menu. Presses go the other way, straight to the
 * controller or to a host callback. Block style, alignment and insert share one menu handle while
 * text colour runs its own menu, so the opening paths close one before showing the other. The
 * bootstrap's builders at the end fill in the configuration and create the widget.
 */
#include "zorv_richtext/widgets/default_desktop_toolbar.h"

#include "widgets/toolbar/text_color_menu.h"
#include "widgets/toolbar/toolbar_controls.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace zorv::richtext {

QString toString(ZorvDesktopToolbarMode mode) {
    return QStringLiteral("ZorvDesktopToolbarMode.") +
           (mode == ZorvDesktopToolbarMode::fixed ? QStringLiteral("fixed") : QStringLiteral("selectionFloating"));
}

QString toString(ZorvDefaultDesktopToolbarUnavailablePolicy) {
    return QStringLiteral("ZorvDefaultDesktopToolbarUnavailablePolicy.hide");
}

namespace {

// Lets the insert functions below stay plain functions: they return this finished task when there
// is nothing to do, and the callback's own task otherwise.
QCoro::Task<> completedToolbarTask() { co_return; }

struct DesktopBlockStyleOption {
    QString label;
    // Heading level; empty for the plain paragraph entry.
    std::optional<int> level;
};

const std::vector<DesktopBlockStyleOption> &desktopBlockStyleOptions() {
    // Built on first use and kept for the life of the program, so references to its entries stay
    // valid. The labels also end up in the menu entry keys ("zorv-toolbar-block-style-H1"), so
    // changing a label changes its key.
    static const std::vector<DesktopBlockStyleOption> options = {
        {QStringLiteral("H1"), 1}, {QStringLiteral("H2"), 2}, {QStringLiteral("H3"), 3},   {QStringLiteral("H4"), 4},
        {QStringLiteral("H5"), 5}, {QStringLiteral("H6"), 6}, {QStringLiteral("正文"), std::nullopt},
    };
    return options;
}

// At most one option matches a state: a level 2 heading matches H2 alone. A list item or a quote
// block matches none, which rebuild() shows as a dimmed label.
bool desktopBlockStyleActive(const DesktopBlockStyleOption &option, const ToolbarState &state) {
    if (option.level)
        return state.blockType == BlockType::heading && state.headingLevel == *option.level;
    return state.blockType == BlockType::paragraph;
}

struct DesktopAlignmentOption {
    QString label;
    QString icon;
    // The value handed to setAlignment(); empty means that the alignment is cleared.
    std::optional<QString> value;
};

// The row's scroll area: the bar is held at the row's height, which leaves its scroll bar no room
// to show, so the wheel (which turns up and down) moves a row wider than the bar sideways.
class DesktopToolbarRowScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override {
        QScrollBar *bar = horizontalScrollBar();
        const QPoint turn = event->angleDelta();
        // A turn of (0, 120) goes to the horizontal bar, while (120, 0), already sideways, takes
        // the normal path. When the row fits, the bar's maximum is 0 and the base class handles
        // the event as usual.
        if (bar->maximum() > 0 && std::abs(turn.y()) > std::abs(turn.x())) {
            // sendEvent() delivers at once and leaves the event with its caller, so forwarding it
            // from here is allowed.
            QCoreApplication::sendEvent(bar, event);
            return;
        }
        QScrollArea::wheelEvent(event);
    }
};

const std::vector<DesktopAlignmentOption> &desktopAlignmentOptions() {
    // The entry without a value has to stay last: activeAlignmentOption() falls back to back() for
    // an alignment that is not listed.
    static const std::vector<DesktopAlignmentOption> options = {
        {QStringLiteral("左对齐"), QStringLiteral("text-align-start"), QStringLiteral("left")},
        {QStringLiteral("居中对齐"), QStringLiteral("text-align-center"), QStringLiteral("center")},
        {QStringLiteral("右对齐"), QStringLiteral("text-align-end"), QStringLiteral("right")},
        {QStringLiteral("两端对齐"), QStringLiteral("text-align-justify"), QStringLiteral("justify")},
        {QStringLiteral("清除对齐"), QStringLiteral("remove-formatting"), std::nullopt},
    };
    return options;
}

// An empty alignment matches the last entry by comparison; an unknown value reaches the same entry
// through the fallback. The result refers into the static list, so it can be kept.
const DesktopAlignmentOption &activeAlignmentOption(const ToolbarState &state) {
    for (const DesktopAlignmentOption &option : desktopAlignmentOptions())
        if (option.value == state.alignment)
            return option;
    return desktopAlignmentOptions().back();
}

} // namespace

// Needs a callback, no pick already running, and a place where the controller accepts a block. The
// running pick is what blocks a second image; video has no such state.
bool ZorvDefaultDesktopToolbarActions::canInsertImage(const ToolbarController &toolbarController) const {
    return onInsertImage && !isPickingImage && toolbarController.canInsertBlock();
}

bool ZorvDefaultDesktopToolbarActions::canInsertVideo(const ToolbarController &toolbarController) const {
    return onInsertVideo && toolbarController.canInsertBlock();
}

// Checks again at the time of the call, because a menu entry's enabled state dates from when the
// entry was built. The test has to come before the context is moved into the callback.
QCoro::Task<> ZorvDefaultDesktopToolbarActions::insertImage(ZorvDefaultDesktopToolbarActionContext context) const {
    if (!context.toolbarController || !canInsertImage(*context.toolbarController))
        return completedToolbarTask();
    return onInsertImage(std::move(context));
}

QCoro::Task<> ZorvDefaultDesktopToolbarActions::insertVideo(ZorvDefaultDesktopToolbarActionContext context) const {
    if (!context.toolbarController || !canInsertVideo(*context.toolbarController))
        return completedToolbarTask();
    return onInsertVideo(std::move(context));
}

// Holds the widgets, the last state read and the menu bookkeeping. Handlers capture a plain
// pointer to it, so the listeners must be removed before it is destroyed.
struct ZorvDefaultDesktopToolbar::Private {
    ZorvDefaultDesktopToolbar &q;
    Configuration config;
    // Snapshot taken by the last rebuild(); the menus and the link dialog read it instead of
    // asking the controller again.
    ToolbarState state;
    // Listener ids; 0 means none was added, which the destructor tests before removing.
    quint64 toolbarListener = 0;
    quint64 registryListener = 0;
    int rebuilds = 0;

    QScrollArea *scroll = nullptr;
    QWidget *row = nullptr;
    QHBoxLayout *rowLayout = nullptr;
    // The built-in buttons by object name. Custom item buttons are left out, since they come and
    // go; control() finds those by searching the children.
    std::map<QString, QAbstractButton *> controls;
    std::vector<QWidget *> dividers;
    // The custom items' divider and buttons, between the ordered and the bullet list.
    std::vector<QWidget *> customWidgets;
    // Ids of the items now shown, in order; syncCustomItems() compares against them.
    QStringList customIds;

    TextColorMenuButton *textColor = nullptr;
    ToolbarMenuTextButton *blockStyle = nullptr;
    ToolbarMenuTextButton *alignment = nullptr;
    ToolbarIconButton *insert = nullptr;
    // One handle for the block style, alignment and insert menus; the text colour button manages
    // its own.
    std::unique_ptr<ToolbarMenuHandle> menu = std::make_unique<ToolbarMenuHandle>();
    // The kind opened last. By itself it doesn't prove that a menu is showing, so readers also ask
    // the handle or the text colour button.
    Menu menuKind = Menu::none;

    explicit Private(ZorvDefaultDesktopToolbar &toolbar) : q(toolbar) {}

    // The key becomes both the object name and the map key. The button is also the context of its
    // connection, so the handler goes away with it.
    ToolbarIconButton *iconButton(const QString &key, const QString &icon, const QString &label,
                                  std::function<void()> press) {
        auto *button = new ToolbarIconButton(icon, config.theme, ToolbarIconButton::desktop(), row);
        button->setObjectName(key);
        button->setLabel(label);
        QObject::connect(button, &QAbstractButton::clicked, button, std::move(press));
        add(key, button);
        return button;
    }

    // Appends to the end of the row, so the order of calls in build() is the order on screen.
    void add(const QString &key, QAbstractButton *button) {
        controls[key] = button;
        rowLayout->addWidget(button);
    }

    void addDivider() {
        auto *divider = new ToolbarDivider(config.theme, row);
        dividers.push_back(divider);
        rowLayout->addWidget(divider);
    }

    void build();
    void rebuild();
    void syncCustomItems();
    void toggle(Menu kind);
    void open(Menu kind);
    std::vector<ToolbarMenuEntry> entries(Menu kind);
    void runLinkFlow();
};

// Runs once, from the constructor, after the configuration is in place, since the theme and the
// controller are read here. Enabled and active states are left to rebuild().
void ZorvDefaultDesktopToolbar::Private::build() {
    scroll = new DesktopToolbarRowScroll(&q);
    scroll->setFrameShape(QFrame::NoFrame);
    // A press on the bar leaves the keyboard with the editor (a scroll area takes click focus).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width instead of being fitted to the viewport; that is what makes a
    // narrow bar scroll rather than squeeze its buttons.
    scroll->setWidgetResizable(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Has no parent until setWidget() below hands it to the scroll area, which then owns it.
    row = new QWidget;
    row->setObjectName(QStringLiteral("zorv-toolbar-row"));
    row->setAutoFillBackground(false);
    rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    // Ties the row's size to the layout's size hint, so it grows and shrinks as custom items are
    // added or removed.
    rowLayout->setSizeConstraint(QLayout::SetFixedSize);

    // The press handlers capture this plain pointer, so the controller has to stay valid for as
    // long as the buttons can be pressed.
    ToolbarController *tc = config.toolbarController;
    iconButton(QStringLiteral("zorv-toolbar-bold"), QStringLiteral("bold"), QStringLiteral("加粗"),
               [tc] { tc->toggleMark(TextMark::bold); });
    iconButton(QStringLiteral("zorv-toolbar-italic"), QStringLiteral("italic"), QStringLiteral("斜体"),
               [tc] { tc->toggleMark(TextMark::italic); });
    iconButton(QStringLiteral("zorv-toolbar-underline"), QStringLiteral("underline"), QStringLiteral("下划线"),
               [tc] { tc->toggleMark(TextMark::underline); });
    iconButton(QStringLiteral("zorv-toolbar-strikethrough"), QStringLiteral("strikethrough"), QStringLiteral("删除线"),
               [tc] { tc->toggleMark(TextMark::lineThrough); });
    textColor = new TextColorMenuButton(*tc, config.theme, row);
    // Ties the text colour button's separate menu into the shared bookkeeping. On opening, the
    // shared menu is closed before the kind is set, so its closing callback can't act on the new
    // value. On closing, the kind is reset only if it is still textColor, which leaves a menu
    // opened meanwhile untouched.
    textColor->onMenuOpenChanged = [this](bool open) {
        if (open) {
            menu->close();
            menuKind = Menu::textColor;
        } else if (menuKind == Menu::textColor) {
            menuKind = Menu::none;
        }
    };
    add(textColor->objectName(), textColor);
    iconButton(QStringLiteral("zorv-toolbar-clear-style"), QStringLiteral("remove-formatting"),
               QStringLiteral("清除样式"), [tc] { tc->clearStyle(); });
    addDivider();
    blockStyle = new ToolbarMenuTextButton(92, std::nullopt, config.theme, row);
    blockStyle->setObjectName(QStringLiteral("zorv-toolbar-block-style"));
    QObject::connect(blockStyle, &QAbstractButton::clicked, blockStyle, [this] { toggle(Menu::blockStyle); });
    add(blockStyle->objectName(), blockStyle);
    iconButton(QStringLiteral("zorv-toolbar-quote"), QStringLiteral("quote"), QStringLiteral("引用"),
               [tc] { tc->toggleQuoteBlock(); });
    iconButton(QStringLiteral("zorv-toolbar-todo"), QStringLiteral("list-checks"), QStringLiteral("任务列表"),
               [tc] { tc->setTodo(); });
    iconButton(QStringLiteral("zorv-toolbar-ordered-list"), QStringLiteral("list-ordered"), QStringLiteral("有序列表"),
               [tc] { tc->setOrderedList(); });
    iconButton(QStringLiteral("zorv-toolbar-bullet-list"), QStringLiteral("list"), QStringLiteral("无序列表"),
               [tc] { tc->setUnorderedList(); });
    addDivider();
    alignment = new ToolbarMenuTextButton(112, QStringLiteral("text-align-start"), config.theme, row);
    alignment->setObjectName(QStringLiteral("zorv-toolbar-alignment"));
    QObject::connect(alignment, &QAbstractButton::clicked, alignment, [this] { toggle(Menu::alignment); });
    add(alignment->objectName(), alignment);
    addDivider();
    // Kept in a member because it is also the menu's anchor, shows whether that menu is open, and
    // is passed to the image and video callbacks.
    insert = iconButton(QStringLiteral("zorv-toolbar-insert"), QStringLiteral("plus"), QStringLiteral("插入元素"),
                        [this] { toggle(Menu::insert); });
    scroll->setWidget(row);
    // The bar draws its own background (or none).
    row->setAutoFillBackground(false);
}

// Brings the custom buttons in line with the effective items. It is called on each rebuild, so it
// returns early when nothing has changed and the buttons aren't recreated with every state change.
void ZorvDefaultDesktopToolbar::Private::syncCustomItems() {
    const std::vector<ZorvToolbarItem> items = q.effectiveToolbarItems();
    QStringList ids;
    for (const ZorvToolbarItem &item : items)
        ids << item.id;
    // The widget count includes the divider: three items need four widgets, no items need none.
    if (ids == customIds && customWidgets.size() == (items.empty() ? 0 : items.size() + 1))
        return;
    // Deletion is deferred because a custom button's own press may change the state and lead back
    // here while its click is still being handled. Taking the widget out of the layout and hiding
    // it makes it disappear at once.
    for (QWidget *w : customWidgets) {
        rowLayout->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    customWidgets.clear();
    customIds = ids;
    if (items.empty())
        return;
    // After the ordered list button: a divider, then the items.
    int index = rowLayout->indexOf(controls[QStringLiteral("zorv-toolbar-ordered-list")]) + 1;
    auto *divider = new ToolbarDivider(config.theme, row);
    divider->setObjectName(QStringLiteral("zorv-toolbar-custom-divider"));
    // The index moves on after each insertion, so the items keep their order behind the divider.
    rowLayout->insertWidget(index++, divider);
    customWidgets.push_back(divider);
    ZorvRichTextController *controller = config.controller;
    for (const ZorvToolbarItem &item : items) {
        auto *button = new ToolbarIconButton(item.iconName, config.theme, ToolbarIconButton::desktop(), row);
        const QString key = QStringLiteral("zorv-toolbar-item-") + item.id;
        button->setObjectName(key);
        button->setLabel(item.title);
        // An item without a callback is shown, but disabled.
        button->setEnabled(bool(item.onPressed));
        // Copied, because the list of items is local to this call while the button lives on.
        const auto pressed = item.onPressed;
        QObject::connect(button, &QAbstractButton::clicked, button, [pressed, controller] {
            if (pressed)
                pressed(*controller);
        });
        rowLayout->insertWidget(index++, button);
        customWidgets.push_back(button);
    }
}

// Runs once at construction and then on each notification from the controller or the registry. It
// needs the controls made by build().
void ZorvDefaultDesktopToolbar::Private::rebuild() {
    ++rebuilds;
    // The state is read once per rebuild.
    state = config.toolbarController->state();
    const ToolbarState &s = state;
    // The key must name an icon button made in build(): the map lookup would add a null entry for
    // an unknown key, and the cast isn't checked.
    const auto sync = [this](const QString &key, bool enabled, bool active) {
        auto *button = static_cast<ToolbarIconButton *>(controls[key]);
        button->setEnabled(enabled);
        button->setActive(active);
    };
    sync(QStringLiteral("zorv-toolbar-bold"), s.canToggleMarks, s.bold);
    sync(QStringLiteral("zorv-toolbar-italic"), s.canToggleMarks, s.italic);
    sync(QStringLiteral("zorv-toolbar-underline"), s.canToggleMarks, s.underline);
    sync(QStringLiteral("zorv-toolbar-strikethrough"), s.canToggleMarks, s.lineThrough);
    textColor->setState(s);
    // Clearing is a one-time action, not a state, so the button never shows as active.
    sync(QStringLiteral("zorv-toolbar-clear-style"), s.canFormatText, false);
    sync(QStringLiteral("zorv-toolbar-quote"), s.canToggleQuote, s.isQuote);
    sync(QStringLiteral("zorv-toolbar-todo"), s.canSetBlockType, s.isTodo());
    sync(QStringLiteral("zorv-toolbar-ordered-list"), s.canSetBlockType, s.isOrderedList());
    sync(QStringLiteral("zorv-toolbar-bullet-list"), s.canSetBlockType,
         s.blockType == BlockType::listItem && !s.listType);

    // Fallback for blocks that match no option, such as a quote. The label then reads the same as
    // for a paragraph but is dimmed, because explicitStyle stays false.
    QString label = QStringLiteral("正文");
    bool explicitStyle = false;
    for (const DesktopBlockStyleOption &option : desktopBlockStyleOptions())
        if (desktopBlockStyleActive(option, s)) {
            label = option.label;
            explicitStyle = true;
            break;
        }
    blockStyle->setLabel(label);
    blockStyle->setToolTip(label);
    blockStyle->setAccessibleName(label);
    blockStyle->setEnabled(s.canSetBlockType);
    blockStyle->setDimmed(!explicitStyle);

    const DesktopAlignmentOption &active = activeAlignmentOption(s);
    // Mixed alignment is tested first, since a selection with several alignments has no single
    // option to name. After that comes the text for no alignment, then the option's label:
    // "center" shows 居中对齐.
    const QString alignmentLabel = s.alignmentMixed ? QStringLiteral("混合对齐")
                                   : !active.value  ? QStringLiteral("无对齐")
                                                    : active.label;
    alignment->setLabel(alignmentLabel);
    alignment->setToolTip(QStringLiteral("对齐方式：") + alignmentLabel);
    alignment->setAccessibleName(alignment->toolTip());
    alignment->setLeadingIcon(s.alignmentMixed ? QStringLiteral("text-align-start") : active.icon);
    alignment->setEnabled(s.canSetAlignment);

    insert->setEnabled(true);
    // Works the active look out again from the menu itself, so a rebuild while the insert menu is
    // open doesn't switch it off.
    insert->setActive(menuKind == Menu::insert && menu->isOpen());
    syncCustomItems();
    // An open menu shows the new state.
    if (menu->isOpen() && menuKind != Menu::none && menuKind != Menu::textColor)
        if (ToolbarMenuPanel *panel = menu->panel())
            panel->setEntries(entries(menuKind));
    // Comes after the labels and custom items, which can change the row's width. updateGeometry()
    // then tells the parent layout to ask for sizeHint() again.
    row->adjustSize();
    q.updateGeometry();
}

// A second press on the same button closes its menu; a press on another one switches over, because
// open() closes whatever is showing.
void ZorvDefaultDesktopToolbar::Private::toggle(Menu kind) {
    if (menuKind == kind && (menu->isOpen() || (kind == Menu::textColor && textColor->isMenuOpen()))) {
        q.closeMenu();
        return;
    }
    open(kind);
}

// Closes both kinds of menu first, so at most one shows at a time. Menu::none therefore just
// closes. Text colour must not be opened through here: showMenu() handles it, and the defaults
// below belong to the block style menu.
void ZorvDefaultDesktopToolbar::Private::open(Menu kind) {
    textColor->closeMenuNow();
    menu->close();
    if (kind == Menu::none)
        return;
    int width = 152;
    QWidget *anchor = blockStyle;
    if (kind == Menu::alignment) {
        width = 176;
        anchor = alignment;
    } else if (kind == Menu::insert) {
        width = 216;
        anchor = insert;
    }
    auto *panel = new ToolbarMenuPanel(width, config.theme);
    // Filled from the last snapshot; rebuild() replaces the entries when the state changes while
    // the menu is open.
    panel->setEntries(entries(kind));
    menuKind = kind;
    // The closing callback compares kinds so that a menu that closes late can't clear the record
    // of one opened after it.
    menu->open(anchor, panel, [this, kind] {
        if (menuKind == kind)
            menuKind = Menu::none;
        insert->setActive(false);
    });
    // Has to follow open(), because isOpen() describes the new menu only from then on.
    insert->setActive(kind == Menu::insert && menu->isOpen());
}

// Builds a fresh list for one menu, used both on opening and when rebuild() refreshes an open
// panel. Most conditions come from the snapshot; block insertion and the permission are asked for
// directly. A kind without a list here gives an empty result.
std::vector<ToolbarMenuEntry> ZorvDefaultDesktopToolbar::Private::entries(Menu kind) {
    std::vector<ToolbarMenuEntry> out;
    const ToolbarState &s = state;
    ToolbarController *tc = config.toolbarController;
    ZorvDefaultDesktopToolbar *self = &q;
    // Pressing an entry starts its action without waiting and closes the menu.
    const auto pressing = [self](std::function<void()> action) {
        QPointer<ZorvDefaultDesktopToolbar> guard(self);
        return [guard, action] {
            action();
            if (guard)
                guard->closeMenu();
        };
    };
    if (kind == Menu::blockStyle) {
        for (const DesktopBlockStyleOption &option : desktopBlockStyleOptions()) {
            ToolbarMenuEntry e;
            e.key = QStringLiteral("zorv-toolbar-block-style-") + option.label;
            e.label = option.label;
            e.checked = desktopBlockStyleActive(option, s);
            e.enabled = s.canSetBlockType;
            const std::optional<int> level = option.level;
            // The level is captured by value: H3 calls setHeading(3), and the empty level of the
            // last option calls setParagraph().
            e.onPressed = pressing([tc, level] {
                if (level)
                    tc->setHeading(*level);
                else
                    tc->setParagraph();
            });
            out.push_back(e);
        }
    } else if (kind == Menu::alignment) {
        for (const DesktopAlignmentOption &option : desktopAlignmentOptions()) {
            ToolbarMenuEntry e;
            // The entry that clears the alignment has no value, so its key ends in "none";
            // centring gives "zorv-toolbar-alignment-center".
            e.key = QStringLiteral("zorv-toolbar-alignment-") + option.value.value_or(QStringLiteral("none"));
            e.label = option.label;
            e.icon = option.icon;
            e.gap = 10;
            // With mixed alignment no entry is ticked, whatever single value the state holds.
            e.checked = !s.alignmentMixed && option.value == s.alignment;
            e.enabled = s.canSetAlignment;
            const std::optional<QString> value = option.value;
            e.onPressed = pressing([tc, value] { tc->setAlignment(value); });
            out.push_back(e);
        }
    } else if (kind == Menu::insert) {
        const auto item = [](const QString &key, const QString &label, const QString &icon, bool enabled) {
            ToolbarMenuEntry e;
            e.key = key;
            e.label = label;
            e.icon = icon;
            e.iconBox = 20;
            e.gap = 12;
            e.enabled = enabled;
            return e;
        };
        // One entry serves both cases: an existing link changes the label and sets the tick, while
        // the press runs the same dialog.
        const bool hasLink = s.linkUrl.has_value();
        ToolbarMenuEntry link = item(QStringLiteral("zorv-toolbar-insert-link"),
                                     hasLink ? QStringLiteral("编辑链接") : QStringLiteral("添加链接"),
                                     QStringLiteral("link"), s.canSetLink);
        link.checked = hasLink;
        QPointer<ZorvDefaultDesktopToolbar> guard(self);
        // Goes through a guarded pointer rather than capturing this, so a press after the toolbar
        // has gone does nothing.
        link.onPressed = pressing([guard] {
            if (guard)
                guard->d->runLinkFlow();
        });
        out.push_back(link);
        ZorvRichTextController *controller = config.controller;
        ToolbarMenuEntry formula = item(QStringLiteral("zorv-toolbar-insert-formula"), QStringLiteral("公式"),
                                        QStringLiteral("square-function"), s.canFormatText);
        formula.onPressed = pressing([controller] { controller->insertFormula(); });
        out.push_back(formula);
        out.push_back(ToolbarMenuEntry::separator());
        ToolbarMenuEntry code = item(QStringLiteral("zorv-toolbar-insert-code"), QStringLiteral("插入代码块"),
                                     QStringLiteral("code"), tc->canInsertBlock());
        code.onPressed = pressing([tc] { tc->insertCodeBlock(); });
        out.push_back(code);
        // Callout and table need just the edit permission, unlike the code block, which asks the
        // controller whether a block can be inserted at this point.
        const bool canEdit = config.controller->permission() == ZorvEditorPermission::edit;
        ToolbarMenuEntry callout = item(QStringLiteral("zorv-toolbar-insert-callout"), QStringLiteral("插入标注"),
                                        QStringLiteral("lightbulb"), canEdit);
        callout.onPressed = pressing([tc] { tc->insertCallout(); });
        out.push_back(callout);
        ToolbarMenuEntry table = item(QStringLiteral("zorv-toolbar-insert-table"), QStringLiteral("插入表格"),
                                      QStringLiteral("table"), canEdit);
        table.onPressed = pressing([tc] { tc->insertTable(); });
        out.push_back(table);
        const ZorvDefaultDesktopToolbarActions &actions = config.actions;
        if (actions.onInsertImage || actions.onInsertVideo)
            out.push_back(ToolbarMenuEntry::separator());
        // The callbacks get the insert button as their context widget, not the menu entry, because
        // the menu closes right after the press while the button stays.
        QWidget *anchor = insert;
        if (actions.shouldShowImageButton()) {
            ToolbarMenuEntry image =
                item(QStringLiteral("zorv-toolbar-insert-image"),
                     actions.isPickingImage ? QStringLiteral("正在选择图片") : QStringLiteral("插入图片"),
                     QStringLiteral("image"), actions.canInsertImage(*tc));
            // While a pick is running the entry stays visible with a progress mark and another
            // label, and canInsertImage() returns false, so it can't be pressed again.
            image.progress = actions.isPickingImage;
            const ZorvDefaultDesktopToolbarActions copy = actions;
            const ZorvDefaultDesktopToolbarActionContext context = q.actionContext(anchor);
            // The callback's copy stays with the work: a coroutine lambda keeps its captures in it.
            image.onPressed = pressing([copy, context] {
                fireAndForget([copy, context] { return copy.insertImage(context); });
            });
            out.push_back(image);
        }
        if (actions.shouldShowVideoButton()) {
            ToolbarMenuEntry video = item(QStringLiteral("zorv-toolbar-insert-video"), QStringLiteral("插入视频"),
                                          QStringLiteral("video"), actions.canInsertVideo(*tc));
            // Copied as for the image, so that work still running doesn't depend on the toolbar's
            // configuration.
            const ZorvDefaultDesktopToolbarActions copy = actions;
            const ZorvDefaultDesktopToolbarActionContext context = q.actionContext(anchor);
            video.onPressed = pressing([copy, context] {
                fireAndForget([copy, context] { return copy.insertVideo(context); });
            });
            out.push_back(video);
        }
    }
    return out;
}

// Opens the link dialog with the link from the last snapshot, or an empty text when there is none.
// The result is applied in the callback, not here.
void ZorvDefaultDesktopToolbar::Private::runLinkFlow() {
    const std::optional<QString> link = state.linkUrl;
    QPointer<ZorvDefaultDesktopToolbar> guard(&q);
    ToolbarController *tc = config.toolbarController;
    showZorvLinkEditDialog(
        &q, link.value_or(QString()), link.has_value(),
        [guard, tc](const std::optional<QString> &result) {
            // Dropped when the toolbar has gone meanwhile.
            if (!guard || !result)
                return;
            // No result changes nothing and has already returned above. An empty text is passed on
            // as no link, and other text is set as the new address.
            tc->setLink(result->isEmpty() ? std::nullopt : result);
        },
        config.theme);
}

// The order matters: build() reads the configuration, and rebuild() writes into the controls that
// build() made. The last rebuild() gives the bar its first state without waiting for a
// notification.
ZorvDefaultDesktopToolbar::ZorvDefaultDesktopToolbar(Configuration configuration, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(*this)) {
    Q_ASSERT(configuration.controller && configuration.toolbarController);
    setObjectName(QStringLiteral("zorv-default-desktop-toolbar"));
    d->config = std::move(configuration);
    d->build();
    d->toolbarListener = d->config.toolbarController->addListener([this] { d->rebuild(); });
    // The registry is optional; without it, custom items are refreshed on controller notifications
    // alone.
    if (d->config.registry)
        d->registryListener = d->config.registry->addListener([this] { d->rebuild(); });
    d->rebuild();
    // The height is fixed at the size hint; the width may give way, and then the row scrolls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ZorvDefaultDesktopToolbar::~ZorvDefaultDesktopToolbar() {
    // Closed while the private data and the insert button still exist, because the closing
    // callback writes to both.
    d->menu->close();
    // A disposed controller isn't asked to remove the listener. Otherwise it has to be removed
    // here, since the listener would call rebuild() on private data that is about to be destroyed.
    if (d->toolbarListener && !d->config.toolbarController->isDisposed())
        d->config.toolbarController->removeListener(d->toolbarListener);
    if (d->registryListener && d->config.registry)
        d->config.registry->removeListener(d->registryListener);
}

const ZorvDefaultDesktopToolbar::Configuration &ZorvDefaultDesktopToolbar::configuration() const { return d->config; }

void ZorvDefaultDesktopToolbar::setTheme(const EditorTheme &theme) {
    if (theme == d->config.theme)
        return;
    d->config.theme = theme;
    // An open panel was created with the old theme, so it is closed rather than recoloured.
    closeMenu();
    for (auto &[key, button] : d->controls) {
        if (auto *icon = dynamic_cast<ToolbarIconButton *>(button))
            icon->setTheme(theme);
        else if (auto *text = dynamic_cast<ToolbarMenuTextButton *>(button))
            text->setTheme(theme);
    }
    for (QWidget *w : d->dividers)
        static_cast<ToolbarDivider *>(w)->setTheme(theme);
    // Forgetting the ids makes the next comparison fail, so the custom buttons are created again
    // in the new theme. With no items both lists are empty and nothing is done.
    d->customIds.clear();
    d->syncCustomItems();
    update();
}

std::vector<ZorvToolbarItem> ZorvDefaultDesktopToolbar::effectiveToolbarItems() const {
    return effectiveToolbarItemsOf(d->config.registry, d->config.items);
}

ZorvDefaultDesktopToolbarActionContext ZorvDefaultDesktopToolbar::actionContext(QWidget *context) const {
    return {context, d->config.controller, d->config.toolbarController};
}

// Looks among the built-in controls first, then among the children by object name, which finds
// custom buttons such as "zorv-toolbar-item-" plus the item's id. Returns null when neither has
// the key.
QAbstractButton *ZorvDefaultDesktopToolbar::control(const QString &key) const {
    auto it = d->controls.find(key);
    if (it != d->controls.end())
        return it->second;
    return findChild<QAbstractButton *>(key);
}

// Lists the row in screen order, custom items included; each divider appears as "divider",
// whatever its object name.
QStringList ZorvDefaultDesktopToolbar::controlKeys() const {
    QStringList keys;
    for (int i = 0; i < d->rowLayout->count(); ++i) {
        // The row must hold widgets only: a spacer or a nested layout would give null here.
        QWidget *w = d->rowLayout->itemAt(i)->widget();
        keys << (dynamic_cast<ToolbarDivider *>(w) ? QStringLiteral("divider") : w->objectName());
    }
    return keys;
}

// Asks the text colour button first, because its menu isn't known to the shared handle. The stored
// kind counts only while that handle is open.
ZorvDefaultDesktopToolbar::Menu ZorvDefaultDesktopToolbar::openMenu() const {
    if (d->textColor->isMenuOpen())
        return Menu::textColor;
    return d->menu->isOpen() ? d->menuKind : Menu::none;
}

QWidget *ZorvDefaultDesktopToolbar::menuPanel() const {
    if (d->textColor->isMenuOpen())
        return d->textColor->menuPanel();
    return d->menu->panel();
}

// Opens the menu without toggling: a text colour menu that is already open stays open. Menu::none
// closes whatever is showing.
void ZorvDefaultDesktopToolbar::showMenu(Menu menu) {
    if (menu == Menu::textColor) {
        d->menu->close();
        if (!d->textColor->isMenuOpen()) {
            d->textColor->toggleMenu();
            // Delivers calls queued for the button now instead of in the next pass of the event
            // loop, so such work is finished when this function returns.
            QCoreApplication::sendPostedEvents(d->textColor, QEvent::MetaCall);
        }
        return;
    }
    d->open(menu);
}

// Resets the whole menu state whichever menu is open, and may be called when none is. Entry
// presses, a second press on a menu button and a change of theme all end up here.
void ZorvDefaultDesktopToolbar::closeMenu() {
    d->textColor->closeMenuNow();
    d->menu->close();
    d->menuKind = Menu::none;
    d->insert->setActive(false);
}

int ZorvDefaultDesktopToolbar::rebuildCount() const { return d->rebuilds; }

// The width is that of the unscrolled row plus padding. The height is the 34 of the row, the
// padding and one pixel for the border: with padding of 4 above and below and the border on, 34 +
// 4 + 4 + 1 = 43.
QSize ZorvDefaultDesktopToolbar::sizeHint() const {
    const QMarginsF &p = d->config.style.padding;
    const QSize row = d->row->sizeHint();
    return QSize(int(std::ceil(row.width() + p.left() + p.right())),
                 int(std::ceil(34 + p.top() + p.bottom() + (d->config.style.showBottomBorder ? 1 : 0))));
}

void ZorvDefaultDesktopToolbar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QMarginsF &p = d->config.style.padding;
    const QRectF inner = QRectF(rect()).marginsRemoved(p);
    // The row scrolls sideways when the bar is narrower; its scroll bar sits under the row.
    const int barHeight = d->row->width() > inner.width() ? d->scroll->horizontalScrollBar()->sizeHint().height() : 0;
    // The scroll bar's height is added on top, so it isn't taken from the row: an inner height of
    // 34 and a scroll bar of 12 give a scroll area of 46. The lower limit of 34 keeps the row
    // whole when the bar gets less height.
    d->scroll->setGeometry(QRect(int(inner.left()), int(inner.top()), int(std::ceil(inner.width())),
                                 std::max(34, int(std::ceil(inner.height()))) + barHeight));
}

// Both parts are optional. The border fills the bottom pixel line, the one that sizeHint() adds
// for it.
void ZorvDefaultDesktopToolbar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const ZorvDefaultDesktopToolbarStyle &style = d->config.style;
    if (style.showBackground)
        painter.fillRect(rect(), d->config.theme.surface);
    if (style.showBottomBorder)
        painter.fillRect(QRectF(0, height() - 1, width(), 1), toolbarOutlineVariant(d->config.theme));
}

// ---- the bootstrap's builders ----

ZorvDefaultDesktopToolbar *ZorvEditorBootstrap::buildDefaultDesktopToolbar(const ZorvDefaultDesktopToolbarActions &actions,
                                                                           const ZorvDefaultDesktopToolbarStyle &style,
                                                                           const EditorTheme &theme,
                                                                           QWidget *parent) const {
    ToolbarController &toolbarController = requireToolbarController(ZorvDefaultToolbarKind::desktop);
    ZorvDefaultDesktopToolbar::Configuration configuration;
    // The toolbar gets plain pointers and the bootstrap keeps ownership, so the toolbar relies on
    // the bootstrap's objects while it is in use.
    configuration.controller = _controller.get();
    configuration.toolbarController = &toolbarController;
    configuration.registry = _toolbarItems.get();
    configuration.actions = actions;
    configuration.style = style;
    configuration.showsCustomItems = true;
    configuration.theme = theme;
    return new ZorvDefaultDesktopToolbar(std::move(configuration), parent);
}

ZorvDefaultDesktopToolbar *ZorvEditorBootstrap::buildDefaultDesktopToolbar(const ZorvDefaultDesktopToolbarActions &actions,
                                                                           const ZorvDefaultDesktopToolbarStyle &style,
                                                                           QWidget *parent) const {
    // Without a theme the bar starts in the light one; setTheme() can change it later.
    return buildDefaultDesktopToolbar(actions, style, EditorTheme::light(), parent);
}

std::function<QWidget *()> ZorvEditorBootstrap::selectionToolbarBuilder(const ZorvDefaultDesktopToolbarActions &actions,
                                                                        const EditorTheme &theme) const {
    // The returned reference isn't needed; the call makes the requirement apply when the builder
    // is requested, not first when a toolbar is created.
    requireToolbarController(ZorvDefaultToolbarKind::desktop);
    const ZorvEditorBootstrap *self = this;
    // Actions and theme are copied into the builder, but the bootstrap is held by plain pointer.
    // It must therefore outlive the builder, because even the disposed test reads it.
    return [self, actions, theme]() -> QWidget * {
        // The state may have changed since the builder was handed out, so it is checked on each
        // call, and callers have to accept null.
        if (self->isDisposed() || !self->toolbarController())
            return nullptr;
        // Created without a parent, so whoever calls the builder has to take ownership of the
        // widget.
        return self->buildDefaultDesktopToolbar(actions, ZorvDefaultDesktopToolbarStyle::standard(), theme);
    };
}

} // namespace zorv::richtext
