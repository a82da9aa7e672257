#pragma once
// The phone's menu of actions: a modal sheet at the bottom of the window with a grab handle,
// a title and one row per action. Tapping the barrier or dragging the sheet down closes it
// without an action; an enabled row closes the sheet first and then runs its action, so an
// action that opens another sheet or dialog shows it over the page.
#include "view/mobile/widgets/mobile_settings_style.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

struct MobileActionSheetItem {
    MobileIcon icon;
    QString label;
    std::optional<QString> subtitle;
    std::function<void()> onTap;
    std::optional<QColor> color; // the icon of an enabled row
    bool destructive = false;
    bool enabled = true;
};

// The colours a row is drawn with, by its state.
struct MobileActionSheetRowLook {
    QColor icon, iconBox, label, chevron;
    static MobileActionSheetRowLook of(const MobileActionSheetItem &item, const MobileKitColors &colors);
};

// The sheet's card: handle and title fixed at the top, the rows scrolling below them.
class MobileActionSheetCard : public QWidget {
    Q_OBJECT
public:
    // `parent` also gives the colours (the page the sheet is opened over).
    MobileActionSheetCard(const QString &title, QList<MobileActionSheetItem> items, QWidget *parent = nullptr);
    static constexpr double cornerRadius = 22;
    static constexpr double heightShare = 0.82;
    // Pointer travel down that closes the sheet.
    static constexpr int dragCloseDistance = 60;
    QWidget *handle() const { return _handle; }
    QWidget *header() const { return _header; }
    QWidget *scrollArea() const { return _scroll; }
    QList<QWidget *> rows() const { return _rows; }
    // The row tapped, if any (its action runs after the sheet closed).
    std::optional<int> chosen() const { return _chosen; }
    // As tall as its rows (the host caps it); the scrolling list has no height of its own.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    void chosenChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(int index);
    QWidget *_handle;
    QWidget *_header;
    QWidget *_scroll;
    QWidget *_list;
    QList<QWidget *> _rows;
    std::optional<int> _chosen;
};

// Shows the sheet over the page of `context`; completes when it has closed, whatever closed it
// (a row, the barrier, a drag down, the page going away).
QCoro::Task<> showMobileActionSheet(QWidget *context, QString title, QList<MobileActionSheetItem> items);

} // namespace zorv
