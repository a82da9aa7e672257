#pragma once
// The desktop file-operations tray: a composer chip whose badge sums up an employee's file
// operations ("+3 ~1 -2"), opening a popup above it with one tile per file, polled every 30 s
// while it is open; a tile's tap (or Space or Enter on it) copies the file's path, and the arrows
// move along the tiles.
#include "features/ai/ui/file_operations_popup/file_operation_item.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace zorv::pilot {
class AgentClock;
class AgentTimer;
} // namespace zorv::pilot
namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

class ComposerActionChip;
class ComposerTrayChip;
class FileOperationsLoader;

// One file: the type icon on a tinted square, name, folder and error, then the type label, the
// size and the relative time.
class FileOperationTile : public QWidget {
    Q_OBJECT
public:
    explicit FileOperationTile(FileOperationItem item, QWidget *parent = nullptr);
    const FileOperationItem &item() const { return _item; }
    // Puts the path on the clipboard and shows "已复制路径".
    void handleCopyPath();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    FileOperationItem _item;
};

class FileOperationsPopupPanel : public QWidget {
    Q_OBJECT
public:
    FileOperationsPopupPanel(QList<FileOperationItem> entries, std::function<void()> onClear, std::function<void()> onRefresh,
                             QWidget *parent = nullptr);
    QList<FileOperationTile *> tiles() const;
    QWidget *clearLink() const { return _clear; }
    QWidget *refreshButton() const { return _refresh; }
    // The pill's text ("7个文件"), empty without entries.
    QString countText() const;
    void setEntries(QList<FileOperationItem> entries);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QList<FileOperationItem> _entries;
    std::function<void()> _onClear, _onRefresh;
    QWidget *_body = nullptr;
    QWidget *_clear = nullptr;
    QWidget *_refresh = nullptr;
    QLabel *_count = nullptr;
};

class FileOperationsTriggerButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{30000};
    explicit FileOperationsTriggerButton(QString employeeId, QWidget *parent = nullptr);
    ~FileOperationsTriggerButton() override;

    // Another employee: subscribes again and loads.
    void setEmployeeId(const QString &employeeId);
    // The clock of the polling timer (the system clock by default).
    void setClock(std::shared_ptr<pilot::AgentClock> clock);
    FileOperationsLoader &loader() const { return *_loader; }
    ComposerActionChip *chip() const { return _chip; }

    // 280..480: the room right of the chip's left edge in the window, less 16.
    static double calculatePanelWidth(double x, double windowWidth);
    void showPopup();
    void closePopup();
    FileOperationsPopupPanel *popupPanel() const;
    bool isPolling() const { return bool(_poll); }

private:
    void sync();

    std::unique_ptr<FileOperationsLoader> _loader;
    std::unique_ptr<ComposerTrayChip> _face;
    ComposerActionChip *_chip = nullptr;
    QPointer<ui::PopupWindowWidget> _popup;
    QPointer<FileOperationsPopupPanel> _panel;
    std::shared_ptr<pilot::AgentClock> _clock;
    std::unique_ptr<pilot::AgentTimer> _poll;
};

} // namespace zorv
