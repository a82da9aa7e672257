#include "features/terminal/desktop/list/terminal_list_page.h"
#include "moc_terminal_list_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/terminal/desktop/list/terminal_list_controller.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_view.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace zorv {
namespace {

// The card's header: task icon, breadcrumb, chevron over a bottom line; a tap opens the task.
class TerminalCardHeader : public QWidget {
public:
    TerminalCardHeader(const TerminalItem &item, QWidget *parent = nullptr) : QWidget(parent), _taskId(item.taskId) {
        setObjectName(QStringLiteral("TerminalCardHeader"));
        setFixedHeight(34);
        setCursor(_taskId.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 10, 1);
        row->setSpacing(8);
        auto *icon = new LucideIcon(QStringLiteral("list-todo"), 15);
        icon->setColorBuilder([] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); });
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *text = new DesktopText(terminalCardBreadcrumb(item), [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 12.5;
            s.color = DesktopLayoutTokens::neutralTextColor(c);
            return s;
        });
        text->setObjectName(QStringLiteral("TerminalCardBreadcrumb"));
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text, 1, Qt::AlignVCenter);
        auto *chevron = new LucideIcon(QStringLiteral("chevron-right"), 15);
        chevron->setColorBuilder([] { return DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()); });
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), DesktopLayoutTokens::line(currentDesktopTheme(), 0.08));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_taskId.isEmpty())
            NavigationHelper::navigateToTaskDetail(this, _taskId);
    }

private:
    QString _taskId;
};

} // namespace

QString terminalCardBreadcrumb(const TerminalItem &item) {
    return QStringLiteral("任务 / 终端 / ") + (item.taskNodeName.isEmpty() ? item.name : item.taskNodeName);
}

int TerminalListPage::columnsForWidth(double width) { return std::clamp(int(std::floor(width / 480)), 2, 4); }

TerminalListPage::TerminalListPage(TerminalListController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TerminalListPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(_scroll);
    _content = new QWidget;
    _scroll->setWidget(_content);
    _content->setAutoFillBackground(false); // the scroll area turns it on: the page shows through
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    QPointer<TerminalListPage> self(this);
    _searchText = new DesktopTextController(this);
    _search = new DesktopSidebarSearchField({.controller = _searchText,
                                             .hint = QStringLiteral("搜索终端..."),
                                             .onChanged = [self](const QString &text) {
                                                 if (self && self->listController())
                                                     self->listController()->setSearchText(text);
                                             },
                                             .onClear = [self] {
                                                 if (self && self->listController())
                                                     self->listController()->clearSearch();
                                             }});
    _search->setFixedWidth(kSearchWidth);
    column->addWidget(_search, 0, Qt::AlignLeft);
    _gridHost = new QWidget;
    _grid = new QGridLayout(_gridHost);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(16);
    column->addWidget(_gridHost);
    column->addStretch(1);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self](int v) {
        if (self && self->listController())
            self->listController()->scrollPosition = v;
    });
}

TerminalListController *TerminalListPage::listController() const {
    return static_cast<TerminalListController *>(controller());
}

QList<QWidget *> TerminalListPage::cards() const {
    QList<QWidget *> out;
    for (const auto &[id, card] : _cards)
        if (card)
            out.append(card);
    return out;
}

QWidget *TerminalListPage::buildCard(const TerminalItem &item) {
    QPointer<TerminalListPage> self(this);
    auto *inner = new QWidget;
    auto *box = new QVBoxLayout(inner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *surface = new DesktopSurface(
        {.child = inner, .padding = QMarginsF(1, 1, 1, 1), .width = std::numeric_limits<double>::infinity()});
    surface->setObjectName(QStringLiteral("TerminalCard_") + item.terminalId);
    box->addWidget(new TerminalCardHeader(item));
    auto *view = new TerminalView(TerminalController::of(item.terminalId).get(),
                                  {.onClose =
                                       [self] {
                                           if (self && self->listController())
                                               fireAndForget(self->listController()->refresh());
                                       },
                                   .autofocus = false});
    view->setMinimumSize(0, 0); // a card is as small as the grid makes it
    box->addWidget(view, 1);
    return surface;
}

void TerminalListPage::build() {
    TerminalListController *c = listController();
    if (!c)
        return;
    if (_searchText->text() != c->searchText)
        _searchText->setText(c->searchText);
    // Cards are kept while their terminal stays listed, so their screens keep running.
    QList<QPair<QString, QPointer<QWidget>>> next;
    for (const TerminalItem &item : c->terminalItems) {
        QPointer<QWidget> card;
        for (auto &[id, existing] : _cards)
            if (id == item.terminalId && existing) {
                card = existing;
                existing = nullptr;
            }
        if (card) {
            // A new breadcrumb: rebuild the header only.
            if (auto *header = card->findChild<QWidget *>(QStringLiteral("TerminalCardHeader"))) {
                auto *fresh = new TerminalCardHeader(item);
                // The layout hands back the old header's item: it is ours to delete.
                delete header->parentWidget()->layout()->replaceWidget(header, fresh);
                header->deleteLater();
            }
        } else {
            card = buildCard(item);
        }
        next.append({item.terminalId, card});
    }
    for (auto &[id, old] : _cards)
        if (old) {
            _grid->removeWidget(old);
            old->deleteLater();
        }
    _cards = next;
    if (_empty) {
        _grid->removeWidget(_empty);
        _empty->deleteLater();
        _empty = nullptr;
    }
    if (_cards.isEmpty()) {
        _empty = new DesktopEmptyState({.icon = QStringLiteral("terminal"), .title = QStringLiteral("暂无运行中的终端")});
        _empty->setObjectName(QStringLiteral("TerminalListEmpty"));
        _empty->setFixedHeight(300);
        _grid->addWidget(_empty, 0, 0, 1, 1);
    }
    layoutGrid();
    const int position = c->scrollPosition;
    QPointer<TerminalListPage> self(this);
    QTimer::singleShot(0, this, [self, position] {
        if (self)
            self->_scroll->verticalScrollBar()->setValue(position);
    });
}

void TerminalListPage::layoutGrid() {
    const int available = std::min(kMaxContentWidth, std::max(0, width() - 40));
    _content->setMaximumWidth(kMaxContentWidth + 40);
    _columns = columnsForWidth(available);
    for (int i = 0; i < _grid->columnCount(); ++i)
        _grid->setColumnStretch(i, 0);
    for (const auto &[id, card] : _cards)
        if (card)
            _grid->removeWidget(card);
    if (_empty) {
        _grid->removeWidget(_empty);
        _grid->addWidget(_empty, 0, 0, 1, _columns);
    }
    const int cellWidth = std::max(1, (available - (_columns - 1) * 16) / _columns);
    int index = 0;
    for (const auto &[id, card] : _cards) {
        if (!card)
            continue;
        card->setFixedHeight(int(cellWidth / 1.5));
        _grid->addWidget(card, index / _columns, index % _columns);
        ++index;
    }
    for (int i = 0; i < _columns; ++i)
        _grid->setColumnStretch(i, 1);
}

void TerminalListPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // At most 1400 wide, centred, 20 at least on each side.
    const int side = std::max(20, (width() - kMaxContentWidth) / 2);
    _content->layout()->setContentsMargins(side, 20, side, 20);
    // The search field narrows with a small window instead of pushing the page wider.
    _search->setFixedWidth(std::clamp(width() - 2 * side, 0, kSearchWidth));
    layoutGrid();
}

} // namespace zorv
