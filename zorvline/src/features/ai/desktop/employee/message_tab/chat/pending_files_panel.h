#pragma once
// The files waiting for a conversation's next send, in a popup over the window
// anchored above the send-file chip: a header with the count and a close button,
// the rows (name, size, remove), "添加文件" and "清空全部".
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace zorv {

class ChatViewControllerBase;

namespace ui {
class PopupWindowWidget;
}

struct PendingFilesPanelSettings {
    QList<Json> files;
    std::function<void(const QString &fileId)> onRemove;
    std::function<void()> onClearAll;
    std::function<void()> onAddFiles;
    std::function<void()> onClose;
};

class PendingFilesPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRowsHeight = 240;
    explicit PendingFilesPanel(PendingFilesPanelSettings settings, QWidget *parent = nullptr);
    QString headerText() const;
    // The names shown, in order.
    QStringList fileNames() const;
    QWidget *removeButton(const QString &fileId) const;
    QWidget *addButton() const { return _add; }
    QWidget *clearButton() const { return _clear; }
    QWidget *closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PendingFilesPanelSettings _settings;
    QWidget *_add = nullptr;
    QWidget *_clear = nullptr;
    QWidget *_close = nullptr;
};

// The popup of a chat's pending files, opened from the send-file chip.
class PendingFilesPopup : public QObject {
    Q_OBJECT
public:
    // The panel's width for a chip at `chipLeft` in a window `windowWidth` wide.
    static int panelWidth(int windowWidth, int chipLeft);
    // Opens the popup; `pickFiles` runs the file pick of the chip.
    static PendingFilesPopup *open(QWidget *chip, ChatViewControllerBase *chat,
                                   std::function<QCoro::Task<>()> pickFiles);
    // The open popup of the window, else null.
    static PendingFilesPopup *current(QWidget *context);

    PendingFilesPanel *panel() const { return _panel; }
    ui::PopupWindowWidget *window() const;
    bool isOpen() const;
    void close();
    // Builds the panel again from a fresh copy of the list.
    void rebuild();

private:
    PendingFilesPopup(QWidget *chip, ChatViewControllerBase *chat, std::function<QCoro::Task<>()> pickFiles);
    QRect panelRect(const QSize &panelSize) const;
    QPointer<QWidget> _chip;
    QPointer<ChatViewControllerBase> _chat;
    std::function<QCoro::Task<>()> _pickFiles;
    QPointer<ui::PopupWindowWidget> _popup;
    QPointer<QWidget> _stack;
    QPointer<PendingFilesPanel> _panel;
};

} // namespace zorv
