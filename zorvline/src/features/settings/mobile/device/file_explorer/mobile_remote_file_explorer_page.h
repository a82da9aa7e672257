#pragma once
// The phone page of another device's files ("/mobile/devices/file-explorer?deviceId=&deviceName="):
// the breadcrumb with home and back, the listing (painted rows, so 10,000 entries cost only the
// rows in view), the transfers in progress, a new folder, an upload, a preview and the file
// facts. A download goes to a fresh private temporary folder under a plain base name, is saved
// where the user chooses and the temporary copy is removed; a cancelled save dialog saves nothing.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/agent/entity/remote_file_results.h"

#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class MobileKitText;
class MobileTouchScroll;
class RemoteFileExplorerController;
struct MobileActionSheetItem;
struct RouteState;

// The listing: one painted row per entry, a tap enters a folder, the trailing button or a
// long press of a file opens its menu.
class MobileRemoteFileList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;
    explicit MobileRemoteFileList(QWidget *parent = nullptr);
    void setItems(QList<pilot::DirectoryItem> items);
    const QList<pilot::DirectoryItem> &items() const { return _items; }
    // In viewport coordinates.
    QRect rowRect(int row) const;
    QRect trailingRect(int row) const;
    int rowAt(QPoint viewportPosition) const;
    QString subtitle(int row) const;
    std::function<void(const pilot::DirectoryItem &)> onEnter;
    std::function<void(const pilot::DirectoryItem &)> onMenu;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBar();
    QList<pilot::DirectoryItem> _items;
    QList<QString> _subtitles; // made when a row is first painted
    QList<bool> _haveSubtitle;
    QPoint _pressAt;
    bool _pressed = false;
};

class MobileRemoteFileExplorerPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileRemoteFileExplorerPage(RemoteFileExplorerController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    RemoteFileExplorerController *explorerController() const;

    // The save dialog: a path, an empty text for a cancel, none when no dialog can be shown
    // (then the file goes to the download folder). The file picker: a path or an empty text.
    static std::function<std::optional<QString>(QWidget *context, QString title, QString proposedName)> &saveFileDialog();
    static std::function<QString(QWidget *context)> &openFileDialog();
    // The folder of the fallback save (the download folder).
    static std::function<QString()> &downloadFolder();
    // Opens a sheet of entries; tests replace it.
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &sheetOpener();

    // "loading", "list", "empty" or "error".
    QString bodyState() const { return _state; }
    MobileRemoteFileList *fileList() const { return _list; }
    QString titleShown() const;
    QString pathShown() const;
    // The breadcrumb's segments and whether each can be tapped; its back button.
    QStringList segments() const;
    QWidget *segment(int index) const;
    QWidget *homeButton() const { return _home; }
    QWidget *backButton() const { return _back; }
    QWidget *menuButton() const { return _menu; }
    QWidget *retryButton() const;
    QString errorShown() const;
    // "下载: a.txt 40%" and "上传: b.txt 0%", as shown.
    QStringList progressShown() const;
    QList<MobileActionSheetItem> menuItems();
    QList<MobileActionSheetItem> fileMenuItems(const pilot::DirectoryItem &item);

    QCoro::Task<> _handleDownload(pilot::DirectoryItem item);
    QCoro::Task<> _handleUpload();
    QCoro::Task<> _handlePreview(pilot::DirectoryItem item);
    QCoro::Task<> _showCreateFolderDialog();
    QCoro::Task<> _showFileInfoDialog(pilot::DirectoryItem item);
    // Saves a downloaded file; the answer tells where it went (none: nowhere).
    QCoro::Task<std::optional<QString>> _saveToLocal(QString sourcePath, QString fileName);
    static std::optional<QString> _saveToDownloadsFallback(const QString &sourcePath, const QString &fileName);
    // "3/5 09:07" and "2024-03-05 09:07:03" of a listing's time text.
    static QString shortDate(const QString &modified);
    static QString longDate(const QString &modified);
    static QString itemSubtitle(const pilot::DirectoryItem &item);

protected:
    void build() override;

private:
    void buildBreadcrumb();
    void buildProgress();
    void toast(const QString &text) const;

    MobileKitText *_title = nullptr;
    MobileKitText *_path = nullptr;
    QWidget *_menu = nullptr;
    QWidget *_progress = nullptr;
    QVBoxLayout *_progressColumn = nullptr;
    QWidget *_crumbs = nullptr;
    QHBoxLayout *_crumbRow = nullptr;
    QWidget *_home = nullptr;
    QWidget *_back = nullptr;
    QList<QWidget *> _segments;
    QWidget *_message = nullptr;
    QVBoxLayout *_messageColumn = nullptr;
    MobileRemoteFileList *_list = nullptr;
    MobileTouchScroll *_touch = nullptr;
    QString _state;
    QString _shownPath;
    int _shownVersion = -1;
};

} // namespace zorv
