/*
 * Builds the touch panels for formatting and inserting, together with the chips, swatches, rows
 * and wrapping layout they are made of. A panel is a column of titled sections, and while it is
 * built each control registers a callback that takes its enabled, active or label state from a
 * ToolbarState. The finished panel hands out one function that stores a new state and runs those
 * callbacks in order. Presses go the other way, to the toolbar controller, the rich text
 * controller or a host callback, and do not change the controls themselves; the next sync shows
 * the result. Presses that need more than a fixed action read the last synced state, which they
 * share with that function.
 */
#include "widgets/toolbar/mobile_toolbar_panels.h"

#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/toolbar/text_color_menu.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::richtext {

// ---- flow layout ----

MobileFlowLayout::MobileFlowLayout(QWidget *parent, int spacing) : QLayout(parent), _gap(spacing) {
    // arrange() fills the whole rectangle and takes no account of margins, so they are set to
    // zero.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes them here; the widgets in them belong to their parent
// widget.
MobileFlowLayout::~MobileFlowLayout() {
    for (QLayoutItem *item : _items)
        delete item;
}

void MobileFlowLayout::addItem(QLayoutItem *item) { _items.push_back(item); }

QLayoutItem *MobileFlowLayout::itemAt(int index) const {
    // Null past the end is how Qt finds the end of a layout, so an index out of range is a normal
    // call.
    return index >= 0 && index < int(_items.size()) ? _items[size_t(index)] : nullptr;
}

QLayoutItem *MobileFlowLayout::takeAt(int index) {
    // The caller becomes the owner of the returned item, as the destructor no longer sees it.
    if (index < 0 || index >= int(_items.size()))
        return nullptr;
    QLayoutItem *item = _items[size_t(index)];
    _items.erase(_items.begin() + index);
    return item;
}

// A dry run of arrange() that moves nothing.
int MobileFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize MobileFlowLayout::sizeHint() const { return minimumSize(); }

// Large enough for the biggest single item. The height of several wrapped lines is not included,
// since it depends on the width and comes from arrange().
QSize MobileFlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void MobileFlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measuring and placing share this one pass, so the reported height matches the real layout. With
// width 100, a gap of 4 and three items of 40 by 40, the first two start at 0 and 44. The third
// would end at 128, so it goes to y 44, and the result is 84.
int MobileFlowLayout::arrange(const QRect &rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int line = 0;
    for (QLayoutItem *item : _items) {
        const QSize hint = item->sizeHint();
        // A full-width item takes its line.
        const int w = item->widget() && item->widget()->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding
                          ? rect.width()
                          : hint.width();
        // The first item of a line is never wrapped, even when it is too wide; otherwise it would
        // leave an empty line above it.
        if (x > rect.x() && x + w > rect.x() + rect.width()) {
            x = rect.x();
            y += line + _gap;
            line = 0;
        }
        // The height is asked for at the width actually given, which matters for items such as the
        // colour palette whose rows depend on it.
        const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(w, h)));
        // After a full-width item x lies beyond the right edge, so the next item starts a new
        // line.
        x += w + _gap;
        line = std::max(line, h);
    }
    // Without items this is zero, and no gap is counted after the last line.
    return y + line - rect.y();
}

// ---- chips and buttons ----

MobileBlockStyleChip::MobileBlockStyleChip(const QString &label, bool selected, const EditorTheme &theme,
                                           QWidget *parent)
    : QAbstractButton(parent), _selected(selected), _theme(theme) {
    setText(label);
    setToolTip(label);
    setFont(popupFont(theme, 14, 500));
    setCursor(Qt::PointingHandCursor);
}

QColor MobileBlockStyleChip::textColor() const {
    // Disabled wins over selected, so a selected chip that cannot be used still has dimmed text.
    if (!isEnabled())
        return toolbarDimmedForeground(_theme);
    if (_selected)
        return toolbarOnPrimaryContainer(_theme);
    return toolbarOnSurfaceVariant(_theme);
}

QSize MobileBlockStyleChip::sizeHint() const {
    // Ten pixels of padding on each side, and never narrower than 40: a text of 15.3 gives 36 and
    // is raised to 40, one of 33.2 gives 54.
    const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 20;
    return {std::max(40, w), 40};
}

void MobileBlockStyleChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (_selected) {
        painter.setBrush(toolbarPrimaryContainer(_theme));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // Drawn after the selected fill, so a selected chip still reacts visibly to a press.
    if (isEnabled() && isDown()) {
        painter.setBrush(blockToolbarPressedOverlayColor(_theme));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

MobileTextColorActionButton::MobileTextColorActionButton(const QString &label, std::optional<QString> icon,
                                                         std::optional<QColor> preview, std::optional<QColor> iconTint,
                                                         bool active, bool trailingCheck, const EditorTheme &theme,
                                                         QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _preview(preview), _tint(iconTint), _active(active),
      _check(trailingCheck), _theme(theme) {
    setText(label);
    setFont(popupFont(theme, 14, 400));
    // The expanding policy is what makes MobileFlowLayout give this button a line of its own.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize MobileTextColorActionButton::sizeHint() const { return {200, 40}; }

// Draws from left to right: an 18 pixel slot for a colour preview or an icon, the label, and a
// check at the right end if wanted.
void MobileTextColorActionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(rect());
    if (_active) {
        painter.setBrush(toolbarPrimaryContainer(_theme));
        painter.drawRoundedRect(box, 10, 10);
    }
    if (isEnabled() && isDown()) {
        painter.setBrush(blockToolbarPressedOverlayColor(_theme));
        painter.drawRoundedRect(box, 10, 10);
    }
    const QColor foreground = !isEnabled() ? toolbarDimmedForeground(_theme)
                              : _active    ? toolbarOnPrimaryContainer(_theme)
                                           : toolbarOnSurfaceVariant(_theme);
    const double mid = height() / 2.0;
    double x = 12;
    // A preview takes the place of the icon. The slot keeps its width when there is neither, so
    // labels in neighbouring rows line up.
    if (_preview) {
        painter.setOpacity(isEnabled() ? 1.0 : 0.44);
        painter.setBrush(*_preview);
        painter.setPen(QPen(toolbarOutlineVariant(_theme), 1));
        painter.drawRoundedRect(QRectF(x + 0.5, mid - 9 + 0.5, 17, 17), 5, 5);
        // Only the preview is faded; the label and the check already get a dimmed colour when the
        // button is disabled.
        painter.setOpacity(1.0);
    } else if (_icon) {
        // The tint is dropped while the button is disabled, so that the icon dims with the label.
        paintToolbarIcon(painter, this, *_icon, 18, isEnabled() && _tint ? *_tint : foreground, QPointF(x, mid - 9));
    }
    // The label starts at 12 + 18 + 10 = 40.
    x += 18 + 10;
    double right = width() - 12;
    if (_check) {
        paintToolbarIcon(painter, this, QStringLiteral("check"), 18, foreground, QPointF(right - 18, mid - 9));
        right -= 18 + 8;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    // In a button 200 wide with a check, the label may run from 40 to 162, which leaves 122 pixels
    // before it is shortened. The lower limit of zero covers buttons narrower than their fixed
    // parts.
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, std::max(0.0, right - x));
    painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

MobileColorSwatchButton::MobileColorSwatchButton(qint64 value, const QString &tooltip, bool selected, Shape shape,
                                                 const EditorTheme &theme, QWidget *parent)
    : QAbstractButton(parent), _value(value), _selected(selected), _shape(shape), _theme(theme) {
    setToolTip(tooltip);
    // The swatch draws no text, so its name has to be given to assistive tools separately.
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Circles have a fixed size, while squares fix only a minimum height, so the palette can
    // stretch them to its column width.
    if (shape == Shape::circle)
        setFixedSize(40, 40);
    else
        setMinimumHeight(40);
}

QColor MobileColorSwatchButton::borderColor() const {
    // A circle's border colour does not depend on the selection; a square's does.
    if (_shape == Shape::circle)
        return _theme.outline.isValid() ? _theme.outline : _theme.onSurface;
    return _selected ? _theme.primary : toolbarOutlineVariant(_theme);
}

void MobileColorSwatchButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(blockToolbarPressedOverlayColor(_theme));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // The low 32 bits of the value are read as alpha, red, green and blue.
    const QColor color = QColor::fromRgba(QRgb(quint32(_value)));
    painter.setOpacity(isEnabled() ? 1.0 : 0.44);
    const double w = borderWidth();
    // Insetting by half the pen keeps the outer size at 22 for any border width. In a 40 by 40
    // button with a border of 2, the box starts at 11 - 1 = 10 and is 20 wide, so the stroke
    // reaches from 9 to 31.
    const QRectF box(width() / 2.0 - 11 + w / 2, height() / 2.0 - 11 + w / 2, 22 - w, 22 - w);
    painter.setBrush(color);
    painter.setPen(QPen(borderColor(), w));
    // Circles end here, without a check mark, even when they are selected.
    if (_shape == Shape::circle) {
        painter.drawEllipse(box);
        return;
    }
    painter.drawRoundedRect(box, 6, 6);
    // The check colour is derived from the swatch's own colour, not from the theme.
    if (_selected)
        paintToolbarIcon(painter, this, QStringLiteral("check"), 14, textColorCheckColor(color),
                         QPointF(width() / 2.0 - 7, height() / 2.0 - 7));
}

// Finds how many cells at least 40 wide fit with gaps of 4 between them, then keeps the count from
// 4 to 6. A width of 176 gives 180 / 44, so 4 columns; 216 gives exactly 5; 400 would give 9 and
// is cut to 6. An absent or infinite width is treated as 176.
int mobileTextColorPaletteColumns(std::optional<double> width) {
    const double w = width && std::isfinite(*width) ? *width : 176;
    return std::clamp(int(std::floor((w + 4) / 44)), 4, 6);
}

MobileTextColorPalette::MobileTextColorPalette(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zorv-mobile-panel-text-palette"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without this flag a layout would use the fixed size hint and not ask heightForWidth(), so
    // the rows would be wrong at other widths.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The order of the calls is the order of the cells. Positions are assigned in resizeEvent(), so a
// swatch added later waits for the next resize.
void MobileTextColorPalette::addSwatch(MobileColorSwatchButton *swatch) {
    swatch->setParent(this);
    _swatches << swatch;
}

int MobileTextColorPalette::columns() const { return mobileTextColorPaletteColumns(width() > 0 ? std::optional<double>(width()) : std::nullopt); }

int MobileTextColorPalette::heightForWidth(int width) const {
    const int cols = mobileTextColorPaletteColumns(width > 0 ? std::optional<double>(width) : std::nullopt);
    // Rounds up to whole rows: 10 swatches in 4 columns need 3 rows, which are 3 * 40 + 2 * 4 =
    // 128 high. An empty palette has no rows and height zero.
    const int rows = (int(_swatches.size()) + cols - 1) / cols;
    return rows * 40 + std::max(0, rows - 1) * 4;
}

QSize MobileTextColorPalette::sizeHint() const { return {176, heightForWidth(176)}; }

void MobileTextColorPalette::resizeEvent(QResizeEvent *) {
    const int cols = columns();
    const double cell = (width() - (cols - 1) * 4.0) / cols;
    for (int i = 0; i < _swatches.size(); ++i) {
        const int column = i % cols, row = i / cols;
        // Both edges are rounded from the exact position, so rounding errors do not add up across
        // the row. At width 230 there are 5 columns of 42.8: the second cell runs from 47 to 90,
        // and the last ends exactly at 230.
        const int left = int(std::round(column * (cell + 4)));
        const int right = int(std::round(column * (cell + 4) + cell));
        // The row step of 44 is the cell height of 40 plus the gap of 4 that heightForWidth()
        // counts.
        _swatches[i]->setGeometry(left, row * 44, right - left, 40);
    }
}

// ---- panels ----

namespace {

using PanelSync = std::function<void(const ToolbarState &)>;

ToolbarIconButton *mobileButton(QWidget *parent, const QString &key, const QString &icon, const QString &tooltip,
                                const EditorTheme &theme, std::function<void()> press) {
    auto *button = new ToolbarIconButton(icon, theme, ToolbarIconButton::mobile(), parent);
    button->setObjectName(key);
    button->setLabel(tooltip);
    // An empty press leaves the click unconnected, for callers whose handler needs the finished
    // button. The button is also the connection's context, so the handler goes with it.
    if (press)
        QObject::connect(button, &QAbstractButton::clicked, button, std::move(press));
    return button;
}

// Collects one panel while it is being built. It keeps a reference to the context and is meant to
// live no longer than the build function; what the panel needs afterwards is copied or shared.
struct PanelBuilder {
    const MobilePanelContext &c;
    QWidget *column = nullptr;
    QVBoxLayout *layout = nullptr;
    // Shared because the panel's sync function keeps using the list after the builder is gone.
    std::shared_ptr<std::vector<PanelSync>> syncs = std::make_shared<std::vector<PanelSync>>();
    // The state of the last sync, for presses that need more than their gate.
    std::shared_ptr<ToolbarState> current;

    explicit PanelBuilder(const MobilePanelContext &context, const QString &key)
        : c(context), current(std::make_shared<ToolbarState>(context.state)) {
        column = new QWidget;
        column->setObjectName(key);
        layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    // A titled section holding a wrapped row.
    QWidget *section(const QString &title, const QString &rowKey) {
        // The caller gets the inner row and not the section, so controls added to it wrap under
        // the title.
        auto *section = new QWidget(column);
        section->setObjectName(QStringLiteral("zorv-mobile-panel-section"));
        section->setProperty("sectionTitle", title);
        auto *v = new QVBoxLayout(section);
        v->setContentsMargins(0, 0, 0, 8);
        v->setSpacing(0);
        auto *label = new QLabel(title, section);
        label->setFont(popupFont(c.theme, 12, 500));
        // The colour is written with its alpha, so a translucent theme colour keeps its look in
        // the style sheet.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(toolbarOnSurfaceVariant(c.theme).name(QColor::HexArgb)));
        label->setContentsMargins(2, 0, 0, 0);
        v->addWidget(label);
        v->addSpacing(4);
        auto *row = new QWidget(section);
        row->setObjectName(QStringLiteral("zorv-mobile-panel-row-") + rowKey);
        // A layout constructed with a widget installs itself there, so the pointer need not be
        // kept; later code reaches it through the row's layout().
        new MobileFlowLayout(row, 4);
        v->addWidget(row);
        layout->addWidget(section);
        return row;
    }

    // A toolbar button whose enabled and active flags follow the state.
    ToolbarIconButton *button(QWidget *row, const QString &key, const QString &icon, const QString &tooltip,
                              std::function<bool(const ToolbarState &)> enabled,
                              std::function<bool(const ToolbarState &)> active, std::function<void()> press) {
        ToolbarIconButton *b = mobileButton(row, key, icon, tooltip, c.theme, std::move(press));
        // The callbacks hold plain pointers to the controls, so the panel's sync must not be
        // called after its widget has been destroyed.
        syncs->push_back([b, enabled, active](const ToolbarState &s) {
            b->setEnabled(enabled(s));
            // A control without an active test is shown as inactive.
            b->setActive(active ? active(s) : false);
        });
        row->layout()->addWidget(b);
        return b;
    }

    MobilePanel finish() {
        // The stretch takes up spare height, so the sections stay at the top.
        layout->addStretch(1);
        const auto all = syncs;
        const auto state = current;
        MobilePanel panel;
        panel.widget = column;
        // The new state is stored before the callbacks run, so a press that reads the shared state
        // sees what the controls show.
        panel.sync = [all, state](const ToolbarState &s) {
            *state = s;
            for (const PanelSync &sync : *all)
                sync(s);
        };
        // The first sync runs at once, giving controls that were created with blank labels and
        // default flags their real ones.
        panel.sync(c.state);
        return panel;
    }
};

// For actions with no lasting state to show, such as indenting or inserting.
bool never(const ToolbarState &) { return false; }

// Gives a colour only when the selection has exactly one; unset and mixed values both become
// empty, and the icon then keeps its normal colour.
std::optional<QColor> colorOf(const std::optional<qint64> &value, bool mixed) {
    if (!value || mixed)
        return std::nullopt;
    return QColor::fromRgba(QRgb(quint32(*value)));
}

} // namespace

void MobileBlockStyleChip::setSelected(bool selected) {
    // Each sync calls this for every chip, so an unchanged value must not cost a repaint.
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void MobileColorSwatchButton::setSelected(bool selected) {
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

// Replaces the whole content at once. Nothing is compared, so each call asks for a repaint.
void MobileTextColorActionButton::setContent(const QString &label, std::optional<QString> icon,
                                             std::optional<QColor> preview, std::optional<QColor> iconTint, bool active,
                                             bool trailingCheck) {
    setText(label);
    _icon = std::move(icon);
    _preview = preview;
    _tint = iconTint;
    _active = active;
    _check = trailingCheck;
    update();
}

// Fills the formatting panel section by section. Each control takes its state from the sync
// callbacks, and its click calls the toolbar controller. The builder is finished last, because the
// first sync reaches just the callbacks registered by then.
MobilePanel buildMobileFormatPanel(const MobilePanelContext &context) {
    PanelBuilder b(context, QStringLiteral("zorv-mobile-format-panel"));
    ToolbarController *tc = context.toolbarController;
    const EditorTheme &theme = context.theme;

    QWidget *blocks = b.section(QStringLiteral("块样式"), QStringLiteral("block-style"));
    // The entry without a level is the plain paragraph; the others carry their heading level.
    const std::vector<std::pair<QString, std::optional<int>>> styles = {
        {QStringLiteral("正文"), std::nullopt}, {QStringLiteral("H1"), 1}, {QStringLiteral("H2"), 2},
        {QStringLiteral("H3"), 3},              {QStringLiteral("H4"), 4}, {QStringLiteral("H5"), 5},
        {QStringLiteral("H6"), 6}};
    for (const auto &[label, level] : styles) {
        auto *chip = new MobileBlockStyleChip(label, false, theme, blocks);
        chip->setObjectName(QStringLiteral("zorv-mobile-panel-block-") + label);
        // A structured binding cannot be captured by a lambda in C++17, so the value is copied to
        // a plain variable first.
        const std::optional<int> l = level;
        QObject::connect(chip, &QAbstractButton::clicked, chip, [tc, l] {
            if (l)
                tc->setHeading(*l);
            else
                tc->setParagraph();
        });
        // A heading chip needs both the block type and the level to match: in an H2 block the chip
        // with 2 is selected and the one with 3 is not. The chip without a level goes by the
        // paragraph type alone.
        b.syncs->push_back([chip, l](const ToolbarState &s) {
            chip->setEnabled(s.canSetBlockType);
            chip->setSelected(l ? s.blockType == BlockType::heading && s.headingLevel == *l
                                : s.blockType == BlockType::paragraph);
        });
        blocks->layout()->addWidget(chip);
    }

    const auto canSetBlockType = [](const ToolbarState &s) { return s.canSetBlockType; };
    QWidget *lists = b.section(QStringLiteral("列表"), QStringLiteral("list"));
    b.button(lists, QStringLiteral("zorv-mobile-panel-todo"), QStringLiteral("list-checks"), QStringLiteral("任务列表"),
             canSetBlockType, [](const ToolbarState &s) { return s.isTodo(); }, [tc] { tc->setTodo(); });
    b.button(lists, QStringLiteral("zorv-mobile-panel-ordered-list"), QStringLiteral("list-ordered"),
             QStringLiteral("有序列表"), canSetBlockType, [](const ToolbarState &s) { return s.isOrderedList(); },
             [tc] { tc->setOrderedList(); });
    // A bullet list is recognised as a list item with no list type set.
    b.button(lists, QStringLiteral("zorv-mobile-panel-bullet-list"), QStringLiteral("list"), QStringLiteral("无序列表"),
             canSetBlockType, [](const ToolbarState &s) { return s.blockType == BlockType::listItem && !s.listType; },
             [tc] { tc->setUnorderedList(); });

    QWidget *indent = b.section(QStringLiteral("缩进"), QStringLiteral("indent"));
    b.button(indent, QStringLiteral("zorv-mobile-panel-outdent"), QStringLiteral("indent-decrease"),
             QStringLiteral("减少缩进"), [](const ToolbarState &s) { return s.canOutdent; }, never,
             [tc] { tc->outdent(); });
    b.button(indent, QStringLiteral("zorv-mobile-panel-indent"), QStringLiteral("indent-increase"),
             QStringLiteral("增加缩进"), [](const ToolbarState &s) { return s.canIndent; }, never, [tc] { tc->indent(); });

    QWidget *align = b.section(QStringLiteral("对齐"), QStringLiteral("alignment"));
    const std::vector<std::tuple<QString, QString, std::optional<QString>>> alignments = {
        {QStringLiteral("左对齐"), QStringLiteral("text-align-start"), QStringLiteral("left")},
        {QStringLiteral("居中"), QStringLiteral("text-align-center"), QStringLiteral("center")},
        {QStringLiteral("右对齐"), QStringLiteral("text-align-end"), QStringLiteral("right")},
        {QStringLiteral("两端"), QStringLiteral("text-align-justify"), QStringLiteral("justify")},
        {QStringLiteral("清除"), QStringLiteral("remove-formatting"), std::nullopt}};
    for (const auto &[label, icon, value] : alignments) {
        // The empty value belongs to the clear button. It compares equal to an unset alignment, so
        // that button is active when no alignment is set and the selection is not mixed.
        const std::optional<QString> v = value;
        b.button(align, QStringLiteral("zorv-mobile-panel-align-") + v.value_or(QStringLiteral("none")), icon, label,
                 [](const ToolbarState &s) { return s.canSetAlignment; },
                 [v](const ToolbarState &s) { return !s.alignmentMixed && s.alignment == v; },
                 [tc, v] { tc->setAlignment(v); });
    }

    // Text colour: the palette, the clear row and the custom row, 4 apart.
    QWidget *textRow = b.section(QStringLiteral("文字颜色"), QStringLiteral("text-color"));
    auto *palette = new MobileTextColorPalette(textRow);
    for (const ZorvDefaultToolbarTextColorOption &option : zorvDefaultToolbarTextColorOptions()) {
        auto *swatch = new MobileColorSwatchButton(option.value, option.name + QStringLiteral(" #") + toolbarHexColor(option.value),
                                                   false, MobileColorSwatchButton::Shape::square, theme);
        swatch->setObjectName(QStringLiteral("zorv-mobile-panel-text-color-") + toolbarHexColor(option.value));
        // The click and sync lambdas outlive the loop, so they take a copy of the number and do
        // not refer to the option.
        const qint64 value = option.value;
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [tc, value] { tc->setTextColorValue(value); });
        b.syncs->push_back([swatch, value](const ToolbarState &s) {
            swatch->setEnabled(s.canFormatText);
            // An unset text colour equals no swatch, and a mixed selection marks none even if one
            // of its colours is in the palette.
            swatch->setSelected(s.textColor == value && !s.textColorMixed);
        });
        palette->addSwatch(swatch);
    }
    textRow->layout()->addWidget(palette);
    // The label is blank here because it depends on the state; the callback below sets it, first
    // during finish().
    auto *clear = new MobileTextColorActionButton(QString(), QStringLiteral("eraser"), std::nullopt, std::nullopt, false,
                                                  false, theme, textRow);
    clear->setObjectName(QStringLiteral("zorv-mobile-panel-text-color-clear"));
    QObject::connect(clear, &QAbstractButton::clicked, clear, [tc] { tc->clearTextColor(); });
    b.syncs->push_back([clear](const ToolbarState &s) {
        const QString label = mobileTextColorTexts(s).clearLabel;
        // Tinted with the colour when the selection has exactly one.
        clear->setContent(label, QStringLiteral("eraser"), std::nullopt, colorOf(s.textColor, s.textColorMixed), false,
                          false);
        clear->setToolTip(label);
        clear->setEnabled(s.canFormatText);
    });
    textRow->layout()->addWidget(clear);
    auto *custom = new MobileTextColorActionButton(QString(), QStringLiteral("palette"), std::nullopt, std::nullopt,
                                                   false, false, theme, textRow);
    custom->setObjectName(QStringLiteral("zorv-mobile-panel-text-color-custom"));
    // When a custom colour is in use, the row shows that colour and a check in place of the
    // palette icon.
    b.syncs->push_back([custom](const ToolbarState &s) {
        const TextColorTexts texts = mobileTextColorTexts(s);
        const bool active = isCustomTextColorActive(s);
        custom->setContent(texts.customLabel, active ? std::nullopt : std::optional<QString>(QStringLiteral("palette")),
                           active ? colorOf(s.textColor, false) : std::nullopt, std::nullopt, active, active);
        custom->setToolTip(texts.customTooltip);
        custom->setEnabled(s.canFormatText);
    });
    // The dialog can outlast this panel, so its callback keeps a guarded pointer to the row and
    // tests it before applying the colour.
    QPointer<QWidget> customRef(custom);
    const std::shared_ptr<ToolbarState> current = b.current;
    QObject::connect(custom, &QAbstractButton::clicked, custom, [customRef, tc, current, theme] {
        // Read at the time of the press, so it reflects the last sync and not the state at build
        // time. A mixed selection opens the dialog without an initial colour.
        const std::optional<qint64> initial = current->textColorMixed ? std::nullopt : current->textColor;
        showCustomTextColorDialog(customRef, initial, true, theme, [customRef, tc](std::optional<qint64> value) {
            // Dropped when the row has gone meanwhile.
            if (value && customRef)
                tc->setTextColorValue(*value);
        });
    });
    textRow->layout()->addWidget(custom);

    QWidget *background = b.section(QStringLiteral("背景/高亮"), QStringLiteral("background"));
    // Background swatches go straight into the wrapping row as fixed circles, not into a palette
    // with stretched columns.
    for (const ZorvDefaultToolbarTextColorOption &option : zorvMobileToolbarBackgroundColorOptions()) {
        auto *swatch = new MobileColorSwatchButton(option.value, option.name + QStringLiteral("背景 #") + toolbarHexColor(option.value),
                                                   false, MobileColorSwatchButton::Shape::circle, theme, background);
        swatch->setObjectName(QStringLiteral("zorv-mobile-panel-background-") + toolbarHexColor(option.value));
        const qint64 value = option.value;
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [tc, value] { tc->setTextBackgroundValue(value); });
        b.syncs->push_back([swatch, value](const ToolbarState &s) {
            swatch->setEnabled(s.canFormatText);
            // As with the text colour, a mixed or unset background leaves all the swatches
            // unselected.
            swatch->setSelected(s.textBackground == value && !s.textBackgroundMixed);
        });
        background->layout()->addWidget(swatch);
    }
    ToolbarIconButton *clearBackground =
        b.button(background, QStringLiteral("zorv-mobile-panel-background-clear"), QStringLiteral("eraser"), QString(),
                 [](const ToolbarState &s) { return s.canFormatText; }, never, [tc] { tc->clearTextBackground(); });
    // Adds to the callback that button() registered, which handles the enabled flag. The tests go
    // from unavailable to mixed to unset, so the last branch has a value to read.
    b.syncs->push_back([clearBackground](const ToolbarState &s) {
        QString tip;
        if (!s.canFormatText)
            tip = QStringLiteral("清除背景色不可用");
        else if (s.textBackgroundMixed)
            tip = QStringLiteral("清除混合背景色");
        else if (!s.textBackground)
            tip = QStringLiteral("无背景色");
        else
            tip = QStringLiteral("清除背景色 #") + toolbarHexColor(*s.textBackground);
        clearBackground->setLabel(tip);
        // The eraser takes on the background colour it would clear, and its normal colour when
        // there is none or several.
        clearBackground->setTint(colorOf(s.textBackground, s.textBackgroundMixed));
    });

    QWidget *paragraph = b.section(QStringLiteral("段落"), QStringLiteral("paragraph"));
    // The only control in this section with an active state: it lights up while the selection is
    // in a quote.
    b.button(paragraph, QStringLiteral("zorv-mobile-panel-quote"), QStringLiteral("quote"), QStringLiteral("引用"),
             [](const ToolbarState &s) { return s.canToggleQuote; }, [](const ToolbarState &s) { return s.isQuote; },
             [tc] { tc->toggleQuoteBlock(); });
    b.button(paragraph, QStringLiteral("zorv-mobile-panel-clear-style"), QStringLiteral("remove-formatting"),
             QStringLiteral("清除样式"), [](const ToolbarState &s) { return s.canFormatText; }, never,
             [tc] { tc->clearStyle(); });
    return b.finish();
}

// Builds the insert panel. Plain inserts are enabled by asking the toolbar controller at each
// sync, not by a flag in the state, so both controllers must outlive the panel.
MobilePanel buildMobileInsertPanel(const MobilePanelContext &context) {
    PanelBuilder b(context, QStringLiteral("zorv-mobile-insert-panel"));
    ToolbarController *tc = context.toolbarController;
    ZorvRichTextController *controller = context.controller;
    // Edit permission: the same test as the toolbar controller's block inserts.
    const auto canEdit = [tc](const ToolbarState &) { return tc->canInsertBlock(); };
    QWidget *row = b.section(QStringLiteral("插入"), QStringLiteral("insert"));
    // Text blocks and formulas are inserted through the rich text controller directly; the other
    // built-in inserts go through the toolbar controller.
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-text"), QStringLiteral("type"), QStringLiteral("添加文本块"),
             canEdit, never, [controller] { controller->insertTextBlockBelow(); });
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-quote"), QStringLiteral("quote"), QStringLiteral("引用"),
             [](const ToolbarState &s) { return s.canToggleQuote; }, [](const ToolbarState &s) { return s.isQuote; },
             [tc] { tc->toggleQuoteBlock(); });
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-divider"), QStringLiteral("minus"), QStringLiteral("分割线"),
             canEdit, never, [tc] { tc->insertDivider(); });
    // Copied out of the context, because the click comes long after the build function has
    // returned.
    const std::function<void(QWidget *, const ToolbarState &)> showLink = context.showLinkDialog;
    const std::shared_ptr<ToolbarState> current = b.current;
    // No press is passed, since the handler needs the button itself as the dialog's anchor and
    // that exists only after this call.
    ToolbarIconButton *link = b.button(
        row, QStringLiteral("zorv-mobile-panel-insert-link"), QStringLiteral("link"), QString(),
        [](const ToolbarState &s) { return s.canSetLink; }, [](const ToolbarState &s) { return s.linkUrl.has_value(); },
        {});
    QPointer<QWidget> linkRef(link);
    // The press does nothing if no dialog function was supplied. Otherwise the dialog gets the
    // last synced state, with the present link if there is one.
    QObject::connect(link, &QAbstractButton::clicked, link, [linkRef, showLink, current] {
        if (linkRef && showLink)
            showLink(linkRef, *current);
    });
    // The button is active on an existing link, and its label changes from adding to editing along
    // with that.
    b.syncs->push_back([link](const ToolbarState &s) {
        link->setLabel(s.linkUrl ? QStringLiteral("编辑链接") : QStringLiteral("添加链接"));
    });
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-formula"), QStringLiteral("square-function"),
             QStringLiteral("公式"), [](const ToolbarState &s) { return s.canFormatText; }, never,
             [controller] { controller->insertFormula(); });
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-code"), QStringLiteral("code"), QStringLiteral("代码块"),
             canEdit, never, [tc] { tc->insertCodeBlock(); });
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-callout"), QStringLiteral("lightbulb"), QStringLiteral("标注"),
             canEdit, never, [tc] { tc->insertCallout(); });
    b.button(row, QStringLiteral("zorv-mobile-panel-insert-table"), QStringLiteral("table"), QStringLiteral("表格"),
             canEdit, never, [tc] { tc->insertTable(); });
    // Captures by reference, which is enough because it is called only while the panel is built.
    // The click handler inside takes copies, as it lives on with the button.
    const auto hostButton = [&](const QString &key, const QString &icon, const QString &label,
                                const ZorvDefaultToolbarInsertCallback &callback) {
        ToolbarIconButton *button = b.button(row, key, icon, label, canEdit, never, {});
        QPointer<QWidget> ref(button);
        const auto makeContext = context.actionContext;
        QObject::connect(button, &QAbstractButton::clicked, button, [ref, makeContext, callback] {
            // The button is the anchor for the action context, so without it the action is not
            // started.
            if (!ref || !callback)
                return;
            // Made at the time of the press, so it is not a snapshot from when the panel was
            // built.
            const ZorvDefaultDesktopToolbarActionContext actionContext = makeContext(ref);
            // Started, not awaited; the callback's copy stays with the work.
            fireAndForget([callback, actionContext] { return callback(actionContext); });
        });
    };
    // Image and video buttons exist only if the host supplied a callback. This is decided once, so
    // a callback set later needs a new panel.
    if (context.actions.onInsertImage)
        hostButton(QStringLiteral("zorv-mobile-panel-insert-image"), QStringLiteral("image"), QStringLiteral("插入图片"),
                   context.actions.onInsertImage);
    if (context.actions.onInsertVideo)
        hostButton(QStringLiteral("zorv-mobile-panel-insert-video"), QStringLiteral("video"), QStringLiteral("插入视频"),
                   context.actions.onInsertVideo);
    // With no items the section is left out, so no title stands above an empty row.
    if (!context.items.empty()) {
        QWidget *extra = b.section(QStringLiteral("扩展"), QStringLiteral("extensions"));
        for (const ZorvToolbarItem &item : context.items) {
            // The item belongs to the context's list, so its callback is copied for the gate and
            // the press.
            const auto pressed = item.onPressed;
            // An item without a callback is still listed but stays disabled.
            b.button(extra, QStringLiteral("zorv-mobile-panel-item-") + item.id, item.iconName, item.title,
                     [tc, pressed](const ToolbarState &) { return bool(pressed) && tc->canInsertBlock(); }, never,
                     [pressed, controller] {
                         if (pressed)
                             pressed(*controller);
                     });
        }
    }
    return b.finish();
}

} // namespace zorv::richtext
