#pragma once
// The dialog that creates or edits one model configuration: a platform picked from
// the catalogue (or the custom platform), the form of that platform, the result of
// the last test or save, and a footer with "测试连接" and "保存".
#include "features/ai/service/ai_platform_registry.h"
#include "kit/settings/settings_controls.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class AIConfigDialogController;
class DesktopButton;
class DesktopText;
class DesktopTextField;

// One platform of the catalogue: its tile, name and description, and the check when chosen.
class AIPlatformChip : public SettingsPainted {
    Q_OBJECT
public:
    AIPlatformChip(AIPlatformPreset preset, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    const AIPlatformPreset &preset() const { return _preset; }
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AIPlatformPreset _preset;
    bool _selected;
    std::function<void()> _onTap;
};

class AIConfigDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit AIConfigDialog(AIConfigDialogController *controller, const QString &title, QWidget *parent = nullptr);

    // True after a successful save, false otherwise (closed, cancelled).
    static QCoro::Task<bool> showCreate(QWidget *context);
    static QCoro::Task<bool> showEdit(QWidget *context, AIConfigInfo config);
    // The dialog of the window open now (the last one opened), or none.
    static AIConfigDialog *current();

    AIConfigDialogController *dialogController() const;
    QList<AIPlatformChip *> chips() const;
    AIPlatformChip *chip(const QString &presetId) const;
    DesktopTextField *nameField() const { return _name; }
    DesktopTextField *apiKeyField() const { return _apiKey; }
    DesktopTextField *baseUrlField() const { return _baseUrl; }
    DesktopTextField *modelField() const { return _model; }
    DesktopTextField *maxTokensField() const { return _maxTokens; }
    DesktopButton *testButton() const { return _test; }
    DesktopButton *saveButton() const { return _save; }
    SettingsDropDown *modelDropDown() const { return _modelDropDown; }
    SettingsDropDown *reasoningDropDown() const { return _reasoning; }
    // The result box's text, empty while none is shown.
    QString resultText() const;
    QScrollArea *scrollArea() const { return _scroll; }
    // The labelled protocol chips of the custom form, none on the preset form.
    QList<DesktopButton *> protocolChips() const { return _protocols; }
    QWidget *form() const { return _form; }

    QSize sizeHint() const override { return QSize(640, 760); }

protected:
    void build() override;

private:
    void buildOnce(const QString &title);
    void rebuildForm();
    QWidget *platformSection();
    QWidget *presetForm();
    QWidget *customForm();
    QWidget *selectedTag();
    QWidget *apiKeyBlock(const QString &hint);
    QWidget *modelSelector();
    QWidget *reasoningSelector();
    QWidget *toggleLine(const QString &text, bool open, SettingsColor color, std::function<void()> onTap, bool bold);
    QWidget *resultBox();
    // Takes the lasting fields out of the form before it is made again.
    void keepFields();

    QString _title;
    QScrollArea *_scroll = nullptr;
    QWidget *_form = nullptr;
    DesktopTextField *_name = nullptr;
    DesktopTextField *_apiKey = nullptr;
    DesktopTextField *_baseUrl = nullptr;
    DesktopTextField *_model = nullptr;
    DesktopTextField *_maxTokens = nullptr;
    DesktopButton *_keyVisible = nullptr;
    DesktopButton *_test = nullptr;
    DesktopButton *_save = nullptr;
    QPointer<SettingsDropDown> _modelDropDown;
    QPointer<SettingsDropDown> _reasoning;
    QPointer<DesktopText> _result;
    bool _resultShown = false; // the last build showed the result box
    QList<DesktopButton *> _protocols;
};

} // namespace zorv
