/*
 * Shows a task node's files as a grid of cards with an upload button and two tabs, and carries out
 * rename and delete through dialogs. build reads the controller's loading flag, tab and file list,
 * and makes a new set of cards each time, which the grid takes over in place of the old ones. A
 * card knows nothing of the controller: its menu value goes to choose, which calls one of three
 * callbacks supplied by the view. Those start coroutines that hold the controller weakly, because
 * it or the widgets may disappear while a dialog or request is pending.
 */
#include "features/task/desktop/detail/pages/task_node_file_view.h"
#include "moc_task_node_file_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// Cards at most 200 wide, 16 apart both ways, width to height 1.2.
class TaskNodeFileGrid : public QWidget {
public:
    static constexpr double maxCardWidth = 200;
    static constexpr int gap = 16;

    // Takes ownership of the new cards and destroys the previous ones, so pointers obtained
    // earlier from cards() are invalid afterwards. The list holds QPointers, and deleting one that
    // has already become null does nothing.
    void setCards(const QList<FileItemWidget *> &cards) {
        for (const QPointer<FileItemWidget> &card : _cards)
            delete card.data();
        _cards.clear();
        for (FileItemWidget *card : cards) {
            card->setParent(this);
            // setParent hides a widget, so each card has to be shown again explicitly.
            card->show();
            _cards.append(card);
        }
        // New cards do not by themselves resize the grid, so no resizeEvent can be counted on to
        // position them.
        place();
    }
    QList<FileItemWidget *> cards() const {
        QList<FileItemWidget *> out;
        for (const QPointer<FileItemWidget> &card : _cards)
            if (card)
                out.append(card);
        return out;
    }
    bool hasHeightForWidth() const override { return true; }
    // Height depends on width because the column count and the card size both do. Layouts ask
    // through this pair of overrides, and the answer comes from the same calculation that place
    // uses.
    int heightForWidth(int width) const override { return layoutFor(width).height; }
    QSize sizeHint() const override { return QSize(int(maxCardWidth), heightForWidth(width())); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // The result of one calculation for a given width. Card sizes stay fractional here and are
    // rounded only when a card is positioned.
    struct Layout {
        int columns = 1;
        double cardWidth = maxCardWidth;
        double cardHeight = maxCardWidth / 1.2;
        int height = 0;
    };
    // Picks the fewest columns that keep a card within the maximum width, then stretches the cards
    // to fill the row. Width 640 gives 656 / 216 = 3.04, rounded up to 4 columns, and cards of
    // (640 - 48) / 4 = 148 by 123.3. Five cards then need 2 rows and a height of 246.7 + 16,
    // rounded up to 263.
    Layout layoutFor(int width) const {
        Layout l;
        // A width of zero or less counts as 1, so the sizes stay positive before the first real
        // layout.
        const double w = std::max(1, width);
        // The gap is added to both sides of the division because a row has one gap fewer than it
        // has cards. Width 632 gives exactly 648 / 216 = 3 columns of 200.
        l.columns = std::max(1, int(std::ceil((w + gap) / (maxCardWidth + gap))));
        l.cardWidth = (w - gap * (l.columns - 1)) / l.columns;
        l.cardHeight = l.cardWidth / 1.2;
        const int rows = (int(_cards.size()) + l.columns - 1) / l.columns;
        // An empty grid gets height 0; without this case the gap term would be negative.
        l.height = rows == 0 ? 0 : int(std::ceil(rows * l.cardHeight + (rows - 1) * gap));
        return l;
    }
    void place() {
        const Layout l = layoutFor(width());
        int i = 0;
        for (const QPointer<FileItemWidget> &card : _cards) {
            if (!card)
                continue;
            const int row = i / l.columns, column = i % l.columns;
            // Each position is computed from the fractional sizes and rounded once, so rounding
            // errors do not add up along a row. At width 640 the columns start at 0, 164, 328 and
            // 492.
            card->setGeometry(QRectF(column * (l.cardWidth + gap), row * (l.cardHeight + gap), l.cardWidth, l.cardHeight)
                                  .toRect());
            ++i;
        }
        // The minimum height keeps a surrounding layout from squeezing the rows, and
        // updateGeometry tells that layout that the size hints have changed.
        setMinimumHeight(l.height);
        updateGeometry();
    }
    QList<QPointer<FileItemWidget>> _cards;
};

// Takes its own copy of the record and the three actions. Icon and colour follow from the file
// name alone, and a missing name is treated as an empty one. The card shows the record as it was
// at construction; a changed record needs a new card.
FileItemWidget::FileItemWidget(ZorvTaskNodeFile record, std::function<void()> onDownload,
                               std::function<void()> onRename, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _record(std::move(record)), _onDownload(std::move(onDownload)), _onRename(std::move(onRename)),
      _onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("FileItemWidget"));
    const TaskNodeFileController::FileKind kind = TaskNodeFileController::fileKindOf(_record.fileName.value_or(QString()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addStretch(1);
    _icon = new LucideIcon(kind.icon, 48, kind.color);
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    _name = TaskNodePageSupport::text(_record.fileName.value_or(QString()), 14, 400, TaskNodePageSupport::textColour(), 2);
    _name->setAlignment(Qt::AlignHCenter);
    column->addWidget(_name);
    column->addStretch(1);

    // The box is a child of the card but is left out of its column layout, so it can lie over the
    // corner. resizeEvent positions it.
    _menuBox = new QWidget(this);
    _menuBox->setFixedSize(24, 24);
    QPointer<FileItemWidget> self(this);
    _menu = TaskNodePageSupport::menuButton(
        [] {
            const DesktopTheme &t = currentDesktopTheme();
            return QList<DesktopPopupMenuEntry>{
                desktopPopupMenuItem(QStringLiteral("download"), QStringLiteral("下载"), QStringLiteral("download")),
                desktopPopupMenuItem(QStringLiteral("edit"), QStringLiteral("重命名"), QStringLiteral("rename")),
                desktopPopupMenuDivider(),
                desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"),
                                     {.context = t, .danger = true})};
        },
        [self](const QString &value) {
            if (self)
                self->choose(value);
        });
    _menu->setObjectName(QStringLiteral("FileItemMenu"));
    _menu->setStyleBuilder([](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
        s.fixedSize = QSizeF(24, 24);
        s.minimumSize = QSizeF(24, 24);
        s.padding = {};
        s.radius = 12;
        // A fixed grey in every theme, which fits the circle behind the button: paintEvent draws
        // that white in dark themes too.
        s.iconColor = [](ControlStates) -> std::optional<QColor> { return QColor(0xFF616161); };
        return s;
    });
    auto *menuLayout = new QVBoxLayout(_menuBox);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->addWidget(_menu);
}

QString FileItemWidget::iconName() const { return _icon->name(); }

QColor FileItemWidget::iconColor() const { return _icon->color().value_or(QColor()); }

// Runs the action that belongs to the value. An action that was not supplied is skipped, since
// calling an empty std::function would throw; unknown values are ignored.
void FileItemWidget::choose(const QString &value) {
    if (value == QStringLiteral("download") && _onDownload)
        _onDownload();
    else if (value == QStringLiteral("rename") && _onRename)
        _onRename();
    else if (value == QStringLiteral("delete") && _onDelete)
        _onDelete();
}

// Paints from back to front: card shadow, card, circle shadow, circle. The icon, name and menu
// button are child widgets and appear on top of all of it.
void FileItemWidget::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow. The card ends 2 pixels above the widget's bottom edge,
    // and the shadow, moved down by 1.5, still ends half a pixel inside it instead of being cut
    // off.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
    // Elevation 2: a soft shadow under the card.
    p.setPen(Qt::NoPen);
    // The shadow is stronger in dark themes, where a faint one would hardly show against the
    // background.
    p.setBrush(QColor(0, 0, 0, t.isDark() ? 90 : 28));
    p.drawRoundedRect(card.translated(0, 1.5), 10, 10);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.08), 1));
    p.drawRoundedRect(card, 10, 10);
    // The menu's white circle at 0.8 with a light shadow.
    const QRectF circle = QRectF(_menuBox->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(circle.translated(0, 1));
    p.setBrush(QColor(255, 255, 255, 204));
    p.drawEllipse(circle);
}

void FileItemWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Keeps the menu 4 pixels from the top and right edges; on a card 200 wide it lands at x = 200
    // - 4 - 24 = 172. Raising it keeps it above the icon and name, so it also gets the clicks
    // there.
    _menuBox->move(width() - 4 - _menuBox->width(), 4);
    _menuBox->raise();
}

// Creates the fixed controls and an empty grid; the cards and the loading state come with build.
TaskNodeFileView::TaskNodeFileView(TaskNodeFileController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskNodeFileView"));
    QPointer<TaskNodeFileView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto *top = new QHBoxLayout;
    _upload = new DesktopButton({.icon = QStringLiteral("upload"),
                                 .label = QStringLiteral("上传文件"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                 .onPressed =
                                     [self] {
                                         // The loading state is checked again at the press itself,
                                         // in addition to build disabling the button, so a second
                                         // upload is not started while one is running.
                                         if (self && self->fileController() && !self->fileController()->isLoading())
                                             fireAndForget(self->fileController()->uploadFile());
                                     }});
    _upload->setObjectName(QStringLiteral("TaskNodeFileUpload"));
    top->addWidget(_upload);
    top->addStretch(1);
    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("TaskNodeFileTabs"));
    tabs->setFixedSize(240, 40);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    // Returns a style function for the tab with the given index. It looks up the controller's
    // tabIndex each time it runs, so the selected look follows the current tab rather than the one
    // at construction.
    auto tabStyle = [self](int index) {
        return [self, index](const DesktopTheme &t) {
            const bool selected = self && self->fileController() && self->fileController()->tabIndex == index;
            DesktopButtonStyle s = selected ? DesktopLayoutTokens::primaryButtonStyle(t)
                                            : DesktopLayoutTokens::secondaryButtonStyle(t);
            s.minimumSize = QSizeF(0, 32);
            return s;
        };
    };
    _current = new DesktopButton({.label = QStringLiteral("当前"), .style = tabStyle(0), .onPressed = [self] {
                                      if (self && self->fileController())
                                          self->fileController()->setTabIndex(0);
                                  }});
    _current->setObjectName(QStringLiteral("TaskNodeFileTabCurrent"));
    _all = new DesktopButton({.label = QStringLiteral("全部"), .style = tabStyle(1), .onPressed = [self] {
                                  if (self && self->fileController())
                                      self->fileController()->setTabIndex(1);
                              }});
    _all->setObjectName(QStringLiteral("TaskNodeFileTabAll"));
    tabRow->addWidget(_current, 1);
    tabRow->addWidget(_all, 1);
    top->addWidget(tabs);
    column->addLayout(top);
    _grid = new TaskNodeFileGrid;
    _grid->setObjectName(QStringLiteral("TaskNodeFileGrid"));
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 2, 0, 2);
    holderLayout->addWidget(_grid);
    // Keeps the grid at the top when its rows are shorter than the visible area.
    holderLayout->addStretch(1);
    column->addWidget(TaskNodePageSupport::listArea(holder), 1);
}

// The cast is unchecked and relies on the constructor accepting only a TaskNodeFileController. A
// null controller stays null, which callers test for.
TaskNodeFileController *TaskNodeFileView::fileController() const {
    return static_cast<TaskNodeFileController *>(controller());
}

QList<FileItemWidget *> TaskNodeFileView::cards() const { return _grid->cards(); }

// Brings the button, tabs and cards in line with the controller. Cards are recreated on every run,
// whether or not the file list has changed.
void TaskNodeFileView::build() {
    TaskNodeFileController *c = fileController();
    if (!c)
        return;
    const bool loading = c->isLoading();
    // Custom content on the button doubles as the sign that the spinner is showing. Comparing it
    // with the loading flag means the spinner is created or removed once per change, not on every
    // run.
    if (loading && !_upload->content()) {
        // A small spinner where the icon was.
        auto *busy = new QWidget;
        auto *row = new QHBoxLayout(busy);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *spinner = new QProgressBar;
        // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 16);
        row->addWidget(spinner);
        row->addWidget(TaskNodePageSupport::text(QStringLiteral("上传文件"), 14, 500, [](const DesktopTheme &t) {
            return DesktopLayoutTokens::onPrimaryColor(t);
        }));
        _upload->setContent(busy);
    } else if (!loading && _upload->content()) {
        _upload->setContent(nullptr);
    }
    _upload->setEnabled(!loading);
    // A change of tab alters what the style functions return, not the functions themselves. Giving
    // each button its own style again makes the new selection take effect on both.
    _current->setStyleBuilder(_current->settings().style);
    _all->setStyleBuilder(_all->settings().style);
    QPointer<TaskNodeFileView> self(this);
    QList<FileItemWidget *> cards;
    for (const ZorvTaskNodeFile &record : c->fileList) {
        cards.append(new FileItemWidget(
            record,
            [self, record] {
                if (self && self->fileController())
                    fireAndForget(self->fileController()->downloadFile(record));
            },
            [self, record] {
                if (self)
                    fireAndForget(self->showRenameDialog(record));
            },
            [self, record] {
                if (self)
                    fireAndForget(self->showDeleteDialog(record));
            }));
    }
    // The cards had no parent until now; the grid becomes their owner and drops the previous set.
    _grid->setCards(cards);
}

// The record is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the dialog suspends it. The same holds for showDeleteDialog.
QCoro::Task<> TaskNodeFileView::showRenameDialog(ZorvTaskNodeFile record) {
    QPointer<TaskNodeFileController> c(fileController());
    // Checks the controller when the dialog is actually built and yields no widget if it has gone.
    auto builder = [c, record]() -> QWidget * { return c ? new TaskNodeFileRenameDialog(c, record) : nullptr; };
    co_await TaskNodePageSupport::showDialog(this, builder);
}

QCoro::Task<> TaskNodeFileView::showDeleteDialog(ZorvTaskNodeFile record) {
    QPointer<TaskNodeFileController> c(fileController());
    // A record without a name leaves the quotation marks in the question empty.
    const QString message =
        QStringLiteral("确定要删除文件 \"%1\" 吗？").arg(record.fileName.value_or(QString()));
    const DesktopConfirmOptions options{.danger = true};
    const std::optional<bool> ok =
        co_await DesktopConfirmDialog::show(this, QStringLiteral("确认删除"), message, QStringLiteral("删除"), options);
    // The answer has three states. Only an explicit yes deletes; a no and a missing answer both
    // fall through. After the wait the view itself is not touched, only the guarded controller.
    if (ok == true && c)
        co_await c->deleteFile(record);
}

// Starts with the current name in the field. Submitting the field and pressing the confirm button
// lead to the same submit, while cancel closes the dialog without calling the controller.
TaskNodeFileRenameDialog::TaskNodeFileRenameDialog(TaskNodeFileController *controller, ZorvTaskNodeFile record,
                                                   QWidget *parent)
    : QWidget(parent), _controller(controller), _record(std::move(record)) {
    setObjectName(QStringLiteral("TaskNodeFileRenameDialog"));
    QPointer<TaskNodeFileRenameDialog> self(this);
    _name = TaskNodePageSupport::textField(QStringLiteral("输入新文件名"));
    _name->setObjectName(QStringLiteral("TaskNodeFileRenameField"));
    _name->setText(_record.fileName.value_or(QString()));
    connect(_name, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->submit());
    });
    auto *cancel = TaskNodePageSupport::dialogButton(QStringLiteral("取消"), TaskNodePageSupport::ButtonKind::secondary,
                                                     [self] {
                                                         if (self)
                                                             closeDesktopDialog(self);
                                                     });
    _confirm = TaskNodePageSupport::dialogButton(QStringLiteral("确定"), TaskNodePageSupport::ButtonKind::primary, [self] {
        if (self)
            fireAndForget(self->submit());
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(TaskNodePageSupport::dialogFrame(QStringLiteral("重命名文件"), _name, {cancel, _confirm}));
}

// Renames first and closes afterwards, so the dialog stays open until the request has finished. If
// the controller is already gone, nothing is renamed and the dialog stays open.
QCoro::Task<> TaskNodeFileRenameDialog::submit() {
    // The dialog can be closed and destroyed during the wait, so this pointer is taken beforehand
    // and tested before closing.
    QPointer<TaskNodeFileRenameDialog> self(this);
    QPointer<TaskNodeFileController> c = _controller;
    if (!c)
        co_return;
    // The name as typed; an empty one is stored.
    co_await c->renameFile(_record, _name->text());
    if (self)
        closeDesktopDialog(self);
}

} // namespace zorv
