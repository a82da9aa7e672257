#pragma once
// The log viewer page ("日志"): a header that stays at the top (search, filter toggle,
// export, clear), the level filter, the count line, and the records as table rows on a
// wide page or compact cards on a narrow one; a record opens in its detail dialog.
#include "kit/settings/settings_controls.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_local/small_stores.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class LogsController;

struct LogLevelLook {
    QString label; // "DEBUG", "INFO", "WARN", "ERROR"
    QString icon;
    SettingsColor listColor;
    SettingsColor detailColor;
    static LogLevelLook of(LogLevel level);
};

// The five level choices: a segmented bar from 400 wide, else a wrap of chips; one Tab stop whose
// arrows, Home and End choose.
class LogLevelFilter : public SettingsPainted {
    Q_OBJECT
public:
    LogLevelFilter(std::optional<LogLevel> selected, std::function<void(std::optional<LogLevel>)> onChanged,
                   QWidget *parent = nullptr);
    void setSelected(std::optional<LogLevel> level);
    bool isSegmented() const { return width() >= 400; }
    // Where each choice is: "全部", DEBUG, INFO, WARN, ERROR.
    QList<QRect> choiceRects() const;
    // As a tap on a choice.
    void choose(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QRect> chipRects(int width) const;
    std::optional<LogLevel> _selected;
    std::function<void(std::optional<LogLevel>)> _onChanged;
    bool _keyboardFocus = false;
};

// One record: a table row from 560 wide, else a compact card.
class LogListItem : public SettingsPainted {
    Q_OBJECT
public:
    LogListItem(SystemLog record, std::function<void()> onTap, QWidget *parent = nullptr);
    const SystemLog &record() const { return _record; }
    void setFlags(bool first, bool last);
    // A table row when the page gives the list 560 of inner width (the scroll bar not counted).
    void setTableRow(bool row);
    bool isTableRow() const { return _row; }
    bool isFirst() const { return _first; }
    bool isLast() const { return _last; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintRow(QPainter &p);
    void paintCard(QPainter &p);
    SystemLog _record;
    std::function<void()> _onTap;
    bool _first = false;
    bool _last = false;
    bool _hovered = false;
    bool _row = true;
};

class LogsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit LogsView(LogsController *controller, QWidget *parent = nullptr);

    QLineEdit *searchEdit() const;
    DesktopTextField *searchField() const { return _search; }
    DesktopButton *filterToggle() const { return _toggle; }
    DesktopButton *exportButton() const { return _export; }
    DesktopButton *clearButton() const { return _clear; }
    LogLevelFilter *levelFilter() const { return _levels; }
    DesktopText *countText() const { return _count; }
    DesktopButton *clearFilterButton() const { return _clearFilter; }
    DesktopButton *moreButton() const { return _more; }
    QWidget *tableHeader() const { return _tableHeader; }
    QList<LogListItem *> items() const { return _items; }
    // "loading", "empty", "no-match" or "list".
    const QString &state() const { return _state; }
    QWidget *emptyState() const { return _empty; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildOnce();
    void syncEntries();
    void applyWidth();
    LogsController *logs() const;

    QWidget *_header = nullptr;
    DesktopTextField *_search = nullptr;
    DesktopButton *_toggle = nullptr;
    DesktopButton *_export = nullptr;
    DesktopButton *_clear = nullptr;
    QScrollArea *_scroll = nullptr;
    LogLevelFilter *_levels = nullptr;
    QWidget *_levelsBox = nullptr;
    DesktopText *_count = nullptr;
    DesktopButton *_clearFilter = nullptr;
    QWidget *_tableHeader = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listBox = nullptr;
    QPointer<QWidget> _empty;
    QPointer<QWidget> _tail;
    DesktopButton *_more = nullptr;
    QList<LogListItem *> _items;
    QString _state;
};

// The detail dialog of one record.
class LogDetailDialog : public QWidget {
    Q_OBJECT
public:
    explicit LogDetailDialog(SystemLog record, QWidget *parent = nullptr);
    static QCoro::Task<> show(QWidget *context, SystemLog record);
    // The labelled tiles shown, in order ("级别", "时间", "模块", "消息", "堆栈跟踪").
    QStringList tileLabels() const { return _labels; }
    QString messageText() const;
    QString stackTraceText() const;
    QSize sizeHint() const override;

private:
    QStringList _labels;
    QLabel *_message = nullptr;
    QLabel *_stack = nullptr;
};

} // namespace zorv
