#pragma once
// The top row of the document tree sidebar: a badge, the open repository's
// title with its repository menu (switch, edit, delete, create, manage
// groups), the group and page counts, and a button that creates a repository.
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zorv {

class DesktopButton;
class DesktopText;
class DocTreeViewHost;
class ZorvDocTreeController;
struct DocMenuEntry;

namespace ui {
class CustomMenuController;
}

class DocSidebarHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr double menuWidth = 210;
    static constexpr double submenuWidth = 160;

    explicit DocSidebarHeader(ZorvDocTreeController *controller, QWidget *parent = nullptr);

    QList<ZorvDocRepository> repositories;
    bool loading = false;
    bool hovered = false;
    int loadCount = 0; // finished and running loads, for tests

    // Values read from the controllers.
    std::optional<QString> currentRepoId() const;
    QString headerTitle() const;
    int groupCount() const;
    int pageCount() const;
    QString countsText() const;

    // The menu: open state; clicking the title button.
    bool isMenuOpen() const;
    void clickMenuButton();
    ui::CustomMenuController *menuController() const { return _menu; }
    // The menu's rows as they are now: labels in order ("" for a divider, "loading" for the spinner row).
    QStringList menuRowLabels() const;

    QCoro::Task<> _loadRepositories();
    QCoro::Task<> _showCreateRepoDialog();
    QCoro::Task<> _showUpdateRepoDialog(ZorvDocRepository repository);
    QCoro::Task<> _deleteRepo(ZorvDocRepository repository);
    QCoro::Task<> _showManageGroupDialog();
    // The rows of one repository's submenu.
    QList<DocMenuEntry> repositoryMenuEntries(const ZorvDocRepository &repository);

    // Rebuilds the texts from the controllers.
    void syncFromControllers();

    DesktopButton *menuButton() const { return _menuButton; }
    DesktopButton *createButton() const { return _create; }
    DesktopText *titleText() const { return _title; }
    DesktopText *countText() const { return _counts; }

Q_SIGNALS:
    void menuStateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    DocTreeViewHost *viewHost() const;
    void setHovered(bool on);

    QPointer<ZorvDocTreeController> _controller;
    ui::CustomMenuController *_menu;
    DesktopButton *_menuButton = nullptr;
    DesktopText *_title = nullptr;
    DesktopText *_counts = nullptr;
    DesktopButton *_create = nullptr;
    QWidget *_badge = nullptr;
    QVariantAnimation *_hoverFade = nullptr;
    double _hoverLevel = 0;
    bool _loadedOnce = false;
};

} // namespace zorv
