#pragma once
// The "Skills" tab on screen: the count with "添加技能" above the skill rows (type icon,
// name, description, kind badge, switch, edit and delete, a context menu), or the empty
// state; the add-skill choice, the folder skill dialog, the global skill picker and the
// progress dialog of an add from the global library with one row per other online device.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace zorv {

class DesktopButton;
class DesktopText;
class EmployeeSkillController;

// A row's kind: icon, label and badge tone by skill type.
struct SkillTypeInfo {
    QString icon;
    QString label;
    bool folder = false; // amber and the folder tone
    bool mcp = false;    // blue
    static SkillTypeInfo of(const QString &skillType);
};

class EmployeeSkillView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeSkillView(EmployeeSkillController *controller, QWidget *parent = nullptr);
    EmployeeSkillController *skillController() const;
    bool showsEmptyState() const { return _emptyShown; }
    bool showsSpinner() const { return _spinnerShown; }
    // The row of a skill, null when not shown.
    QWidget *rowOf(const QString &uuid) const;

    void showAddSkillTypeDialog();
    void showFolderSkillDialog(bool edit, std::optional<pilot::AiEmployeeSkillEntity> skill = std::nullopt);
    void showGlobalSkillPickerDialog();
    void showPushProgressDialog(QList<pilot::GlobalSkillEntity> chosen);
    // The context menu of a row at a point of the screen.
    void showRowMenu(const pilot::AiEmployeeSkillEntity &skill, const QPointF &globalPos);
    // The entries of a row's context menu: value 1 edit, 2 switch, 3 delete.
    static QList<std::pair<QString, QString>> contextMenuItems(bool enabled);

    // True when the cached device of the id runs Windows.
    static bool isRemoteWindows(const std::optional<QString> &deviceId);

protected:
    void build() override;

private:
    QWidget *buildRow(const pilot::AiEmployeeSkillEntity &skill);
    QPointer<QWidget> _content;
    QList<QPointer<QWidget>> _rows;
    bool _emptyShown = false;
    bool _spinnerShown = false;
};

// The folder skill form: name, description, path with "浏览" and its check state.
class FolderSkillDialog : public QWidget {
    Q_OBJECT
public:
    FolderSkillDialog(EmployeeSkillController *controller, bool edit, std::optional<pilot::AiEmployeeSkillEntity> skill,
                      QWidget *parent = nullptr);
    QLineEdit *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    QLineEdit *pathField() const { return _path; }
    DesktopButton *browseButton() const { return _browse; }
    bool validated() const { return _validated; }
    bool validating() const { return _validating; }
    std::optional<bool> valid() const { return _valid; }
    QString hintText() const;
    // The suffix shown now: "" (none), "progress", "circle-check" or "triangle-alert".
    QString suffixState() const;
    // A picked folder: the path and the name from it, then its check.
    QCoro::Task<> takeFolder(QString path);
    // An extracted package: the path and name, valid.
    void takeExtracted(const QString &name, const QString &path);
    // The submit: the toast of a missing field or a failed check, or none and the call made.
    std::optional<QString> submit();

    // The dialog frame around a form: "添加 Folder 技能" / "编辑 Folder 技能".
    static QWidget *makeFrame(EmployeeSkillController *controller, bool edit, std::optional<pilot::AiEmployeeSkillEntity> skill,
                              std::function<void(const QString &)> onToast);

private:
    void sync();
    void browse();
    QPointer<EmployeeSkillController> _controller;
    bool _edit;
    std::optional<pilot::AiEmployeeSkillEntity> _skill;
    QLineEdit *_name = nullptr;
    QPlainTextEdit *_description = nullptr;
    QLineEdit *_path = nullptr;
    DesktopButton *_browse = nullptr;
    QWidget *_suffix = nullptr;
    DesktopText *_hint = nullptr;
    bool _validated = false;
    bool _validating = false;
    std::optional<bool> _valid;
};

// The global skill picker: search, check rows, the count and "确认添加".
class GlobalSkillPicker : public QWidget {
    Q_OBJECT
public:
    GlobalSkillPicker(QStringList currentNames, QWidget *parent = nullptr);
    // The loaded skills (loading ends).
    void setSkills(QList<pilot::GlobalSkillEntity> skills);
    void setKeyword(const QString &keyword);
    void setSelected(const QString &uuid, bool selected);
    const QSet<QString> &selected() const { return _selected; }
    bool isLoading() const { return _loading; }
    QLineEdit *searchField() const { return _search; }
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopText *countText() const { return _count; }
    // The rows shown now, by uuid.
    QStringList shownUuids() const;
    // The text shown in place of the list, empty while the list shows.
    QString emptyText() const;
    // The chosen skills in loaded order, hidden ones too.
    QList<pilot::GlobalSkillEntity> chosen() const;
    // Skills not named like a current one, then those matching the keyword.
    static QList<pilot::GlobalSkillEntity> shownSkills(const QList<pilot::GlobalSkillEntity> &all, const QStringList &currentNames,
                                                       const QString &keyword);

    // The frame "从全局技能库选择": loads the global skills, and on "确认添加" closes and hands
    // the chosen ones over.
    static QWidget *makeFrame(QStringList currentNames, std::function<void(QList<pilot::GlobalSkillEntity>)> onConfirm,
                              std::function<void(const QString &)> onToast);

private:
    void rebuildList();
    std::function<void()> _onConfirm;
    QStringList _names;
    QList<pilot::GlobalSkillEntity> _all;
    bool _loading = true;
    QString _keyword;
    QSet<QString> _selected;
    QLineEdit *_search = nullptr;
    DesktopButton *_clear = nullptr;
    QWidget *_listHost = nullptr;
    QPointer<QWidget> _list;
    DesktopText *_count = nullptr;
    DesktopButton *_confirm = nullptr;
    QStringList _shown;
    QString _emptyText;
};

enum class SkillPushState { pushing, success, failed };

// What the push dialog shows: the devices and their states, the finished flag.
class SkillPushProgress : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString label;
        SkillPushState state;
    };
    QList<Row> devices;
    bool finished = false;
    void publish() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

// The progress dialog's content, following a progress.
class SkillPushDialog : public QWidget {
    Q_OBJECT
public:
    SkillPushDialog(SkillPushProgress *progress, int skillCount, bool hasFolder, QWidget *parent = nullptr);
    QString titleText() const;
    QStringList rowTexts() const;
    bool showsFolderLine() const;
    bool showsProgressBar() const;
    // The header's icon and title, kept in step by the dialog.
    QWidget *titleRow() const { return _titleRow; }
    static QWidget *makeFrame(SkillPushProgress *progress, int skillCount, bool hasFolder);

private:
    void sync();
    QPointer<SkillPushProgress> _progress;
    int _count;
    bool _hasFolder;
    QWidget *_body = nullptr;
    QPointer<QWidget> _titleRow;
};

// The add from the global library with the progress shown: the copies, then the other
// online devices, each marked with what reached it. Never fails.
QCoro::Task<> executeSkillPush(QPointer<EmployeeSkillController> controller, QPointer<SkillPushProgress> progress,
                               QList<pilot::GlobalSkillEntity> chosen);

} // namespace zorv
