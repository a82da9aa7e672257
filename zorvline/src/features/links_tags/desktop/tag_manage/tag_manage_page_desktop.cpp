/*
 * Shows the tag management page, as a route or inside a dialog panel, with a toolbar, a search
 * field, a painted card grid and the create and edit dialogs. User input goes to
 * TagManageController, whose view updates lead to build(), which picks the loading, empty or grid
 * view and hands the filtered tags to the grid. Clicks on a card come back through the page as an
 * edit or a menu action. The dialogs edit text and choices held in the controller, so those must
 * be prepared before a dialog is constructed. Submitting copies them into a snapshot, closes the
 * dialog and then starts the save.
 */
#include "features/links_tags/desktop/tag_manage/tag_manage_page_desktop.h"
#include "moc_tag_manage_page_desktop.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/dialog_box.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorv {

namespace {

const QColor kTagPageBackground(0xFFF7F7F8);
const QColor kTagTaskChip(0xFFB47916);
const QColor kTagNoteChip(0xFF3478D4);

// The light theme uses a fixed grey of this page, the dark theme the shared neutral background.
QColor tagPageBackground(const DesktopTheme &t) {
    return t.isDark() ? DesktopLayoutTokens::neutralBackgroundColor(t) : kTagPageBackground;
}

// The style is a function of the theme passed in, not a fixed value, so the colour can be worked
// out anew for another theme.
DesktopText *tagText(const QString &text, double size, int weight, bool muted, int maxLines = 1) {
    return new DesktopText(text, [size, weight, muted](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = muted ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::neutralTextColor(c);
        return s;
    }, maxLines);
}

// A field bound both ways to one of the controller's shared inputs.
DesktopTextField *tagBoundField(DesktopTextController *controller, const QString &label, const QString &hint) {
    DesktopFieldDecorationOptions o;
    o.labelText = label;
    o.hintText = hint;
    auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
    // Set before the connections exist, so the initial fill is not sent back to the controller.
    field->setText(controller->text());
    // Each direction writes only when the texts differ, which ends the echo: typing sets the
    // controller, its signal finds the field already equal and stops. The receiver is the context
    // object of each connection, so closing the dialog drops both while the controller lives on.
    QObject::connect(field, &DesktopTextField::textChanged, controller, [controller](const QString &text) {
        if (controller->text() != text)
            controller->setText(text);
    });
    QObject::connect(controller, &DesktopTextController::textChanged, field, [field](const QString &text) {
        if (field->text() != text)
            field->setText(text);
    });
    return field;
}

// The colour circles and icon boxes of the edit dialog, painted from the controller's choice.
class TagChoiceSwatch : public QWidget {
public:
    // Holds no chosen state of its own; isChosen compares with the controller at paint time. A
    // change of choice therefore needs a repaint of the old swatch as well as the new one, which
    // TagEditDialog::build does for the whole set.
    TagChoiceSwatch(TagManageController *c, QString value, bool isColor)
        : _c(c), _value(std::move(value)), _isColor(isColor) {
        setFixedSize(isColor ? 30 : 36, isColor ? 30 : 36);
        setCursor(Qt::PointingHandCursor);
        setToolTip(isColor ? _value : QString());
        setProperty("choice", _value);
        // The keyboard takes the same path as the mouse, through choose().
        makeKeyboardTappable(this, [this] { choose(); }, isColor ? 15 : 8);
    }
    bool isChosen() const { return _isColor ? _c->selectedColor == _value : _c->selectedIcon == _value; }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 leaves room for the pen: the chosen ring is 2 wide and centred on the
        // outline, so it reaches 1 pixel outside r.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // A colour of 30 leaves a circle of 28, and insetting that by 7 gives the check mark its
        // 14 by 14 box. An icon box of 36 leaves 34, and insetting by 9 gives 16, so the icon
        // sizes depend on the fixed sizes set in the constructor.
        if (_isColor) {
            p.setBrush(TagManageController::colorOf(_value));
            p.setPen(isChosen() ? QPen(QColor(0xFF17202B), 2) : QPen(DesktopLayoutTokens::neutralLineColor(t, 0.2), 1));
            p.drawEllipse(r);
            if (isChosen())
                LucideIconRenderer::paint(p, r.adjusted(7, 7, -7, -7), LucideIconRequest{QStringLiteral("check"), 14, QColor(Qt::white)});
            return;
        }
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        if (isChosen()) {
            p.fillPath(path, DesktopLayoutTokens::primarySoft(t, 0.16));
            p.setPen(QPen(QColor(0xFF16897A), 1.5));
        } else {
            p.fillPath(path, t.isDark() ? DesktopLayoutTokens::neutralSurfaceSoftColor(t) : QColor(0xFFF2F3F5));
            p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
        }
        p.drawPath(path);
        const QColor iconColor = isChosen() ? QColor(0xFF0F6D61) : QColor(0xFF637083);
        LucideIconRenderer::paint(p, r.adjusted(9, 9, -9, -9),
                                  LucideIconRequest{TagManageController::iconName(_value), 16, iconColor});
    }
    // A press that is dragged off the swatch before release chooses nothing.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            choose();
    }

private:
    // The controller stores the value and calls updateView, which brings the repaint; nothing is
    // painted from here directly.
    void choose() {
        if (!_c)
            return;
        if (_isColor)
            _c->onSelectColor(_value);
        else
            _c->onSelectIcon(_value);
    }

private:
    QPointer<TagManageController> _c;
    QString _value;
    bool _isColor;
};

// The create and edit dialog. Its save takes a snapshot of its own inputs, closes the
// dialog and then saves.
// The swatches of one choice, 8 apart, on as many lines as the width needs.
class TagChoiceFlow : public QWidget {
public:
    static constexpr int gap = 8;
    // Reparenting hands the swatches to this widget, which deletes them with itself; _items merely
    // refers to them. Their positions come from place(), as there is no layout.
    explicit TagChoiceFlow(QList<QWidget *> items) : _items(std::move(items)) {
        for (QWidget *w : std::as_const(_items))
            w->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving, so a layout may ask for several widths before it settles on one.
    int heightForWidth(int width) const override { return place(width, false); }
    // The preferred size is a single line: eight colours of 30 with seven gaps of 8 are 296 wide
    // and 30 high.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *item : _items)
            w += (w ? gap : 0) + item->width();
        return QSize(w, place(w, false));
    }
    // The narrowest form is one swatch per line, taking the first item's width as typical. Eight
    // colours then measure 30 by 296, and an empty flow measures 0 by 0.
    QSize minimumSizeHint() const override {
        const int w = _items.isEmpty() ? 0 : _items.first()->width();
        return QSize(w, place(w, false));
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // The height the swatches take at the width; moves them there when asked.
    int place(int width, bool move) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *item : _items) {
            // The x > 0 test keeps the first swatch of a line in place even if it is wider than
            // the flow, so no blank line is made. At width 200, five colours of 30 end at 182, the
            // sixth would end at 220 and wraps, and the height becomes 30 + 8 + 30 = 68.
            if (x > 0 && x + item->width() > width) {
                x = 0;
                y += line + gap;
                line = 0;
            }
            if (move)
                item->move(x, y);
            x += item->width() + gap;
            // A line is as high as its tallest swatch, and the next line starts one gap below
            // that.
            line = std::max(line, item->height());
        }
        return y + line;
    }
    QList<QWidget *> _items;
};

// One class serves both forms, with isEdit choosing the title, the button label and which save
// runs. The inputs live in the controller, so two of these dialogs open together would show the
// same texts.
class TagEditDialog : public ui::MvcView {
public:
    TagEditDialog(TagManageController *c, bool isEdit) : ui::MvcView(c), _c(c), _isEdit(isEdit) {
        setObjectName(isEdit ? QStringLiteral("TagEditDialog") : QStringLiteral("TagCreateDialog"));
        // Counted from construction to destruction. While the count is above zero, a save
        // finishing in the background leaves the shared inputs alone, so this line and the
        // destructor must stay paired.
        ++c->openDialogs;
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(tagBoundField(c->nameController(), QStringLiteral("标签名称"), QStringLiteral("请输入标签名称")));
        column->addWidget(tagText(QStringLiteral("颜色"), 13, 700, false));
        QList<QWidget *> colours;
        for (const QString &v : TagManageController::palette())
            colours << new TagChoiceSwatch(c, v, true);
        // Kept in a flat list besides the flows so that build() can repaint colours and icons in
        // one loop; ownership stays with the flows.
        _swatches << colours;
        column->addWidget(new TagChoiceFlow(colours));
        column->addWidget(tagText(QStringLiteral("图标"), 13, 700, false));
        QList<QWidget *> icons;
        for (const QString &v : TagManageController::iconChoices())
            icons << new TagChoiceSwatch(c, v, false);
        _swatches << icons;
        column->addWidget(new TagChoiceFlow(icons));
        column->addWidget(tagBoundField(c->descriptionController(), QStringLiteral("描述"), QStringLiteral("请输入标签描述（可选）")));

        DesktopButton::Settings cancel;
        cancel.label = QStringLiteral("取消");
        cancel.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        cancel.onPressed = [this] { closeDesktopDialog(this); };
        DesktopButton::Settings save;
        save.label = isEdit ? QStringLiteral("保存") : QStringLiteral("创建");
        save.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        save.onPressed = [this] { submit(); };
        _save = new DesktopButton(save);
        DesktopDialogFrameSettings f;
        f.title = isEdit ? QStringLiteral("编辑标签") : QStringLiteral("新建标签");
        // The same 420 is returned by sizeHint below, so a new width has to be set in both places.
        f.width = 420;
        f.content = body;
        // In a low window the fields scroll between the header and the buttons.
        f.scrollable = true;
        f.actions = {new DesktopButton(cancel), _save};
        f.onClose = [this] { closeDesktopDialog(this); };
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new DesktopDialogFrame(f));
    }
    ~TagEditDialog() override {
        // The controller may be destroyed before the dialog, for example together with its page,
        // so the pointer is tested first.
        if (_c)
            --_c->openDialogs;
    }
    DesktopButton *saveButton() const { return _save; }
    QSize sizeHint() const override { return QSize(420, QWidget::sizeHint().height()); }

    void submit() {
        if (!_c)
            return;
        // Everything the save needs is copied into locals before the close, because closing may
        // destroy this dialog and its members with it.
        const TagManageController::EditSnapshot snapshot = _c->snapshot();
        QPointer<TagManageController> c = _c;
        const bool isEdit = _isEdit;
        closeDesktopDialog(this);
        if (isEdit)
            fireAndForget(c->updateTag(snapshot));
        else
            fireAndForget(c->createTag(snapshot));
    }

protected:
    // The text fields follow the controller through their own signals, so the swatches are what is
    // left to refresh here.
    void build() override {
        for (QWidget *s : std::as_const(_swatches))
            s->update();
    }

private:
    QPointer<TagManageController> _c;
    bool _isEdit;
    DesktopButton *_save = nullptr;
    QList<QWidget *> _swatches;
};

// The dialog form's frame: title bar, divider, page.
class TagManagePanel : public DialogBox {
public:
    // The page is taken into the column layout, which makes it a child of this dialog; closing the
    // panel therefore takes the page with it, and the controller that show() parented to the page.
    explicit TagManagePanel(TagManagePageDesktop *page)
        : DialogBox(nullptr, QSize(1200, 700), 10,
                    [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralBackgroundColor(t); }) {
        setObjectName(QStringLiteral("TagManagePanel"));
        QVBoxLayout *column = this->column();
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("TagManageTitleBar"));
        bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(18, 0, 12, 0);
        row->setSpacing(10);
        auto *tile = new QWidget;
        tile->setObjectName(QStringLiteral("TagManageTitleTile"));
        tile->setFixedSize(28, 28);
        tile->setAttribute(Qt::WA_StyledBackground);
        // The object name in the selector limits the rule to the tile, so the icon inside does not
        // inherit the background. HexArgb carries the alpha, which a plain colour name would drop.
        tile->setStyleSheet(QStringLiteral("#TagManageTitleTile { background: %1; border-radius: 8px; }")
                                .arg(DesktopLayoutTokens::primarySoft(currentDesktopTheme(), 0.14).name(QColor::HexArgb)));
        auto *tileBox = new QHBoxLayout(tile);
        tileBox->setContentsMargins(0, 0, 0, 0);
        tileBox->addWidget(new LucideIcon(QStringLiteral("tag"), 15, DesktopLayoutTokens::primaryColor(currentDesktopTheme())),
                           0, Qt::AlignCenter);
        row->addWidget(tile);
        row->addWidget(tagText(QStringLiteral("标签管理"), 16, 700, false), 1);
        // Closes through the panel and not the page, since the panel is what was shown as the
        // dialog.
        auto *close = desktopIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [this] { closeDesktopDialog(this); });
        close->setObjectName(QStringLiteral("TagManageClose"));
        row->addWidget(close);
        column->addWidget(bar);
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setObjectName(QStringLiteral("TagManageDivider"));
        divider->setAttribute(Qt::WA_StyledBackground);
        divider->setStyleSheet(QStringLiteral("#TagManageDivider { background: %1; }")
                                   .arg(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12).name(QColor::HexArgb)));
        column->addWidget(divider);
        // The stretch gives the page the height left below the 56 of the bar and the 1 of the
        // divider.
        column->addWidget(page, 1);
    }
};

} // namespace

// ---- the page

TagManagePageDesktop::TagManagePageDesktop(TagManageController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TagManagePageDesktop"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 12);
    column->setSpacing(10);

    // The icon and tooltip given here are starting values; build() replaces them to match the
    // controller's sort flag.
    _sort = desktopIconButton(QStringLiteral("arrow-up-down"), QStringLiteral("按使用次数排序"), [this] {
        fireAndForget(manageController()->toggleSort());
    });
    _sort->setObjectName(QStringLiteral("TagManageSort"));
    DesktopButton::Settings create;
    create.icon = QStringLiteral("plus");
    create.label = QStringLiteral("新建标签");
    create.iconSize = 16;
    create.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
    create.onPressed = [this] { showCreateDialog(); };
    _create = new DesktopButton(create);
    _create->setObjectName(QStringLiteral("TagManageCreate"));
    DesktopToolbar::Settings bar;
    bar.title = QStringLiteral("全部标签");
    // A placeholder until the first build() writes the real count.
    bar.subtitle = QStringLiteral("0 个标签");
    bar.actions = {_sort, _create};
    bar.height = 48;
    auto *toolbar = new DesktopToolbar(bar);
    // The toolbar owns both labels; the page borrows the pointers to change the text later.
    _title = toolbar->title();
    _subtitle = toolbar->subtitle();
    column->addWidget(toolbar);

    auto *field = new QWidget;
    field->setObjectName(QStringLiteral("TagManageSearch"));
    field->setAttribute(Qt::WA_StyledBackground);
    field->setFixedHeight(38);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(QStringLiteral("search"), 16, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())));
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("TagManageSearchEdit"));
    _search->setFrame(false);
    _search->setPlaceholderText(QStringLiteral("搜索标签..."));
    row->addWidget(_search, 1);
    // Runs on each change of the text. Filtering works on the tags already in memory, so typing
    // does not query the service.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { manageController()->onSearch(text); });
    column->addWidget(field);

    auto *listArea = new QWidget;
    // Holds the loading, empty and grid views, one of them visible at a time; build() makes the
    // choice.
    _pages = new QStackedLayout(listArea);
    _loading = new QWidget;
    auto *lc = new QVBoxLayout(_loading);
    lc->addWidget(new NoteProgressIndicator(28), 0, Qt::AlignCenter);
    _pages->addWidget(_loading);
    _empty = new QWidget;
    _empty->setObjectName(QStringLiteral("TagManageEmpty"));
    auto *ec = new QVBoxLayout(_empty);
    ec->setSpacing(8);
    ec->addStretch(1);
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("TagManageEmptyTile"));
    tile->setFixedSize(44, 44);
    tile->setAttribute(Qt::WA_StyledBackground);
    auto *tileBox = new QHBoxLayout(tile);
    tileBox->setContentsMargins(0, 0, 0, 0);
    tileBox->addWidget(new LucideIcon(QStringLiteral("tag"), 20, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())),
                       0, Qt::AlignCenter);
    ec->addWidget(tile, 0, Qt::AlignHCenter);
    // Both texts stay blank here because they depend on whether a search is active, which build()
    // knows.
    _emptyTitle = tagText(QString(), 15, 700, false);
    _emptyTitle->setAlignment(Qt::AlignHCenter);
    _emptyHint = tagText(QString(), 13, 400, true, 2);
    _emptyHint->setAlignment(Qt::AlignHCenter);
    ec->addWidget(_emptyTitle);
    ec->addWidget(_emptyHint);
    ec->addStretch(1);
    _pages->addWidget(_empty);
    _grid = new TagManageGrid(this);
    _pages->addWidget(_grid);
    column->addWidget(listArea, 1);
}

// The cast needs no check of the type because the constructor accepts nothing but a
// TagManageController.
TagManageController *TagManagePageDesktop::manageController() const {
    return static_cast<TagManageController *>(controller());
}

void TagManagePageDesktop::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), tagPageBackground(currentDesktopTheme()));
}

// Brings the widgets in line with the controller's present state and may run any number of times.
// It creates no widgets, so focus and cursor in the search field survive a refresh.
void TagManagePageDesktop::build() {
    TagManageController *c = manageController();
    if (!c)
        return;
    const DesktopTheme &t = currentDesktopTheme();
    // Counts what the filter lets through: with 12 tags and 3 matches it shows 3.
    _subtitle->setText(QString::number(c->filteredTags().size()) + QStringLiteral(" 个标签"));
    _sort->setIcon(c->sortByUsage ? QStringLiteral("arrow-up-down") : QStringLiteral("list-filter"));
    _sort->setToolTip(c->sortByUsage ? QStringLiteral("按使用次数排序") : QStringLiteral("按名称排序"));
    // The styled box is reached as the parent of the line edit, so the edit has to remain its
    // direct child and the box has to keep the name used in the selector.
    if (QWidget *field = _search->parentWidget())
        field->setStyleSheet(QStringLiteral("#TagManageSearch { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(DesktopLayoutTokens::neutralSurfaceColor(t).name(QColor::HexArgb),
                                      DesktopLayoutTokens::neutralLineColor(t, 0.14).name(QColor::HexArgb)));
    QPalette pal = _search->palette();
    pal.setColor(QPalette::Text, DesktopLayoutTokens::neutralTextColor(t));
    pal.setColor(QPalette::PlaceholderText, DesktopLayoutTokens::neutralFaintColor(t));
    pal.setColor(QPalette::Base, Qt::transparent);
    _search->setPalette(pal);
    // Loading is tested before emptiness, so a first read that has no tags yet shows the progress
    // indicator and not the empty message.
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        _pages->setCurrentWidget(_loading);
    } else if (c->filteredTags().isEmpty()) {
        _state = QStringLiteral("empty");
        // An empty result under a search means nothing matched; without a search it means there
        // are no tags at all, so the two cases get different texts.
        const bool searching = !c->searchText.isEmpty();
        _emptyTitle->setText(searching ? QStringLiteral("没有匹配标签") : QStringLiteral("暂无标签"));
        _emptyHint->setText(searching ? QStringLiteral("换个关键词继续查找") : QStringLiteral("创建标签后可在这里统一管理"));
        _pages->setCurrentWidget(_empty);
    } else {
        _state = QStringLiteral("grid");
        _pages->setCurrentWidget(_grid);
    }
    // Handed over whichever view is current, so the grid does not hold outdated tags when it is
    // shown again.
    _grid->setTags(c->filteredTags());
}

void TagManagePageDesktop::showCreateDialog() {
    TagManageController *c = manageController();
    // The order matters: the dialog's fields read the controller's texts while being constructed,
    // so clearing must come first.
    c->prepareCreate();
    fireAndForget(showDesktopDialog(this, [c] { return new TagEditDialog(c, false); }));
}

void TagManagePageDesktop::showEditDialog(const ZorvTag &tag) {
    TagManageController *c = manageController();
    // Also records the tag as editingTag, which the snapshot carries and updateTag uses to find
    // the stored tag by uuid.
    c->prepareEdit(tag);
    fireAndForget(showDesktopDialog(this, [c] { return new TagEditDialog(c, true); }));
}

// The values are the ones given to the menu entries in TagManageGrid::mouseReleaseEvent; an
// unknown value does nothing.
void TagManagePageDesktop::runMenuAction(const QString &value, const ZorvTag &tag) {
    if (value == QStringLiteral("edit"))
        showEditDialog(tag);
    else if (value == QStringLiteral("delete"))
        fireAndForget(manageController()->onDeleteTag(this, tag));
}

QCoro::Task<> TagManagePageDesktop::show(QWidget *context) {
    // Tested before anything is allocated, so the early return leaves no page or controller
    // behind.
    if (!ui::PopupOverlay::of(context))
        co_return;
    auto *controller = new TagManageController;
    auto *page = new TagManagePageDesktop(controller);
    // The page needs its controller at construction, so ownership is settled afterwards: as a
    // child of the page, the controller is deleted with it.
    controller->setParent(page);
    DialogBoxShowing showing;
    showing.inset = QMargins(32, 24, 32, 24);
    showing.minWidth = 760;
    showing.elevation = 16;
    showing.barrier = QColor(0x18, 0x26, 0x39, 66);
    co_await showDialogBox(context, new TagManagePanel(page), showing);
}

QWidget *TagManagePageDesktop::buildRoute(QWidget *, TagManagePageDesktop *page) {
    ZorvAppBar::Settings bar;
    bar.title = QStringLiteral("标签管理");
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    // A page passed in keeps the controller it came with; otherwise a new pair is made, with the
    // controller owned by the page.
    if (!page) {
        auto *controller = new TagManageController;
        page = new TagManagePageDesktop(controller);
        controller->setParent(page);
    }
    frame.body = page;
    frame.breadcrumbTitles = {QStringLiteral("标签管理")};
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("TagManageRoute"));
    auto *box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new DesktopPageWrapper(frame));
    return host;
}

// Makes the page reachable in two ways: as a route that fills the shell, and through a slot that
// opens it as a dialog over the given context. Both must be registered before they are used.
void TagManagePageDesktop::registerRoute() {
    Routes::setBuilder(QStringLiteral("/tags/manage"), [](QWidget *context, const RouteState &) { return buildRoute(context); });
    ShellViewSlots::tagManagePageShow = [](QWidget *context) { fireAndForget(show(context)); };
}

// ---- the grid

TagManageGrid::TagManageGrid(TagManagePageDesktop *page, QWidget *parent) : PaintedCardGrid(gap, 0, parent), _page(page) {
    setObjectName(QStringLiteral("TagManageGrid"));
    // Lets the fill painted by the page show in the gaps between cards.
    setAttribute(Qt::WA_TranslucentBackground);
}

void TagManageGrid::setTags(QList<ZorvTag> tags) {
    _tags = std::move(tags);
    // The hovered index belongs to the old list and could point at another tag, or past the end,
    // once the tags change.
    forgetHover();
    relayout();
}

int TagManageGrid::columnCount() const {
    const int w = std::max(1, viewport()->width());
    // Rounds (w + gap) / (maxCardWidth + gap) up, so cards shrink to fit one more column and do
    // not leave a wide rest. If the gap were 10 and the maximum 300, a width of 1000 would give
    // 1319 / 310 = 4 columns, and cardWidth would give (1000 - 30) / 4 = 242.
    return std::max(1, (w + gap + maxCardWidth + gap - 1) / (maxCardWidth + gap));
}

int TagManageGrid::cardWidth() const {
    const int cols = columnCount();
    return std::min(maxCardWidth, std::max(1, (viewport()->width() - gap * (cols - 1)) / cols));
}

// Shared by painting and hit testing, so the drawn dots and the clickable area cannot drift apart.
// The box is 28 square and centred vertically in the card.
QRect TagManageGrid::menuRect(int index) const {
    const QRect r = cardRect(index);
    return QRect(r.right() - 36, r.top() + (r.height() - 28) / 2, 28, 28);
}

void TagManageGrid::paintCard(QPainter &p, int index, const QRect &r, bool hovered) {
    const DesktopTheme &t = currentDesktopTheme();
    const ZorvTag &tag = _tags.at(index);
    TagManageController *c = _page->manageController();
    // Looked up by name at paint time; a tag without a statistics row shows 0 in both chips.
    const TagStatistics stats = c ? c->statisticsOf(tag.name) : TagStatistics{tag.name, 0, 0};
    paintOutlinedBox(p, r, 10, hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(t) : DesktopLayoutTokens::neutralSurfaceColor(t),
                     DesktopLayoutTokens::neutralLineColor(t, 0.10));
    // Colour strip 12 × 36.
    QPainterPath strip;
    strip.addRoundedRect(QRectF(r.left() + 14, r.top() + (r.height() - 36) / 2.0, 12, 36), 4, 4);
    p.fillPath(strip, TagManageController::colorOf(tag.color));
    // 38 is the strip's offset of 14, its width of 12 and another 12 of space; the right edge
    // stops 8 before the menu box.
    const int textLeft = r.left() + 38;
    const int textRight = menuRect(index).left() - 8;
    QFont name = font();
    name.setPixelSize(scaledTextPixels(14));
    name.setBold(true);
    p.setFont(name);
    p.setPen(DesktopLayoutTokens::neutralTextColor(t));
    // The width is held at zero or more, as a very narrow card could put the right edge left of
    // the text start.
    const QRect nameRect(textLeft, r.top() + 18, std::max(0, textRight - textLeft), 22);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(name).elidedText(tag.name, Qt::ElideRight, nameRect.width()));
    // Count chips, 22 high.
    QFont chipFont = font();
    chipFont.setPixelSize(scaledTextPixels(11));
    chipFont.setWeight(QFont::DemiBold);
    p.setFont(chipFont);
    int x = textLeft;
    const QList<std::pair<QString, QColor>> chips = {
        {QStringLiteral("任务 ") + QString::number(stats.taskCount), kTagTaskChip},
        {QStringLiteral("笔记 ") + QString::number(stats.noteCount), kTagNoteChip}};
    for (const auto &[text, colour] : chips) {
        // The 16 is 8 of padding on either side. A text 34 wide gives a chip of 50, and the next
        // chip starts 56 further right with the gap of 6. The corner radius of 11 is half the
        // height, which rounds the ends fully.
        const int w = QFontMetrics(chipFont).horizontalAdvance(text) + 16;
        const QRectF chip(x, r.top() + 50, w, 22);
        QPainterPath path;
        path.addRoundedRect(chip, 11, 11);
        p.fillPath(path, colorAtAlpha(colour, 0.10));
        p.setPen(colour);
        p.drawText(chip, Qt::AlignCenter, text);
        x += w + 6;
    }
    LucideIconRenderer::paint(p, QRectF(menuRect(index)).adjusted(6, 6, -6, -6),
                              LucideIconRequest{QStringLiteral("ellipsis"), 16, DesktopLayoutTokens::neutralMutedColor(t)});
}

void TagManageGrid::mouseReleaseEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    const int i = cardAt(pos);
    // No card under the pointer, such as in a gap, so the click is ignored.
    if (i < 0)
        return;
    // A copy, because setTags may replace the list while the menu is open, and the action must
    // still apply to the tag that was clicked.
    const ZorvTag tag = _tags.at(i);
    // The page can be closed while the menu waits for a choice, so it is tested again before the
    // action runs.
    QPointer<TagManagePageDesktop> page(_page);
    const QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("square-pen"), QStringLiteral("编辑标签"), QStringLiteral("edit")),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除标签"), QStringLiteral("delete"),
                             DesktopPopupMenuItemOptions{.danger = true})};
    if (e->button() == Qt::RightButton || (e->button() == Qt::LeftButton && menuRect(i).contains(pos))) {
        // The menu button opens below itself, shifted 148 to the left; a right click at the pointer.
        const QPointF global = e->button() == Qt::RightButton
                                   ? e->globalPosition()
                                   : QPointF(viewport()->mapToGlobal(menuRect(i).bottomLeft())) + QPointF(-148, 4);
        QWidget *anchor = viewport();
        fireAndForget([page, anchor, entries, global, tag]() -> QCoro::Task<> {
            const QVariant chosen =
                co_await showDesktopMenu(anchor, entries, DesktopMenuPosition::at(anchor, global));
            // An invalid value means the menu closed without a choice.
            if (page && chosen.isValid())
                page->runMenuAction(chosen.toString(), tag);
        });
        // Without this return, a left click on the menu box would go on to open the edit dialog as
        // well.
        return;
    }
    if (e->button() == Qt::LeftButton)
        _page->showEditDialog(tag);
}

} // namespace zorv
