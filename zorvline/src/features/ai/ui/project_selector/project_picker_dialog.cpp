/*
 * Builds a desktop dialog with two stacked pages, a list of project cards and a form for a new
 * project, and hands the user's choice back to the coroutine that awaits it. The cards are drawn
 * from the dialog's own copy of the controller's projects, so after a create or delete the
 * controller reloads, the copy is replaced, and then the rows and the size are derived again. The
 * flags for create mode, saving and closed are shared by both pages and turned into widgets by the
 * sync methods. Creating, deleting and folder picking are coroutines that can outlive the dialog,
 * so they check that it still exists after waiting and before touching its widgets.
 */
#include "features/ai/ui/project_selector/project_picker_dialog.h"
#include "moc_project_picker_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "kit/progress/composer_progress_ring.h"
#include "features/ai/ui/shared/composer_text_field.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/project_manager.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Used for the card's fixed height, its size hint and the list height in syncMode, so all three
// change together. The text offsets in the card's paintEvent are absolute and assume this height:
// the subtitle row ends at 30 + 18 = 48.
constexpr int kPickerTileHeight = 58;

// A small pill "当前" in the primary colours.
class ProjectPickerCurrentBadge : public QWidget {
public:
    explicit ProjectPickerCurrentBadge(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("CurrentBadge"));
        // The size is fixed and the widget has no layout, so its size hint is invalid; a parent
        // that places it by hand must use the minimum size, as ProjectPickerTile::resizeEvent
        // does. The corner radius of 9 in paintEvent is half of the 18 height, which gives the
        // round ends.
        setFixedSize(34, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(c, 0.16));
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        QFont f = font();
        // Not passed through scaledTextPixels like the other texts here, because the box around it
        // is fixed and does not grow with the text.
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(DesktopLayoutTokens::primaryStrongColor(c));
        p.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("当前"));
    }
};

// The header of both modes: the icon in a tinted square, title and muted subtitle, the actions.
class ProjectPickerHeader : public QWidget {
public:
    ProjectPickerHeader(QString icon, QString title, QString subtitle, QList<QWidget *> actions, QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _title(std::move(title)), _subtitle(std::move(subtitle)) {
        setObjectName(QStringLiteral("DialogHeader"));
        setFixedHeight(64);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 14, 0);
        // The stretch comes first and pushes the actions to the right edge; the left part stays
        // free for the icon and texts that paintEvent draws itself.
        row->addStretch(1);
        // Adding an action to the layout makes this header its parent, so callers pass buttons
        // without a parent and do not delete them.
        for (QWidget *a : actions)
            row->addWidget(a);
    }
    const QString &title() const { return _title; }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = DesktopLayoutTokens::primaryColor(c);
        const QRectF tile(18, 14, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(colorAtAlpha(accent, 0.12));
        p.drawRoundedRect(tile, 9, 9);
        LucideIconRenderer::paint(p, tile.adjusted(8, 8, -8, -8), {.name = _icon, .size = 20, .color = accent});
        // The texts end where the leftmost action starts. Without actions the limit stays at the
        // full width. For example, in a 460 wide header with one 30 wide button and the 14 margin,
        // the button starts at 416, which leaves 416 - 8 - 66 = 342 for title and subtitle.
        double actionsLeft = width();
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            actionsLeft = std::min<double>(actionsLeft, w->x());
        // Clamped at zero, since in a very narrow window the actions can start left of the text
        // and the width would turn negative.
        const double left = 66, room = std::max(0.0, actionsLeft - 8 - left);
        QFont t = font();
        t.setPixelSize(scaledTextPixels(15));
        t.setWeight(QFont::DemiBold);
        p.setFont(t);
        p.setPen(DesktopLayoutTokens::neutralTextColor(c));
        p.drawText(QRectF(left, 13, room, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(t).elidedText(_title, Qt::ElideRight, room));
        QFont s = font();
        s.setPixelSize(scaledTextPixels(12));
        p.setFont(s);
        p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
        p.drawText(QRectF(left, 34, room, 18), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(s).elidedText(_subtitle, Qt::ElideRight, room));
        p.setPen(QPen(DesktopLayoutTokens::line(c), 1));
        // Half a pixel up from the bottom edge centres the 1 pixel line on the last pixel row; at
        // the edge itself half of it would fall outside the widget.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    QString _icon, _title, _subtitle;
};

// The rounded panel behind each page. It only paints; the pages put their own layouts and children
// on it.
class ProjectPickerCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(shape.sideColor, shape.sideWidth));
        p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(c));
        // A pen is drawn centred on its path, so the half pixel inset keeps a 1 pixel border
        // inside the widget instead of clipping its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shape.radius, shape.radius);
    }
};

// Makes the 30 by 30 icon buttons used in the headers, the path row and the cards. The style is a
// function of the theme, but a given iconColor is captured by value and stays the colour it was
// when the button was made.
DesktopButton *pickerIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                std::optional<QColor> iconColor = std::nullopt) {
    auto *b = new DesktopButton({.icon = icon,
                                 .tooltip = tooltip,
                                 .style = [iconColor](const DesktopTheme &c) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                                     if (iconColor)
                                         s.iconColor = stateColorAll(*iconColor);
                                     s.fixedSize = QSizeF(30, 30);
                                     s.iconSize = 16;
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 16});
    return b;
}

// The creation form: in a low window it scrolls at its own height instead of lowering its fields.
class PickerForm : public QWidget {
public:
    using QWidget::QWidget;
    // A resizable scroll area shrinks its widget down to the minimum size hint and scrolls only
    // below that. Reporting the preferred height as the minimum makes scrolling start at once when
    // the height runs short, while the width may still shrink.
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), sizeHint().height()}; }
};

DesktopTextField *pickerField(const QString &label, const QString &hint, const QString &prefix, const QString &suffix = {}) {
    DesktopFieldDecorationOptions o;
    o.labelText = label;
    o.hintText = hint;
    o.prefixIcon = prefix;
    o.suffixIcon = suffix;
    o.neutral = true;
    return composerTextField(o);
}

} // namespace

// ---- ProjectPickerTile ----

ProjectPickerTile::ProjectPickerTile(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("ProjectPickerTile"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kPickerTileHeight);
    // Tab reaches the card (then its delete button); Space or Enter chooses it as a click does.
    makeKeyboardTappable(this, [this] {
        if (_settings.onClick) {
            // The handler is copied first because a click may close the dialog and so destroy this
            // card together with its settings; the copy keeps the running function and its
            // captures alive. The mouse path below does the same.
            const std::function<void()> onClick = _settings.onClick;
            onClick();
        }
    });
    // The card takes ownership of the trailing widget. There is no layout for it; resizeEvent
    // places it.
    if (_settings.trailing) {
        _settings.trailing->setParent(this);
        // setParent hides a widget, so without this call the trailing view would stay invisible.
        _settings.trailing->show();
    }
}

QSize ProjectPickerTile::sizeHint() const { return QSize(400, kPickerTileHeight); }

void ProjectPickerTile::resizeEvent(QResizeEvent *) {
    if (QWidget *t = _settings.trailing) {
        // The minimum size covers widgets without a usable size hint: the badge reports an invalid
        // hint but has a fixed 34 by 18, and this picks the latter.
        const QSize s = t->sizeHint().expandedTo(t->minimumSize());
        // Right aligned with a 12 margin and centred vertically. In a card 528 wide the badge
        // lands at x = 528 - 12 - 34 = 482 and y = (58 - 18) / 2 = 20.
        t->setGeometry(width() - 12 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
}

void ProjectPickerTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor primary = DesktopLayoutTokens::primaryColor(c);
    // Being current wins over hovering: a current card keeps its tinted fill and primary border
    // under the pointer, and only the others change their surface.
    if (_settings.current) {
        p.setPen(QPen(primary, 1));
        p.setBrush(DesktopLayoutTokens::primarySoft(c, 0.10));
    } else {
        p.setPen(QPen(DesktopLayoutTokens::line(c), 1));
        p.setBrush(_hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(c) : DesktopLayoutTokens::neutralSurfaceColor(c));
    }
    p.drawRoundedRect(box, 10, 10);
    const QRectF tile(12, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(colorAtAlpha(_settings.accent, 0.14));
    p.drawRoundedRect(tile, 8, 8);
    LucideIconRenderer::paint(p, tile.adjusted(8, 8, -8, -8), {.name = _settings.icon, .size = 18, .color = _settings.accent});
    const double left = 58;
    // Reads the position that resizeEvent gave the trailing view, so the text stops 8 pixels
    // before it. With the badge at 482 the text runs from 58 to 474, a room of 416, and anything
    // longer is elided.
    const double right = _settings.trailing ? _settings.trailing->x() - 8 : width() - 12;
    const double room = std::max(0.0, right - left);
    QFont t = font();
    t.setPixelSize(scaledTextPixels(14));
    t.setWeight(QFont::DemiBold);
    p.setFont(t);
    p.setPen(_settings.current ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralTextColor(c));
    p.drawText(QRectF(left, 9, room, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(t).elidedText(_settings.title, Qt::ElideRight, room));
    QFont s = _settings.monospaceSubtitle ? richtext::fixedPitchFont() : font();
    s.setPixelSize(scaledTextPixels(12));
    p.setFont(s);
    p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
    p.drawText(QRectF(left, 30, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(s).elidedText(_settings.subtitle, Qt::ElideRight, room));
}

void ProjectPickerTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ProjectPickerTile::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void ProjectPickerTile::mouseReleaseEvent(QMouseEvent *e) {
    // Acts on release, and only while the pointer is still inside, so pressing a card and dragging
    // off it before letting go chooses nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _settings.onClick) {
        const std::function<void()> onClick = _settings.onClick;
        onClick();
    }
}

// ---- ProjectPickerDialog ----

ProjectPickerDialog::ProjectPickerDialog(ProjectSelectorController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("ProjectPickerDialog"));
    // A null controller is accepted: the project list then stays empty and the dialog shows its
    // empty state.
    if (controller)
        _projects = controller->projects;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    outer->addWidget(_pages);
    // The order fixes the page numbers that syncMode uses: 0 is the list, 1 is the form.
    _pages->addWidget(buildPickerPage());
    _pages->addWidget(buildCreatePage());
    // Must follow buildPickerPage, which creates the row layout that gets filled here. syncMode
    // comes last because it computes the size from the loaded projects.
    rebuildList();
    syncMode();
}

ProjectPickerDialog::~ProjectPickerDialog() = default;

QCoro::Task<QVariant> ProjectPickerDialog::show(QWidget *context, ProjectSelectorController *controller) {
    // The guarded pointer is taken before waiting, so if the controller is destroyed before the
    // builder runs, the dialog is built with null instead of a dangling pointer.
    QPointer<ProjectSelectorController> c(controller);
    // Named before the wait: a temporary lambda in the awaited call is destroyed twice by the compiler.
    std::function<QWidget *()> builder = [c]() -> QWidget * { return new ProjectPickerDialog(c); };
    QVariant value = co_await showDesktopDialog(context, builder);
    co_return value;
}

QWidget *ProjectPickerDialog::buildHeader(const QString &icon, const QString &title, const QString &subtitle,
                                          QList<QWidget *> actions) {
    return new ProjectPickerHeader(icon, title, subtitle, std::move(actions));
}

// Creates the frame of the list page and the empty row layout; the rows themselves come from
// rebuildList, which can run again without touching the header or the scroll area.
QWidget *ProjectPickerDialog::buildPickerPage() {
    // The button callbacks hold a guarded pointer, so one that fires after the dialog is gone does
    // nothing. The same pattern is used for the form and the cards.
    QPointer<ProjectPickerDialog> self(this);
    auto *card = new ProjectPickerCard;
    card->setObjectName(QStringLiteral("ProjectPickerList"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _newButton = pickerIconButton(QStringLiteral("plus"), QStringLiteral("新建项目"), [self] {
        if (self)
            self->enterCreateMode();
    });
    _closeButton = pickerIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [self] {
        // Closes with an explicit cancel marker, which the caller can tell from the invalid value
        // of a dismissed dialog.
        if (self)
            self->close(QVariant::fromValue(ProjectPickerCancel{}));
    });
    column->addWidget(buildHeader(QStringLiteral("folder-open"), QStringLiteral("选择项目"),
                                  QStringLiteral("为当前 AI 团队会话绑定工作上下文"), {_newButton, _closeButton}));
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the rows follow the width of the viewport; together with the disabled horizontal bar,
    // long titles are elided rather than scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _listBody = new QWidget;
    _listBody->setAutoFillBackground(false);
    _listRows = new QVBoxLayout(_listBody);
    _listRows->setContentsMargins(16, 14, 16, 16);
    _listRows->setSpacing(8);
    scroll->setWidget(_listBody);
    column->addWidget(scroll, 1);
    return card;
}

QWidget *ProjectPickerDialog::buildCreatePage() {
    QPointer<ProjectPickerDialog> self(this);
    auto *card = new ProjectPickerCard;
    card->setObjectName(QStringLiteral("ProjectPickerCreate"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *back = pickerIconButton(QStringLiteral("x"), QStringLiteral("返回选择项目"), [self] {
        if (self)
            self->cancelCreate();
    });
    column->addWidget(buildHeader(QStringLiteral("circle-plus"), QStringLiteral("新建项目"),
                                  QStringLiteral("保存项目名称、描述和可选的工作路径"), {back}));
    auto *form = new PickerForm(card);
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(18, 16, 18, 8);
    fields->setSpacing(12);
    _name = pickerField(QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("tag"));
    _name->setObjectName(QStringLiteral("ProjectNameField"));
    _description = pickerField(QStringLiteral("描述"), QStringLiteral("输入项目描述（可选）"), QStringLiteral("file-text"));
    _description->setObjectName(QStringLiteral("ProjectDescriptionField"));
    _workPath = pickerField(QStringLiteral("工作路径"), QStringLiteral("项目工作目录路径（可选）"), QStringLiteral("folder"));
    _workPath->setObjectName(QStringLiteral("ProjectWorkPathField"));
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(6);
    pathRow->addWidget(_workPath, 1);
    auto *pick = pickerIconButton(QStringLiteral("folder-open"), QStringLiteral("选择文件夹"), [self] {
        if (self)
            fireAndForget(self->pickWorkPath());
    });
    pick->setObjectName(QStringLiteral("ProjectPickFolder"));
    pathRow->addWidget(pick, 0, Qt::AlignBottom);
    fields->addWidget(_name);
    fields->addWidget(_description);
    fields->addLayout(pathRow);
    // Takes up the spare height so that the fields stay together at the top.
    fields->addStretch(1);
    // In a low window the fields scroll between the header and the buttons.
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("ProjectPickerCreateScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    scrollToKeyboardFocus(scroll);
    column->addWidget(scroll, 1);
    // The handlers given to this button and to the create button are only the initial ones:
    // syncSaving installs its own copies on every change, so a change in behaviour has to be made
    // in both places.
    _cancelCreateButton = new DesktopButton({.label = QStringLiteral("取消"),
                                             .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
                                             .onPressed = [self] {
                                                 if (self)
                                                     self->cancelCreate();
                                             }});
    _create = new DesktopButton({.label = QStringLiteral("创建"),
                                 .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
                                 .onPressed = [self] {
                                     if (self)
                                         fireAndForget(self->saveNewProject());
                                 }});
    _create->setObjectName(QStringLiteral("ProjectCreateButton"));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 8, 18, 18);
    footer->addStretch(1);
    footer->addWidget(_cancelCreateButton);
    footer->addWidget(_create);
    column->addLayout(footer);
    return card;
}

// Returns the cards in display order, with the "no project" card first. The closing stretch has no
// widget and the empty state is not a tile, so the cast drops both; with no projects the result is
// empty. The pointers last only until the next rebuildList.
QList<ProjectPickerTile *> ProjectPickerDialog::tiles() const {
    QList<ProjectPickerTile *> out;
    for (int i = 0; i < _listRows->count(); ++i)
        if (auto *t = qobject_cast<ProjectPickerTile *>(_listRows->itemAt(i)->widget()))
            out.append(t);
    return out;
}

QWidget *ProjectPickerDialog::emptyState() const { return _empty; }

void ProjectPickerDialog::rebuildList() {
    // An item taken out of a layout belongs to the caller, and deleting it does not delete its
    // widget, so both are freed here. For the stretch the widget is null and that delete does
    // nothing. The widgets go at once, not through the event loop.
    while (QLayoutItem *item = _listRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DesktopTheme &c = currentDesktopTheme();
    QPointer<ProjectPickerDialog> self(this);
    // Without a controller or a selection this is an empty string, which the code below reads as
    // "no project is current".
    const QString selected = _controller && _controller->selectedProjectUuid ? *_controller->selectedProjectUuid : QString();
    // The empty state replaces the whole list, including the "no project" card, so from here the
    // user can only create a project or leave.
    if (_projects.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("ProjectPickerEmpty"));
        auto *col = new QVBoxLayout(empty);
        col->setContentsMargins(24, 40, 24, 40);
        col->setSpacing(10);
        col->addWidget(new LucideIcon(QStringLiteral("folder"), 36, DesktopLayoutTokens::neutralFaintColor(c)), 0, Qt::AlignHCenter);
        auto *title = new QLabel(QStringLiteral("暂无项目"));
        title->setObjectName(QStringLiteral("ProjectPickerEmptyTitle"));
        QFont tf = title->font();
        tf.setPixelSize(scaledTextPixels(15));
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        auto *text = new QLabel(QStringLiteral("创建一个项目后，可以把工作路径和会话上下文关联起来。"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(c));
        text->setPalette(pal);
        col->addWidget(text);
        auto *make = new DesktopButton({.icon = QStringLiteral("plus"),
                                        .label = QStringLiteral("新建项目"),
                                        .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                        .onPressed = [self] {
                                            if (self)
                                                self->enterCreateMode();
                                        }});
        make->setObjectName(QStringLiteral("ProjectPickerEmptyCreate"));
        col->addWidget(make, 0, Qt::AlignHCenter);
        _listRows->addWidget(empty);
        _listRows->addStretch(1);
        _empty = empty;
        return;
    }
    // Cleared explicitly so that emptyState answers null whenever cards are shown.
    _empty = nullptr;
    // Depends on the selection alone, not on the list: if the selected id matches none of the
    // projects, no card at all is highlighted.
    const bool noneCurrent = selected.isEmpty();
    _listRows->addWidget(new ProjectPickerTile({.current = noneCurrent,
                                                .icon = QStringLiteral("folder"),
                                                .accent = DesktopLayoutTokens::neutralMutedColor(c),
                                                .title = QStringLiteral("无项目"),
                                                .subtitle = QStringLiteral("不绑定项目上下文"),
                                                .onClick = [self] {
                                                    if (self)
                                                        self->close(QVariant::fromValue(ProjectPickerSelectNone{}));
                                                },
                                                .trailing = noneCurrent ? new ProjectPickerCurrentBadge : nullptr}));
    for (const pilot::ProjectEntity &project : _projects) {
        // The check for an empty id matters when nothing is selected: a project without an id
        // would otherwise equal the empty selection and be marked along with the "no project"
        // card.
        const bool current = !project.uuid.isEmpty() && project.uuid == selected;
        // The path comes from the controller's map by id, not from the project's own workPath; an
        // id that is not in the map gives an empty string.
        const QString path = _controller ? _controller->projectWorkPaths.value(project.uuid) : QString();
        const QString description = project.description.value_or(QString()).trimmed();
        // The first non-empty text wins: path, then description, then a fixed notice. A
        // description of only spaces was trimmed to nothing and falls through to the notice. Only
        // a path is drawn in the fixed-pitch font.
        const QString subtitle = !path.isEmpty() ? path : !description.isEmpty() ? description : QStringLiteral("未设置工作路径");
        auto *trailing = new QWidget;
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        if (current)
            row->addWidget(new ProjectPickerCurrentBadge);
        else
            row->addWidget(new LucideIcon(QStringLiteral("chevron-right"), 16, DesktopLayoutTokens::neutralFaintColor(c)));
        // The project is captured by value, here and in the click handler below, because _projects
        // is replaced after every reload while a callback may still be in use.
        auto *remove = pickerIconButton(QStringLiteral("trash-2"), QStringLiteral("删除项目"),
                                        [self, project] {
                                            if (self)
                                                fireAndForget(self->deleteProject(project));
                                        },
                                        c.error);
        remove->setObjectName(QStringLiteral("ProjectDeleteButton"));
        row->addWidget(remove);
        // Freezes the row at the size its layout asks for, so that the card can place it without a
        // layout of its own.
        trailing->setFixedSize(trailing->sizeHint());
        _listRows->addWidget(new ProjectPickerTile({.current = current,
                                                    .icon = QStringLiteral("folder"),
                                                    .accent = DesktopLayoutTokens::amberColor(c),
                                                    .title = project.title,
                                                    .subtitle = subtitle,
                                                    .onClick = [self, project] {
                                                        if (self)
                                                            self->close(QVariant::fromValue(ProjectPickerChoice{project}));
                                                    },
                                                    .trailing = trailing,
                                                    .monospaceSubtitle = !path.isEmpty()}));
    }
    _listRows->addStretch(1);
}

// Derives the visible page and the dialog's size from _createMode and _projects, so it must be
// called after either has changed.
void ProjectPickerDialog::syncMode() {
    _pages->setCurrentIndex(_createMode ? 1 : 0);
    // One row per project plus the "no project" card; the empty state is given the height of four
    // rows.
    const int rows = _projects.isEmpty() ? 4 : int(_projects.size()) + 1;
    // Header 64, list margins 14 + 16 = 30, and 58 + 8 for each row. Three projects make four
    // rows: 94 + 4 * 66 = 358. One project gives 226, which is raised to 300 below; eight give
    // 688, which is capped at 620, and the rest scrolls.
    const int listH = std::min<int>(int(listHeight), 64 + 30 + rows * (kPickerTileHeight + 8));
    _shownSize = _createMode ? QSize(int(createWidth), 380) : QSize(int(listWidth), std::max(300, listH));
    setMinimumSize(0, 0);
    // The computed size is a maximum rather than a fixed size, so a small window can still shrink
    // the dialog while a large one does not stretch it.
    setMaximumSize(_shownSize);
    // sizeHint returns _shownSize, and the surrounding layout only asks for it again after this
    // call.
    updateGeometry();
    // The focus is set once control is back in the event loop, after the click that opened the
    // form has been handled. The field is also the timer's context, so nothing runs if it is
    // destroyed first.
    if (_createMode)
        QTimer::singleShot(0, _name->edit(), [edit = _name->edit()] { edit->setFocus(Qt::OtherFocusReason); });
}

void ProjectPickerDialog::syncSaving() {
    // While saving, both footer buttons get an empty handler, so a second click has nothing to
    // call; afterwards the real handlers are put back.
    _create->setOnPressed(_saving ? std::function<void()>() : [self = QPointer<ProjectPickerDialog>(this)] {
        if (self)
            fireAndForget(self->saveNewProject());
    });
    _cancelCreateButton->setOnPressed(_saving ? std::function<void()>() : [self = QPointer<ProjectPickerDialog>(this)] {
        if (self)
            self->cancelCreate();
    });
    if (_saving)
        _create->setContent(new ComposerProgressRing(18, 14));
    else
        _create->setContent(nullptr);
}

void ProjectPickerDialog::enterCreateMode() {
    _createMode = true;
    _saving = false;
    // The fields are cleared on entering the form, not on leaving it, so text from a cancelled
    // attempt does not reappear.
    _name->setText(QString());
    _description->setText(QString());
    _workPath->setText(QString());
    syncSaving();
    syncMode();
}

// Goes back without rebuilding the list, since leaving the form does not change _projects.
void ProjectPickerDialog::cancelCreate() {
    _createMode = false;
    _saving = false;
    syncSaving();
    syncMode();
}

void ProjectPickerDialog::toast(const QString &text) { showShellToast(this, text); }

void ProjectPickerDialog::close(const QVariant &value) {
    // Only the first close counts. The flag is set before the dialog is closed, so a nested call
    // returns here, and the coroutines read it to stop updating a dialog that is on its way out.
    if (_closed)
        return;
    _closed = true;
    closeDesktopDialog(this, value);
}

QCoro::Task<> ProjectPickerDialog::saveNewProject() {
    QPointer<ProjectPickerDialog> self(this);
    // A local copy, because after a wait the dialog and its member may be gone; the reload can
    // then still run for the controller's sake.
    QPointer<ProjectSelectorController> controller = _controller;
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        toast(QStringLiteral("请输入项目名称"));
        co_return;
    }
    // The buttons already lose their handlers while saving, but this method is public and can be
    // started in other ways; the flag lets only one save proceed.
    if (_saving)
        co_return;
    _saving = true;
    syncSaving();
    pilot::ProjectEntity project;
    project.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    project.spaceId = SpaceUtil::getCurrentSpaceId();
    project.title = name;
    const QString description = _description->text().trimmed();
    const QString workPath = _workPath->text().trimmed();
    // A blank description or path leaves the optional field unset instead of storing an empty
    // string.
    if (!description.isEmpty())
        project.description = description;
    if (!workPath.isEmpty())
        project.workPath = workPath;
    project.deleted = 0;
    project.createTime = Moment::now();
    project.updateTime = project.createTime;
    // The error is only stored in the catch block and handled after the check that the dialog
    // still exists, so success and failure share that check.
    std::exception_ptr failure;
    try {
        const pilot::ProjectEntity stored =
            co_await pilot::ProjectManager::getInstance(SpaceUtil::getCurrentSpaceId()).createProject(project);
        (void)stored;
        if (controller)
            co_await controller->loadProjects();
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: _closed is a member and may be read only once the guarded pointer has
    // shown that the dialog is alive.
    if (!self || _closed)
        co_return;
    if (failure) {
        // The form stays open with its text, and the footer buttons work again, so the user can
        // retry; a retry generates a new id.
        _saving = false;
        syncSaving();
        toast(QStringLiteral("创建项目失败: ") + AILogger::errorText(failure));
        co_return;
    }
    // Takes the reloaded list from the controller rather than appending the new project. If the
    // controller is gone, the list becomes empty and the empty state shows.
    _projects = controller ? controller->projects : QList<pilot::ProjectEntity>{};
    _createMode = false;
    _saving = false;
    syncSaving();
    rebuildList();
    syncMode();
    toast(QStringLiteral("项目创建成功"));
}

QCoro::Task<> ProjectPickerDialog::pickWorkPath() {
    QPointer<ProjectPickerDialog> self(this);
    std::optional<QString> chosen;
    if (ProjectSelectorController::directoryPicker) {
        // The hook is copied before the wait, so replacing the static function meanwhile does not
        // destroy the one that is running. deleteProject treats its confirmer the same way.
        const auto picker = ProjectSelectorController::directoryPicker;
        chosen = co_await picker(this, QStringLiteral("选择项目工作路径"), nullptr, std::nullopt, false);
    } else {
        chosen = co_await FilePickerService::pickDirectory(this, QStringLiteral("选择项目工作路径"));
    }
    // No choice leaves the path field as it was.
    if (self && chosen)
        _workPath->setText(*chosen);
}

// The project is taken by value so that it lives in the coroutine's frame across the waits; a
// reference into _projects or a card's callback could dangle after a rebuild.
QCoro::Task<> ProjectPickerDialog::deleteProject(pilot::ProjectEntity project) {
    QPointer<ProjectPickerDialog> self(this);
    QPointer<ProjectSelectorController> controller = _controller;
    const QString message = QStringLiteral("确定要删除项目\"") + project.title + QStringLiteral("\"吗？");
    std::optional<bool> answer;
    if (confirmer) {
        const auto ask = confirmer;
        answer = co_await ask(this, QStringLiteral("确认删除"), message);
    } else {
        DesktopConfirmOptions options;
        options.danger = true;
        const QString title = QStringLiteral("确认删除");
        const QString confirm = QStringLiteral("删除");
        answer = co_await DesktopConfirmDialog::show(this, title, message, confirm, options);
    }
    // Comparing the optional with true stops on a refusal as well as on an unanswered dialog. A
    // project without an id also stops here, after the question but before anything is sent.
    if (answer != true || !self || _closed || project.uuid.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        co_await pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).deleteProjectWithSync(project.uuid);
        if (controller)
            co_await controller->loadProjects();
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked a second time, because the dialog may have been closed during the deletion or the
    // reload; the outcome is then dropped without a message.
    if (!self || _closed)
        co_return;
    if (failure) {
        toast(QStringLiteral("删除项目失败: ") + AILogger::errorText(failure));
        co_return;
    }
    _projects = controller ? controller->projects : QList<pilot::ProjectEntity>{};
    rebuildList();
    // Fits the height to the shorter list: going from seven projects to six changes it from the
    // cap of 620 to 94 + 7 * 66 = 556.
    syncMode();
    toast(QStringLiteral("项目已删除"));
}

} // namespace zorv
