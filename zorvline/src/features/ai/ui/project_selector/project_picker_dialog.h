#pragma once
// The project picker of a conversation: the "无项目" card and one card per project of the
// selector (binding, with a delete button after a confirmation), and a create form for a new
// project of this device. It closes with the chosen project, the no-project marker, the cancel
// marker, or nothing.
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class ProjectSelectorController;

struct ProjectPickerSelectNone {};
struct ProjectPickerCancel {};
// The project a card closed the picker with.
struct ProjectPickerChoice {
    pilot::ProjectEntity project;
};

// A card of the picker: icon in a tinted square, bold title over a muted subtitle, an optional
// trailing view; highlighted when current, the hover surface under the pointer.
class ProjectPickerTile : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        bool current = false;
        QString icon;
        QColor accent;
        QString title;
        QString subtitle;
        std::function<void()> onClick;
        QWidget *trailing = nullptr;
        bool monospaceSubtitle = false;
    };
    explicit ProjectPickerTile(Settings settings, QWidget *parent = nullptr);
    const Settings &settings() const { return _settings; }
    bool isHovered() const { return _hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Settings _settings;
    bool _hovered = false;
};

class ProjectPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double listWidth = 560;
    static constexpr double listHeight = 620;
    static constexpr double createWidth = 460;
    // Asked before a deletion (tests answer it); none: the desktop confirmation.
    static inline std::function<QCoro::Task<std::optional<bool>>(QWidget *context, QString title, QString message)> confirmer;

    explicit ProjectPickerDialog(ProjectSelectorController *controller, QWidget *parent = nullptr);
    ~ProjectPickerDialog() override;

    // Shows the picker and answers the value it closed with (a ProjectPickerChoice, ProjectPickerSelectNone,
    // ProjectPickerCancel, or an invalid value when dismissed).
    static QCoro::Task<QVariant> show(QWidget *context, ProjectSelectorController *controller);

    const QList<pilot::ProjectEntity> &shownProjects() const { return _projects; }
    bool isCreateMode() const { return _createMode; }
    bool isSaving() const { return _saving; }
    QList<ProjectPickerTile *> tiles() const;
    // The empty state's view while it shows, else null.
    QWidget *emptyState() const;
    DesktopTextField *nameField() const { return _name; }
    DesktopTextField *descriptionField() const { return _description; }
    DesktopTextField *workPathField() const { return _workPath; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *cancelCreateButton() const { return _cancelCreateButton; }
    DesktopButton *newButton() const { return _newButton; }
    DesktopButton *closeButton() const { return _closeButton; }

    // The list's or the form's size; a smaller window narrows and lowers it.
    QSize sizeHint() const override { return _shownSize; }

    void enterCreateMode();
    void cancelCreate();
    QCoro::Task<> saveNewProject();
    QCoro::Task<> pickWorkPath();
    QCoro::Task<> deleteProject(pilot::ProjectEntity project);
    void close(const QVariant &value);

private:
    void rebuildList();
    void syncMode();
    void syncSaving();
    QWidget *buildHeader(const QString &icon, const QString &title, const QString &subtitle, QList<QWidget *> actions);
    QWidget *buildPickerPage();
    QWidget *buildCreatePage();
    void toast(const QString &text);
    QSize _shownSize;

    QPointer<ProjectSelectorController> _controller;
    QList<pilot::ProjectEntity> _projects;
    bool _createMode = false;
    bool _saving = false;
    bool _closed = false;
    QStackedWidget *_pages = nullptr;
    QWidget *_listBody = nullptr;
    QVBoxLayout *_listRows = nullptr;
    QPointer<QWidget> _empty;
    DesktopTextField *_name = nullptr;
    DesktopTextField *_description = nullptr;
    DesktopTextField *_workPath = nullptr;
    DesktopButton *_create = nullptr;
    DesktopButton *_cancelCreateButton = nullptr;
    DesktopButton *_newButton = nullptr;
    DesktopButton *_closeButton = nullptr;
};

} // namespace zorv

Q_DECLARE_METATYPE(zorv::ProjectPickerSelectNone)
Q_DECLARE_METATYPE(zorv::ProjectPickerCancel)
Q_DECLARE_METATYPE(zorv::ProjectPickerChoice)
