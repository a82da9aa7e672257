/*
 * Shows the skills tab as a painted card list beside the selected skill's detail, with dialogs to
 * add, edit, delete and toggle skills. Both sides share one SkillTabController: a click on a card
 * selects a uuid there, and the update that follows makes the panel refill its list and the view
 * rebuild its detail. The dialogs are coroutines started with fireAndForget, so handlers hold
 * QPointers and test them before use. Changes go through the controller, and the widgets don't
 * edit the skill entities themselves.
 */
#include "features/ai/desktop/employee/skill_tab/skill_tab_view.h"
#include "moc_skill_tab_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/skill_package/skill_package.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/skill_tab/management_list_parts.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "features/ai/desktop/skill_shop/skill_shop_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"
#include "zorv_ui/file_dialogs.h"

#include <array>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

// Declared in zorv, outside the unnamed namespace below, so that it refers to the function with
// external linkage and not to a file-local one.
void showShellToast(QWidget *context, const QString &text);

namespace {

// These two have the signature that management_list::text expects for its color argument, so they
// are passed by name in the detail and the dialogs.
QColor skillTabTextColor(const DesktopTheme &c) { return DesktopLayoutTokens::neutralTextColor(c); }
QColor skillTabMutedColor(const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }

// "选择目录" (1) or "选择压缩包" (2); none when dismissed.
QCoro::Task<int> skillTabChooseSource(QWidget *context) {
    // Builds the frame when the dialog is shown. The column is handed to the frame while still
    // empty; the option rows are added to the same widget afterwards.
    std::function<QWidget *()> builder = []() -> QWidget * {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("选择来源");
        s.content = column;
        s.width = 420;
        auto *frame = new DesktopDialogFrame(s);
        // The row handlers hold this guard, so a press that arrives after the frame is destroyed
        // does nothing.
        QPointer<DesktopDialogFrame> guard(frame);
        struct Option {
            int value;
            QString title, subtitle, icon;
        };
        for (const Option &o : {Option{1, QStringLiteral("选择目录"), QStringLiteral("从本地选择已有的技能目录"), QStringLiteral("folder")},
                                Option{2, QStringLiteral("选择压缩包"), QStringLiteral("从 .zip 压缩包导入，自动解压到技能目录"),
                                       QStringLiteral("archive")}}) {
            // The value is copied into the handler because o refers to an element of a temporary
            // list that ends with the loop, long before a button is pressed.
            auto *row = new DesktopButton({.icon = o.icon,
                                           .label = o.title + QStringLiteral("  ·  ") + o.subtitle,
                                           .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                           .onPressed = [guard, value = o.value] {
                                               if (guard)
                                                   closeDesktopDialog(guard, QVariant(value));
                                           }});
            row->setObjectName(o.value == 1 ? QStringLiteral("skillSourceFolder") : QStringLiteral("skillSourceZip"));
            v->addWidget(row);
        }
        return frame;
    };
    const QVariant chosen = co_await showDesktopDialog(context, builder);
    // A dismissed dialog gives an invalid variant, which becomes 0; callers treat 0 as no choice,
    // so no option may use that value.
    co_return chosen.isValid() ? chosen.toInt() : 0;
}

} // namespace

// ---- cards

SkillCardList::SkillCardList(QWidget *parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The height is set by relayout from the rows, so a layout must not stretch the list
    // vertically.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Replaces all rows and the selection together. The hover is dropped because the old index could
// now point at a different skill; it comes back with the next mouse move.
void SkillCardList::setSkills(QList<pilot::GlobalSkillEntity> skills, std::optional<QString> selectedId) {
    _skills = std::move(skills);
    _selected = std::move(selectedId);
    _hovered = -1;
    relayout();
    update();
}

// Computes the top of each row plus one last entry for the total height, so _tops has one more
// entry than _skills. A skill with a description followed by one without gives 0, 56, 100 and a
// widget 100 high. It must run whenever _skills changes, since painting and hit testing index both
// lists in parallel.
void SkillCardList::relayout() {
    _tops.clear();
    int y = 0;
    for (const pilot::GlobalSkillEntity &skill : _skills) {
        _tops.append(y);
        // The test for a description must match the one in paintEvent, or the two text lines would
        // be drawn into a 44 pixel row.
        y += skill.description && !skill.description->isEmpty() ? 56 : 44;
    }
    _tops.append(y);
    setFixedHeight(y);
    updateGeometry();
}

// _tops is empty until the first setSkills, so the height is 0 until then.
QSize SkillCardList::sizeHint() const { return QSize(240, _tops.isEmpty() ? 0 : _tops.last()); }

// An out-of-range row, such as the -1 that means no hover, gives an empty rectangle, and an update
// with that repaints nothing. This lets the mouse handlers pass _hovered without testing it.
QRect SkillCardList::rowRect(int row) const {
    if (row < 0 || row >= _skills.size())
        return {};
    return QRect(0, _tops[row], width(), _tops[row + 1] - _tops[row]);
}

// Gives the row under a point, or -1 above the first and below the last. Only y counts.
int SkillCardList::rowAt(QPoint point) const {
    if (_skills.isEmpty() || point.y() < 0 || point.y() >= _tops.last())
        return -1;
    // Finds the first top greater than y and steps back one. With tops 0, 56, 100, y = 55 finds
    // index 1 and gives row 0, while y = 56 finds index 2 and gives row 1. The range check above
    // ensures that a greater top exists.
    const auto it = std::upper_bound(_tops.begin(), _tops.end(), point.y());
    return int(it - _tops.begin()) - 1;
}

void SkillCardList::paintEvent(QPaintEvent *event) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTextStyle description = DesktopAiTeamStyle::sidebarDescriptionStyle(c);
    const QFont descriptionFont = description.font(font());
    const QFontMetrics descriptionMetrics(descriptionFont);
    // Painting starts at the row under the top of the dirty area and stops at the first row below
    // it, so a long list costs only its visible part. The clamp turns a -1 from rowAt into row 0.
    const int first = std::max(0, rowAt(QPoint(0, event->rect().top())));
    for (int row = first; row < _skills.size() && _tops[row] < event->rect().bottom() + 1; ++row) {
        const pilot::GlobalSkillEntity &skill = _skills[row];
        const QRectF r = rowRect(row);
        // An empty selection never equals a uuid, so without a selection no row is marked.
        const bool selected = _selected == skill.uuid;
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopAiTeamStyle::rowSurface(c, row == _hovered, selected));
        p.drawRoundedRect(r.adjusted(4, 2, -4, -2), 8, 8);
        // The 28 pixel tile is centred in the row: 14 from the top in a 56 row, 8 in a 44 row. Its
        // icon is inset by 7 on each side, which leaves the 14 pixels requested below.
        const QRectF tile(12, r.top() + (r.height() - 28) / 2.0, 28, 28);
        p.setBrush(DesktopLayoutTokens::primarySoft(c));
        p.drawRoundedRect(tile, 7, 7);
        LucideIconRenderer::paint(p, tile.adjusted(7, 7, -7, -7),
                                  LucideIconRequest{QStringLiteral("package"), 14, DesktopLayoutTokens::primaryColor(c)});
        // The tile ends at 12 + 28 = 40, so the text starts at 50. A row 276 wide leaves 276 - 50
        // - 12 = 214 for the text, and longer text is elided to that width.
        const double left = tile.right() + 10;
        const double textWidth = r.width() - left - 12;
        const DesktopTextStyle title = DesktopAiTeamStyle::sidebarTitleStyle(c, selected);
        QFont titleFont = title.font(font());
        titleFont.setPixelSize(scaledTextPixels(13));
        p.setFont(titleFont);
        p.setPen(title.color.value_or(DesktopLayoutTokens::neutralTextColor(c)));
        const bool twoLines = skill.description && !skill.description->isEmpty();
        // With a description the name takes 9 to 29 and the description 29 to 47 of the 56 pixels,
        // leaving 9 at the bottom. Without one the name is centred over the full row.
        const QRectF nameRect(left, r.top() + (twoLines ? 9 : 0), textWidth, twoLines ? 20 : r.height());
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(skill.name, Qt::ElideRight, int(textWidth)));
        // simplified() turns line breaks and runs of spaces into single spaces, so a description
        // of several lines fits on this one.
        if (twoLines) {
            p.setFont(descriptionFont);
            p.setPen(description.color.value_or(DesktopLayoutTokens::neutralMutedColor(c)));
            p.drawText(QRectF(left, r.top() + 29, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       descriptionMetrics.elidedText(skill.description->simplified(), Qt::ElideRight, int(textWidth)));
        }
    }
}

void SkillCardList::mousePressEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    if (row < 0)
        return;
    // This is a copy on purpose: onSelect can lead back to setSkills through the controller's
    // listener, which replaces _skills, and a reference would then dangle before the menu gets it.
    const pilot::GlobalSkillEntity skill = _skills[row];
    // A right press selects the card first, so the detail shows the skill that the menu acts on.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        if (onSelect)
            onSelect(skill.uuid);
    }
    if (event->button() == Qt::RightButton && onMenu)
        onMenu(skill, event->globalPosition());
}

void SkillCardList::mouseMoveEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    // Only the row left and the row entered are repainted, and a move within one row repaints
    // nothing.
    if (row != _hovered) {
        update(rowRect(_hovered));
        _hovered = row;
        update(rowRect(_hovered));
    }
}

void SkillCardList::leaveEvent(QEvent *) {
    // The rectangle must be taken before the reset, since -1 gives an empty one and the highlight
    // would stay on screen.
    update(rowRect(_hovered));
    _hovered = -1;
}

// ---- list panel

SkillListPanel::SkillListPanel(SkillTabController *controller, DesktopTextController *search, QWidget *parent)
    : QWidget(parent), _controller(controller), _search(search) {
    // The callbacks below can run after the controller or the panel is gone, so they capture
    // guarded pointers instead of this and the raw argument.
    QPointer<SkillTabController> c(controller);
    QPointer<SkillListPanel> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 8);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(management_list::titleBlock(QStringLiteral("技能管理"), QStringLiteral("全局技能库 · 支持员工绑定")), 1);
    auto *refresh = management_list::iconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新技能列表"), false, [c] {
        if (c)
            fireAndForget(c->loadSkills());
    });
    refresh->setObjectName(QStringLiteral("skillTabRefresh"));
    header->addWidget(refresh);
    // Passing no skill opens the dialog in its add mode.
    auto *create = management_list::iconButton(QStringLiteral("plus"), QStringLiteral("创建技能"), true, [c, self] {
        if (c && self)
            fireAndForget(SkillTabDialogs::folderSkillDialog(self, c, std::nullopt));
    });
    create->setObjectName(QStringLiteral("skillTabCreate"));
    header->addWidget(create);
    auto *shop = management_list::iconButton(QStringLiteral("package"), QStringLiteral("技能商店"), false, [c, self]() {
        if (!self)
            return;
        // The coroutine lambda captures nothing and takes its pointers as parameters. Parameters
        // are copied into the coroutine's frame, whereas captures live in the lambda object, which
        // is destroyed at the end of this statement while the shop is still open.
        fireAndForget([](QPointer<SkillListPanel> panel, QPointer<SkillTabController> tab) -> QCoro::Task<> {
            co_await SkillShopDialog::show(panel);
            // Once the shop closes the list is loaded again, so that skills added there appear;
            // this is skipped if the panel has been hidden or destroyed meanwhile.
            if (panel && panel->isVisible() && tab)
                co_await tab->loadSkills();
        }(self, c));
    });
    shop->setObjectName(QStringLiteral("skillTabShop"));
    header->addWidget(shop);
    column->addLayout(header);

    column->addWidget(management_list::searchField(controller, search, QStringLiteral("搜索技能...")));

    auto *inner = new QWidget;
    auto *innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(0, 0, 0, 0);
    innerBox->setSpacing(0);
    _list = new SkillCardList;
    _list->setObjectName(QStringLiteral("skillCardList"));
    _list->onSelect = [c](const QString &uuid) {
        if (c)
            c->selectSkill(uuid);
    };
    _list->onMenu = [c, self](const pilot::GlobalSkillEntity &skill, QPointF at) {
        if (c && self)
            fireAndForget(SkillTabDialogs::showMenu(self, c, skill, at));
    };
    innerBox->addWidget(_list);
    // The stretch takes the height left over, which keeps a short list at the top of the pane.
    innerBox->addStretch(1);
    _scroll = management_list::scrollArea(inner, true);
    column->addWidget(_scroll, 1);
    // The holder and the scroll area have the same stretch in the column; sync shows exactly one
    // of them, and that one fills the space under the search field.
    auto *emptyHolder = new QWidget;
    _emptyBox = new QVBoxLayout(emptyHolder);
    _emptyBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(emptyHolder, 1);
    // The id is kept so that the destructor can remove the listener. The listener isn't called for
    // the state that exists already, hence the direct sync below.
    _listener = controller->addListener([self] {
        if (self)
            self->sync();
    });
    sync();
}

SkillListPanel::~SkillListPanel() {
    // The controller may be destroyed before the panel; the guarded pointer is then null and there
    // is nothing to remove the listener from.
    if (_controller)
        _controller->removeListener(_listener);
}

// Brings the list in line with the controller: rows, selection, and either the cards or the empty
// state. It runs after each controller update and can be called repeatedly.
void SkillListPanel::sync() {
    if (!_controller)
        return;
    SkillTabController *c = _controller;
    const QList<pilot::GlobalSkillEntity> &shown = c->shownSkills();
    _list->setSkills(shown, c->selectedSkillId());
    const bool empty = shown.isEmpty();
    _scroll->setVisible(!empty);
    _emptyBox->parentWidget()->setVisible(empty);
    // The empty state is made anew on each call because its texts depend on whether a search is
    // active; the pointer is cleared since a list with rows creates no new one.
    delete _empty;
    _empty = nullptr;
    if (empty) {
        const bool searching = !c->searchKeyword().isEmpty();
        _empty = new EmployeeEmptyState({QStringLiteral("package"),
                                         searching ? QStringLiteral("未找到匹配的技能") : QStringLiteral("暂无技能"),
                                         searching ? QStringLiteral("尝试其他搜索关键词") : QStringLiteral("点击 + 创建第一个技能")});
        _emptyBox->addWidget(_empty);
    }
}

// ---- detail

SkillTabView::SkillTabView(SkillTabController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // build adds the content through layout(), so this layout has to exist before the first build.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// Replaces the whole content on each build, so no pointer to a widget inside it may be kept from
// one build to the next. The three cases are loading, a selected skill and no selection.
void SkillTabView::build() {
    auto *c = static_cast<SkillTabController *>(controller());
    delete _content;
    QWidget *content = nullptr;
    // The indicator shows only while there is nothing loaded yet. A refresh with skills in memory
    // keeps the current detail on screen.
    if (c->loading() && c->allSkills().isEmpty()) {
        content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->addWidget(DesktopAiTeamStyle::loadingIndicator(), 0, Qt::AlignCenter);
    } else if (const std::optional<pilot::GlobalSkillEntity> skill = c->selectedSkill()) {
        content = detail(*skill);
    } else {
        content = new EmployeeEmptyState({QStringLiteral("package"), QStringLiteral("选择一个技能查看详情")});
    }
    _content = content;
    layout()->addWidget(content);
}

// Lays out the page for one skill from top to bottom: header with actions, description if there is
// one, configuration and general data. The handlers keep copies of the skill as it was at build
// time, which stay valid when the controller's list is replaced.
QWidget *SkillTabView::detail(const pilot::GlobalSkillEntity &skill) {
    QPointer<SkillTabController> c(static_cast<SkillTabController *>(controller()));
    QPointer<SkillTabView> self(this);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new LucideIcon(QStringLiteral("package"), 22, DesktopLayoutTokens::primaryColor(currentDesktopTheme())));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new DesktopText(skill.name, [](const DesktopTheme &t) { return DesktopAiTeamStyle::detailTitleStyle(t); });
    name->setObjectName(QStringLiteral("skillDetailName"));
    // A long name must not set the page's minimum width and push the header buttons out of view.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    // The field is a number, and only 1 counts as enabled; every other value shows as disabled.
    const bool enabled = skill.enabled == 1;
    auto *state = management_list::text(enabled ? QStringLiteral("已启用") : QStringLiteral("已禁用"), 12, 500, [enabled](const DesktopTheme &t) {
        return enabled ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
    });
    state->setObjectName(QStringLiteral("skillDetailState"));
    names->addWidget(state);
    header->addLayout(names, 1);
    const QString uuid = skill.uuid;
    // The button asks for the opposite of the state it shows. That state is captured at build
    // time, so label and action agree even if the stored value has changed since.
    auto *toggle = new DesktopButton({.label = enabled ? QStringLiteral("停用") : QStringLiteral("启用"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [c, uuid, enabled] {
                                          if (c)
                                              fireAndForget(c->toggleSkill(uuid, !enabled));
                                      }});
    toggle->setObjectName(QStringLiteral("skillDetailToggle"));
    header->addWidget(toggle);
    header->addWidget(management_list::iconButton(QStringLiteral("edit"), QStringLiteral("编辑"), false, [c, self, skill] {
        if (c && self)
            fireAndForget(SkillTabDialogs::folderSkillDialog(self, c, skill));
    }));
    auto *remove = new DesktopButton({.icon = QStringLiteral("trash-2"), .tooltip = QStringLiteral("删除"),
                                      .style = [](const DesktopTheme &t) {
                                          DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                          s.foregroundColor = stateColorAll(DesktopLayoutTokens::roseColor(t));
                                          s.iconColor = stateColorAll(DesktopLayoutTokens::roseColor(t));
                                          return s;
                                      },
                                      .onPressed = [c, self, skill] {
                                          if (c && self)
                                              fireAndForget(SkillTabDialogs::confirmDelete(self, c, skill));
                                      },
                                      .iconSize = 16});
    header->addWidget(remove);
    column->addLayout(header);

    // Appends a title and its body to the column, so the order of the calls is the order on the
    // page.
    auto section = [&](const QString &title, QWidget *body) {
        column->addWidget(new DesktopText(title, [](const DesktopTheme &t) { return DesktopAiTeamStyle::sectionTitleStyle(t); }));
        column->addWidget(body);
    };
    if (skill.description && !skill.description->isEmpty())
        section(QStringLiteral("描述"), management_list::text(*skill.description, 13, 400, skillTabTextColor, 0));
    auto *config = new QWidget;
    auto *cv = new QVBoxLayout(config);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(6);
    // No rows at all means that the configuration couldn't be parsed, which is shown as a message.
    // A parsed one gives at least one row, though its value may be empty.
    if (const auto rows = SkillTabDialogs::configRows(skill)) {
        for (const auto &[label, value] : *rows) {
            cv->addWidget(management_list::text(label, 12, 500, skillTabMutedColor));
            auto *v = management_list::text(value, 12, 400, skillTabTextColor, 0);
            v->setFont(richtext::fixedPitchFont());
            v->setObjectName(QStringLiteral("skillConfigValue"));
            cv->addWidget(v);
        }
    } else {
        auto *none = management_list::text(QStringLiteral("无配置信息"), 12, 400, skillTabMutedColor);
        none->setObjectName(QStringLiteral("skillConfigNone"));
        cv->addWidget(none);
    }
    section(QStringLiteral("配置"), config);
    auto *info = new QWidget;
    auto *iv = new QVBoxLayout(info);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(4);
    for (const auto &[label, value] : QList<std::pair<QString, QString>>{{QStringLiteral("ID"), skill.uuid},
                                                                         {QStringLiteral("创建时间"), SkillTabDialogs::timeText(skill.createTime)},
                                                                         {QStringLiteral("更新时间"), SkillTabDialogs::timeText(skill.updateTime)}}) {
        auto *row = new QHBoxLayout;
        auto *l = management_list::text(label, 12, 400, skillTabMutedColor);
        // The fixed label width lines up the values of the three rows, which are separate layouts.
        l->setFixedWidth(72);
        row->addWidget(l);
        auto *v = management_list::text(value, 12, 400, skillTabTextColor);
        // A long value such as the uuid may be narrowed with the page instead of widening it.
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(v, 1);
        iv->addLayout(row);
    }
    section(QStringLiteral("信息"), info);
    column->addStretch(1);

    return management_list::scrollArea(page, false);
}

// ---- dialogs

QString SkillTabDialogs::timeText(const Moment &time) {
    // The first 19 characters of an ISO 8601 time are 10 for the date, the T and 8 for the time
    // down to seconds. Fractions or an offset after that are cut, and the T becomes a space.
    return time.toLocal().toIso8601String().left(19).replace(u'T', u' ');
}

// Turns the stored configuration into label and value pairs for the detail. It returns nullopt
// only when the configuration can't be parsed.
std::optional<QList<std::pair<QString, QString>>> SkillTabDialogs::configRows(const pilot::GlobalSkillEntity &skill) {
    const std::optional<Json> map = SkillPackage::parseSkillConfig(skill.config);
    if (!map)
        return std::nullopt;
    QList<std::pair<QString, QString>> rows;
    // A folder skill shows its source path alone; the prompt, parameters and permission rows
    // belong to the other types.
    if (skill.skillType == u"folder") {
        rows.append({QStringLiteral("来源路径"), SkillPackage::folderPathOf(skill.config)});
        return rows;
    }
    const auto prompt = map->find("prompt");
    // This row is always present. A missing prompt, or one that isn't a string, such as the number
    // 5, gives an empty value.
    rows.append({QStringLiteral("提示词"), prompt != map->end() && prompt->is_string() ? prompt->get<QString>() : QString()});
    const auto parameters = map->find("parameters");
    // Parameters of any JSON type are printed with an indent of 2, so an object such as {"a":1}
    // takes three lines.
    if (parameters != map->end())
        rows.append({QStringLiteral("参数"), QString::fromStdString(parameters->dump(2))});
    const auto permission = map->find("requires_permission");
    // Anything but a real boolean leaves the row out instead of counting as no.
    if (permission != map->end() && permission->is_boolean())
        rows.append({QStringLiteral("需要授权"), permission->get<bool>() ? QStringLiteral("是") : QStringLiteral("否")});
    return rows;
}

// The controller and the skill are taken by value because the coroutine goes on after its caller
// has returned, and a reference could be dead by the time the answer arrives.
QCoro::Task<> SkillTabDialogs::confirmDelete(QWidget *context, QPointer<SkillTabController> controller, pilot::GlobalSkillEntity skill) {
    DesktopConfirmOptions options;
    options.danger = true;
    const std::optional<bool> answer = co_await DesktopConfirmDialog::show(
        context, QStringLiteral("确认删除"), QStringLiteral("确定要删除技能「") + skill.name + QStringLiteral("」吗？此操作不可撤销。"),
        QStringLiteral("删除"), options);
    // A dialog closed without an answer counts as no, and the controller is tested again because
    // it may have gone while the question was open.
    if (answer.value_or(false) && controller)
        co_await controller->deleteSkill(skill.uuid);
}

QCoro::Task<> SkillTabDialogs::showMenu(QWidget *context, QPointer<SkillTabController> controller, pilot::GlobalSkillEntity skill,
                                        QPointF globalPosition) {
    // Read once before the menu opens, so the entry's wording and the change made by case 3 refer
    // to the same state.
    const bool enabled = skill.enabled == 1;
    // The numbers 1 to 4 are the results handled in the switch below and have to be changed
    // together with it.
    QList<DesktopPopupMenuEntry> entries = {
        desktopPopupMenuItem(QStringLiteral("lock-open"), QStringLiteral("查看技能"), 1),
        desktopPopupMenuItem(QStringLiteral("edit"), QStringLiteral("编辑技能"), 2),
        desktopPopupMenuItem(enabled ? QStringLiteral("circle") : QStringLiteral("circle-check"),
                             enabled ? QStringLiteral("停用技能") : QStringLiteral("启用技能"), 3),
        desktopPopupMenuDivider(),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除技能"), 4, {.danger = true}),
    };
    const QVariant chosen = co_await showDesktopMenu(context, entries, DesktopMenuPosition::at(context, globalPosition));
    if (!controller || !context)
        co_return;
    // A menu closed without a choice converts to 0 and falls to the default, which does nothing.
    switch (chosen.toInt()) {
    case 1:
        controller->selectSkill(skill.uuid);
        break;
    case 2:
        co_await folderSkillDialog(context, controller, skill);
        break;
    case 3:
        co_await controller->toggleSkill(skill.uuid, !enabled);
        break;
    case 4:
        co_await confirmDelete(context, controller, skill);
        break;
    default:
        break;
    }
}

// Adds a folder skill when skill is empty and edits the given one otherwise. The dialog only
// gathers texts; they are copied out while it is open and saved after it has closed with a
// confirmation.
QCoro::Task<> SkillTabDialogs::folderSkillDialog(QWidget *context, QPointer<SkillTabController> controller,
                                                 std::optional<pilot::GlobalSkillEntity> skill) {
    const bool edit = skill.has_value();
    // The fields belong to the dialog, so guarded pointers are used: they turn null when it
    // closes, even if a picker started from it is still running.
    struct Fields {
        QPointer<DesktopTextField> name, description, path;
    };
    // Shared because the builder, the button handlers and the browse coroutine all use it, and
    // each may be the last to let go.
    auto fields = std::make_shared<Fields>();
    std::function<QWidget *()> builder = [fields, edit, skill, controller]() -> QWidget * {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        auto field = [](const QString &label, const QString &hint) {
            DesktopFieldDecorationOptions o;
            o.labelText = label;
            o.hintText = hint;
            return new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        };
        fields->name = field(QStringLiteral("技能名称（自动从文件夹提取）"), QString());
        fields->name->edit()->setReadOnly(true);
        // Filled from the folder, not typed: Tab passes it by (a click still selects its text).
        fields->name->edit()->setFocusPolicy(Qt::ClickFocus);
        fields->name->setObjectName(QStringLiteral("skillDialogName"));
        fields->description = field(QStringLiteral("描述"), QStringLiteral("输入技能描述（可选）"));
        fields->description->setObjectName(QStringLiteral("skillDialogDescription"));
        fields->path = field(QStringLiteral("技能路径"), QStringLiteral("输入或选择技能路径"));
        fields->path->setObjectName(QStringLiteral("skillDialogPath"));
        // When editing, the form starts with the stored values; a missing description becomes
        // empty text.
        if (skill) {
            fields->name->setText(skill->name);
            fields->description->setText(skill->description.value_or(QString()));
            fields->path->setText(SkillPackage::folderPathOf(skill->config));
        }
        v->addWidget(fields->name);
        v->addWidget(fields->description);
        auto *pathRow = new QHBoxLayout;
        pathRow->addWidget(fields->path, 1);
        auto *browse = new DesktopButton({.icon = QStringLiteral("folder-open"), .label = QStringLiteral("浏览"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        browse->setObjectName(QStringLiteral("skillDialogBrowse"));
        pathRow->addWidget(browse, 0, Qt::AlignBottom);
        v->addLayout(pathRow);
        v->addWidget(management_list::text(QStringLiteral("技能目录需包含 SKILL.md 文件"), 12, 400, skillTabMutedColor));

        DesktopDialogFrameSettings s;
        s.title = edit ? QStringLiteral("编辑技能") : QStringLiteral("添加技能");
        s.content = content;
        s.width = 520;
        // In a low window the fields scroll between the header and the buttons.
        s.scrollable = true;
        auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        auto *confirm = new DesktopButton({.label = edit ? QStringLiteral("保存") : QStringLiteral("添加"),
                                           .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }});
        confirm->setObjectName(QStringLiteral("skillDialogConfirm"));
        s.actions = {cancel, confirm};
        auto *frame = new DesktopDialogFrame(s);
        QPointer<DesktopDialogFrame> guard(frame);
        cancel->setOnPressed([guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        // Asks for a source, then fills path and name together from the chosen folder or the
        // unpacked archive. Every way out without a result leaves both fields as they were.
        browse->setOnPressed([guard, fields, controller] {
            if (!guard)
                return;
            // As with the shop, the pointers are passed as parameters so that they live in the
            // coroutine's frame. They are tested after each wait, since the dialog can be closed
            // in the meantime.
            fireAndForget([](QPointer<DesktopDialogFrame> frame, std::shared_ptr<Fields> f,
                             QPointer<SkillTabController> tab) -> QCoro::Task<> {
                const int source = co_await skillTabChooseSource(frame);
                if (!frame || source == 0)
                    co_return;
                // For a directory the name is derived from the picked path; for an archive both
                // name and path come from the extraction further down.
                if (source == 1) {
                    const std::optional<QString> picked = co_await FilePickerService::pickDirectory(frame, QStringLiteral("选择技能目录"));
                    if (!picked || !frame || !f->path)
                        co_return;
                    f->path->setText(*picked);
                    f->name->setText(SkillPackage::folderNameFromFolderPath(*picked));
                    co_return;
                }
                // This call is not awaited, unlike the directory picker, but the frame and the
                // controller are still tested again before the archive is unpacked.
                const QString zip = ui::openFileName(frame, QStringLiteral("选择压缩包"), QStringLiteral("ZIP (*.zip *.ZIP)"));
                if (zip.isEmpty() || !frame || !tab)
                    co_return;
                const std::optional<ExtractedSkill> extracted = co_await tab->extractSkillZip(zip);
                if (!frame || !f->path)
                    co_return;
                // A failed extraction is reported over the dialog, which stays open for another
                // attempt.
                if (!extracted) {
                    showShellToast(frame, QStringLiteral("解压压缩包失败"));
                    co_return;
                }
                f->path->setText(extracted->path);
                f->name->setText(extracted->name);
            }(guard, fields, controller));
        });
        // Keeps the dialog open with a message until name and path hold more than spaces. Only
        // this button closes it with true, the value that the code after the dialog takes as
        // permission to save.
        confirm->setOnPressed([guard, fields] {
            if (!guard || !fields->name)
                return;
            if (fields->name->text().trimmed().isEmpty()) {
                showShellToast(guard, QStringLiteral("请输入技能名称"));
                return;
            }
            if (fields->path->text().trimmed().isEmpty()) {
                showShellToast(guard, QStringLiteral("请选择或输入技能路径"));
                return;
            }
            closeDesktopDialog(guard, QVariant(true));
        });
        return frame;
    };
    // The texts are read before the dialog goes.
    auto texts = std::make_shared<std::array<QString, 3>>();
    // Wraps the builder to copy all three trimmed texts on each change, because the fields may no
    // longer exist once the awaited dialog returns.
    std::function<QWidget *()> wrapped = [builder, fields, texts]() -> QWidget * {
        QWidget *frame = builder();
        auto keep = [fields, texts] {
            if (fields->name)
                (*texts)[0] = fields->name->text().trimmed();
            if (fields->description)
                (*texts)[1] = fields->description->text().trimmed();
            if (fields->path)
                (*texts)[2] = fields->path->text().trimmed();
        };
        // The frame is the context object of these connections, so they end when it is destroyed.
        for (DesktopTextField *f : {fields->name.data(), fields->description.data(), fields->path.data()})
            QObject::connect(f, &DesktopTextField::textChanged, frame, keep);
        // The first copy covers a confirmation without any typing: an edit opened and saved
        // unchanged still passes the stored texts and not three empty ones.
        keep();
        return frame;
    };
    const QVariant confirmed = co_await showDesktopDialog(context, wrapped);
    // Cancelling or dismissing gives no true value, so the texts are dropped.
    if (!confirmed.toBool() || !controller)
        co_return;
    const QString name = (*texts)[0], description = (*texts)[1], path = (*texts)[2];
    // The save isn't awaited, so this coroutine, and a menu waiting for it, finishes before the
    // change is stored. Both calls take description, path and name in that order; as all are
    // strings, a mix-up would still compile.
    if (edit)
        fireAndForget(controller->updateFolderSkill(description, path, name, skill->uuid));
    else
        fireAndForget(controller->addFolderSkill(description, path, name));
}

// ---- the page's slots

void installSkillTabSlots() {
    // Fills the page's three skill slots. Each one reaches the controller through tabOf, which
    // creates it on first use as a child of the page, so a search or selection made before the tab
    // is built is kept and shown once it is.
    auto &slots = DesktopAiEmployeeSlots::instance();
    auto tabOf = [](DesktopAiEmployeeController &page) { return management_list::tabControllerOf<SkillTabController>(page); };
    slots.skillsTab = [tabOf](DesktopAiEmployeeController &page) -> QWidget * {
        SkillTabController *tab = tabOf(page);
        // The list and the detail get the same controller, which is how a selection on the left
        // reaches the right.
        return management_list::split(page.skillSplitController(), new SkillListPanel(tab, page.skillSearchController()), new SkillTabView(tab), QStringLiteral("aiTeamSkillSplit"));
    };
    slots.searchSkills = [tabOf](DesktopAiEmployeeController &page, const QString &keyword) {
        SkillTabController *tab = tabOf(page);
        // Sets both the text and the keyword, just as typing in the search field does.
        tab->setSearchText(keyword);
        tab->setSearchKeyword(keyword);
    };
    slots.selectSkill = [tabOf](DesktopAiEmployeeController &page, const QString &skillId) { tabOf(page)->selectSkill(skillId); };
}

} // namespace zorv
