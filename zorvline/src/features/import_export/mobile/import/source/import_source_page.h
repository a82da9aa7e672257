#pragma once
// The phone data import wizard ("/mobile/import/source"): five steps over the local users, the
// other spaces and the saved server accounts, then one batch into the current space, followed
// on "/mobile/import/progress/:taskId". Accounts are added and edited on their own page.
#include "features/import_export/desktop/import/desktop_import_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class ImportStepIndicator;
struct RouteState;

class ImportSourceController : public DesktopImportController {
    Q_OBJECT
public:
    using DesktopImportController::DesktopImportController;

    // Takes over the step, the lists and the selections, then reloads the accounts only.
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> refresh() { return loadData(); }
    // Opens the account form and reloads the accounts when it closes.
    QCoro::Task<> addAccount() override;
    // Opens the account form for the account and reloads the accounts when it closes.
    QCoro::Task<> editAccount(ImportAccount account) override;

    // "确认删除" / "确定要删除该账户吗？"; true for "确定". Tests replace it.
    static std::function<QCoro::Task<bool>(QWidget *context)> &deleteConfirm();

protected:
    QString progressPath(const QString &taskId) const override;
    QCoro::Task<bool> confirmAccountDeletion() override;
};

class ImportSourcePage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ImportSourcePage(ImportSourceController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    ImportSourceController *wizard() const;

    // What tests read: the labels of the bottom bar's buttons, left to right; the step
    // indicator; the content's scroll area; "loading" or the step's name.
    QStringList bottomButtons() const;
    QWidget *bottomButton(const QString &label) const;
    ImportStepIndicator *indicator() const { return _indicator; }
    QScrollArea *content() const { return _scroll; }
    QString bodyState() const { return _state; }

protected:
    void build() override;

private:
    QWidget *stepHeader();
    QWidget *introStep();
    QWidget *stepList();
    QWidget *confirmStep();
    QWidget *sourceCard(const QString &key, const QString &icon, const QColor &accent, const QString &title,
                        const QString &subtitle, bool picked, std::function<void()> onToggle,
                        QList<QWidget *> trailing = {});
    QWidget *accountCard(const ImportAccount &account);
    QWidget *statsChips(const ImportSource &source);
    void buildBottomBar();

    QWidget *_body = nullptr;
    QVBoxLayout *_bodyColumn = nullptr;
    QWidget *_bar = nullptr;
    QVBoxLayout *_barColumn = nullptr;
    ImportStepIndicator *_indicator = nullptr;
    QScrollArea *_scroll = nullptr;
    QString _state;
};

} // namespace zorv
