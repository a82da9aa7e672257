#pragma once
// The general page ("通用"): whether the program opens on the last page, and the
// interface language. Both are only stored; the interface texts stay Chinese.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QList>
#include <QPair>
#include <QString>

namespace zorv {

class SettingsDropDown;
class SettingsSwitch;

class GeneralSettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString openLastPageKey = QStringLiteral("settings.openLastPage");
    static inline const QString languageKey = QStringLiteral("settings.language");
    // Label and stored code, in the drop-down's order.
    static const QList<QPair<QString, QString>> &languageChoices();

    using ui::MvcContextController::MvcContextController;

    bool openLastPage = true;
    QString languageCode = QStringLiteral("zh_CN");

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void updateOpenLastPage(bool value);
    void updateLanguage(const QString &code);
};

class GeneralSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit GeneralSettingsView(GeneralSettingsController *controller, QWidget *parent = nullptr);
    SettingsSwitch *openLastPageSwitch() const { return _switch; }
    SettingsDropDown *languageDropDown() const { return _language; }

protected:
    void build() override;

private:
    GeneralSettingsController *controller() const;
    SettingsSwitch *_switch = nullptr;
    SettingsDropDown *_language = nullptr;
};

} // namespace zorv
