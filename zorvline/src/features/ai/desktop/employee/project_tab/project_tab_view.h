#pragma once
// The projects tab of the AI team page: the list pane (title, refresh and create buttons,
// search, a card per project) beside the selected project's detail, whose name, description,
// working folder and Git address are edited in place; the create and delete dialogs.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QVariantAnimation;

namespace zorv {

class DesktopTextController;
class ProjectTabController;

namespace detail {

// A click-to-edit text: the value (or the hint, faint) with an edit icon; a click edits it in
// a field. Enter or losing the focus saves: the trimmed text goes to onSave when it differs
// from the text the edit started with. A new value from outside replaces the text unless an
// edit is under way; an edit under way when the view goes is saved first.
class InlineEditableText : public QWidget {
    Q_OBJECT
public:
    InlineEditableText(QString value, int lines, QString hint, std::function<void(const QString &)> onSave,
                       QWidget *parent = nullptr);
    ~InlineEditableText() override;

    void setValue(const QString &value);
    bool isEditing() const { return _editing; }
    void startEditing();
    // Ends the edit (Enter, focus loss).
    void save();
    QString text() const;
    // The field while editing: a line for one line, a text box otherwise.
    QLineEdit *lineField() const { return _line; }
    QPlainTextEdit *boxField() const { return _box; }
    QWidget *displayBox() const { return _display; }
    // What the display shows: the value, or the hint when it is empty.
    QString shownText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFieldText(const QString &text);
    void showMode();

    QString _value;
    int _lines;
    QString _hint;
    std::function<void(const QString &)> _onSave;
    bool _editing = false;
    QString _startText;
    QWidget *_display = nullptr;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_box = nullptr;
};

} // namespace detail

// One project of the list: icon, name and description; hover and selection surfaces.
class ProjectCard : public QWidget {
    Q_OBJECT
public:
    ProjectCard(pilot::ProjectEntity project, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    const pilot::ProjectEntity &project() const { return _project; }
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void animateTo(bool hovered);
    pilot::ProjectEntity _project;
    bool _selected;
    bool _hovered = false;
    double _hoverAmount = 0; // 0..1, animated over 150 ms
    QVariantAnimation *_animation;
    std::function<void()> _onTap;
};

// The left pane; it follows the controller by itself.
class ProjectListPanel : public QWidget {
    Q_OBJECT
public:
    ProjectListPanel(ProjectTabController *controller, DesktopTextController *search, QWidget *parent = nullptr);
    ~ProjectListPanel() override;
    void sync();
    QList<ProjectCard *> cards() const;
    QWidget *emptyState() const { return _empty; }

private:
    QPointer<ProjectTabController> _controller;
    DesktopTextController *_search;
    QWidget *_scroll = nullptr;
    QVBoxLayout *_cards = nullptr;
    QVBoxLayout *_emptyBox = nullptr;
    QWidget *_empty = nullptr;
    std::uint64_t _listener = 0;
};

class ProjectTabView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ProjectTabView(ProjectTabController *controller, QWidget *parent = nullptr);
    // The inline field under a label ("项目名称", "描述", "工作路径", "Git URL").
    detail::InlineEditableText *field(const QString &label) const;

protected:
    void build() override;

private:
    QWidget *detailContent(const pilot::ProjectEntity &project);
    QPointer<QWidget> _content;
    QString _shownUuid;
};

struct ProjectTabDialogs {
    static QCoro::Task<> createProject(QWidget *context, QPointer<ProjectTabController> controller);
    static QCoro::Task<> confirmDelete(QWidget *context, QPointer<ProjectTabController> controller, pilot::ProjectEntity project);
};

// Fills the AI team page's projects tab and its search slot.
void installProjectTabSlots();

} // namespace zorv
