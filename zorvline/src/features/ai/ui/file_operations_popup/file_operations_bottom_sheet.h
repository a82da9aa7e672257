#pragma once
// The phone file-operations tray: a tray tile with the number of files that opens a bottom sheet
// with the files by type ("全部", "新建", "修改", "删除"), refreshed and cleared through the tile.
#include "features/ai/ui/file_operations_popup/file_operation_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

class FileOperationsLoader;
class ToolTrayButton;

class FileOperationsBottomSheet : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<QList<FileOperationItem>>()>;
    static const QStringList &tabTypes(); // "", "created", "modified", "deleted"

    FileOperationsBottomSheet(QList<FileOperationItem> entries, Action refresh, Action clear, QWidget *parent = nullptr);
    const QList<FileOperationItem> &entries() const { return _entries; }
    int selectedTab() const { return _tab; }
    void selectTab(int tab);
    QList<FileOperationItem> filteredOperations() const;
    // The label of a tab with its count pill ("全部 3"; no pill for 0, "99+" from 100).
    QString tabText(int tab) const;
    // How many entries a tab lists.
    int tabCount(int tab) const;
    bool isRefreshing() const { return _refreshing; }
    bool isClearing() const { return _clearing; }
    QCoro::Task<> refreshOperations();
    QCoro::Task<> clearOperations();
    QWidget *clearLink() const { return _clear; }

private:
    void rebuild();
    QList<FileOperationItem> _entries;
    Action _refresh;
    int _tab = 0;
    bool _refreshing = false;
    bool _clearing = false;
    QWidget *_tabs = nullptr;
    QWidget *_list = nullptr;
    QWidget *_refreshControl = nullptr;
    QWidget *_clear = nullptr;
    Action _clearAction;
};

class FileOperationsBottomSheetButton : public QWidget {
    Q_OBJECT
public:
    explicit FileOperationsBottomSheetButton(QString employeeId, QWidget *parent = nullptr);
    ~FileOperationsBottomSheetButton() override;
    void setEmployeeId(const QString &employeeId);
    FileOperationsLoader &loader() const { return *_loader; }
    ToolTrayButton *tile() const { return _tile; }
    void showBottomSheet();
    FileOperationsBottomSheet *sheet() const;

private:
    std::unique_ptr<FileOperationsLoader> _loader;
    ToolTrayButton *_tile = nullptr;
    QPointer<ui::PopupWindowWidget> _popup;
    QPointer<FileOperationsBottomSheet> _sheet;
};

} // namespace zorv
