/*
 * Shows the dialog that creates or edits an AI configuration and tells its caller by a bool
 * whether it was saved. The text fields, the scroll area and the footer buttons are made once, by
 * buildOnce; each build then discards the form inside the scroll area and lays out a new one from
 * the controller's state. The five text fields outlive the forms: they are parked in the dialog as
 * hidden children and placed again where the new form wants them, so their text and bindings stay.
 * Taps call the controller, and the next build shows what they changed.
 */
#include "features/settings/desktop/ai/ai_config_dialog.h"
#include "moc_ai_config_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "features/settings/desktop/ai/ai_config_dialog_controller.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The QPointer turns null by itself when the dialog is destroyed, so current() gives a living
// dialog or null. A second dialog takes the place of the first, and closing it does not bring the
// first back.
QPointer<AIConfigDialog> &aiConfigDialogCurrent() {
    static QPointer<AIConfigDialog> dialog;
    return dialog;
}

// fromRgba keeps the alpha part of the stored colour; QColor's plain QRgb constructor would ignore
// it.
QColor aiDialogPresetColor(const AIPlatformPreset &p) { return QColor::fromRgba(p.color); }

QWidget *aiDialogLabel(const QString &text) { return settingsText(text, 13, 700, SettingsInk::text()); }

// A column under a bold label, 6 apart.
struct AIDialogBlock {
    QWidget *widget;
    QVBoxLayout *column;
};
AIDialogBlock aiDialogBlock(const QString &label) {
    // Has no parent until the caller puts it into a layout, which then takes it over.
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(aiDialogLabel(label));
    return {block, column};
}

// A lasting field in the look of the form it is shown in, now shown.
void aiDialogDecorate(DesktopTextField *field, const QString &label, const QString &hint, const QString &icon) {
    // Starts from fresh options each time, so nothing is left of the previous form: _model has an
    // inner label in the custom form but stands under a bold one in the preset form.
    DesktopFieldDecorationOptions d;
    d.labelText = label;
    d.hintText = hint;
    d.prefixIcon = icon;
    field->setDecoration(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), d));
    field->show();
}

// The footer bar: the raised surface with a hairline on top.
class AIDialogFooter : public SettingsPainted {
protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        // Drawn after the surface, which would otherwise cover it.
        p.fillRect(QRect(0, 0, width(), 1), DesktopLayoutTokens::neutralLineColor(t, 0.12));
    }
};

} // namespace

// ---- platform chip

AIPlatformChip::AIPlatformChip(AIPlatformPreset preset, bool selected, std::function<void()> onTap, QWidget *parent)
    : SettingsPainted(parent), _preset(std::move(preset)), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(_preset.id);
    setCursor(Qt::PointingHandCursor);
    setToolTip(_preset.description);
    makeKeyboardTappable(this, [this] {
        if (_onTap)
            _onTap();
    });
}

// The width follows the texts, the height is fixed at 44. paintEvent uses the same measures, so a
// change to a margin, the tile or the check mark has to be made in both.
QSize AIPlatformChip::sizeHint() const {
    QFont name = font();
    name.setPixelSize(scaledTextPixels(12));
    name.setWeight(QFont::DemiBold);
    QFont desc = font();
    desc.setPixelSize(scaledTextPixels(10));
    // The wider of the two lines counts, but a description asks for at most 120: with a name of 50
    // and a description of 300 the text is 120 wide, and painting elides the rest. The name has no
    // such limit. The custom platform shows no description, so it is not measured.
    int text = QFontMetrics(name).horizontalAdvance(_preset.name);
    if (!_preset.isCustom)
        text = std::max(text, std::min(120, QFontMetrics(desc).horizontalAdvance(_preset.description)));
    // Margin, tile, gap, text, then gap and check mark if selected, and margin. A text of 100
    // gives 152, or 172 when selected; a text of 40 gives 92 and is raised to 110.
    const int w = 10 + 26 + 6 + text + (_selected ? 4 + 16 : 0) + 10;
    return QSize(std::max(110, w), 44);
}

void AIPlatformChip::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    // The custom platform's grey is the look of a disabled control: chosen, it takes the
    // theme's primary colour instead.
    const QColor color = _selected && _preset.isCustom ? DesktopLayoutTokens::primaryColor(t) : aiDialogPresetColor(_preset);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lineWidth = _selected ? 1.3 : 1;
    QPainterPath path;
    // Moved in by half the pen's width, since a stroke is centred on its path; on the bare
    // rectangle the outer half of the border would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2), 8, 8);
    p.fillPath(path, _selected ? colorAtAlpha(color, 0.12) : colorAtAlpha(DesktopLayoutTokens::neutralSurfaceColor(t), 0.55));
    p.setPen(QPen(_selected ? color : DesktopLayoutTokens::neutralLineColor(t, 0.12), lineWidth));
    p.drawPath(path);
    const QRectF tile(10, (height() - 26) / 2.0, 26, 26);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 5, 5);
    p.fillPath(tilePath, colorAtAlpha(color, 0.15));
    LucideIconRenderer::paint(p, tile.adjusted(5, 5, -5, -5),
                              LucideIconRequest{_preset.icon, 16, _selected ? color : colorAtAlpha(color, 0.7)});
    // QRectF::right() is x plus width, so the text starts at 36 + 6 = 42, as sizeHint assumes. A
    // selected chip 172 wide ends its text at 142, which leaves the 100 it was measured for.
    const double textLeft = tile.right() + 6;
    const double textRight = width() - 10 - (_selected ? 20 : 0);
    QFont name = font();
    name.setPixelSize(scaledTextPixels(12));
    name.setWeight(QFont::DemiBold);
    p.setFont(name);
    p.setPen(_selected ? color : DesktopLayoutTokens::textColor(t));
    const QFontMetrics nm(name);
    if (_preset.isCustom) {
        p.drawText(QRectF(textLeft, 0, textRight - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(_preset.name, Qt::ElideRight, int(textRight - textLeft)));
    } else {
        QFont desc = font();
        desc.setPixelSize(scaledTextPixels(10));
        const QFontMetrics dm(desc);
        // Centres the two lines as one block: in a height of 44, lines of 17 and 14 start at 6.5
        // and 23.5.
        const double top = (height() - nm.height() - dm.height()) / 2.0;
        p.drawText(QRectF(textLeft, top, textRight - textLeft, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(_preset.name, Qt::ElideRight, int(textRight - textLeft)));
        p.setFont(desc);
        p.setPen(DesktopLayoutTokens::mutedColor(t));
        p.drawText(QRectF(textLeft, top + nm.height(), textRight - textLeft, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(_preset.description, Qt::ElideRight, int(textRight - textLeft)));
    }
    if (_selected)
        LucideIconRenderer::paint(p, QRectF(width() - 10 - 16, height() / 2.0 - 8, 16, 16),
                                  LucideIconRequest{QStringLiteral("circle-check"), 16, color});
}

// The release has to be inside the chip, so a press that is dragged off it and let go does
// nothing. Qt sends the release to the widget that got the press, wherever the pointer is by then.
void AIPlatformChip::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

// ---- dialog

AIConfigDialog::AIConfigDialog(AIConfigDialogController *controller, const QString &title, QWidget *parent)
    : ui::MvcView(controller, parent), _title(title) {
    setObjectName(QStringLiteral("AIConfigDialog"));
    aiConfigDialogCurrent() = this;
}

AIConfigDialog *AIConfigDialog::current() { return aiConfigDialogCurrent(); }

// The cast holds because the constructor accepts no other controller type. build() still allows
// for null.
AIConfigDialogController *AIConfigDialog::dialogController() const {
    return static_cast<AIConfigDialogController *>(controller());
}

namespace {
// Completes when the dialog has closed. The view is made inside the build callback, where the
// controller is tied to it.
QCoro::Task<bool> aiConfigDialogShow(QWidget *context, AIConfigDialogController *controller, QString title) {
    std::function<QWidget *()> build = [controller, title]() -> QWidget * {
        auto *view = new AIConfigDialog(controller, title);
        // From here the view owns the controller and deletes it along with itself.
        controller->setParent(view);
        QPointer<AIConfigDialog> self(view);
        // A finished save closes the dialog with true, the value the caller gets as "saved". The
        // pointer is tested because the view may be gone by the time the save ends.
        controller->onSaved = [self] {
            if (self)
                closeDesktopDialog(self, true);
        };
        return view;
    };
    const QVariant result = co_await showDesktopDialog(context, build, true);
    // Only a real bool counts as an answer. A dialog closed without one gives false, and the type
    // test keeps a number or a text from being converted to true.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
} // namespace

QCoro::Task<bool> AIConfigDialog::showCreate(QWidget *context) {
    const bool saved = co_await aiConfigDialogShow(context, AIConfigDialogController::create(), QStringLiteral("创建AI配置"));
    co_return saved;
}

QCoro::Task<bool> AIConfigDialog::showEdit(QWidget *context, AIConfigInfo config) {
    const bool saved = co_await aiConfigDialogShow(context, AIConfigDialogController::edit(config), QStringLiteral("编辑AI配置"));
    co_return saved;
}

// Searches the current form only, at any depth, and gives an empty list before the first build.
// Presets in the closed "更多平台" list have no chips, so chip() returns null for them.
QList<AIPlatformChip *> AIConfigDialog::chips() const { return _form ? _form->findChildren<AIPlatformChip *>() : QList<AIPlatformChip *>(); }

AIPlatformChip *AIConfigDialog::chip(const QString &presetId) const {
    for (AIPlatformChip *c : chips())
        if (c->preset().id == presetId)
            return c;
    return nullptr;
}

// Empty while the form has no result box; rebuildForm clears _result before it decides whether to
// make one.
QString AIConfigDialog::resultText() const { return _result ? _result->text() : QString(); }

// Makes everything that lasts as long as the dialog and must run just once, before the first
// rebuildForm. What changes with the controller's state, such as labels, echo mode and enabled
// buttons, is left to build().
void AIConfigDialog::buildOnce(const QString &title) {
    AIConfigDialogController *c = dialogController();
    QPointer<AIConfigDialogController> guard(c);
    _name = settingsBoundField(c->nameController, {});
    _baseUrl = settingsBoundField(c->baseUrlController, {.clearButton = true});
    _model = settingsBoundField(c->modelController, {});
    // Decorated here for good: both forms show this field alike, so they add it without
    // aiDialogDecorate. The other four get their look from the form that shows them.
    _maxTokens = settingsBoundField(c->maxTokensController, {.label = QStringLiteral("最大Token数"), .hint = QStringLiteral("如: 4096, 8192（可选）"),
                                                             .prefixIcon = QStringLiteral("activity"), .clearButton = true});
    // A hint to input methods, such as on-screen keyboards, not a validator.
    _maxTokens->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The masking character goes in by replacing "padding: 0px;" in the field's own style sheet.
    // Should that text change there, the replacement would find nothing and the style's default
    // character would show, without any error.
    _apiKey = settingsBoundField(c->apiKeyController, {.prefixIcon = QStringLiteral("key-round")});
    // Hidden behind "•"; no smart substitutions apply to a password field.
    _apiKey->edit()->setStyleSheet(_apiKey->edit()->styleSheet().replace(
        QStringLiteral("padding: 0px;"), QStringLiteral("padding: 0px; lineedit-password-character: 8226;")));
    _apiKey->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _keyVisible = settingsIconButton(QStringLiteral("lock"), QStringLiteral("显示密钥"), [guard] {
        if (guard)
            guard->toggleApiKeyVisible();
    }, 18);
    QPointer<DesktopTextField> key(_apiKey);
    auto *keyClear = settingsIconButton(QStringLiteral("x"), QStringLiteral("清空"), [key] {
        if (key)
            key->setText(QString());
    }, 18);
    // textChanged reports later changes only, so a key that is already in the field needs this
    // first check.
    keyClear->setVisible(!_apiKey->text().isEmpty());
    connect(_apiKey, &DesktopTextField::textChanged, keyClear, [keyClear](const QString &t) { keyClear->setVisible(!t.isEmpty()); });
    attachSettingsFieldButtons(_apiKey, {_keyVisible, keyClear});
    // Parented to the dialog at once, so that they have an owner and do not appear before a form
    // places them.
    for (DesktopTextField *f : {_name, _baseUrl, _model, _maxTokens, _apiKey})
        f->setParent(this), f->hide();

    _scroll = new QScrollArea;
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    // The form then takes the width of the viewport, so its rows of chips wrap there. With
    // horizontal scrolling off, anything wider could not be reached.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The callbacks are ordinary functions and cannot await, so the controller's coroutine is
    // started and left to run. Its progress comes back through isTesting and isSaving at the next
    // build.
    _test = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("arrow-up-down"), .label = QStringLiteral("测试连接"),
                            .iconSize = 20},
                           [guard] {
                               if (guard)
                                   fireAndForget(guard->testConnection());
                           });
    _save = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("save"), .label = QStringLiteral("保存"), .iconSize = 20},
                           [guard] {
                               if (guard)
                                   fireAndForget(guard->saveConfig());
                           });
    auto *footer = new AIDialogFooter;
    footer->setObjectName(QStringLiteral("AIConfigDialogFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 16, 24, 16);
    footerRow->setSpacing(12);
    footerRow->addStretch(1);
    footerRow->addWidget(_test);
    footerRow->addWidget(_save);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The scroll area takes all spare height and the footer lies outside it, so the buttons stay
    // in sight however long the form is.
    column->addWidget(_scroll, 1);
    column->addWidget(footer);

    DesktopDialogFrameSettings f;
    f.title = title;
    f.icon = QStringLiteral("sparkles");
    f.content = body;
    f.width = 640;
    f.height = 760;
    // The frame adds no padding and no scrolling of its own: the footer is to reach the edges, and
    // _scroll already scrolls the form.
    f.contentPadding = QMarginsF(0, 0, 0, 0);
    f.closeButton = true;
    f.scrollable = false;
    auto *frame = new DesktopDialogFrame(f);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(frame);
}

// Takes the fields back from the form into the dialog. It has to run before the old form is
// deleted, as a field that is still its child would be deleted with it.
void AIConfigDialog::keepFields() {
    for (DesktopTextField *f : {_name, _baseUrl, _model, _maxTokens, _apiKey}) {
        f->hide();
        f->setParent(this);
    }
}

// Brings the dialog in line with the controller. The first call also makes the lasting parts,
// which rebuildForm and the lines after it rely on.
void AIConfigDialog::build() {
    AIConfigDialogController *c = dialogController();
    if (!c)
        return;
    if (!_scroll)
        buildOnce(_title);
    rebuildForm();
    if (c->isTesting) {
        // The label first: the busy content shows the label it finds.
        _test->setLabel(QStringLiteral("测试中..."));
        setSettingsButtonBusy(_test, true, 16);
    } else {
        // The busy content is taken off before the label is put back, the reverse of the order
        // above.
        setSettingsButtonBusy(_test, false);
        _test->setLabel(QStringLiteral("测试连接"));
        _test->setEnabled(true);
    }
    // Stays off after a successful save as well, so a second click cannot save again before the
    // dialog has closed.
    _save->setEnabled(!c->saved && !c->isSaving);
    // Set on each build because the field outlives the form; the visibility button only flips the
    // controller's flag.
    _apiKey->edit()->setEchoMode(c->apiKeyVisible ? QLineEdit::Normal : QLineEdit::Password);
    _keyVisible->setIcon(c->apiKeyVisible ? QStringLiteral("lock-open") : QStringLiteral("lock"));
}

// The order matters: rescue the fields, note the scroll position, drop the old form, build the new
// one, and only then restore the position.
void AIConfigDialog::rebuildForm() {
    AIConfigDialogController *c = dialogController();
    keepFields();
    const int scrolled = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // takeWidget hands the old form over to us. It is deleted later, not now, because the rebuild
    // may run inside a tap on one of its own chips, whose event handler still has to return.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    // These point to buttons of the form just dropped.
    _protocols.clear();
    _form = new QWidget;
    _form->setObjectName(QStringLiteral("AIConfigDialogForm"));
    auto *column = new QVBoxLayout(_form);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(platformSection());
    // Until a platform is chosen only the platform list is shown. This check is also what allows
    // the form builders below to dereference selectedPreset.
    if (c->selectedPreset) {
        column->addSpacing(20);
        column->addWidget(c->isCustomSelected() ? customForm() : presetForm());
    }
    // The old label went away with the old form.
    _result = nullptr;
    QWidget *box = nullptr;
    if (c->resultMessage) {
        column->addSpacing(16);
        box = resultBox();
        column->addWidget(box);
    }
    column->addStretch(1);
    _scroll->setWidget(_form);
    // A position beyond the new range is clamped, for instance when the advanced settings were
    // closed and the form became shorter.
    _scroll->verticalScrollBar()->setValue(scrolled);
    // A result that comes (a test, a refused save) is scrolled into sight: it lies under the
    // form, below the fold of a chosen platform's fields, and the buttons sit in the footer.
    const bool arrived = box && !_resultShown;
    // Updated only after the comparison above. Just the step from no box to a box scrolls: opening
    // the advanced settings while a result is shown keeps the user's position, and so does a new
    // message that replaces one still shown.
    _resultShown = box != nullptr;
    if (arrived)
        scrollSettingsWidgetIntoSight(_scroll, box);
}

QWidget *AIConfigDialog::platformSection() {
    AIConfigDialogController *c = dialogController();
    QPointer<AIConfigDialogController> guard(c);
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(aiDialogLabel(QStringLiteral("选择平台")));
    column->addSpacing(12);
    // Captures by reference because it is used only within this method. The chip callbacks it
    // makes live on, so they take their own copies of guard and p.
    auto chipRow = [&](const QList<AIPlatformPreset> &presets) {
        auto *row = new QWidget;
        auto *wrap = new SettingsWrapLayout(row, 8, 8);
        for (const AIPlatformPreset &p : presets) {
            // Compared by id alone, so the chip is marked even if other values of the chosen
            // preset differ from the registry's.
            const bool selected = c->selectedPreset && c->selectedPreset->id == p.id;
            wrap->addWidget(new AIPlatformChip(p, selected, [guard, p] {
                if (guard)
                    guard->selectPlatform(p);
            }));
        }
        return row;
    };
    column->addWidget(chipRow(AIPlatformRegistry::getRecommended()));
    column->addSpacing(8);
    const int more = int(AIPlatformRegistry::getMore().size());
    column->addWidget(toggleLine(QStringLiteral("更多平台 (") + QString::number(more) + QStringLiteral("个)"), c->showMorePlatforms,
                                 SettingsInk::primaryStrong(), [guard] {
                                     if (guard)
                                         guard->toggleMorePlatforms();
                                 }, true));
    if (c->showMorePlatforms) {
        column->addSpacing(8);
        column->addWidget(chipRow(AIPlatformRegistry::getMore()));
    }
    column->addSpacing(8);
    // In a row of its own, outside the folding list, so it can be reached whether that list is
    // open or not.
    column->addWidget(chipRow({AIPlatformRegistry::custom()}));
    return section;
}

// Keeps no state: open comes from the controller, the tap changes it there, and the next build
// draws the other chevron.
QWidget *AIConfigDialog::toggleLine(const QString &text, bool open, SettingsColor color, std::function<void()> onTap, bool bold) {
    auto *line = new SettingsTapArea(std::move(onTap));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(4);
    row->addWidget(settingsIcon(open ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), 16, color));
    row->addWidget(settingsText(text, 12, bold ? 700 : 400, color));
    row->addStretch(1);
    return line;
}

// Needs a chosen preset. For the custom platform the registry's entry supplies name, icon and
// colour, not the chosen preset.
QWidget *AIConfigDialog::selectedTag() {
    AIConfigDialogController *c = dialogController();
    const AIPlatformPreset preset = c->isCustomSelected() ? AIPlatformRegistry::custom() : *c->selectedPreset;
    const QColor color = aiDialogPresetColor(preset);
    auto *tag = new SettingsTintBox(SettingsInk::fixed(color), 0.08, 0.2, 6);
    auto *row = new QHBoxLayout(tag);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    row->addWidget(settingsIcon(preset.icon, 16, SettingsInk::fixed(color)));
    row->addWidget(settingsText(preset.name, 12, 600, SettingsInk::fixed(color)));
    if (!preset.isCustom) {
        // Either the description or the empty stretch takes the spare width, so icon and name stay
        // at the left.
        row->addWidget(settingsText(QStringLiteral("· ") + preset.description, 12, 400, SettingsInk::muted()), 1);
    } else {
        row->addStretch(1);
    }
    return tag;
}

// Shared by both forms, which differ only in the hint. The inner label is left empty because the
// bold one above the field replaces it.
QWidget *AIConfigDialog::apiKeyBlock(const QString &hint) {
    const AIDialogBlock b = aiDialogBlock(QStringLiteral("API 密钥"));
    QWidget *block = b.widget;
    QVBoxLayout *column = b.column;
    aiDialogDecorate(_apiKey, QString(), hint, QStringLiteral("key-round"));
    column->addWidget(_apiKey);
    _apiKey->show();
    return block;
}

// Offers the preset's models as a list, or a free text field once useCustomModel is set. Both read
// the same modelController, so a name survives the change from one to the other as long as the
// controller leaves it alone.
QWidget *AIConfigDialog::modelSelector() {
    AIConfigDialogController *c = dialogController();
    QPointer<AIConfigDialogController> guard(c);
    const AIDialogBlock b = aiDialogBlock(QStringLiteral("模型"));
    QWidget *block = b.widget;
    QVBoxLayout *column = b.column;
    // Cleared first, since the text field branch makes no drop-down and the old one belongs to a
    // dropped form.
    _modelDropDown = nullptr;
    if (c->useCustomModel) {
        aiDialogDecorate(_model, QString(), QStringLiteral("输入模型名称"), QStringLiteral("brain"));
        column->addWidget(_model);
        _model->show();
        column->addSpacing(2);
        auto *back = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("从列表选择")}, [guard] {
            if (guard)
                guard->useListModel();
        });
        auto *row = new QHBoxLayout;
        row->addWidget(back);
        row->addStretch(1);
        column->addLayout(row);
        return block;
    }
    SettingsDropDown::Settings s;
    for (const QString &m : c->selectedPreset->models)
        s.entries << SettingsDropDown::Entry{m, m, {}};
    // The last entry carries customModelValue instead of a model name; onChanged looks for it and
    // switches to the text field rather than selecting it as a model.
    s.entries << SettingsDropDown::Entry{QStringLiteral("自定义输入..."), AIConfigDialogController::customModelValue, QStringLiteral("edit")};
    const QString model = c->modelController->text();
    // Set only for a model that is in the list: with "a" and "b" listed, the text "b" is selected,
    // while "x" leaves the value unset.
    if (c->selectedPreset->models.contains(model))
        s.value = model;
    s.hint = QStringLiteral("选择模型");
    s.prefixIcon = QStringLiteral("brain");
    s.textSize = 12;
    s.onChanged = [guard](const QVariant &v) {
        if (!guard)
            return;
        if (v.toString() == AIConfigDialogController::customModelValue)
            guard->enableCustomModel();
        else
            guard->selectModel(v.toString());
    };
    _modelDropDown = new SettingsDropDown(s);
    column->addWidget(_modelDropDown);
    return block;
}

// "Not set" is nullopt in the controller but an empty string in the drop-down. It is converted on
// the way in by value_or and on the way out by isEmpty, and both have to agree.
QWidget *AIConfigDialog::reasoningSelector() {
    AIConfigDialogController *c = dialogController();
    QPointer<AIConfigDialogController> guard(c);
    const AIDialogBlock b = aiDialogBlock(QStringLiteral("思考程度"));
    QWidget *block = b.widget;
    QVBoxLayout *column = b.column;
    SettingsDropDown::Settings s;
    for (const auto &[value, label] : AIConfigDialogController::reasoningEffortChoices())
        s.entries << SettingsDropDown::Entry{label, value.value_or(QString()), {}};
    s.value = c->reasoningEffort.value_or(QString());
    s.hint = QStringLiteral("默认（不设置）");
    s.textSize = 12;
    s.onChanged = [guard](const QVariant &v) {
        if (!guard)
            return;
        const QString value = v.toString();
        guard->selectReasoningEffort(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    };
    _reasoning = new SettingsDropDown(s);
    column->addWidget(_reasoning);
    return block;
}

QWidget *AIConfigDialog::presetForm() {
    AIConfigDialogController *c = dialogController();
    QPointer<AIConfigDialogController> guard(c);
    // A reference into the controller's state, good for this build only. The callbacks below do
    // not capture it; the link takes its own copy of the address.
    const AIPlatformPreset &preset = *c->selectedPreset;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(selectedTag());
    column->addSpacing(16);
    if (preset.topUpUrl) {
        const QUrl url(*preset.topUpUrl);
        auto *link = new SettingsTapArea([url] {
            // With no opener set, a tap does nothing.
            if (settingsUrlOpener())
                settingsUrlOpener()(url);
        });
        link->setObjectName(QStringLiteral("AIConfigTopUp"));
        auto *tint = new SettingsTintBox(SettingsInk::primary(), 0.12, 0.2, 8);
        auto *row = new QHBoxLayout(tint);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(settingsIcon(QStringLiteral("briefcase-business"), 18, SettingsInk::primary()));
        row->addWidget(settingsText(QStringLiteral("前往充值"), 12, 500, SettingsInk::primary()));
        row->addWidget(settingsIcon(QStringLiteral("external-link"), 12, [](const DesktopTheme &t) {
            return colorAtAlpha(DesktopLayoutTokens::primaryColor(t), 0.7);
        }));
        row->addStretch(1);
        auto *box = new QHBoxLayout(link);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(tint);
        // Keeps the tinted box at the width of its content instead of spreading it over the form.
        box->addStretch(1);
        column->addWidget(link);
        column->addSpacing(16);
    }
    // For a platform without a key the field is not placed; it stays parked in the dialog and
    // keeps its text.
    if (preset.requiresApiKey) {
        column->addWidget(apiKeyBlock(preset.apiKeyHint.isEmpty() ? QStringLiteral("请输入 API 密钥") : preset.apiKeyHint));
        column->addSpacing(16);
    }
    column->addWidget(toggleLine(QStringLiteral("高级设置"), c->showAdvanced, SettingsInk::muted(), [guard] {
        if (guard)
            guard->toggleAdvanced();
    }, true));
    // While closed, these fields are hidden but still bound, so their values are kept and come
    // back when the section is opened.
    if (c->showAdvanced) {
        column->addSpacing(12);
        aiDialogDecorate(_name, QStringLiteral("配置名称"), QStringLiteral("自动生成，可修改"), QStringLiteral("edit"));
        column->addWidget(_name);
        _name->show();
        column->addSpacing(12);
        column->addWidget(modelSelector());
        column->addSpacing(12);
        aiDialogDecorate(_baseUrl, QStringLiteral("API地址"), QStringLiteral("预设地址，可修改"), QStringLiteral("link"));
        // The same field serves both forms and would carry over the other form's setting, so each
        // form sets it: clearable here, not in the custom form.
        setSettingsFieldClearable(_baseUrl, true);
        column->addWidget(_baseUrl);
        _baseUrl->show();
        column->addSpacing(12);
        column->addWidget(_maxTokens);
        // Needs its own show(), since keepFields hid it and no aiDialogDecorate call follows for
        // it.
        _maxTokens->show();
        column->addSpacing(12);
        column->addWidget(reasoningSelector());
    }
    return form;
}

// Shows its fields at once, without the advanced section, because the name, address and model
// marked "*" are for the user to fill in. The model is a plain text field here, as there is no
// list to choose from.
QWidget *AIConfigDialog::customForm() {
    AIConfigDialogController *c = dialogController();
    QPointer<AIConfigDialogController> guard(c);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(selectedTag());
    column->addSpacing(16);
    aiDialogDecorate(_name, QStringLiteral("配置名称 *"), QStringLiteral("如: 我的自定义配置"), QStringLiteral("edit"));
    column->addWidget(_name);
    _name->show();
    column->addSpacing(12);
    column->addWidget(aiDialogLabel(QStringLiteral("接口协议")));
    column->addSpacing(6);
    auto *chips = new QWidget;
    auto *wrap = new SettingsWrapLayout(chips, 8, 4);
    const AIProviderType current = c->selectedPreset->providerType;
    for (const auto &[type, label] : AIConfigDialogController::protocolChoices()) {
        const bool selected = type == current;
        // type is a name bound by the loop, and the callback runs long after it, so the callback
        // gets a copy.
        const AIProviderType chosen = type;
        auto *chip = settingsButton({.kind = SettingsButtonKind::outlined, .label = label, .compact = true}, [guard, chosen] {
            if (guard)
                guard->selectProvider(chosen);
        });
        if (selected)
            chip->setStyleBuilder([](const DesktopTheme &t) {
                // Starts from the ordinary compact outlined style and changes three colours only.
                // As a builder it works from the theme it is given, not from colours fixed when
                // the chip was made.
                DesktopButtonStyle s = settingsButtonStyle(t, SettingsButtonKind::outlined, true);
                const QColor soft = DesktopLayoutTokens::primarySoft(t);
                const QColor line = colorAtAlpha(DesktopLayoutTokens::primaryColor(t), 0.42);
                const QColor ink = DesktopLayoutTokens::primaryStrongColor(t);
                s.backgroundColor = stateColorAll(soft);
                s.borderColor = stateColorAll(line);
                s.foregroundColor = stateColorAll(ink);
                return s;
            });
        // Makes the choice readable from outside as a property, not only visible as colours.
        chip->setProperty("selected", selected);
        _protocols << chip;
        wrap->addWidget(chip);
    }
    column->addWidget(chips);
    column->addSpacing(12);
    // For Ollama no key is asked for; the key field stays parked and keeps its text, so it returns
    // with another protocol.
    if (current != AIProviderType::ollama) {
        column->addWidget(apiKeyBlock(QStringLiteral("输入 API Key")));
        column->addSpacing(12);
    }
    aiDialogDecorate(_baseUrl, QStringLiteral("API地址 *"), current == AIProviderType::ollama ? QStringLiteral("如: ") + AIConfigDialogController::localOllamaUrl
                                                     : QStringLiteral("如: https://api.example.com/v1"), QStringLiteral("link"));
    setSettingsFieldClearable(_baseUrl, false);
    column->addWidget(_baseUrl);
    _baseUrl->show();
    column->addSpacing(12);
    aiDialogDecorate(_model, QStringLiteral("模型名称 *"), QStringLiteral("如: gpt-4o, claude-3-5-sonnet"), QStringLiteral("brain"));
    column->addWidget(_model);
    _model->show();
    column->addSpacing(12);
    column->addWidget(_maxTokens);
    _maxTokens->show();
    column->addSpacing(12);
    column->addWidget(reasoningSelector());
    return form;
}

// Call it only when resultMessage is set, as rebuildForm does; the message is dereferenced without
// a check.
QWidget *AIConfigDialog::resultBox() {
    AIConfigDialogController *c = dialogController();
    // A message without a success flag is shown as an error.
    const bool ok = c->resultSuccess.value_or(false);
    SettingsColor color = ok ? SettingsInk::primary() : SettingsInk::error();
    auto *box = new SettingsTintBox(color, 0.1, 0.38, 8);
    box->setObjectName(QStringLiteral("AIConfigResult"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    // Aligned to the top, so the icon stays beside the first line when a long message wraps.
    row->addWidget(settingsIcon(ok ? QStringLiteral("circle-check") : QStringLiteral("triangle-alert"), 20, color), 0, Qt::AlignTop);
    _result = settingsText(*c->resultMessage, 13, 400, color, 0, 1.4);
    row->addWidget(_result, 1);
    return box;
}

} // namespace zorv
