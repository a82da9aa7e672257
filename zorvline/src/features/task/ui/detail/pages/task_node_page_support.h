#pragma once
// What the item pages of a task share: their toasts, their dialogs' buttons and
// frame, the oldest-first order of questions and links, and the guard that
// drops a load finished after another item was opened.
#include "kit/desktop/desktop_control_style.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QColor>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

class QScrollArea;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
struct DesktopPopupMenuEntry;
struct DesktopTheme;
class TaskRecordsServiceImpl;
class TaskServiceImpl;

struct TaskNodePageSupport {
    // Shows a short message near the bottom of the window; tests put a recorder here.
    static std::function<void(QWidget *context, const QString &text)> toast;
    static void showToast(QWidget *context, const QString &text);
    // What the user is told when a change of an item deleted elsewhere was not written.
    static QString itemDeletedNotice();

    // The current space's services.
    static TaskServiceImpl &taskService();
    static TaskRecordsServiceImpl &recordsService();

    enum class ButtonKind { secondary, primary, danger };
    static DesktopButton *dialogButton(const QString &label, ButtonKind kind, std::function<void()> onPressed);
    // The frame of a page's dialog: title, content, actions at the right.
    static QWidget *dialogFrame(const QString &title, QWidget *content, const QList<QWidget *> &actions,
                                double width = 420);
    // Shows the builder's dialog modally; the value it closed with, invalid when dismissed.
    static QCoro::Task<QVariant> showDialog(QWidget *context, std::function<QWidget *()> builder);

    // The dense, filled, outlined field of the pages' inputs and dialogs (corner radius 8).
    static DesktopInputDecoration fieldDecoration(const QString &hintText, const QString &labelText = {});

    // A text field with that decoration, following theme changes.
    static DesktopTextField *textField(const QString &hintText, const QString &labelText = {});

    using Colour = std::function<QColor(const DesktopTheme &)>;
    static Colour mutedColour();
    static Colour textColour();
    static Colour primaryColour();
    static DesktopText *text(const QString &text, double size, int weight, Colour colour, int maxLines = 1);
    // The "plus" button of an input row.
    static DesktopButton *addButton(std::function<void()> onPressed);
    // A row's "ellipsis-vertical" button; its menu's chosen value goes to onChosen.
    static DesktopButton *menuButton(std::function<QList<DesktopPopupMenuEntry>()> entries,
                                     std::function<void(const QString &value)> onChosen);
    // A small busy indicator, centred in its box.
    static QWidget *busyIndicator();
    // A vertical, frameless scroll view of the list.
    static QScrollArea *listArea(QWidget *list);
};

// A list row that highlights under the pointer and runs its action on a click.
class TaskNodePageRow : public QWidget {
    Q_OBJECT
public:
    explicit TaskNodePageRow(std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _hovered = false;
};

// Oldest first; a record without creation time counts as now. Stable for equal times.
template <class R>
void sortByCreateTimeAscending(QList<R> &list) {
    const Moment now = Moment::now();
    std::stable_sort(list.begin(), list.end(), [&now](const R &a, const R &b) {
        return a.createTime.value_or(now) < b.createTime.value_or(now);
    });
}

// Each load takes a ticket; only the newest ticket's result is applied, so a
// load that finishes after another item was opened (or after a newer load of
// the same item) is dropped.
class TaskNodeLoadGuard {
public:
    std::uint64_t begin() { return ++_current; }
    bool isCurrent(std::uint64_t ticket) const { return ticket == _current; }
    // Makes every running load stale.
    void invalidate() { ++_current; }

private:
    std::uint64_t _current = 0;
};

} // namespace zorv
