/*
 * Declares the title sheet, which reports through callbacks, and the tag picker, whose state lives
 * in a TagPopupController. The picker's build() creates fresh row widgets, and each row only
 * reports its tap through a function given to it.
 */
#pragma once
// The two bottom sheets of the phone note detail: the drawboard title sheet and the note tag
// picker over the screen's tag selection.
#include "zorv_ui/mvc_view.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class DesktopTextField;
class TagPopupController;
class TaskPageButton;

class MobileDrawBoardTitleSheet : public QWidget {
    Q_OBJECT
public:
    // Read by both sizeHint() and the opener's share calculation, so the two agree.
    static constexpr double kHeight = 292;
    // context only supplies theme colours and does not become the parent. Either callback may be
    // empty.
    MobileDrawBoardTitleSheet(QString initialTitle, std::function<void()> onCancel, std::function<void(QString)> onSubmit,
                              QWidget *context = nullptr);
    DesktopTextField *field() const { return _field; }
    TaskPageButton *confirmButton() const { return _confirm; }
    TaskPageButton *cancelButton() const { return _cancel; }
    bool isSubmitting() const { return _isSubmitting; }
    void submit();
    void cancel();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncState();
    std::function<void()> _onCancel;
    std::function<void(QString)> _onSubmit;
    DesktopTextField *_field = nullptr;
    TaskPageButton *_close = nullptr;
    TaskPageButton *_cancel = nullptr;
    TaskPageButton *_confirm = nullptr;
    QWidget *_spinner = nullptr;
    // Set by submit() and not cleared again; the sheet closes afterwards.
    bool _isSubmitting = false;
};

// One row of the tag picker: icon, label and, when selected, a check mark.
class MobileNoteTagPickerRow : public QWidget {
    Q_OBJECT
public:
    MobileNoteTagPickerRow(QString label, QString iconName, bool selected, std::function<void()> onTap,
                           QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    bool isSelected() const { return _selected; }
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _label;
    QString _icon;
    // Fixed at construction; a changed selection shows up as a new row.
    bool _selected;
    std::function<void()> _onTap;
};

class MobileNoteTagPickerSheet : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileNoteTagPickerSheet(TagPopupController *controller, QWidget *parent = nullptr);
    TagPopupController *tagController() const;
    DesktopTextField *searchField() const { return _search; }
    // The pointers are valid only until the next build(), which deletes the rows.
    QList<MobileNoteTagPickerRow *> rows() const;
    // "暂无匹配标签" shown.
    bool showsNoMatch() const;
    QSize sizeHint() const override;

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopTextField *_search = nullptr;
    TaskPageButton *_clear = nullptr;
    // Content widget of the scroll area; the rows are its direct children.
    QWidget *_list = nullptr;
    QWidget *_noMatch = nullptr;
};

} // namespace zorv
