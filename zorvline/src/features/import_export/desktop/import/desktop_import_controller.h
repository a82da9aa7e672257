#pragma once
// The data import wizard: the local users, other spaces and server accounts that can be
// brought into the current space, the step shown, one ordered selection per kind, the
// saved accounts' add, edit and delete, and the start of the batch import.
#include "features/import_export/service/import/import_account.h"
#include "features/import_export/service/import/import_source.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>

namespace zorv {

enum class ImportSourceStep { intro, local, space, server, confirm };
// "ImportSourceStep." + the value's name.
QString importSourceStepText(ImportSourceStep step);

class DesktopImportController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;

    ImportSourceStep currentStep = ImportSourceStep::intro;
    QList<LocalImportSource> localSources;
    QStringList selectedLocalSources; // in the order chosen
    QList<SpaceImportSource> spaceSources;
    QStringList selectedSpaceSources;
    QList<ImportAccount> accounts;
    QStringList selectedAccounts; // account uuids

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    void nextStep();
    void previousStep();
    void skipStep();
    void toggleLocalSource(const LocalImportSource &source);
    void toggleSpaceSource(const SpaceImportSource &source);
    void toggleAccount(const ImportAccount &account);
    QCoro::Task<> startImport();
    virtual QCoro::Task<> addAccount();
    virtual QCoro::Task<> editAccount(ImportAccount account);
    QCoro::Task<> deleteAccount(ImportAccount account);
    int totalSelectedCount() const;
    // The chosen sources in import order: local users, spaces, then accounts, each as chosen.
    ImportSourceList selectedSources() const;
    // Closes the wizard page (Escape on the first step).
    void close();

    QCoro::Task<> loadData();

    // The account dialog and the deletion question; tests put functions in their place.
    struct Dialogs {
        std::function<QCoro::Task<bool>(QWidget *context, std::optional<ImportAccount> account)> editAccount;
        std::function<QCoro::Task<bool>(QWidget *context)> confirmDelete;
        static Dialogs &instance();
        static void reset();
    };

protected:
    // Takes over the step, the lists and the selections of the controller it replaces.
    bool takeOver(ui::MvcController *previous);
    QCoro::Task<> loadAccounts();
    // The page a started batch is followed on: "/desktop/import/progress/" + the task id.
    virtual QString progressPath(const QString &taskId) const;
    // Asks before an account is deleted; true to delete.
    virtual QCoro::Task<bool> confirmAccountDeletion();

private:
    QCoro::Task<> loadLocalSources();
    QCoro::Task<> loadSpaceSources();
    static void toggleKey(QStringList &set, const QString &key);
};

} // namespace zorv
