/*
 * Shows the four steps of creating a space, folder, server, server settings and key, in two
 * frames: a page behind a route and a dialog. Both share SpaceCreateWizardView; all choices live
 * in the controller, callbacks change only the controller, and build() reads it back. buildOnce()
 * makes frame, footer and text fields a single time, rebuildContent() replaces the step when
 * something it shows has changed, and updateFooter() follows in each build. The text fields belong
 * to the wizard and are lent to the current step, so keepFields() must take them back before a
 * step is deleted. The dialog reports its result through the controller's onClose.
 */
#include "features/settings/desktop/space/create/space_create_view.h"
#include "moc_space_create_view.cpp"

#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "features/settings/ui/settings_pages.h"
#include "features/settings/ui/space/create/space_create_controller.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// Guarded, so it turns null by itself when the dialog is destroyed.
QPointer<CreateSpaceDialog> &spaceCreateDialogCurrent() {
    static QPointer<CreateSpaceDialog> dialog;
    return dialog;
}

// The page's card: the surface colour, radius 12 and a soft shadow.
class SpaceCreateCard : public SettingsPainted {
protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The surface is inset by 4 on each side, which leaves room for the shadow inside the
        // widget's own rectangle.
        path.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 12, 12);
        // Four faint layers, from the largest to the smallest and each moved down by 2. They
        // overlap more the nearer they are to the card, which makes the edge fade: the outermost
        // pixel has one layer, next to the card there are up to four.
        for (int i = 4; i > 0; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(QRectF(rect()).adjusted(4 - i, 4 - i + 2, -4 + i, -4 + i + 2), 12 + i, 12 + i);
            p.fillPath(shadow, QColor(0, 0, 0, 6));
        }
        // Painted after the shadow, whose layers also cover the middle of the card.
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    }
};

// Centres a card of at most 700 wide, at least as high as the page body less 32.
class SpaceCreateCardHolder : public QWidget {
public:
    SpaceCreateCardHolder(QWidget *card, QScrollArea *scroll) : _card(card), _scroll(scroll) {
        // The card is in no layout; relayout() alone gives it its place and size.
        card->setParent(this);
    }
    void relayout() {
        // Leaves 16 on each side: a holder of 500 gives a card of 468 at x = 16, and from 732 on
        // the card stays at 700 and is centred.
        const int w = std::min(700, std::max(0, width() - 32));
        // A narrow window keeps more of the card for its content.
        const int inset = w < 480 ? 16 : 32;
        if (auto *l = _card->layout())
            l->setContentsMargins(inset + 4, inset + 4, inset + 4, inset + 4);
        // Measured on the viewport and not on this widget, whose own height follows from the
        // result below.
        const int viewport = _scroll ? _scroll->viewport()->height() : height();
        const int minH = std::max(0, viewport - 32);
        // Wrapped texts make the height depend on the width, so heightForWidth() comes first. It
        // returns a value below 0 for content without such a dependence, and then the size hint is
        // used.
        const int h = std::max(minH, _card->heightForWidth(w) > 0 ? _card->heightForWidth(w)
                                                                    : _card->sizeHint().height());
        _card->setGeometry((width() - w) / 2, 16, w, h);
        // The scroll area resizes this widget but respects its minimum, so this is what makes a
        // tall card scroll. With a viewport of 600 the card is at least 568 high, and 568 + 32
        // fills the viewport exactly, without a scroll bar.
        setMinimumHeight(h + 32);
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    bool event(QEvent *e) override {
        // There is no layout here, so a change in what the card needs arrives only as this event.
        // Without it a step that grows would be cut off at the old height.
        if (e->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(e);
    }

private:
    QWidget *_card;
    QScrollArea *_scroll;
};

// Two columns of cards 12 apart, one column while narrower than 400 or while a card's title
// would not fit in two (a larger font size); each row as high as its cards need, at least 72.
class SpaceServerGrid : public QWidget {
public:
    SpaceServerGrid() {
        // Column count and row height depend on textScale() and the cards' own hints. These can
        // change while the grid keeps its size, and then no resize event would place the cards
        // again.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
            updateGeometry();
            placeCards();
        });
    }
    // Only collects the card; it gets its geometry in placeCards().
    void add(QWidget *card) {
        card->setParent(this);
        _cards.append(card);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int columns = columnsFor(w);
        // Rounds up: five cards in two columns need (5 + 1) / 2 = 3 rows, which at 72 each and two
        // gaps of 12 makes 240. An empty grid has no rows and the height 0.
        const int rows = (int(_cards.size()) + columns - 1) / columns;
        return rows * rowHeight() + std::max(0, rows - 1) * 12;
    }
    QSize sizeHint() const override { return QSize(500, heightForWidth(500)); }
    QSize minimumSizeHint() const override { return QSize(120, heightForWidth(120)); }

protected:
    void resizeEvent(QResizeEvent *) override { placeCards(); }

private:
    void placeCards() {
        // Asks the surrounding layout for the full height at this width, so that the last row
        // isn't squeezed out.
        setMinimumHeight(heightForWidth(width()));
        const int columns = columnsFor(width());
        const int cardWidth = (width() - (columns - 1) * 12) / columns;
        const int height = rowHeight();
        // At a width of 500 a card is (500 - 12) / 2 = 244 wide. With rows of 72 the card with
        // index 3 sits in column 1 and row 1, at (256, 84).
        for (int i = 0; i < _cards.size(); ++i)
            _cards[i]->setGeometry((i % columns) * (cardWidth + 12), (i / columns) * (height + 12), cardWidth, height);
    }
    // What the cards' texts need above the font size 16; at 16 and below the grid is laid out as
    // it always was.
    QSize cardMinimum() const {
        // An empty size switches the content rule off: columnsFor() then looks only at the limit
        // of 400 and rowHeight() gives 72. Otherwise width and height are each the largest found,
        // possibly from two different cards.
        QSize m(0, 0);
        if (textScale() <= 1.0)
            return m;
        for (const QWidget *c : _cards)
            m = m.expandedTo(c->minimumSizeHint());
        return m;
    }
    // At 400 each of two columns has 194. If one card needs 195, the grid falls back to one
    // column.
    int columnsFor(int w) const { return w < 400 || (w - 12) / 2 < cardMinimum().width() ? 1 : 2; }
    int rowHeight() const { return std::max(72, cardMinimum().height()); }

    QList<QWidget *> _cards;
};

// A missing or unknown type gives the general word, so the title in the settings step is never
// left without a noun.
QString spaceCreateServerName(const std::optional<QString> &type) {
    const QString t = type.value_or(QString());
    if (t == u"official")
        return QStringLiteral("官方同步服务");
    if (t == u"private")
        return QStringLiteral("私有化部署服务");
    if (t == u"s3")
        return QStringLiteral("S3同步");
    if (t == u"webdav")
        return QStringLiteral("WebDAV同步");
    return QStringLiteral("服务器");
}

} // namespace

// The form is fixed for the life of the view, because buildOnce() builds the frame from it and
// never again.
SpaceCreateWizardView::SpaceCreateWizardView(SpaceCreateController *controller, bool dialogForm, QWidget *parent)
    : ui::MvcView(controller, parent), _dialogForm(dialogForm) {}

SpaceCreateController *SpaceCreateWizardView::wizard() const { return static_cast<SpaceCreateController *>(controller()); }

// Looked up anew on each call, since the cards are replaced together with the step. A returned
// pointer shouldn't be kept across a build(). On steps without cards the list is empty.
QList<SpaceServerCard *> SpaceCreateWizardView::serverCards() const {
    return _content ? _content->findChildren<SpaceServerCard *>() : QList<SpaceServerCard *>();
}

SpaceServerCard *SpaceCreateWizardView::serverCard(const std::optional<QString> &value) const {
    for (SpaceServerCard *c : serverCards())
        if (c->choice().value == value)
            return c;
    return nullptr;
}

// Knows the buttons of the current step only, not the two in the footer. An unknown label gives
// null.
DesktopButton *SpaceCreateWizardView::button(const QString &label) const { return _buttons.value(label); }

QStringList SpaceCreateWizardView::contentTexts() const {
    QStringList out;
    if (!_content)
        return out;
    for (DesktopText *t : _content->findChildren<DesktopText *>())
        if (t->isVisibleTo(_content))
            out << t->text();
    return out;
}

void SpaceCreateWizardView::buildOnce() {
    SpaceCreateController *c = wizard();
    QPointer<SpaceCreateController> guard(c);
    // Passed to all fields except the name. Typed text isn't part of the shape compared in
    // rebuildContent(), so such an update leaves the step and its fields in place and only sets
    // the footer and test button again.
    auto refresh = [guard] {
        if (guard)
            guard->updateView();
    };
    const bool page = !_dialogForm;
    _fields.insert(QStringLiteral("name"), spaceWizardField(c->nameController, {}, {}, {}));
    // The names are the keys under which the steps ask for a field in addField(). The text itself
    // is held by the controller's input objects, so it survives a change of step.
    const struct {
        const char *name;
        DesktopTextController *input;
        bool obscured;
    } inputs[] = {
        {"privateServerUrl", c->privateServerUrlController, false},
        {"privateEmail", c->privateEmailController, false},
        {"privatePassword", c->privatePasswordController, true},
        {"s3Endpoint", c->s3EndpointController, false},
        {"s3AccessKey", c->s3AccessKeyController, false},
        {"s3SecretKey", c->s3SecretKeyController, true},
        {"s3Bucket", c->s3BucketController, false},
        {"s3Region", c->s3RegionController, false},
        {"webdavUrl", c->webdavUrlController, false},
        {"webdavUsername", c->webdavUsernameController, false},
        {"webdavPassword", c->webdavPasswordController, true},
        {"keyId", c->keyIdController, false},
        {"secret", c->secretController, true},
    };
    for (const auto &in : inputs)
        _fields.insert(QString::fromLatin1(in.name), spaceWizardField(in.input, {}, {}, {}, in.obscured, refresh));
    for (DesktopTextField *f : std::as_const(_fields)) {
        f->setObjectName(_fields.key(f));
        // The fields wait here, hidden and in no layout, until a step needs them. Having the
        // wizard as parent is what keeps them alive between steps.
        f->setParent(this);
        f->hide();
    }
    // The fields take their decoration from the theme when shown: another theme shows them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // Removing the stored shape forces the rebuild: it then reads as an empty string, and a
        // computed shape is never empty because of its separators.
        setProperty("spaceShape", QVariant());
        if (wizard())
            build();
    });

    _back = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("上一步")}, [guard] {
        if (guard)
            guard->goToPreviousStep();
    });
    _back->setObjectName(QStringLiteral("SpaceCreateBack"));
    _primary = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("下一步")}, [guard] {
        if (guard)
            guard->pressPrimary();
    });
    _primary->setObjectName(QStringLiteral("SpaceCreatePrimary"));
    for (DesktopButton *b : {_back, _primary})
        b->setFixedHeight(page ? 48 : 40);
    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    // The dialog frame is set to no padding, so the footer brings its own margins there. On the
    // page the card's margins already apply.
    footerRow->setContentsMargins(_dialogForm ? 24 : 0, _dialogForm ? 12 : 0, _dialogForm ? 24 : 0, _dialogForm ? 24 : 0);
    footerRow->setSpacing(12);
    // Keeps both buttons on the right, also on the first step, where the back button is hidden.
    footerRow->addStretch(1);
    footerRow->addWidget(_back);
    footerRow->addWidget(_primary);

    // The two slots are empty places in the frame. rebuildContent() swaps indicator and step in
    // them without touching anything around.
    _indicatorSlot = new QVBoxLayout;
    _indicatorSlot->setContentsMargins(_dialogForm ? 24 : 0, _dialogForm ? 16 : 0, _dialogForm ? 24 : 0, _dialogForm ? 16 : 0);
    _contentSlot = new QVBoxLayout;
    _contentSlot->setContentsMargins(0, 0, 0, 0);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (_dialogForm) {
        auto *contentHolder = new QWidget;
        contentHolder->setLayout(_contentSlot);
        // In the dialog only the step scrolls, while indicator and footer stay in view. On the
        // page, in the other branch, the whole card scrolls with them.
        _scroll = new QScrollArea;
        makeTransparentScrollArea(_scroll);
        makeThinScrollBars(_scroll);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidget(contentHolder);
        _contentSlot->setContentsMargins(24, 0, 24, 8);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addLayout(_indicatorSlot);
        column->addWidget(_scroll, 1);
        column->addWidget(footer);
        DesktopDialogFrameSettings f;
        f.title = QStringLiteral("创建空间");
        f.content = body;
        f.width = 700;
        f.height = 550;
        f.contentPadding = QMarginsF(0, 0, 0, 0);
        f.closeButton = true;
        // The step already has its own scroll area inside this frame.
        f.scrollable = false;
        auto *frame = new DesktopDialogFrame(f);
        box->addWidget(frame);
    } else {
        auto *card = new SpaceCreateCard;
        card->setObjectName(QStringLiteral("SpaceCreateCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(36, 36, 36, 36);
        column->setSpacing(24);
        column->addLayout(_indicatorSlot);
        column->addLayout(_contentSlot);
        // The card is at least about as high as the page, and this stretch takes up the spare
        // height, so the footer stays at the bottom of a short step.
        column->addStretch(1);
        column->addWidget(footer);
        _scroll = new QScrollArea;
        makeTransparentScrollArea(_scroll);
        makeThinScrollBars(_scroll);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The holder also gets the scroll area, because it needs the viewport's height for the
        // card's minimum.
        _scroll->setWidget(new SpaceCreateCardHolder(card, _scroll));
        ZorvAppBar::Settings bar;
        bar.title = QStringLiteral("创建工作空间");
        bar.showSidebarButton = false;
        bar.showNavButtons = true;
        DesktopPageWrapper::Settings frame;
        frame.appBar = new ZorvAppBar(bar);
        frame.body = _scroll;
        frame.breadcrumbTitles = {QStringLiteral("创建工作空间")};
        box->addWidget(new DesktopPageWrapper(frame));
    }
}

void SpaceCreateWizardView::build() {
    if (!wizard())
        return;
    // _primary doubles as the mark that the frame exists.
    if (!_primary)
        buildOnce();
    // Goes before the footer: it renews _test, which updateFooter() then enables or disables.
    rebuildContent();
    updateFooter();
}

// A field placed in a step is a child of that step and would be deleted with it, leaving a
// dangling pointer in _fields. Fields that are already parked are skipped.
void SpaceCreateWizardView::keepFields() {
    for (DesktopTextField *f : std::as_const(_fields)) {
        if (f->parentWidget() != this) {
            f->hide();
            f->setParent(this);
        }
    }
}

void SpaceCreateWizardView::rebuildContent() {
    SpaceCreateController *c = wizard();
    // What the step content shows besides the fields' text; typing alone changes none of it.
    const QString shape = QStringList{QString::number(c->currentStep), c->selectedServerType.value_or(QStringLiteral("-")),
                                      c->storagePath.value_or(QStringLiteral("-")), c->s3SubType,
                                      c->isPublic ? QStringLiteral("p") : QStringLiteral("k"),
                                      connectionTestStatusText(c->connectionTestStatus),
                                      c->connectionTestMessage.value_or(QString()),
                                      c->isOfficialLoggedIn() ? c->officialUserEmail().value_or(QString()) + u'|' +
                                                                    c->officialUserName().value_or(QString())
                                                              : QStringLiteral("-")}
                              .join(QChar(0x1f));
    // The usual way out while the user types. It keeps focus and cursor in the field, which a
    // rebuild would move to another parent.
    if (_content && shape == property("spaceShape").toString())
        return;
    setProperty("spaceShape", shape);

    // The indicator takes the current step when it is made, so it is replaced rather than updated.
    auto *indicator = new SpaceStepIndicator(
        {QStringLiteral("文件夹"), QStringLiteral("服务器"), QStringLiteral("配置"), QStringLiteral("密钥")}, c->currentStep);
    if (_indicator) {
        _indicatorSlot->removeWidget(_indicator);
        _indicator->deleteLater();
    }
    _indicator = indicator;
    _indicatorSlot->addWidget(indicator);

    // Must happen before the old step is given up below, since the step takes its children with
    // it.
    keepFields();
    // Read while the old step is still in place; its removal can change the scroll range.
    const int scrolled = _scroll && _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    if (_content) {
        _contentSlot->removeWidget(_content);
        // Deleted later and not at once, so that a button inside the old step can finish the press
        // that led here.
        _content->deleteLater();
    }
    // All of these point into the old step. A step sets only those it has, so null afterwards
    // means that the current step lacks the widget, which updateFooter() and titleBlock() rely on.
    _buttons.clear();
    _test = nullptr;
    _help = nullptr;
    _keyType = nullptr;
    _s3Type = nullptr;
    _pathText = nullptr;
    switch (c->currentStep) {
    case 0:
        _content = folderStep();
        break;
    case 1:
        _content = serverStep();
        break;
    case 2:
        _content = serverSettingsStep();
        break;
    case 3:
        _content = keyStep();
        break;
    default:
        // A step outside 0 to 3 gets an empty widget, so _content is valid for the lines below.
        _content = new QWidget;
        break;
    }
    _content->setObjectName(QStringLiteral("SpaceCreateStep") + QString::number(c->currentStep));
    _contentSlot->addWidget(_content);
    // The position is restored only if the same step was rebuilt, for example after another server
    // type was picked. A new step is logged instead, with the range tested first because the
    // indicator has just four labels.
    if (_shownStep == c->currentStep && _scroll)
        _scroll->verticalScrollBar()->setValue(scrolled);
    else if (c->currentStep >= 0 && c->currentStep < 4)
        LogUtil::print(QStringLiteral("[SpaceCreateWizard] 步骤: ") + _indicator->labels().at(c->currentStep));
    _shownStep = c->currentStep;
}

void SpaceCreateWizardView::updateFooter() {
    SpaceCreateController *c = wizard();
    _back->setVisible(c->currentStep > 0);
    // With no server chosen there is nothing to set up, so the second step already offers "创建".
    // With "s3" chosen the same step says "下一步", and "创建" comes on the last one.
    const bool create = c->currentStep == 3 || (c->currentStep == 1 && !c->selectedServerType);
    _primary->setLabel(create ? QStringLiteral("创建") : QStringLiteral("下一步"));
    // Switched off while a creation runs, so a second press can't start another.
    _primary->setEnabled(c->primaryEnabled() && !c->isCreating());
    if (_test)
        _test->setEnabled(c->canGoToStep3());
}

QWidget *SpaceCreateWizardView::titleBlock(const QString &title, const QString &description, QWidget *trailing) {
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(settingsText(title, 20, 700, SettingsInk::text()), 1);
    // Null is allowed and leaves the title alone in its row.
    if (trailing)
        row->addWidget(trailing);
    column->addLayout(row);
    column->addWidget(settingsText(description, 13, 400, SettingsInk::muted(), 2));
    return block;
}

DesktopButton *SpaceCreateWizardView::outlinedButton(const QString &icon, const QString &label,
                                                     std::function<void()> onPressed) {
    DesktopButton *b = settingsButton({.kind = SettingsButtonKind::outlined, .icon = icon, .label = label},
                                      std::move(onPressed));
    b->setObjectName(label);
    // Label, object name and key are the same string, so a label may occur only once per step: a
    // second button would take the place of the first in the map.
    _buttons.insert(label, b);
    return b;
}

void SpaceCreateWizardView::addField(QVBoxLayout *column, const QString &name, const QString &label,
                                     const QString &hint, const QString &icon) {
    // The name must be one of the keys filled in buildOnce(), as the result is used without a
    // test.
    DesktopTextField *f = _fields.value(name);
    spaceWizardShowField(f, label, hint, icon);
    // Adding it to the layout moves the field from the wizard to the step's widget. The column
    // therefore has to belong to a widget already.
    column->addWidget(f);
}

QWidget *SpaceCreateWizardView::folderStep() {
    SpaceCreateController *c = wizard();
    QPointer<SpaceCreateController> guard(c);
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(titleBlock(QStringLiteral("配置文件夹"), QStringLiteral("选择或自动生成空间存储文件夹")));
    addField(column, QStringLiteral("name"), QStringLiteral("空间名称"), QStringLiteral("未命名空间"), QStringLiteral("folder"));

    auto *card = new SettingsTintBox(SettingsInk::text(), 0.03, 0.12, 12);
    card->setObjectName(QStringLiteral("SpaceStoragePathCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(settingsIcon(QStringLiteral("folder-open"), 24, SettingsInk::primary()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(settingsText(QStringLiteral("存储路径"), 11, 400, SettingsInk::muted()));
    // Without a path the same line shows a prompt in the muted colour. The path is part of the
    // shape, so a newly chosen folder builds this step again.
    _pathText = settingsText(c->storagePath.value_or(QStringLiteral("请选择文件夹")), 12, 400,
                             c->storagePath ? SettingsInk::text() : SettingsInk::muted(), 2);
    _pathText->setObjectName(QStringLiteral("SpaceStoragePath"));
    // Starts from the font the text already has and changes only the family to one of fixed pitch,
    // so a path is easier to read.
    _pathText->setFont(richtext::asFixedPitch(_pathText->font()));
    texts->addWidget(_pathText);
    row->addLayout(texts, 1);
    row->addWidget(outlinedButton(QStringLiteral("folder-open"), QStringLiteral("选择"), [guard] {
        // Choosing a folder is asynchronous, and a button press has nobody to wait for it. The
        // path comes back through the controller.
        if (guard)
            fireAndForget(guard->selectFolder());
    }));
    column->addWidget(card);
    DesktopButton *regenerate = outlinedButton(QStringLiteral("refresh-cw"), QStringLiteral("重新自动生成"), [guard] {
        if (guard)
            fireAndForget(guard->regenerateFolder());
    });
    regenerate->setFixedHeight(48);
    column->addWidget(regenerate);
    return step;
}

QWidget *SpaceCreateWizardView::serverStep() {
    SpaceCreateController *c = wizard();
    QPointer<SpaceCreateController> guard(c);
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(titleBlock(QStringLiteral("选择同步服务器"), QStringLiteral("选择数据同步方式（可选）")));
    auto *grid = new SpaceServerGrid;
    grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (const SpaceServerCard::Choice &choice : SpaceServerCard::choices()) {
        // A copy of its own for the callback, which is called long after the loop variable is
        // gone.
        const std::optional<QString> value = choice.value;
        // Two empty optionals are equal, so while nothing is selected a choice without a value is
        // the one marked.
        grid->add(new SpaceServerCard(choice, c->selectedServerType == value, [guard, value] {
            if (guard)
                guard->selectServerType(value);
        }));
    }
    column->addWidget(grid);
    return step;
}

// Builds the fields for one server type and returns an empty form for a type it doesn't know. The
// order of the addField() calls is the order on screen.
QWidget *SpaceCreateWizardView::serverForm(const QString &type) {
    SpaceCreateController *c = wizard();
    QPointer<SpaceCreateController> guard(c);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (type == u"official") {
        // Sign-in state, e-mail and name are all part of the shape, so this branch changes as soon
        // as a build follows a sign-in.
        if (c->isOfficialLoggedIn()) {
            const QString email = c->officialUserEmail().value_or(QString());
            const QString name = c->officialUserName().value_or(QString());
            auto *card = new SettingsTintBox(_dialogForm ? SettingsInk::text() : SettingsInk::primary(), 0.06, 0.2, 12);
            card->setObjectName(QStringLiteral("SpaceAccountCard"));
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(16, 14, 16, 14);
            row->setSpacing(12);
            row->addWidget(settingsIcon(QStringLiteral("user-round"), 28, SettingsInk::primary()));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(settingsText(QStringLiteral("当前账号"), 11, 400, SettingsInk::muted()));
            // Takes the first that isn't empty: name, then e-mail, then "未知".
            texts->addWidget(settingsText(!name.isEmpty() ? name : !email.isEmpty() ? email : QStringLiteral("未知"), 14,
                                          600, SettingsInk::text()));
            if (!email.isEmpty())
                texts->addWidget(settingsText(email, 12, 400, SettingsInk::muted()));
            row->addLayout(texts, 1);
            row->addWidget(settingsIcon(QStringLiteral("circle-check"), 20, SettingsInk::fixed(SpaceStatusColors::green())));
            column->addWidget(card);
        } else {
            column->addWidget(spaceNotice(QStringLiteral("info"), QStringLiteral("请先登录以使用官方同步服务"),
                                          SettingsInk::fixed(SpaceStatusColors::orange()),
                                          SettingsInk::fixed(SpaceStatusColors::darkOrange())));
            // Only the page offers the way to the login route; the dialog shows just the notice.
            if (!_dialogForm) {
                QPointer<SpaceCreateWizardView> self(this);
                DesktopButton *login = settingsButton(
                    {.kind = SettingsButtonKind::filled, .icon = QStringLiteral("user"), .label = QStringLiteral("前往登录")},
                    [self] {
                        if (self)
                            fireAndForget(Routes::of(self).push(QStringLiteral("/login")));
                    });
                login->setObjectName(QStringLiteral("前往登录"));
                login->setFixedHeight(48);
                // Entered by hand, because this button is a filled one and doesn't come from
                // outlinedButton(), which does this for the others.
                _buttons.insert(QStringLiteral("前往登录"), login);
                column->addWidget(login);
            }
        }
    } else if (type == u"private") {
        addField(column, QStringLiteral("privateServerUrl"), QStringLiteral("服务器地址"),
                 QStringLiteral("https://sync.example.com"), QStringLiteral("router"));
        addField(column, QStringLiteral("privateEmail"), QStringLiteral("邮箱地址"), QStringLiteral("请输入邮箱地址"),
                 QStringLiteral("message-square"));
        addField(column, QStringLiteral("privatePassword"), QStringLiteral("密码"), QStringLiteral("请输入密码"),
                 QStringLiteral("lock"));
    } else if (type == u"s3") {
        column->addWidget(settingsText(QStringLiteral("存储类型"), 13, 500, SettingsInk::text()));
        // The marked segment is fixed when the control is made. s3SubType belongs to the shape, so
        // a switch builds the step again with the other segment marked.
        _s3Type = new DesktopSegmentedNav({
            {QStringLiteral("S3/OSS/COS"), QStringLiteral("cloud"),
             [guard] {
                 if (guard)
                     guard->setS3SubType(QStringLiteral("s3"));
             },
             c->s3SubType == u"s3"},
            {QStringLiteral("MinIO"), QStringLiteral("archive"),
             [guard] {
                 if (guard)
                     guard->setS3SubType(QStringLiteral("minio"));
             },
             c->s3SubType == u"minio"},
        });
        _s3Type->setObjectName(QStringLiteral("SpaceS3Type"));
        _s3Type->setFixedSize(280, 34);
        column->addWidget(_s3Type, 0, Qt::AlignLeft);
        auto *help = new SettingsTintBox(SettingsInk::primary(), 0.06, 0.2, 10);
        auto *helpColumn = new QVBoxLayout(help);
        helpColumn->setContentsMargins(14, 12, 14, 12);
        helpColumn->setSpacing(6);
        auto *helpRow = new QHBoxLayout;
        helpRow->setSpacing(8);
        helpRow->addWidget(settingsIcon(QStringLiteral("info"), 18, SettingsInk::primary()));
        helpRow->addWidget(settingsText(QStringLiteral("如何选择？"), 12, 600, SettingsInk::text()), 1);
        helpColumn->addLayout(helpRow);
        const QString lines = QStringLiteral("• S3/OSS/COS：Endpoint 路径中已包含 bucket 名称\n"
                                             "  例如：https://my-bucket.s3.amazonaws.com 或 https://my-bucket.oss-cn-hangzhou.aliyuncs.com\n"
                                             "• MinIO：Endpoint 不包含 bucket，需单独填写 Bucket 名称\n"
                                             "  例如：https://minio.example.com:9000");
        helpColumn->addWidget(settingsText(lines, 12, 400, SettingsInk::muted(), 0, 1.5));
        column->addWidget(help);
        addField(column, QStringLiteral("s3Endpoint"), QStringLiteral("Endpoint"),
                 _dialogForm ? QStringLiteral("s3.amazonaws.com 或 oss-cn-hangzhou.aliyuncs.com")
                             : QStringLiteral("https://s3.amazonaws.com 或 oss-cn-hangzhou.aliyuncs.com"),
                 QStringLiteral("link"));
        addField(column, QStringLiteral("s3AccessKey"), QStringLiteral("Access Key ID"), QStringLiteral("请输入Access Key ID"),
                 QStringLiteral("key-round"));
        addField(column, QStringLiteral("s3SecretKey"), QStringLiteral("Secret Access Key"),
                 QStringLiteral("请输入Secret Access Key"), QStringLiteral("lock"));
        // Shown for both storage types, so switching between them keeps what has been typed.
        addField(column, QStringLiteral("s3Bucket"), QStringLiteral("Bucket名称"), QStringLiteral("请输入Bucket名称"),
                 QStringLiteral("folder"));
        addField(column, QStringLiteral("s3Region"), QStringLiteral("Region (可选)"), QStringLiteral("us-east-1 或 oss-cn-hangzhou"),
                 QStringLiteral("scan"));
    } else if (type == u"webdav") {
        addField(column, QStringLiteral("webdavUrl"), QStringLiteral("服务器地址"), QStringLiteral("https://dav.example.com/webdav"),
                 QStringLiteral("link"));
        addField(column, QStringLiteral("webdavUsername"), QStringLiteral("用户名"), QStringLiteral("请输入用户名"),
                 QStringLiteral("user"));
        addField(column, QStringLiteral("webdavPassword"), QStringLiteral("密码"), QStringLiteral("请输入密码"),
                 QStringLiteral("lock"));
    }
    return form;
}

QWidget *SpaceCreateWizardView::serverSettingsStep() {
    SpaceCreateController *c = wizard();
    QPointer<SpaceCreateController> guard(c);
    auto *step = new QWidget;
    // The type is read without a further test below, so an empty step is returned when none is
    // chosen.
    if (!c->selectedServerType)
        return step;
    const QString type = *c->selectedServerType;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(titleBlock(QStringLiteral("配置") + spaceCreateServerName(c->selectedServerType),
                                 QStringLiteral("请填写服务器配置信息")));
    column->addWidget(serverForm(type));
    // The page shows no test while the official server waits for a sign-in; the dialog always does.
    const bool showTest = _dialogForm || type != u"official" || c->isOfficialLoggedIn();
    if (showTest) {
        // The box starts with the state known now; a new status or message changes the shape and
        // builds it again. Its button is kept in _test so that updateFooter() can follow the
        // typing in between.
        const SpaceConnectionTestBox test = spaceConnectionTestBox(
            c->connectionTestStatus, c->connectionTestMessage, c->canGoToStep3(),
            [guard] {
                if (guard)
                    fireAndForget(guard->testConnection());
            },
            _dialogForm ? 32 : 36);
        _test = test.testButton;
        column->addWidget(test.box);
    }
    return step;
}

QWidget *SpaceCreateWizardView::keyStep() {
    SpaceCreateController *c = wizard();
    QPointer<SpaceCreateController> guard(c);
    QPointer<SpaceCreateWizardView> self(this);
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // On the page the title carries a help button. In the dialog _help stays null, as
    // rebuildContent() has set it, and titleBlock() leaves it out.
    if (!_dialogForm) {
        _help = settingsIconButton(QStringLiteral("info"), QStringLiteral("密钥帮助"), [self] {
            if (self)
                fireAndForget(showSpaceKeyHelpDialog(self));
        });
        _help->setObjectName(QStringLiteral("SpaceKeyHelp"));
    }
    column->addWidget(titleBlock(QStringLiteral("配置密钥"), QStringLiteral("配置空间加密密钥（可选）"), _help));
    column->addWidget(settingsText(QStringLiteral("密钥类型"), 13, 500, SettingsInk::text()));
    _keyType = new DesktopSegmentedNav({
        {QStringLiteral("公开"), QStringLiteral("network"),
         [guard] {
             if (guard) {
                 // A plain member that tells nobody of its change, so the update has to be asked
                 // for. The shape holds "p" or "k" for it, which makes the step appear with or
                 // without the key fields.
                 guard->isPublic = true;
                 guard->updateView();
             }
         },
         c->isPublic},
        {QStringLiteral("非公开"), QStringLiteral("lock"),
         [guard] {
             if (guard) {
                 guard->isPublic = false;
                 guard->updateView();
             }
         },
         !c->isPublic},
    });
    _keyType->setObjectName(QStringLiteral("SpaceKeyType"));
    _keyType->setFixedSize(240, 34);
    column->addWidget(_keyType, 0, Qt::AlignLeft);
    // A public space needs no key, so the step ends with a notice. The two key fields stay parked
    // with the wizard, and their text is still there after switching back.
    if (c->isPublic) {
        column->addWidget(spaceNotice(QStringLiteral("info"), QStringLiteral("公开模式无需配置密钥，可直接创建空间"),
                                      SettingsInk::primary(), SettingsInk::text()));
        return step;
    }
    addField(column, QStringLiteral("keyId"), QStringLiteral("密钥标识 *"), QStringLiteral("请输入密钥标识"),
             QStringLiteral("key-round"));
    addField(column, QStringLiteral("secret"), QStringLiteral("密钥 *"), QStringLiteral("请输入密钥或点击下方按钮生成"),
             QStringLiteral("lock"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    DesktopButton *generate = outlinedButton(QStringLiteral("refresh-cw"), QStringLiteral("自动生成密钥"), [guard] {
        if (guard)
            guard->generateKey();
    });
    DesktopButton *import = outlinedButton(QStringLiteral("upload"), QStringLiteral("导入密钥"), [self, guard] {
        if (!self)
            return;
        // View and controller are passed as arguments and not captured: arguments are copied into
        // the coroutine, while captures live in the lambda object, which is gone once the
        // statement ends and the dialog is still open.
        fireAndForget([](QPointer<SpaceCreateWizardView> view, QPointer<SpaceCreateController> controller) -> QCoro::Task<> {
            const std::optional<QString> key = co_await showSpaceImportKeyDialog(view);
            // No key means that the dialog gave none. The controller is tested again because it
            // may have been destroyed during the wait.
            if (key && controller)
                controller->importKeyFromInput(*key);
        }(self, guard));
    });
    for (DesktopButton *b : {generate, import}) {
        // The same heights as the footer buttons in each form.
        b->setFixedHeight(_dialogForm ? 40 : 48);
        row->addWidget(b, 1);
    }
    column->addLayout(row);
    return step;
}

// ---- the two frames

DesktopSpaceCreateView::DesktopSpaceCreateView(SpaceCreateController *controller, QWidget *parent)
    : SpaceCreateWizardView(controller, false, parent) {
    setObjectName(QStringLiteral("DesktopSpaceCreateView"));
}

QWidget *DesktopSpaceCreateView::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new DesktopSpaceCreateController;
    auto *view = new DesktopSpaceCreateView(controller);
    // The route receives only the view, so the controller is tied to it and is destroyed with it.
    controller->setParent(view);
    return view;
}

CreateSpaceDialog::CreateSpaceDialog(SpaceCreateController *controller, QWidget *parent)
    : SpaceCreateWizardView(controller, true, parent) {
    setObjectName(QStringLiteral("CreateSpaceDialog"));
    // The dialog constructed last is the current one.
    spaceCreateDialogCurrent() = this;
}

CreateSpaceDialog *CreateSpaceDialog::current() { return spaceCreateDialogCurrent(); }

QCoro::Task<std::optional<bool>> CreateSpaceDialog::show(QWidget *context) {
    // The dialog calls this to make its content. View and controller are made together, and the
    // controller belongs to the view.
    std::function<QWidget *()> build = []() -> QWidget * {
        auto *controller = new CreateSpaceDialogController;
        auto *view = new CreateSpaceDialog(controller);
        controller->setParent(view);
        QPointer<CreateSpaceDialog> self(view);
        // The controller holds this callback and knows nothing of the widget. The flag passed here
        // becomes the dialog's result, which is read below.
        controller->onClose = [self](bool created) {
            if (self)
                closeDesktopDialog(self, created);
        };
        return view;
    };
    const QVariant result = co_await showDesktopDialog(context, build, false);
    // Tells "closed without an answer" from "not created": an empty QVariant would also turn into
    // false with toBool(), so the type is checked first.
    if (result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}

// Has to run before the route or the dialog is first asked for, since it connects both with their
// views.
void installSpaceCreatePages() {
    Routes::setBuilder(QStringLiteral("/desktop/space/create"), &DesktopSpaceCreateView::buildRoute);
    SettingsPages::createSpaceDialog() = [](QWidget *context) -> QCoro::Task<bool> {
        const std::optional<bool> created = co_await CreateSpaceDialog::show(context);
        // Callers of this slot learn only whether a space was created, so a dialog closed without
        // a result counts as false.
        co_return created.value_or(false);
    };
}

} // namespace zorv
