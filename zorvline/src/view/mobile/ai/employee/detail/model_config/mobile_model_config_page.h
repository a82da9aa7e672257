#pragma once
// The view of the phone's model configuration page ("/mobile/ai/model-config"): the cards
// of the saved configurations, or the form of one with the platform chips, the preset or
// custom fields, the test result and the footer. The text fields live across rebuilds, so
// typing keeps its place while the rest of the form follows the controller.
#include "entity/ai/ai_provider_config.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QPointer>

namespace zorv {

class DesktopButton;
class MobileModelConfigController;
namespace mobile_employee {
class FormField;
}

class MobileModelConfigPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileModelConfigPage(MobileModelConfigController *controller, QWidget *parent = nullptr);
    MobileModelConfigController *configController() const;
    QString title() const;
    // The cards shown, in order (object name "modelConfigCard").
    QList<QWidget *> cards() const;
    mobile_employee::FormField *nameField() const { return _name; }
    mobile_employee::FormField *apiKeyField() const { return _apiKey; }
    mobile_employee::FormField *baseUrlField() const { return _baseUrl; }
    mobile_employee::FormField *modelField() const { return _model; }
    // "确认删除", then the deletion when confirmed.
    QCoro::Task<> confirmDelete(AIConfigInfo config);
    // "选择": closes the page with the configuration.
    void choose(const AIConfigInfo &config);

protected:
    void build() override;

private:
    QWidget *buildList();
    QWidget *buildForm();
    QWidget *buildCard(const AIConfigInfo &config);
    QWidget *buildPlatformSection();
    QWidget *buildPresetForm();
    QWidget *buildCustomForm();
    QWidget *buildApiKeyField(const QString &hint);
    QWidget *buildModelSelector();
    QWidget *buildReasoningEffortSelector();
    QWidget *buildFooter();
    void keepFields();
    void syncField(mobile_employee::FormField *field, const QString &text);
    QPointer<QWidget> _content;
    QWidget *_keep = nullptr;
    mobile_employee::FormField *_name = nullptr;
    mobile_employee::FormField *_apiKey = nullptr;
    mobile_employee::FormField *_baseUrl = nullptr;
    mobile_employee::FormField *_model = nullptr;
};

void installMobileModelConfigRoute();

} // namespace zorv

Q_DECLARE_METATYPE(zorv::AIConfigInfo)
