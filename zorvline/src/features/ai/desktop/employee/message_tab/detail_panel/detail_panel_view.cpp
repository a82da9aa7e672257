/*
 * Draws the panel from its controller's state: while tabs are open, build() remakes the tab strip
 * on every pass, but keeps the content widget as long as the active tab's id stays the same.
 * Clicks on the strip go to the controller's switchTab and closeTab, and the view holds no tab
 * list of its own. A content factory set in the shared slots object replaces the built-in views
 * for all tab kinds, so it must be set before a tab's content is first built.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_view.h"
#include "moc_detail_panel_view.cpp"

#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_view.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_list_view.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_views.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/closable_tab_bar.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "zorvline_shared/log_util.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

// Made on the first call and shared by the whole process, so a factory set here applies to every
// panel.
DetailPanelContentSlots &DetailPanelContentSlots::instance() {
    static DetailPanelContentSlots slots;
    return slots;
}

namespace {
QWidget *detailPanelEmptyState(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("detailPanelEmpty"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    // Tile and texts get their colours as functions of the theme instead of as fixed values.
    auto *tile = new DesktopIconTile(QStringLiteral("file-text"), 64, 32, 16, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryColor(c), std::nullopt};
    }, box);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = new DesktopText(QStringLiteral("暂无打开的内容"), [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopAiTeamStyle::detailTitleStyle(c);
        s.weight = 600;
        return s;
    }, 0, box);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
    column->addSpacing(8);
    auto *text = new DesktopText(QStringLiteral("点击聊天中的规格说明或待办任务\n在此处查看详情"), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 12.0, std::nullopt, 1.5, 0.0};
    }, 0, box);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}
} // namespace

namespace {
// The file tabs, which nothing opens: their load finds no content.
QWidget *detailPanelNoContent() {
    return new EmployeeEmptyState({QStringLiteral("triangle-alert"), QStringLiteral("无内容")});
}
} // namespace

DetailPanelView::DetailPanelView(DetailPanelController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DetailPanelView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0); // the hairline on the left edge
    column->setSpacing(0);
    // The background and the left line are painted by hand in paintEvent, so a theme change has to
    // ask for a repaint.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// The cast relies on the constructor, which accepts only a DetailPanelController; callers still
// check for null.
DetailPanelController *DetailPanelView::panelController() const {
    return static_cast<DetailPanelController *>(controller());
}

void DetailPanelView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const DesktopTheme &c = currentDesktopTheme();
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.58));
    // The line fills the one-pixel left margin that the layout leaves free, and is drawn only
    // while tabs are open.
    if (panelController() && !panelController()->tabs().isEmpty())
        p.fillRect(QRect(0, 0, 1, height()), DesktopAiTeamStyle::line(c));
}

void DetailPanelView::build() {
    DetailPanelController *c = panelController();
    if (!c)
        return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The strip is remade from scratch, so changed titles, icons, order and selection need no
    // comparison with the old one.
    delete _tabBar;
    _tabBar = nullptr;
    const DetailTab *active = c->activeTab();
    // The content stays while the same tab is shown.
    const QString key = active ? active->id : QString();
    // Going from tab "a" to "b" drops the content, while a new title on "a" keeps it, along with
    // its scroll position. Without an active tab the content goes even if the key was already
    // empty.
    if (key != _contentKey || !active) {
        delete _content;
        _content = nullptr;
        _contentKey = key;
    }
    // Open tabs with none active show the empty state below the strip; with no tabs at all the
    // strip is left out too, by the return below.
    if (c->tabs().isEmpty() || !active) {
        if (!_empty) {
            _empty = detailPanelEmptyState(this);
            column->addWidget(_empty, 1);
        }
        _empty->show();
        if (c->tabs().isEmpty()) {
            update();
            return;
        }
    } else if (_empty) {
        _empty->hide();
    }
    ClosableTabBar::Settings bar;
    for (const DetailTab &tab : c->tabs())
        bar.tabs.append({tab.title, tab.icon});
    bar.selectedIndex = c->activeIndex();
    // The strip's callbacks hold a guarded pointer, so a click that comes after the controller is
    // destroyed does nothing.
    QPointer<DetailPanelController> panel(c);
    bar.onSelectTab = [panel](int i) {
        if (panel)
            panel->switchTab(i);
    };
    bar.onCloseTab = [panel](int i) {
        if (panel)
            panel->closeTab(i);
    };
    _tabBar = new ClosableTabBar(bar, this);
    // Index 0 keeps the new strip above the content and the empty state, which are already in the
    // column.
    column->insertWidget(0, _tabBar);
    // Reached with _content null only for a newly shown tab, so the factory or the switch runs
    // once per shown tab and not on every build.
    if (active && !_content) {
        auto &slots = DetailPanelContentSlots::instance();
        if (slots.content) {
            _content = slots.content(*c, *active);
        } else {
            // Each content view shows its own tab's controller.
            switch (active->type) {
            case DetailTabType::specList:
                _content = new SpecListView(c->activeSpecListController());
                break;
            case DetailTabType::specDetail:
                _content = new SpecDetailView(c->activeSpecDetailController());
                break;
            case DetailTabType::todoList:
                _content = new TodoListView(c->activeTodoListController());
                break;
            case DetailTabType::todoDetail:
                _content = new TodoDetailView(c->activeTodoDetailController());
                break;
            case DetailTabType::fileContent:
            case DetailTabType::markdownContent:
                _content = detailPanelNoContent();
                break;
            }
        }
        // A factory may return null; the blank widget gives the lines below something to place and
        // keeps the next build from asking again.
        if (!_content)
            _content = new QWidget;
        _content->setParent(this);
        column->addWidget(_content, 1);
    }
    // paintEvent depends on whether tabs are open, so the line at the edge must be repainted along
    // with the new state.
    update();
}

} // namespace zorv
