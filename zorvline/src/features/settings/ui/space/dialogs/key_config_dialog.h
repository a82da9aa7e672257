#pragma once
// The read-only key of one space: public or not, its key identifier and its secret
// (always shown as 32 "•"), each with a copy button.
#include "core/space/space_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

class DesktopButton;

class KeyConfigDialogController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit KeyConfigDialogController(QString spaceId) : spaceId(std::move(spaceId)) { setIsLoading(true); }
    QString spaceId;
    std::optional<SpaceConfig> space;
    bool isPublic = true;

    bool hasKeyConfig() const;
    std::optional<QString> getSecretKey() const;
    std::optional<QString> getSecret() const;
    // The space's secret was left out because the system's key store could not give it.
    bool secretUnread() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> loadSpace();
    QCoro::Task<> copyToClipboard(QString text);

private:
    std::optional<QString> keyText(const char *key) const;
};

class KeyConfigDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit KeyConfigDialog(KeyConfigDialogController *controller, QWidget *parent = nullptr);
    static QCoro::Task<> show(QWidget *context, QString spaceId);
    KeyConfigDialogController *keyController() const;
    // The texts shown, in order, and the copy buttons ("SpaceKeyIdCopy", "SpaceSecretCopy").
    QStringList texts() const;
    DesktopButton *copyButton(const QString &name) const;
    QSize sizeHint() const override { return QSize(600, 500); }

protected:
    void build() override;

private:
    QWidget *_body = nullptr;
    QWidget *_content = nullptr;
};

} // namespace zorv
