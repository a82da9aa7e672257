#pragma once
// The desktop screen of the remote file explorer: title with the transfers, the toolbar
// (back, root, path, refresh, upload) and the listing, its error view or its empty state.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/agent/entity/remote_file_results.h"

#include <QCoro/QCoroTask>

#include <functional>

class QAbstractScrollArea;
class QLabel;
class QScrollArea;

namespace zorv {

class DesktopButton;
class RemoteFileExplorerController;

class RemoteFileExplorerView : public ui::MvcView {
    Q_OBJECT
public:
    explicit RemoteFileExplorerView(RemoteFileExplorerController *controller, QWidget *parent = nullptr);
    RemoteFileExplorerController *explorerController() const;

    // The explorer of that device in a dialog of 800 by 600 (a click outside closes it).
    static QCoro::Task<> showDialog(QWidget *context, QString deviceName, QString deviceId);
    // The platform's save dialog and file picker; an empty answer is a cancel. Tests stand in for them.
    static std::function<QString(QWidget *context, QString title, QString suggestedName)> &saveFileDialog();
    static std::function<QString(QWidget *context)> &openFileDialog();

    static QString _getFileIcon(const QString &name);
    static QString sizeText(std::int64_t bytes);
    static QString _buildItemSubtitle(const pilot::DirectoryItem &item);

    // What is shown now, for tests.
    QAbstractScrollArea *fileList() const;
    int fileCount() const;
    // Where a row and its trailing button are, in the list's viewport.
    QRect fileRowRect(int row) const;
    QRect fileButtonRect(int row) const;
    QString fileSubtitle(int row) const;
    QString pathShown() const;
    QStringList chipsShown() const;
    DesktopButton *toolbarButton(const QString &tooltip) const;

    QCoro::Task<> _handlePreview(pilot::DirectoryItem item);
    QCoro::Task<> _handleDownload(pilot::DirectoryItem item);
    QCoro::Task<> _handleUpload();

protected:
    void build() override;

private:
    void buildOnce();
    QWidget *_buildFileList();
    QWidget *_buildErrorView(const QString &message);
    QWidget *_buildProgressChip(const QString &icon, const QString &text);
    static QCoro::Task<> _showErrorDialog(QWidget *context, QString title, QString message);
    // Awaits a download or an upload and tells how it ended while the view is shown.
    QCoro::Task<> runTransfer(QCoro::Task<> transfer, QString failureTitle, QString doneText);

    QWidget *_chips = nullptr;
    QLabel *_path = nullptr;
    DesktopButton *_back = nullptr, *_upload = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    // What the body shows now, so a progress redraw does not rebuild 10,000 rows.
    int _shownVersion = -1;
    int _shownState = -1;
};

} // namespace zorv
