#pragma once
// The view of the phone's model configuration page ("/mobile/ai/model-config"): the cards
// of the saved configurations, or the form of one with the platform chips, the preset or
// custom fields, the test result and the footer. The text fields live across rebuilds, so
// typing keeps its place while the rest of the form follows the controller. The list lives
// across rebuilds too: a card is made only when it comes near the visible part of the list,
// and kept while what it shows of its configuration stays the same.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace zorv {

class DesktopButton;
class LazyRowColumn;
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
    // The cards shown, in order (object name "modelConfigCard"): those made for the part of
    // the list in and near view (all of them for a short list).
    QList<QWidget *> cards() const;
    // The uuids of the listed configurations, in order, whether their cards are made or not.
    QStringList listedConfigUuids() const;
    // Cards made since the page was built (a reload keeps the unchanged ones).
    int madeCards() const;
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
    QString cardSignature(const AIConfigInfo &config) const;
    // The listed configuration of a card, as the list shows it now.
    std::optional<AIConfigInfo> listedConfig(const QString &uuid) const;
    void keepList();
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
    QPointer<QWidget> _listScroll;
    LazyRowColumn *_column = nullptr;
    QList<AIConfigInfo> _listed;
    QWidget *_keep = nullptr;
    mobile_employee::FormField *_name = nullptr;
    mobile_employee::FormField *_apiKey = nullptr;
    mobile_employee::FormField *_baseUrl = nullptr;
    mobile_employee::FormField *_model = nullptr;
};

void installMobileModelConfigRoute();

} // namespace zorv

Q_DECLARE_METATYPE(zorv::AIConfigInfo)
