#pragma once
// Tag management: the tags of the current space with their use counts, a name
// filter, and create, edit and delete. The edit dialog closes before its save
// runs; each save works on a snapshot of its own dialog's inputs, so a second
// dialog opened meanwhile keeps its fields.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_local/zorv_tag.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class SyncRefreshCoordinator;
class TagServiceImpl;

class TagManageController : public ui::MvcContextController {
    Q_OBJECT
public:
    static inline const QString defaultColor = QStringLiteral("#1976D2");
    static inline const QString defaultIcon = QStringLiteral("label");
    static const QStringList &palette();
    static const QStringList &iconChoices();
    // The Lucide icon that draws a stored icon value.
    static QString iconName(const QString &value);
    // The colour of a "#RRGGBB" text; any other text gives the default colour.
    static QColor colorOf(const std::optional<QString> &text);

    explicit TagManageController(QObject *parent = nullptr);
    ~TagManageController() override;

    TagServiceImpl *tagService = nullptr;
    const QList<ZorvTag> &allTags() const { return _allTags; }
    const QList<ZorvTag> &filteredTags() const { return _filteredTags; }
    const QList<TagStatistics> &statistics() const { return _statistics; }
    QString searchText;
    std::optional<ZorvTag> editingTag;
    bool sortByUsage = true;
    DesktopTextController *nameController() const { return _name; }
    DesktopTextController *descriptionController() const { return _description; }
    QString selectedColor = defaultColor;
    QString selectedIcon = defaultIcon;

    // The counts of a tag by name; zero counts when it has no statistics row.
    TagStatistics statisticsOf(const QString &name) const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    QCoro::Task<> loadData();
    // What another device, MCP or the assistant changes shows while the page is open: an
    // announced change of a tag, a note or a task reads the tags and counts again within
    // 500 ms, without the loading state; the filter and an open dialog's inputs stay.
    QCoro::Task<> reloadAfterChange();
    void onSearch(const QString &text);
    QCoro::Task<> toggleSort();
    void onSelectColor(const QString &value);
    void onSelectIcon(const QString &value);

    // What one edit dialog holds when its save is pressed.
    struct EditSnapshot {
        QString name;
        QString description;
        QString color;
        QString icon;
        std::optional<ZorvTag> editingTag;
    };
    EditSnapshot snapshot() const;
    // From the shared inputs, or from the snapshot a dialog took.
    QCoro::Task<> onCreateTag();
    QCoro::Task<> onUpdateTag();
    QCoro::Task<> createTag(EditSnapshot s);
    QCoro::Task<> updateTag(EditSnapshot s);
    QCoro::Task<> onDeleteTag(QWidget *context, ZorvTag tag);

    // Fills the shared inputs for a dialog.
    void prepareCreate();
    void prepareEdit(const ZorvTag &tag);
    // Edit dialogs now open; saves leave the inputs of an open dialog alone.
    int openDialogs = 0;

    // The delete confirmation; true to delete. A test may stand in for it.
    using DeleteConfirm = std::function<QCoro::Task<std::optional<bool>>(QWidget *context, const ZorvTag &tag)>;
    static void setDeleteConfirm(DeleteConfirm confirm);
    // The toasts shown, for tests; the toast itself goes to the window's overlay.
    QStringList toasts;

private:
    // Runs a write of the service, then toasts `done` or "操作失败：" with the error (while the
    // controller is there); true when it was written.
    QCoro::Task<bool> runWrite(std::function<QCoro::Task<>()> write, QString done);
    void applyFilter();
    void listenForChanges();
    // The tags and their counts read into the controller.
    QCoro::Task<> readTags();
    void clearEditControllers();
    void toast(const QString &text);

    QList<ZorvTag> _allTags;
    QList<ZorvTag> _filteredTags;
    QList<TagStatistics> _statistics;
    QHash<QString, int> _statisticsIndex; // name -> row
    DesktopTextController *_name;
    DesktopTextController *_description;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
    int _views = 0;
};

} // namespace zorv
