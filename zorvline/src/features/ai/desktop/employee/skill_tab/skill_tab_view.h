#pragma once
// The skills tab of the AI team page: the list panel (title, refresh, create and shop
// buttons, search, the skill cards with their menu) beside the selected skill's detail,
// and the folder skill and delete dialogs.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zorv {

class DesktopTextController;
class SkillTabController;

// The skill cards of the list, painted in one widget (only the rows in view): icon, name
// and description, hover and selection surfaces; a click selects, a secondary click opens
// the menu.
class SkillCardList : public QWidget {
    Q_OBJECT
public:
    explicit SkillCardList(QWidget *parent = nullptr);
    void setSkills(QList<pilot::GlobalSkillEntity> skills, std::optional<QString> selectedId);
    const QList<pilot::GlobalSkillEntity> &skills() const { return _skills; }
    int rowAt(QPoint point) const;
    QRect rowRect(int row) const;
    std::function<void(const QString &uuid)> onSelect;
    std::function<void(const pilot::GlobalSkillEntity &skill, QPointF globalPosition)> onMenu;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void relayout();
    QList<pilot::GlobalSkillEntity> _skills;
    QList<int> _tops; // each row's top, and the end after the last
    std::optional<QString> _selected;
    int _hovered = -1;
};

// The left pane; it follows the controller by itself.
class SkillListPanel : public QWidget {
    Q_OBJECT
public:
    SkillListPanel(SkillTabController *controller, DesktopTextController *search, QWidget *parent = nullptr);
    ~SkillListPanel() override;
    void sync();
    SkillCardList *list() const { return _list; }
    QWidget *emptyState() const { return _empty; }

private:
    QPointer<SkillTabController> _controller;
    DesktopTextController *_search;
    SkillCardList *_list = nullptr;
    QWidget *_scroll = nullptr;
    QVBoxLayout *_emptyBox = nullptr;
    QWidget *_empty = nullptr;
    std::uint64_t _listener = 0;
};

class SkillTabView : public ui::MvcView {
    Q_OBJECT
public:
    explicit SkillTabView(SkillTabController *controller, QWidget *parent = nullptr);

protected:
    void build() override;

private:
    QWidget *detail(const pilot::GlobalSkillEntity &skill);
    QPointer<QWidget> _content;
};

struct SkillTabDialogs {
    // Add mode without a skill, edit mode with one.
    static QCoro::Task<> folderSkillDialog(QWidget *context, QPointer<SkillTabController> controller,
                                           std::optional<pilot::GlobalSkillEntity> skill);
    static QCoro::Task<> confirmDelete(QWidget *context, QPointer<SkillTabController> controller, pilot::GlobalSkillEntity skill);
    static QCoro::Task<> showMenu(QWidget *context, QPointer<SkillTabController> controller, pilot::GlobalSkillEntity skill,
                                  QPointF globalPosition);
    // The rows of the configuration section: (label, value), or none for "无配置信息".
    static std::optional<QList<std::pair<QString, QString>>> configRows(const pilot::GlobalSkillEntity &skill);
    // The first 19 characters of the local time: 2025-03-01 14:05:09.
    static QString timeText(const Moment &time);
};

// Fills the AI team page's skills tab and its search and selection slots.
void installSkillTabSlots();

} // namespace zorv
