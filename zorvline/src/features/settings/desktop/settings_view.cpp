/*
 * Puts the settings window together: a popup layer that centres the card and paints its shadow,
 * the card with its title bar and sidebar, and one page at a time for the selected category.
 * show() makes controller, view and layer and waits for the popup to close. The first build()
 * constructs the frame through buildOnce(); later ones only bring rows, page and create button in
 * line with the controller. A tap on a row goes to the controller's selectCategory(), and the page
 * changes when build() next finds another selected category. Width acts separately: resizeEvent()
 * and the rail's toggle both end in applySidebarWidth(), which derives the whole sidebar state
 * again.
 */
#include "features/settings/desktop/settings_view.h"
#include "moc_settings_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/version/app_version_service.h"
#include "features/settings/ui/about/about_settings.h"
#include "features/settings/desktop/ai/ai_settings.h"
#include "features/settings/ui/appearance/appearance_settings_view.h"
#include "features/settings/desktop/file/file_settings.h"
#include "features/settings/ui/general/general_settings.h"
#include "features/settings/ui/logs/logs_view.h"
#include "features/settings/ui/privacy/privacy_settings.h"
#include "features/settings/desktop/settings_controller.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Used twice: as the fixed height of the bar and in paintEvent(), which draws the divider at y =
// 57, that is the column's top margin of 1 plus this height.
constexpr int kSettingsTitleBarHeight = 56;
// Shared by the card's outline and the shadow the layer paints around it, so that the two corners
// stay parallel.
constexpr double kSettingsRadius = 10;

// A guarded pointer: it turns null by itself when the view it points to is destroyed, and the end
// of an older view leaves the entry of a newer one alone.
QPointer<SettingsView> &settingsCurrentView() {
    static QPointer<SettingsView> view;
    return view;
}

// Reads the theme at the moment of the call. The popup keeps a plain colour, so show() calls this
// again on each theme change.
QColor settingsBarrierColor() {
    return QColor(0, 0, 0, DesktopLayoutTokens::isDark(currentDesktopTheme()) ? 128 : 56);
}

// The layer of the window: the card at its size, centred, kept inside the application window;
// the rest of the layer is the barrier.
class SettingsWindowHost : public QWidget {
public:
    explicit SettingsWindowHost(SettingsView *card) : _card(card), _stack(new ui::PopupStack(this)) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The position given here is only the first one; resizeEvent() works it out again for each
        // size the layer gets.
        _stack->addPopup(card, position());
        // The shadow is painted by this widget from the card's geometry, so it has to be repainted
        // whenever the stack has laid the card out again, or it would stay at the old place.
        connect(_stack, &ui::PopupStack::laidOut, this, qOverload<>(&QWidget::update));
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    // windowSize() never goes below 360 by 360, so its result is cut to the layer's own size. A
    // layer of 1000 by 700 gives a card of 952 by 652 at (24, 24); a layer 300 wide gives 300 at x
    // = 0 instead of 360 reaching past the edge.
    ui::PopupPosition position() const {
        const QSize want = SettingsView::windowSize(size()).boundedTo(size());
        ui::PopupPosition p;
        p.size = QSizeF(want);
        p.topLeft = QPointF((width() - want.width()) / 2, (height() - want.height()) / 2);
        return p;
    }
    void resizeEvent(QResizeEvent *) override {
        // The stack has to fill the layer first, since position() counts from the layer's corner.
        _stack->setGeometry(rect());
        if (_card)
            _stack->setPopupPosition(_card, position());
    }
    void paintEvent(QPaintEvent *) override {
        // The card may be destroyed before the layer, so the guarded pointer is tested before its
        // geometry is read.
        if (!_card)
            return;
        QPainter p(this);
        BoxShadow shadow;
        shadow.color = DesktopLayoutTokens::popupShadowColor(currentDesktopTheme());
        shadow.offset = QPointF(0, 14);
        shadow.blurRadius = 28;
        // Painted here and not by the card, because a widget can't paint outside its own rectangle
        // and the shadow lies beyond it.
        paintBoxShadow(p, QRectF(_card->geometry()), kSettingsRadius, shadow);
    }

private:
    QPointer<SettingsView> _card;
    ui::PopupStack *_stack;
};

// The title bar: the leading tile, title over subtitle, and the close button.
QWidget *settingsTitleBar(DesktopButton *close) {
    auto *bar = new QWidget;
    bar->setFixedHeight(kSettingsTitleBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 14, 0);
    row->setSpacing(10);
    row->addWidget(new SettingsDialogLeadingIcon(QStringLiteral("settings"), SettingsInk::primary()), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    // This stretch and the equal one after the texts keep the two lines centred in the height of
    // the bar.
    column->addStretch(1);
    column->addWidget(settingsText(QStringLiteral("设置"), 16, 700, SettingsInk::text()));
    column->addWidget(settingsText(QStringLiteral("桌面端偏好与空间配置"), 12, 400, SettingsInk::muted()));
    column->addStretch(1);
    // The only stretched item of the row, which pushes the close button to the right edge.
    row->addLayout(column, 1);
    row->addWidget(close, 0, Qt::AlignVCenter);
    return bar;
}

QWidget *settingsGroupTitle(const QString &title) {
    auto *text = settingsText(title, 11, 800, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); });
    text->setObjectName(QStringLiteral("SettingsGroupTitle"));
    text->setContentsMargins(10, 0, 0, 0);
    return text;
}

} // namespace

// ---- category row

SettingsCategoryRow::SettingsCategoryRow(QString category, QString icon, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _category(std::move(category)), _icon(std::move(icon)), _onTap(std::move(onTap)),
      _move(new QVariantAnimation(this)) {
    setObjectName(_category);
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    // The keyboard takes the same path as the mouse. The test is needed because calling an empty
    // std::function throws.
    makeKeyboardTappable(this, [this] {
        if (_onTap)
            _onTap();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _move->setDuration(160);
    _move->setEasingCurve(QEasingCurve::OutCubic);
    // _level is what background, border, accent bar and icon offset are computed from, so they
    // move together. Icon colour and font weight follow _selected instead and switch at once.
    connect(_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _level = v.toDouble();
        update();
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// Runs from the current _level, not from 0 or 1: a row deselected while it is at 0.4 fades back
// from 0.4 without a jump.
void SettingsCategoryRow::setSelected(bool selected) {
    if (_selected == selected)
        return;
    _selected = selected;
    // A running animation would go on writing _level and undo the value set below.
    _move->stop();
    // A row that isn't on screen takes its end state directly, so it doesn't animate when it
    // appears later.
    if (!isVisible()) {
        _level = selected ? 1 : 0;
        update();
        return;
    }
    _move->setStartValue(_level);
    _move->setEndValue(selected ? 1.0 : 0.0);
    _move->start();
}

void SettingsCategoryRow::setDot(bool dot) {
    if (_dot == dot)
        return;
    _dot = dot;
    update();
}

// applySidebarWidth() calls this for each row on every resize, so the early return saves a repaint
// each time. The tooltip replaces the name that paintEvent() leaves out, and is cleared when the
// name is painted again.
void SettingsCategoryRow::setIconOnly(bool iconOnly) {
    if (_iconOnly == iconOnly)
        return;
    _iconOnly = iconOnly;
    setToolTip(iconOnly ? _category : QString());
    update();
}

void SettingsCategoryRow::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = DesktopLayoutTokens::primaryColor(c);
    QPainterPath path;
    // The inset of half a pixel puts the 1 px border in the middle of a pixel row, which keeps it
    // sharp and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Selection wins over hover: a hovered row that is being deselected gets its hover colour only
    // once _level has reached 0. Halfway, at 0.5, the fill has alpha 0.06 and the border 0.17.
    if (_level > 0) {
        p.fillPath(path, colorAtAlpha(primary, 0.12 * _level));
        p.setPen(QPen(colorAtAlpha(primary, 0.34 * _level), 1));
        p.drawPath(path);
    } else if (_hovered) {
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceHoverColor(c));
    }
    // The accent bar grows from the middle.
    const double bar = accentBarHeight();
    // The height is 18 * _level, so a bar of half a pixel or less is left out. At full height in a
    // row of 40 it starts at y = 11.
    if (bar > 0.5) {
        QPainterPath accent;
        accent.addRoundedRect(QRectF(0, (height() - bar) / 2, 3, bar), 1.5, 1.5);
        p.fillPath(accent, primary);
    }
    // With _level 0 the icon starts at x = 15 and with 1 at x = 12, so it slides 3 px to the left
    // as the bar grows. On the rail it stays centred.
    const double iconLeft = _iconOnly ? (width() - 20) / 2.0 : 3 + 12 - 3 * _level; // 9 after the bar when selected, 12 otherwise
    const QColor muted = DesktopLayoutTokens::mutedColor(c);
    const QColor iconColor = _selected ? primary : muted;
    LucideIconRenderer::paint(p, QRectF(iconLeft, height() / 2.0 - 10, 20, 20), LucideIconRequest{_icon, 20, iconColor});
    if (_iconOnly) {
        if (_dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(DesktopLayoutTokens::roseColor(c));
            // Sits on the icon's upper right corner: it covers the last 5 px of the icon's width
            // and starts 2 px above it.
            p.drawEllipse(QRectF(iconLeft + 20 - 5, height() / 2.0 - 12, 8, 8));
        }
        return;
    }
    QFont f = font();
    f.setPixelSize(scaledTextPixels(13));
    f.setWeight(_selected ? QFont::Bold : QFont::DemiBold);
    p.setFont(f);
    p.setPen(_selected ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralTextColor(c));
    const double textLeft = iconLeft + 20 + 10;
    // In a row 200 wide the name may run to x = 190, or to 174 with a dot. The dot itself spans
    // 180 to 188, which leaves a gap of 6.
    const double textRight = width() - 10 - (_dot ? 16 : 0);
    // The lower bound of 0 keeps the width from turning negative in a very narrow row.
    const QRectF text(textLeft, 0, std::max(0.0, textRight - textLeft), height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(_category, Qt::ElideRight, int(text.width())));
    if (_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::roseColor(c));
        p.drawEllipse(QRectF(width() - 12 - 8, height() / 2.0 - 4, 8, 8));
    }
}

void SettingsCategoryRow::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release and only inside the row, so a press can be called off by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void SettingsCategoryRow::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void SettingsCategoryRow::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// ---- window

SettingsView::SettingsView(SettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SettingsView"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    // The view constructed last becomes the current one. No child widget exists yet; they come
    // with the first build().
    settingsCurrentView() = this;
}

SettingsView::~SettingsView() {
    // The page's views go first, while the page controllers they are bound to still live.
    if (_pageHolder)
        delete _pageHolder;
}

SettingsView *SettingsView::current() { return settingsCurrentView(); }

// The cast holds because the constructor accepts nothing but a SettingsController.
SettingsController *SettingsView::settingsController() const { return static_cast<SettingsController *>(controller()); }

QSize SettingsView::windowSize(const QSize &w) {
    // Leaves 24 free on each side between the limits: 800 by 600 gives 752 by 552, and 2000 by
    // 1200 stops at 960 by 720. For a width of 380 the floor of 360 applies, not 332.
    return QSize(std::min(960, std::max(360, w.width() - 48)), std::min(720, std::max(360, w.height() - 48)));
}

int SettingsView::sidebarWidth(int bodyWidth) {
    // A body too narrow for 224 beside a page gives the sidebar at most 40 % of itself.
    return std::min(bodyWidth >= 820 ? 248 : 224, std::max(120, bodyWidth * 2 / 5));
}

QSize SettingsView::sizeHint() const { return QSize(960, 720); }

QList<SettingsCategoryRow *> SettingsView::visibleRows() const {
    QList<SettingsCategoryRow *> out;
    // Goes through the table because _rows is a hash without order. isHidden() asks only for the
    // row's own flag, so the answer is the same before the window is on screen.
    for (const SettingsCategory &c : SettingsController::categoryTable())
        if (SettingsCategoryRow *r = _rows.value(c.name); r && !r->isHidden())
            out << r;
    return out;
}

void SettingsView::buildOnce() {
    SettingsController *c = settingsController();
    // The callbacks below are stored in widgets and may be called when the controller is already
    // gone, so they hold a guarded pointer and test it.
    QPointer<SettingsController> guard(c);
    auto *column = new QVBoxLayout(this);
    // One pixel on each side stays free of child widgets, so that the outline drawn in
    // paintEvent() isn't covered.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    _close = settingsIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [this] { closeDesktopDialog(this); }, 20);
    _close->setStyleBuilder([](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); });
    column->addWidget(settingsTitleBar(_close));
    column->addSpacing(1); // the divider is painted

    _body = new QWidget;
    auto *row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Sidebar: the search field, then each group's title and its rows.
    _sidebar = new QWidget;
    _sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    // Tab goes down the categories before it enters the page.
    _sidebar->setProperty("zorvFocusGroup", true);
    auto *sideScroll = new QScrollArea;
    // The sidebar's tint is painted by the view's paintEvent(), so the scroll area above it has to
    // let it through.
    makeTransparentScrollArea(sideScroll);
    makeThinScrollBars(sideScroll);
    sideScroll->setWidgetResizable(true);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(12, 12, 12, 12);
    items->setSpacing(0);
    DesktopSidebarSearchField::Settings search;
    search.controller = c->searchController();
    search.hint = QStringLiteral("搜索设置项...");
    // Only hands the text to the controller; the rows are shown or hidden in build(), through
    // matchesSearch().
    search.onChanged = [guard](const QString &text) {
        if (guard)
            guard->updateSearchQuery(text);
    };
    search.onClear = [guard] {
        if (guard)
            guard->clearSearchQuery();
    };
    search.neutral = true;
    _searchField = new DesktopSidebarSearchField(search);
    QPointer<SettingsView> self(this);
    _railToggle = settingsIconButton(QStringLiteral("panel-left-open"), QStringLiteral("展开侧栏"), [self] {
        if (!self)
            return;
        // Only the wish is flipped here. applySidebarWidth() combines it with the width to decide
        // whether the sidebar is a rail.
        self->_railExpanded = !self->_railExpanded;
        self->applySidebarWidth();
    });
    _railToggle->setObjectName(QStringLiteral("SettingsRailToggle"));
    _railToggle->hide();
    _searchRow = new QWidget;
    auto *searchBox = new QHBoxLayout(_searchRow);
    searchBox->setContentsMargins(0, 0, 0, 0);
    searchBox->setSpacing(4);
    searchBox->addWidget(_searchField, 1);
    searchBox->addWidget(_railToggle, 0, Qt::AlignVCenter);
    items->addWidget(_searchRow);
    items->addSpacing(8);
    bool first = true;
    for (const auto &[group, names] : SettingsController::categoryGroups()) {
        if (!first)
            items->addSpacing(10);
        first = false;
        QWidget *title = settingsGroupTitle(group);
        _groupTitles << title;
        items->addWidget(title);
        // On the rail a group's title is a short rule.
        auto *rule = new DesktopDivider(9, 1, 6);
        rule->setObjectName(QStringLiteral("SettingsRailDivider"));
        rule->hide();
        _railDividers << rule;
        items->addWidget(rule);
        items->addSpacing(6);
        for (const QString &name : names) {
            // The groups and the category table must name the same categories: the entry is used
            // here without a test, and build() uses the row of each table entry in the same way.
            const SettingsCategory *cat = SettingsController::category(name);
            auto *r = new SettingsCategoryRow(name, cat->icon, [guard, self, name] {
                // On a widened rail a choice folds the sidebar first, so the page gets its width
                // back.
                if (self && self->_railExpanded) {
                    self->_railExpanded = false;
                    self->applySidebarWidth();
                }
                if (guard)
                    guard->selectCategory(name);
            });
            _rows.insert(name, r);
            items->addWidget(r);
            items->addSpacing(2);
        }
    }
    items->addStretch(1);
    _sideItems = items;
    sideScroll->setWidget(list);
    auto *sideBox = new QVBoxLayout(_sidebar);
    // The free pixel on the right is where paintEvent() draws the line between sidebar and page.
    sideBox->setContentsMargins(0, 0, 1, 0);
    sideBox->addWidget(sideScroll);
    row->addWidget(_sidebar);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("SettingsContent"));
    auto *contentBox = new QVBoxLayout(_content);
    contentBox->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_content, 1);
    column->addWidget(_body, 1);

    _create = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("plus"), .label = QStringLiteral("创建配置"),
                              .iconSize = 20},
                             [this, guard] {
                                 if (!guard)
                                     return;
                                 // One button serves two categories, so the dialog is picked at
                                 // the moment of the click. For another category a click does
                                 // nothing.
                                 if (guard->selectedCategory == QStringLiteral("AI"))
                                     fireAndForget(guard->showCreateAIConfigDialog(this));
                                 else if (guard->selectedCategory == QStringLiteral("空间"))
                                     fireAndForget(guard->showCreateSpaceDialog(this));
                             });
    // Not part of the layout: the button floats over the page, and placeCreateButton() sets its
    // geometry.
    _create->setParent(_content);
    _create->hide();
    _content->installEventFilter(this);
    // Must come after all widgets have found their parent, because setVisible(true) on a widget
    // without one would open it as a window of its own.
    applySidebarWidth();

    // The dot of the "关于" row is read from this service in build(), so a change there has to ask
    // for an update.
    c->listen(&AppVersionService::instance(), [self] {
        if (self && self->controller())
            self->controller()->updateView();
    });
}

void SettingsView::build() {
    SettingsController *c = settingsController();
    if (!c)
        return;
    // _body doubles as the mark that the frame exists.
    if (!_body)
        buildOnce();
    for (const SettingsCategory &cat : SettingsController::categoryTable()) {
        SettingsCategoryRow *r = _rows.value(cat.name);
        // Visibility is set before the selection because setSelected() animates only a row that is
        // visible. A search may hide the selected row; its page stays.
        r->setVisible(c->matchesSearch(cat.name));
        r->setSelected(cat.name == c->selectedCategory);
        r->setDot(cat.name == QStringLiteral("关于") && AppVersionService::instance().hasUpdate());
    }
    // The page is kept while its category stays, otherwise each build, such as one caused by a
    // search, would throw away what the user has open there. _page is a guarded pointer, so a page
    // destroyed by itself is built again.
    if (_pageCategory != c->selectedCategory || !_page)
        showPage(c->selectedCategory);
    const SettingsCategory *selected = SettingsController::category(c->selectedCategory);
    _create->setVisible(selected && selected->createButton);
    // Needed in each build and not just on a resize: the rail's toggle shows whether a search is
    // active.
    applySidebarWidth();
    placeCreateButton();
}

void SettingsView::showPage(const QString &category) {
    // The old page's views are let go at once, so that its controller's hooks run in order.
    if (_pageHolder) {
        for (ui::MvcView *v : _pageHolder->findChildren<ui::MvcView *>())
            v->dispose();
        // The deletion waits for the event loop, so the old page is hidden now and gives up its
        // place in the layout at once.
        _pageHolder->hide();
        _pageHolder->deleteLater();
        _pageHolder = nullptr;
    }
    // Set even if buildPage() finds only a placeholder, so that the placeholder isn't rebuilt in
    // each build().
    _pageCategory = category;
    LogUtil::print(QStringLiteral("[SettingsView] 页面: ") + category);
    const SettingsCategory *cat = SettingsController::category(category);
    QWidget *page = buildPage(category);
    _page = page;
    QWidget *holder = nullptr;
    // A fill page gets the whole area and becomes its own holder. The others go into a scroll area
    // with margins around them.
    if (cat && !cat->fill) {
        auto *scroll = new QScrollArea;
        makeTransparentScrollArea(scroll);
        makeThinScrollBars(scroll);
        scroll->setWidgetResizable(true);
        // A window too narrow for the page scrolls it sideways rather than cutting it.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto *padded = new QWidget;
        auto *box = new QVBoxLayout(padded);
        box->setContentsMargins(20, 18, 20, 24);
        box->addWidget(page);
        scroll->setWidget(padded);
        holder = scroll;
    } else {
        holder = page;
    }
    if (holder != page)
        holder->setObjectName(QStringLiteral("SettingsPageHolder"));
    _pageHolder = holder;
    _content->layout()->addWidget(holder);
    holder->show();
    // The new page was added last and would lie above the button.
    if (_create)
        _create->raise();
}

// Tries the controllers held as members, then a registered factory, and ends with an empty widget,
// so the result is never null. The view has no parent yet; showPage() places it.
QWidget *SettingsView::buildPage(const QString &category) {
    SettingsController *c = settingsController();
    if (category == QStringLiteral("外观") && c->appearanceController)
        return new AppearanceSettingsView(c->appearanceController);
    if (category == QStringLiteral("通用") && c->generalController)
        return new GeneralSettingsView(c->generalController);
    if (category == QStringLiteral("隐私") && c->privacyController)
        return new PrivacySettingsView(c->privacyController);
    if (category == QStringLiteral("AI") && c->aiController)
        return new AISettingsView(c->aiController);
    if (category == QStringLiteral("文件") && c->fileSettingsController)
        return new FileSettingsView(c->fileSettingsController);
    if (category == QStringLiteral("日志") && c->logsController)
        return new LogsView(c->logsController);
    if (category == QStringLiteral("关于") && c->aboutController)
        return new AboutSettingsView(c->aboutController);
    if (const SettingsPageFactory *f = SettingsPages::find(category); f && f->makeView) {
        // Without a controller for the category, or if the factory returns null, control falls
        // through to the placeholder.
        if (ui::MvcController *pc = c->pageControllers.value(category))
            if (QWidget *view = f->makeView(pc))
                return view;
    }
    LogUtil::print(QStringLiteral("[SettingsView] ") + category + QStringLiteral(": not available"));
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("SettingsEmptyPage"));
    return empty;
}

void SettingsView::placeCreateButton() {
    if (!_create || !_content)
        return;
    const QSize s = _create->sizeHint();
    // Keeps 24 to the right and bottom edges: in an area of 700 by 600 a button of 120 by 40 lands
    // at (556, 536).
    _create->setGeometry(_content->width() - 24 - s.width(), _content->height() - 24 - s.height(), s.width(), s.height());
    _create->raise();
}

// Derives everything from the width and _railExpanded, so it can be called at any time and as
// often as needed. It does nothing before buildOnce() has made the sidebar.
void SettingsView::applySidebarWidth() {
    if (!_sidebar)
        return;
    const bool narrow = width() < railBelow;
    // A wide window forgets the widened rail, so it starts as a rail when the window gets narrow
    // again.
    if (!narrow)
        _railExpanded = false;
    _rail = narrow && !_railExpanded;
    // A widened rail in a window of 450 is 180 wide, 40 % of it.
    _sidebar->setFixedWidth(_rail ? railWidth : sidebarWidth(width()));
    if (_sideItems)
        _sideItems->setContentsMargins(_rail ? 10 : 12, 12, _rail ? 10 : 12, 12);
    _searchField->setVisible(!_rail);
    _railToggle->setVisible(narrow);
    // A rail filtered by a search shows the magnifier, so the missing rows have a reason.
    const bool filtered = settingsController() && !settingsController()->searchQuery.isEmpty();
    _railToggle->setIcon(!_rail ? QStringLiteral("panel-left-close") : filtered ? QStringLiteral("search") : QStringLiteral("panel-left-open"));
    _railToggle->setToolTip(_rail ? QStringLiteral("展开侧栏") : QStringLiteral("收起侧栏"));
    for (QWidget *title : _groupTitles)
        title->setVisible(!_rail);
    for (QWidget *rule : _railDividers)
        rule->setVisible(_rail);
    // std::as_const keeps the loop from detaching the hash.
    for (SettingsCategoryRow *r : std::as_const(_rows))
        r->setIconOnly(_rail);
}

void SettingsView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    applySidebarWidth();
    placeCreateButton();
}

bool SettingsView::eventFilter(QObject *watched, QEvent *event) {
    // The content changes its width without a resize of the view when the rail is toggled, and the
    // floating button has to follow. The event is only watched and goes on to the base class.
    if (watched == _content && event->type() == QEvent::Resize)
        placeCreateButton();
    return ui::MvcView::eventFilter(watched, event);
}

void SettingsView::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kSettingsRadius, kSettingsRadius);
    p.fillPath(shape, DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.save();
    // Without the clip the sidebar's square lower corner would stick out of the rounded card.
    p.setClipPath(shape);
    const QColor hairline = DesktopLayoutTokens::neutralLineColor(t, 0.12);
    p.fillRect(QRectF(0, kSettingsTitleBarHeight + 1, width(), 1), hairline);
    if (_sidebar) {
        const QRect side(_sidebar->mapTo(this, QPoint(0, 0)), _sidebar->size());
        p.fillRect(side, DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.82));
        // QRect::right() is the last column inside the rectangle, so the line falls on the pixel
        // kept free by the sidebar's right margin.
        p.fillRect(QRectF(side.right(), side.top(), 1, side.height()), hairline);
    }
    // The outline comes last and without the clip, which would cut off the outer half of the pen.
    p.restore();
    p.setPen(QPen(hairline, 1));
    p.drawPath(shape);
}

QCoro::Task<> SettingsView::show(QWidget *context, std::optional<QString> initialCategory) {
    SettingsView *open = current();
    ui::PopupWindowWidget *openPopup = open ? ui::PopupWindowWidget::enclosing(open) : nullptr;
    // current() may still return a view whose popup has already closed, so the popup has to be
    // open as well.
    if (open && open->settingsController() && openPopup && openPopup->isOpen()) {
        // One window at a time: the open one moves to the category asked for.
        if (initialCategory && SettingsController::categories().contains(*initialCategory))
            open->settingsController()->selectCategory(*initialCategory);
        co_return;
    }
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay)
        co_return;
    auto *controller = new SettingsController(initialCategory);
    auto *view = new SettingsView(controller);
    // The view's constructor needs the controller first; from here on the controller is destroyed
    // with the view.
    controller->setParent(view);
    auto *host = new SettingsWindowHost(view);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(settingsBarrierColor());
    popup->setBarrierDismissible(true);
    QPointer<ui::PopupWindowWidget> guard(popup);
    // The popup is the context of the connection, which therefore ends with it.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, popup, [guard] {
        if (guard)
            guard->setBarrierColor(settingsBarrierColor());
    });
    ui::PopupClosed closed = popup->whenClosed();
    // Nothing is touched after the wait, since view and popup may be gone by then.
    co_await closed;
}

void SettingsView::install() {
    DesktopShellSlots::instance().showSettings = [](QWidget *context, QString initialCategory) {
        std::optional<QString> category;
        // The slot passes a plain string, so an empty one stands for no particular category.
        if (!initialCategory.isEmpty())
            category = initialCategory;
        fireAndForget(SettingsView::show(context, category));
    };
}

} // namespace zorv
