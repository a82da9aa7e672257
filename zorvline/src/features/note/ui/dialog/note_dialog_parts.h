#pragma once
// Pieces the note dialogs share: a selectable list row, a centred empty or loading state,
// a list that scrolls by itself, and the small painted step indicator.
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zorv {

class DesktopText;

// A row of a note dialog's list: a click runs its tap, and so do Enter and Space while its list
// has the keyboard on it. A disabled row is chosen by neither.
class NoteDialogListRow : public QWidget {
    Q_OBJECT
public:
    NoteDialogListRow(QString key, std::function<void()> onTap, QWidget *parent = nullptr);
    // What the row shows (a uuid): the keyboard stays on it when its list is made again.
    const QString &rowKey() const { return _key; }
    // The row holds the current choice: the keyboard starts on it.
    virtual bool isChosen() const { return false; }
    // Runs the tap after the event (it may rebuild the list this row is in).
    void choose();
    // Its list has the keyboard and it is that list's current row.
    bool hasKeyboardFocus() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _key;
    std::function<void()> _onTap;
};

// One row of a chooser list: icon, title and optional muted subtitle, optional trailing view.
// A selected row is tinted with the accent colour; a row under the mouse takes the hover colour,
// and so does the row the keyboard is on, with the accent border.
class DesktopSelectableRow : public NoteDialogListRow {
    Q_OBJECT
public:
    struct Settings {
        bool selected = false;
        QString icon;
        QString title;
        std::optional<QString> subtitle;
        QWidget *trailing = nullptr;
        std::function<void()> onTap;
        QString key;
    };
    explicit DesktopSelectableRow(Settings settings, QWidget *parent = nullptr);
    bool isSelected() const { return _settings.selected; }
    bool isChosen() const override { return _settings.selected; }
    bool isHovered() const { return _hovered; }
    const QString &title() const { return _settings.title; }
    const QString &icon() const { return _settings.icon; }
    DesktopText *subtitleText() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Settings _settings;
    DesktopText *_subtitle = nullptr;
    bool _hovered = false;
};

// Where the keyboard was in a list, to put it back on the same row in the list made again.
struct NoteDialogListFocus {
    bool held = false;      // the list had the focus
    bool shown = true;      // its current row was drawn (not after a click)
    QString key;            // the current row's key
    int index = -1;         // and its place
};

// A borderless scroll view over a column of rows: one stop of the Tab chain, in which the arrows,
// Home, End, Page Up and Page Down move the current row (kept in view) and Enter or Space chooses
// it. When it shows while the focus is on no control of its dialog, it takes the focus, on the
// chosen row or else the first.
class NoteDialogRowList : public QScrollArea {
    Q_OBJECT
public:
    explicit NoteDialogRowList(int spacing, QWidget *parent = nullptr);
    QVBoxLayout *rowLayout() const { return _rows; }
    // The rows in the order shown.
    QList<NoteDialogListRow *> listRows() const;
    // The row the keyboard is on (also while the list has no focus); none without rows.
    NoteDialogListRow *currentRow() const;
    void setCurrentRow(NoteDialogListRow *row);
    NoteDialogListFocus focusState() const;
    // Puts the keyboard back where `state` says (the focus too when it was held).
    void restoreFocusState(const NoteDialogListFocus &state);
    // Whether the current row is drawn as the keyboard's (the list has the focus, not from a click).
    bool showsKeyboardFocus() const;
    static NoteDialogRowList *enclosing(const QWidget *row);
    // As high as its rows (a dialog bounds it).
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class NoteDialogListRow;
    void moveTo(NoteDialogListRow *row);
    void place(NoteDialogListRow *row, bool inView);
    void keepCurrentInView();
    void repaintRows();
    void rowsChanged();
    void syncFocusPolicy();

    QVBoxLayout *_rows = nullptr;
    bool _rowsPending = false;
    QString _currentKey;
    int _currentIndex = -1;
    bool _shown = true;
};

// A centred column of an icon and one or two lines of text, in an area of the given height
// (none: it takes what it is given).
QWidget *noteDialogEmptyState(const QString &icon, const QString &text, const std::optional<QString> &detail,
                              std::optional<int> height = std::nullopt);
// A centred progress indicator in an area of the given height.
QWidget *noteDialogLoadingState(std::optional<int> height = std::nullopt);
// A row list over a column of rows `spacing` apart; rows go into the layout.
NoteDialogRowList *noteDialogScrollList(int spacing, QVBoxLayout **rows);

// Two numbered steps joined by a bar: finished steps show a check, finished and current
// ones are filled with the accent colour, the current label is bold; the bar takes the
// accent colour from the second step on.
class NoteDialogStepIndicator : public QWidget {
    Q_OBJECT
public:
    NoteDialogStepIndicator(QString first, QString second, QWidget *parent = nullptr);
    void setStep(int step);
    int step() const { return _step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _labels[2];
    int _step = 1;
};

} // namespace zorv
