#pragma once
// The phone's menu of actions: a modal sheet at the bottom of the window with a grab handle,
// a title and one row per action. Tapping the barrier or dragging the sheet down closes it
// without an action; an enabled row closes the sheet first and then runs its action, so an
// action that opens another sheet or dialog shows it over the page.
#include "kit/mobile/mobile_settings_style.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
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

// One row, painted whole (a sheet may hold many): the icon box, the label over the optional
// subtitle, each on one line cut with an ellipsis, and the chevron. An enabled row shows a
// press and taps like any card; a disabled one lets taps through to the sheet.
class MobileActionSheetRow : public MobileSurfaceCard {
    Q_OBJECT
public:
    // The fonts and line heights every row of a sheet shares.
    struct Metrics {
        QFont labelFont, subtitleFont;
        double labelSpacing = 0, subtitleSpacing = 0;
        static Metrics make();
    };
    MobileActionSheetRow(const MobileActionSheetItem &item, const MobileKitColors &colors, const Metrics &metrics,
                         std::function<void()> onTap, QWidget *parent = nullptr);
    static constexpr int minimumRowHeight = 54;
    static constexpr int iconBoxSize = 34;
    static constexpr int iconSize = 22;
    static constexpr int chevronSize = 18;
    const MobileActionSheetRowLook &look() const { return _look; }
    QColor subtitleColor() const { return _subtitleColor; }
    const QString &label() const { return _label; }
    const QString &subtitle() const { return _subtitle; }
    // The label and subtitle as painted at the row's width.
    QString shownLabel() const;
    QString shownSubtitle() const;
    // Where the icon box, the label, the subtitle and the chevron sit in the row.
    QRect iconBoxRect() const;
    QRect labelRect() const;
    QRect subtitleRect() const;
    QRect chevronRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    // The row the keys moved to: outlined in the primary colour.
    void setKeyboardCurrent(bool current);
    bool isKeyboardCurrent() const { return _keyboardCurrent; }
    bool isEnabledItem() const { return _enabledItem; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textsHeight() const;
    int rowHeight() const;
    // The content box inside the padding.
    QRect contentRect() const;
    void elideFor(int width) const;
    MobileIcon _icon;
    QString _label, _subtitle;
    MobileActionSheetRowLook _look;
    QColor _subtitleColor;
    Metrics _metrics;
    int _labelHeight, _subtitleHeight;
    mutable int _elidedWidth = -1;
    mutable QString _shownLabel, _shownSubtitle;
    QColor _keyboardColor;
    bool _keyboardCurrent = false;
    bool _enabledItem = true;
};

// The sheet's card: handle and title fixed at the top, the rows scrolling below them. It holds
// the keyboard while it shows: the arrows, Tab, Home/End and Page Up/Down move an outline over the
// enabled rows, Enter and Space choose the outlined row (and outline the first while none is).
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
    const QList<MobileActionSheetRow *> &rows() const { return _rows; }
    // The row tapped, if any (its action runs after the sheet closed).
    std::optional<int> chosen() const { return _chosen; }
    // As tall as its rows (the host caps it); the scrolling list has no height of its own.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    // The row the keys moved to, -1 when none.
    int keyboardRow() const { return _keyboardRow; }

Q_SIGNALS:
    void chosenChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int index);
    QWidget *_handle;
    QWidget *_header;
    QWidget *_scroll;
    QWidget *_list;
    MobileActionSheetRow::Metrics _metrics;
    QList<MobileActionSheetRow *> _rows;
    std::optional<int> _chosen;
    int _keyboardRow = -1;
};

// Shows the sheet over the page of `context`; completes when it has closed, whatever closed it
// (a row, the barrier, a drag down, the page going away).
QCoro::Task<> showMobileActionSheet(QWidget *context, QString title, QList<MobileActionSheetItem> items);

} // namespace zorv
