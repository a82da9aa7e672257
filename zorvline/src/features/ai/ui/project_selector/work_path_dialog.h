#pragma once
// The work-path dialog of a project: a path field checked on the agent's device 500 ms after
// the last change (a ring while checking, a green mark when it exists, "路径不存在" when it does
// not), a browse button for this computer or the agent's device, and "取消" / "确认".
#include "kit/desktop/desktop_dialog.h"

#include <QPointer>

#include <memory>

namespace zorv::pilot {
class AgentTimer;
}

namespace zorv {

class DesktopButton;
class DesktopTextField;
class LucideIcon;
class ComposerProgressRing;
class ProjectSelectorController;

class WorkPathDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 450;
    enum class PathState { none, exists, missing };

    WorkPathDialog(ProjectSelectorController *controller, const QString &title, const QString &initialPath,
                   QWidget *parent = nullptr);
    ~WorkPathDialog() override;

    DesktopTextField *field() const { return _field; }
    DesktopButton *browseButton() const { return _browse; }
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopButton *cancelButton() const { return _cancel; }
    PathState pathState() const { return _state; }
    bool isChecking() const { return _checking; }
    // Checks come 500 ms after the last change; an empty text clears the mark at once.
    void checkPath(const QString &text);
    // Closes with the trimmed text (also when empty).
    void confirm();
    void cancel();
    QCoro::Task<> browse();
    // Shows a check's result without asking (previews).
    void showPathState(PathState state);

    DesktopDialogFrame *frame() const { return _frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runCheck(QString text);
    void syncMark();
    void placeMark();

    QPointer<ProjectSelectorController> _controller;
    DesktopDialogFrame *_frame = nullptr;
    DesktopTextField *_field = nullptr;
    DesktopButton *_browse = nullptr;
    DesktopButton *_confirm = nullptr;
    DesktopButton *_cancel = nullptr;
    QWidget *_mark = nullptr;
    LucideIcon *_markIcon = nullptr;
    ComposerProgressRing *_ring = nullptr;
    PathState _state = PathState::none;
    bool _checking = false;
    std::unique_ptr<pilot::AgentTimer> _pending;
};

} // namespace zorv
