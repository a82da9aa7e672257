#pragma once
// The file-operation records of one employee, read through its agent proxy: one entry per path,
// reloaded on the employee's file-tool results. Loads run one at a time; a request while one runs
// is not lost: one more load follows it.
#include "features/ai/ui/file_operations_popup/file_operation_item.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace zorv {

class ComposerTrayLoads;

class FileOperationsLoader : public QObject {
    Q_OBJECT
public:
    // The file tools whose results change the records.
    static const QStringList &fileTools();

    explicit FileOperationsLoader(QString employeeId, QObject *parent = nullptr);
    ~FileOperationsLoader() override;

    const QString &employeeId() const { return _employeeId; }
    // Another employee: subscribes again and loads.
    void setEmployeeId(const QString &employeeId);
    const QList<FileOperationItem> &entries() const { return _entries; }
    bool isLoading() const;
    int loadsRun() const;

    // Loads (or, while a load runs, waits for one more after it) and answers the list.
    QCoro::Task<QList<FileOperationItem>> load();
    // Empties the list at once, clears the records on the agent (a failure is ignored), loads.
    QCoro::Task<QList<FileOperationItem>> clear();
    // Shows these entries (previews; a loader without an employee asks no agent).
    void showForPreview(QList<FileOperationItem> entries);

Q_SIGNALS:
    void changed();

private:
    void subscribe();
    QCoro::Task<> loadOnce();

    QString _employeeId;
    QList<FileOperationItem> _entries;
    std::unique_ptr<ComposerTrayLoads> _loads;
    Subscription _events;
};

} // namespace zorv
