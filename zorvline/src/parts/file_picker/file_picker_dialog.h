#pragma once
// The folder picker: a modal dialog with a header (title, view mode, new
// folder), a path bar, quick access (local root list only), a source list
// (more than one source), the file area, the breadcrumb bar and the footer.
// FilePickerService.pickDirectory is the way in.
#include "parts/file_picker/file_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace zorv {

class AdaptiveFileListView;
class DesktopButton;
class FilePickerController;
class FileSystemAdapter;

struct QuickAccessItem {
    QString name;
    QString path;
    QString icon;
};

// The path bar: up, back, forward, the path field and refresh.
class PathInputField : public QWidget {
    Q_OBJECT
public:
    explicit PathInputField(FilePickerController *controller, QWidget *parent = nullptr);
    ~PathInputField() override;
    QLineEdit *field() const { return _field; }
    DesktopButton *upButton() const { return _up; }
    DesktopButton *backButton() const { return _back; }
    DesktopButton *forwardButton() const { return _forward; }
    DesktopButton *refreshButton() const { return _refresh; }
    DesktopButton *clearButton() const { return _clear; }
    bool isEditing() const { return _editing; }
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open();
    QPointer<FilePickerController> _controller;
    std::weak_ptr<const void> _alive;
    quint64 _listener = 0;
    QLineEdit *_field;
    DesktopButton *_up, *_back, *_forward, *_refresh, *_clear;
    bool _editing = false;
};

class FilePickerDialog : public QWidget {
    Q_OBJECT
public:
    FilePickerDialog(PickerConfig config, QList<std::shared_ptr<FileSystemAdapter>> adapters, QWidget *parent = nullptr);
    ~FilePickerDialog() override;

    // Opens the dialog over the context's window; the confirmed result, or none.
    static QCoro::Task<std::optional<PickerResult>> show(QWidget *context, PickerConfig config,
                                                         QList<std::shared_ptr<FileSystemAdapter>> adapters);

    FilePickerController *controller() const { return _controller; }
    AdaptiveFileListView *fileList() const { return _list; }
    PathInputField *pathBar() const { return _pathBar; }
    DesktopButton *viewModeButton() const { return _viewMode; }
    DesktopButton *newFolderButton() const { return _newFolder; }
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopButton *cancelButton() const { return _cancel; }
    DesktopButton *retryButton() const { return _retry; }
    QWidget *quickAccessPanel() const { return _quick; }
    QWidget *sourceList() const { return _sources; }
    QWidget *breadcrumbBar() const { return _crumbs; }
    QWidget *divider() const { return _divider; }
    QLabel *selectionLabel() const { return _selection; }
    QLabel *errorLabel() const { return _errorText; }
    QWidget *progressIndicator() const { return _progress; }
    // The crumb labels shown, "根目录" first; the last one is the folder shown.
    QStringList crumbTexts() const;
    QList<DesktopButton *> crumbButtons() const { return _crumbButtons; }
    QList<DesktopButton *> quickAccessChips() const { return _chips; }
    QList<DesktopButton *> sourceRows() const { return _sourceRows; }

    // What the user's actions do.
    void handleItemTap(const FileItem &item);
    void handleItemDoubleTap(const FileItem &item);
    void confirmSelection();
    // Opens the small new-folder dialog; its "创建" runs createNewFolder.
    void openNewFolderDialog();
    // Creates the folder of a typed name (trimmed); an empty name does nothing.
    QCoro::Task<> createNewFolder(QString typed, QWidget *smallDialog = nullptr);

    // The quick-access items of this computer: home folders by the platform's standard locations.
    static QList<QuickAccessItem> quickAccessPaths();
    // "ann" for /Users/ann/, "C:" for C:\, "Work" for C:\Work.
    static QString crumbDisplayName(const QString &path);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void rebuildCrumbs();
    void rebuildQuickAccess();
    void rebuildSources();
    void close(const std::optional<PickerResult> &result);

    FilePickerController *_controller;
    quint64 _listener = 0;
    PathInputField *_pathBar = nullptr;
    DesktopButton *_viewMode = nullptr;
    DesktopButton *_newFolder = nullptr;
    DesktopButton *_confirm = nullptr;
    DesktopButton *_cancel = nullptr;
    DesktopButton *_retry = nullptr;
    QWidget *_quick = nullptr;
    QWidget *_chipsArea = nullptr;
    QWidget *_sources = nullptr;
    QVBoxLayout *_sourceRowsLayout = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_crumbs = nullptr;
    QHBoxLayout *_crumbLayout = nullptr;
    QWidget *_fileArea = nullptr;
    QWidget *_progress = nullptr;
    QWidget *_errorState = nullptr;
    QLabel *_errorText = nullptr;
    AdaptiveFileListView *_list = nullptr;
    QLabel *_selection = nullptr;
    QList<DesktopButton *> _crumbButtons;
    QList<DesktopButton *> _chips;
    QList<DesktopButton *> _sourceRows;
    QStringList _shownCrumbs;
    bool _quickShown = false;
    bool _closed = false;
};

class FilePickerService {
public:
    // The chosen folder's path, or none when the dialog was closed without a choice.
    // Without sources the dialog browses this computer.
    static QCoro::Task<std::optional<QString>> pickDirectory(QWidget *context, QString title,
                                                             QList<std::shared_ptr<FileSystemAdapter>> adapters = {});
    // One local source, made on first use and shared by every dialog that gets none.
    static const QList<std::shared_ptr<FileSystemAdapter>> &defaultAdapters();
};

} // namespace zorv
