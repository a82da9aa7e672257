/*
 * Lays out samples of the desktop kit's widgets on one page, fed with fixed texts and callbacks
 * that do nothing real, so a screenshot shows them together. The free functions build one section
 * apiece and return it without a parent; the page's constructor places the sections in columns,
 * and Qt's layouts then take ownership. Menus need a visible, laid-out page, so the first show
 * event schedules a delayed step that opens them and then prints where one colour swatch lies and
 * what colour it has. Theme changes reach the page through DesktopThemeContext, which is why most
 * colours are passed as functions of the theme and not as finished values.
 */
#include "debug/desktop_kit_gallery.h"
#include "moc_desktop_kit_gallery.cpp"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "kit/container/pattern_container.h"
#include "kit/theme/debug_brightness.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "kit/icons/lucide_icons.h"
#include "kit/search/search_text_highlight_widget.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

using GalleryTokens = DesktopLayoutTokens;
using GalleryTokenFn = QColor (*)(const DesktopTheme &);

// A filled square of a token's colour with its name under it.
class GallerySwatch : public QWidget {
public:
    // Keeps the function and not its result, so a repaint after a theme change asks for the colour
    // anew. Both a plain token function and a lambda fit the std::function parameter.
    GallerySwatch(QString name, std::function<QColor(const DesktopTheme &)> colour)
        : _name(std::move(name)), _colour(std::move(colour)) {
        // The height of 32 is the 20 of the chip, a gap of 1 and the 11 of the name's line, which
        // paintEvent starts at y 21.
        setFixedSize(40, 32);
        // The painted name may be cut to 40 pixels; the tooltip keeps it whole.
        setToolTip(_name);
        // update() is overloaded, so qOverload<> picks the form without arguments. With this as
        // receiver, the connection ends when the swatch is destroyed.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }
    QColor colour() const { return _colour(currentDesktopTheme()); }
    const QString &name() const { return _name; }
    // The coloured part in the swatch's own coordinates. Painting and the printed report both use
    // it, so the reported rectangle is the one that was filled.
    QRect chip() const { return QRect(0, 0, 40, 20); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const DesktopTheme &c = currentDesktopTheme();
        p.fillRect(chip(), colour());
        p.setPen(GalleryTokens::line(c, 0.2));
        // The half-pixel inset runs the outline through the centres of the outermost pixels, from
        // 0.5 to 39.5 across and 0.5 to 19.5 down, and so leaves the inside of the chip in the
        // pure token colour.
        p.drawRect(QRectF(chip()).adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(GalleryTokens::neutralMutedColor(c));
        // The metrics come from the same 9-pixel font the painter uses; measured with another
        // font, the name could be cut too early or overrun the width.
        p.drawText(QRect(0, 21, 40, 11), Qt::AlignCenter, QFontMetrics(f).elidedText(_name, Qt::ElideRight, 40));
    }

private:
    QString _name;
    std::function<QColor(const DesktopTheme &)> _colour;
};

// A section's title. The style is a function of the theme, so the text's colour isn't tied to the
// brightness at the time of building.
DesktopText *galleryCaption(const QString &text) {
    return new DesktopText(text, [](const DesktopTheme &c) {
        return DesktopTextStyle{GalleryTokens::neutralTextColor(c), 12.0, 700, std::nullopt, 0.0};
    }, 1);
}

// The smaller, muted text used for row and column names and as filler content. It sets no weight,
// unlike the caption's 700.
DesktopText *galleryNote(const QString &text) {
    return new DesktopText(text, [](const DesktopTheme &c) {
        return DesktopTextStyle{GalleryTokens::neutralMutedColor(c), 10.0, std::nullopt, std::nullopt, 0.0};
    }, 1);
}

// Puts a title over a body. Adding the body to the layout makes the returned box its parent, so a
// body belongs to one section; the box itself has no parent until the caller adds it to a layout.
QWidget *gallerySection(const QString &title, QWidget *body) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(galleryCaption(title));
    column->addWidget(body);
    return box;
}

// Builds the grid of colour swatches and hands the first one out through probe, which must not be
// null. The grid still owns that swatch. The page later casts the pointer back to GallerySwatch,
// so nothing of another type may be stored there.
QWidget *galleryTokens(QWidget **probe) {
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);
    // The order matters: the first entry becomes the probe whose colour is reported, and the
    // others fill the grid row by row.
    const QList<QPair<QString, GalleryTokenFn>> tokens = {
        {QStringLiteral("surfaceSoft"), &GalleryTokens::neutralSurfaceSoftColor},
        {QStringLiteral("text"), &GalleryTokens::neutralTextColor},
        {QStringLiteral("muted"), &GalleryTokens::neutralMutedColor},
        {QStringLiteral("faint"), &GalleryTokens::neutralFaintColor},
        {QStringLiteral("surface"), &GalleryTokens::neutralSurfaceColor},
        {QStringLiteral("hover"), &GalleryTokens::neutralSurfaceHoverColor},
        {QStringLiteral("pressed"), &GalleryTokens::neutralSurfacePressedColor},
        {QStringLiteral("raised"), &GalleryTokens::neutralSurfaceRaisedColor},
        {QStringLiteral("background"), &GalleryTokens::neutralBackgroundColor},
        {QStringLiteral("primary"), &GalleryTokens::primaryColor},
        {QStringLiteral("strong"), &GalleryTokens::primaryStrongColor},
        {QStringLiteral("pText"), &GalleryTokens::textColor},
        {QStringLiteral("pMuted"), &GalleryTokens::mutedColor},
        {QStringLiteral("blue"), &GalleryTokens::blueColor},
        {QStringLiteral("amber"), &GalleryTokens::amberColor},
        {QStringLiteral("violet"), &GalleryTokens::violetColor},
        {QStringLiteral("rose"), &GalleryTokens::roseColor},
    };
    int i = 0;
    for (const auto &[name, fn] : tokens) {
        auto *swatch = new GallerySwatch(name, fn);
        if (i == 0)
            *probe = swatch;
        // Nine swatches to a row: index 8 ends row 0, and index 9 starts row 1 at column 0.
        layout->addWidget(swatch, i / 9, i % 9);
        ++i;
    }
    // This token takes an amount besides the theme and so doesn't fit GalleryTokenFn; the lambda
    // fixes the amount at 0.86. After the 17 entries of the list i is 17, which puts it at row 1,
    // column 8, and fills the second row.
    auto *mix = new GallerySwatch(QStringLiteral("mix .86"), [](const DesktopTheme &c) {
        return GalleryTokens::neutralSurfaceMixColor(c, 0.86);
    });
    layout->addWidget(mix, i / 9, i % 9);
    return grid;
}

// Makes a sample button. A value in forced pins the look to those states, while nullopt leaves the
// button to its own state handling. With enabled false no press callback is set at all.
DesktopButton *galleryButton(const QString &icon, const QString &label, DesktopButton::StyleBuilder style,
                             std::optional<ControlStates> forced, bool enabled = true) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.label = label;
    s.style = std::move(style);
    // An empty lambda still counts as a callback, so the button has a handler though pressing it
    // changes nothing.
    if (enabled)
        s.onPressed = [] {};
    auto *b = new DesktopButton(std::move(s));
    if (forced)
        b->setForcedStates(*forced);
    return b;
}

// Shows one row per style and one column per state, with the same icon and label throughout. Row 0
// holds the state names and column 0 the style names, so the samples are shifted by one: style 1
// in state 1 (hover) lands in cell (2, 2).
QWidget *galleryButtonGrid(const QList<QPair<QString, DesktopButton::StyleBuilder>> &rows, const QString &icon,
                           const QString &label) {
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // Pressed is combined with hovered, since a pointer that presses a button is also over it.
    const QList<QPair<QString, ControlStates>> states = {
        {QStringLiteral("idle"), ControlStates()},
        {QStringLiteral("hover"), ControlStates(ControlState::hovered)},
        {QStringLiteral("pressed"), ControlStates(ControlState::pressed | ControlState::hovered)},
        {QStringLiteral("disabled"), ControlStates(ControlState::disabled)},
    };
    for (int col = 0; col < states.size(); ++col)
        grid->addWidget(galleryNote(states[col].first), 0, col + 1, Qt::AlignHCenter);
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(galleryNote(rows[r].first), r + 1, 0);
        for (int col = 0; col < states.size(); ++col) {
            // The disabled column gets both the forced state and a missing callback, so its look
            // and its behaviour agree.
            const bool disabled = states[col].second.testFlag(ControlState::disabled);
            grid->addWidget(galleryButton(icon, label, rows[r].second, states[col].second, !disabled), r + 1, col + 1,
                            Qt::AlignHCenter);
        }
    }
    return box;
}

// Two grids side by side: the first has icons without labels, the second a label without an icon.
QWidget *galleryButtons() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(galleryButtonGrid(
        {{QStringLiteral("titlebar"), [](const DesktopTheme &c) { return GalleryTokens::titlebarIconButtonStyle(c); }},
         {QStringLiteral("icon"), [](const DesktopTheme &c) { return GalleryTokens::iconButtonStyle(c); }},
         {QStringLiteral("selected"), [](const DesktopTheme &c) { return GalleryTokens::iconButtonStyle(c, false, true); }},
         {QStringLiteral("primary"), [](const DesktopTheme &c) { return GalleryTokens::iconButtonStyle(c, true, false); }}},
        QStringLiteral("pencil"), {}));
    row->addWidget(galleryButtonGrid(
        {{QStringLiteral("filled"), [](const DesktopTheme &c) { return GalleryTokens::primaryButtonStyle(c); }},
         {QStringLiteral("text"), [](const DesktopTheme &c) { return GalleryTokens::secondaryButtonStyle(c); }},
         {QStringLiteral("danger"), [](const DesktopTheme &c) { return GalleryTokens::dangerButtonStyle(c); }}},
        {}, QStringLiteral("确定")));
    // Takes the spare width, so the grids stay together at the left.
    row->addStretch(1);
    return box;
}

// Shows a few hand-picked names first and then those of the toolkit's glyph table. Some of the
// first names carry capitals, spaces or underscores on purpose of the sample and are passed on
// exactly as written.
QWidget *galleryIcons() {
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    QStringList names = {QStringLiteral("Trash"), QStringLiteral(" More_Vert "), QStringLiteral("check_circle"),
                         QStringLiteral("arrow up"), QStringLiteral("eraser"), QStringLiteral("refresh-cw"),
                         QStringLiteral("search"), QStringLiteral("chevron-down")};
    // Skips names already listed, including repeats within the table. The comparison is exact and
    // case-sensitive, so "Trash" wouldn't keep out "trash".
    for (const auto &[glyph, name] : ToolkitGlyphs::table())
        if (!names.contains(name))
            names.append(name);
    int i = 0;
    for (const QString &name : names) {
        auto *icon = new LucideIcon(name, 20);
        icon->setColorBuilder([] { return GalleryTokens::neutralMutedColor(currentDesktopTheme()); });
        icon->setToolTip(name);
        // Twelve icons to a row: index 14 goes to row 1, column 2.
        grid->addWidget(icon, i / 12, i % 12);
        ++i;
    }
    return box;
}

// The dialog is placed in the page like an ordinary child widget and isn't run as a modal window,
// so nothing waits for an answer from it.
QWidget *galleryDialog() {
    DesktopConfirmOptions options;
    options.danger = true;
    options.icon = QStringLiteral("trash-2");
    auto *dialog = new DesktopConfirmDialog(QStringLiteral("确认删除"), QStringLiteral("删除后无法恢复，确定删除吗？"),
                                            QStringLiteral("删除"), options);
    return dialog;
}

QWidget *gallerySurfaces() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // This row has no parent while it is filled. Its widgets get theirs when addLayout below hands
    // the row to the column, so that call can't be left out.
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new DesktopSurface({galleryNote(QStringLiteral("卡片")), QMarginsF(12, 8, 12, 8)}));
    row->addWidget(new DesktopSurface({galleryNote(QStringLiteral("选中的卡片")), QMarginsF(12, 8, 12, 8), true}));
    row->addWidget(new DesktopSurface(
        {galleryNote(QStringLiteral("强调色")), QMarginsF(12, 8, 12, 8), true, QColor(0xFF16897A)}));
    row->addStretch(1);
    column->addLayout(row);
    auto *tags = new LucideIcon(QStringLiteral("tags"), 20);
    tags->setColorBuilder([] { return GalleryTokens::primaryStrongColor(currentDesktopTheme()); });
    column->addWidget(new DesktopToolbar({tags, QStringLiteral("标签管理"),
                                          QStringLiteral("共 12 个标签"),
                                          {galleryButton(QStringLiteral("plus"), {}, [](const DesktopTheme &c) {
                                               return GalleryTokens::iconButtonStyle(c);
                                           }, std::nullopt),
                                           galleryButton(QStringLiteral("refresh-cw"), {}, [](const DesktopTheme &c) {
                                               return GalleryTokens::iconButtonStyle(c);
                                           }, std::nullopt)},
                                          40}));
    auto *lead = new LucideIcon(QStringLiteral("file-text"), 18);
    lead->setColorBuilder([] { return GalleryTokens::mutedColor(currentDesktopTheme()); });
    column->addWidget(new DesktopListItem(
        {QStringLiteral("项目周报"), QStringLiteral("昨天 18:20 · 3 个附件"), lead, nullptr, [] {}, {}}));
    // One segment is marked as current. The callbacks are empty, so nothing here moves the mark to
    // another segment.
    QList<DesktopSegmentedNavItem> items = {
        {QStringLiteral("概览"), QStringLiteral("layout-grid"), [] {}, true, std::nullopt},
        {QStringLiteral("趋势"), QStringLiteral("chart-line"), [] {}, false, std::nullopt},
        {QStringLiteral("明细"), QStringLiteral("list"), [] {}, false, std::nullopt}};
    column->addWidget(new DesktopSegmentedNav(items));
    column->addWidget(new DesktopEmptyState({QStringLiteral("inbox"), QStringLiteral("暂无数据"),
                                             QStringLiteral("新建一条记录后会显示在这里"), nullptr, QMarginsF(0, 4, 0, 0)}));
    return box;
}

// Builds the sidebar samples. The owner becomes the parent of the two text controllers, which are
// plain objects that no layout would adopt; the page passes itself, so they are freed with it.
QWidget *gallerySidebar(QObject *owner) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The lambda is called on the spot, so action is the finished button and the settings stay
    // local to it. The style ignores the theme argument because this token function takes none.
    auto *action = [] {
        DesktopButton::Settings s;
        s.icon = QStringLiteral("plus");
        s.tooltip = QStringLiteral("创建员工");
        s.iconSize = 16;
        s.onPressed = [] {};
        s.style = [](const DesktopTheme &) { return GalleryTokens::sidebarSectionActionButtonStyle(); };
        return new DesktopButton(std::move(s));
    }();
    column->addWidget(new DesktopSidebarSectionHeader(QStringLiteral("员工"), action));
    // The two headers differ in their flag, false and then true, so both states can be seen at
    // once.
    column->addWidget(new DesktopSidebarCollapsibleSectionHeader({QStringLiteral("会话"), false, [] {}, nullptr}));
    column->addWidget(new DesktopSidebarCollapsibleSectionHeader({QStringLiteral("已归档"), true, [] {}, nullptr}));
    // One controller stays empty and the other gets a text, to show the search field in both
    // conditions. Each clear callback captures its own controller, so clearing one field leaves
    // the other alone.
    auto *empty = new DesktopTextController(owner);
    auto *typed = new DesktopTextController(owner);
    typed->setText(QStringLiteral("周报"));
    column->addWidget(new DesktopSidebarSearchField({empty, QStringLiteral("搜索"), {}, {}, [empty] { empty->clear(); }}));
    column->addWidget(new DesktopSidebarSearchField(
        {typed, QStringLiteral("搜索"), {}, {}, [typed] { typed->clear(); }, false, true}));
    return box;
}

// The content has no margins, so the header can reach the panel's edges; the body below sets its
// own. The outer holder exists for the space around the panel.
QWidget *galleryPopupPanel() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *refresh = galleryButton(QStringLiteral("refresh-cw"), {}, [](const DesktopTheme &c) {
        return GalleryTokens::titlebarIconButtonStyle(c);
    }, std::nullopt);
    column->addWidget(new DesktopPopupHeader(QStringLiteral("同步任务"), QStringLiteral("cloud-sync"), {refresh}, [] {}));
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 8);
    list->addWidget(galleryNote(QStringLiteral("上传 3 条笔记 · 已完成")));
    column->addWidget(body);
    // Absorbs the height left over in the panel, so the header and the row stay at the top.
    column->addStretch(1);
    auto *holder = new QWidget;
    auto *pad = new QVBoxLayout(holder);
    pad->setContentsMargins(4, 2, 12, 16); // room for the panel's shadow
    pad->addWidget(new DesktopPopupPanel(content, 330, 96));
    return holder;
}

// The text holds the lower-case keyword in three spellings, inside "Zorvline", as "zorv" and as
// "ZORV", which shows how matching treats case and parts of words.
QWidget *galleryHighlight() {
    SearchTextHighlightWidget::Settings s;
    s.keyword = QStringLiteral("zorv");
    s.text = QStringLiteral("会议纪要：讨论了 Zorvline 的同步方案。下一步由 zorv 团队整理接口文档，并在周五前给出 ZORV 时间表。");
    s.highlightColor = colorAtAlpha(GalleryTokens::primaryColor(currentDesktopTheme()), 0.3);
    s.textColor = GalleryTokens::neutralTextColor(currentDesktopTheme());
    s.fontSize = 13;
    s.maxLines = 2;
    s.leadInLength = 8;
    auto *w = new SearchTextHighlightWidget(s);
    // This widget is given finished colours and not a function of the theme, so they must be
    // pushed again after a change. The alpha of 0.3 must match the one in the settings above, or
    // the highlight would change strength with the first theme change. With w as the context
    // object, the lambda can't run after the widget is gone.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, w, [w] {
        const DesktopTheme &c = currentDesktopTheme();
        w->setColours(colorAtAlpha(GalleryTokens::primaryColor(c), 0.3), GalleryTokens::neutralTextColor(c));
    });
    return w;
}

// Draws one labelled tile per entry of PatternTypes::all(), so a type added there appears here
// without a change to this function.
QWidget *galleryPatterns() {
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    int i = 0;
    for (PatternType type : PatternTypes::all()) {
        // With a cell of 10, the 80 by 80 tile has room for eight cells along a side, enough to
        // see the pattern repeat.
        auto *tile = new PatternContainer({nullptr, type, 10, std::nullopt});
        tile->setFixedSize(80, 80);
        auto *frame = new QWidget;
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        column->addWidget(tile);
        auto *label = galleryNote(PatternTypes::label(type));
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        // Eight tiles to a row: index 8 starts row 1.
        grid->addWidget(frame, i / 8, i % 8);
        ++i;
    }
    return box;
}

// Builds a sample login card without any login behind it: the button's callback is empty. The
// content has no parent until it is passed to the page frame as its child.
QWidget *galleryAuth() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new DesktopAuthHeader({QStringLiteral("登录"), QStringLiteral("使用邮箱登录以同步你的空间"),
                                             QStringLiteral("user"), nullptr, false}));
    column->addWidget(new DesktopAuthFieldLabel(QStringLiteral("邮箱")));
    column->addWidget(new DesktopAuthInfoBox(galleryNote(QStringLiteral("验证码已发送，请查收邮件")),
                                             QStringLiteral("mail"), true));
    column->addWidget(new DesktopAuthPrimaryButton({QStringLiteral("登录"), [] {}, false, QStringLiteral("log-in")}));
    DesktopAuthPageFrame::Settings s;
    s.child = content;
    s.maxWidth = 340;
    s.padding = 16;
    s.margin = 4;
    return new DesktopAuthPageFrame(s);
}

} // namespace

// Both paths are entered in two places, the route table for the path and Routes for the function
// that builds the page. The second path passes its brightness parameter on as text, unchecked
// here; the first leaves the constructor's default. The context argument is ignored, so the new
// page has no parent and the caller has to place it.
void DesktopKitGallery::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new DesktopKitGallery(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new DesktopKitGallery(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

// The brightness is set before any section is built, because galleryHighlight reads the current
// theme's colours while it is being made. The column layouts are filled without a parent and
// joined to the outer layout near the end, which gives their widgets this page as parent.
DesktopKitGallery::DesktopKitGallery(const QString &brightness, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopKitGallery"));
    // Shown, not stored: the setting comes back when the page goes.
    _brightness = std::make_unique<DebugBrightness>(brightness);
    // Columns A and B over the patterns, column C beside them all.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(14, 8, 14, 8);
    outer->setSpacing(18);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(18);

    auto *a = new QVBoxLayout;
    a->setSpacing(6);
    // Also sets _probe, which the delayed step in showEvent reads without a null check.
    a->addWidget(gallerySection(QStringLiteral("颜色 tokens"), galleryTokens(&_probe)));
    a->addWidget(gallerySection(QStringLiteral("按钮状态"), galleryButtons()));
    a->addWidget(gallerySection(QStringLiteral("对话框"), galleryDialog()));
    a->addStretch(1);

    auto *b = new QVBoxLayout;
    b->setSpacing(6);
    // An empty area that reserves room for the menus opened later, so that they needn't cover the
    // sections below. It has no layout, so its child is placed by hand: the anchor's host takes x
    // 0 to 190, and the second menu opens at x 200, leaving a gap of 10.
    _menuArea = new QWidget;
    _menuArea->setFixedSize(370, 170);
    _anchorHost = new QWidget(_menuArea);
    _anchorHost->setGeometry(0, 0, 190, 40);
    b->addWidget(gallerySection(QStringLiteral("菜单（锚定 / 位置）"), _menuArea));
    b->addWidget(gallerySection(QStringLiteral("图标"), galleryIcons()));
    b->addWidget(gallerySection(QStringLiteral("卡片、工具栏、列表、分段、空状态"), gallerySurfaces()));
    b->addStretch(1);

    columns->addLayout(a, 0);
    columns->addLayout(b, 0);
    // The stretch of 1 gives spare height to the two columns, which keeps the patterns at the
    // bottom.
    left->addLayout(columns, 1);
    left->addWidget(gallerySection(QStringLiteral("背景花纹（80 × 80，格 10）"), galleryPatterns()));

    auto *c = new QVBoxLayout;
    c->setSpacing(6);
    c->addWidget(gallerySection(QStringLiteral("侧栏"), gallerySidebar(this)));
    c->addWidget(gallerySection(QStringLiteral("弹出面板"), galleryPopupPanel()));
    c->addWidget(gallerySection(QStringLiteral("搜索高亮"), galleryHighlight()));
    auto *auth = gallerySection(QStringLiteral("登录卡片"), galleryAuth());
    // The card's section gets the height that is left in column C.
    c->addWidget(auth, 1);

    // With stretch 0 against 1, extra width goes to column C while the left part keeps to its
    // needs.
    outer->addLayout(left, 0);
    outer->addLayout(c, 1);
    // The page paints its own background from the theme, so it has to be repainted when the theme
    // changes.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// Closes the position menu first, since it is held by the popup overlay and not by the page. The
// brightness override is then dropped explicitly, after the menu, and doesn't depend on the order
// in which members are destroyed.
DesktopKitGallery::~DesktopKitGallery() {
    if (_positionMenu)
        _positionMenu->close();
    _brightness.reset();
}

// Fills the whole page, so the gaps between sections show the theme's background.
void DesktopKitGallery::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

// A widget can be shown many times, but the menus must be opened once. The flag is set before the
// delay starts, so hiding and showing the page within the 600 ms doesn't schedule a second run.
void DesktopKitGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    // The page may be deleted during the delay; the QPointer then turns null and the callback
    // returns early.
    QPointer<DesktopKitGallery> self(this);
    // Once laid out (and the theme has settled): open the menus and report the probe swatch.
    screenshotLater(std::chrono::milliseconds(600), this, [self] {
        if (!self)
            return;
        self->openMenus();
        // The cast holds because galleryTokens stores a GallerySwatch in the probe, and its list
        // isn't empty.
        auto *swatch = static_cast<GallerySwatch *>(self->_probe);
        // Moves the chip's corner from swatch to window coordinates; the size needs no mapping.
        // These are logical pixels, so in a capture at scale 2 the chip lies at twice the printed
        // numbers.
        const QRect chip = QRect(swatch->mapTo(swatch->window(), swatch->chip().topLeft()), swatch->chip().size());
        // The colour is printed as alpha, red, green, blue in eight hex digits, padded with zeros.
        // toUpper covers the prefix too: an opaque 16897A appears as 0XFF16897A.
        LogUtil::print(QStringLiteral("[DesktopKitGallery] swatch %1 %2 at %3,%4,%5,%6")
                           .arg(swatch->name(), QStringLiteral("0x%1").arg(swatch->colour().rgba(), 8, 16, QLatin1Char('0')).toUpper())
                           .arg(chip.x())
                           .arg(chip.y())
                           .arg(chip.width())
                           .arg(chip.height()));
    });
}

// Opens both menus. Runs from the delayed step after the first show, because the positions are
// taken from widgets that must already be laid out.
void DesktopKitGallery::openMenus() {
    // The anchored menu: a panel of rows under its trigger.
    auto *controller = new ui::CustomMenuController(this);
    ui::CustomMenuAnchor::Settings s;
    s.controller = controller;
    s.styleBuilder = [](QWidget *, bool) { return desktopMenuPanelStyle(currentDesktopTheme()); };
    // The rows are functions that create their widget on request. The archive row gets an empty
    // callback in place of a lambda, in line with its label, which says it is unavailable.
    s.items = {
        [](QWidget *) -> QWidget * { return desktopMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), [] {}); },
        [](QWidget *) -> QWidget * { return desktopMenuItem(QStringLiteral("copy"), QStringLiteral("复制链接"), [] {}); },
        [](QWidget *) -> QWidget * { return new DesktopMenuDivider; },
        [](QWidget *) -> QWidget * { return desktopMenuItem(QStringLiteral("archive"), QStringLiteral("归档（不可用）"), {}); },
        [](QWidget *) -> QWidget * {
            return desktopMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), [] {}, true);
        },
    };
    // The trigger toggles the menu through the controller it is given, so a click on it closes the
    // menu opened below.
    s.builder = [](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        DesktopButton::Settings b;
        b.icon = QStringLiteral("ellipsis");
        b.label = QStringLiteral("更多");
        b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        b.onPressed = [c] { c->isOpen() ? c->close() : c->open(); };
        return new DesktopButton(std::move(b));
    };
    // The host has no layout, so position and size are set by hand. A child added to a parent that
    // is already visible stays hidden until show() is called. The menu is opened last, when its
    // anchor has its final place.
    auto *anchor = new ui::CustomMenuAnchor(s, _anchorHost);
    anchor->move(0, 0);
    anchor->resize(anchor->sizeHint());
    anchor->show();
    controller->open();

    // The position menu, opened at a point to the right of it.
    const QPoint at = _menuArea->mapToGlobal(QPoint(200, 4));
    const DesktopTheme &theme = currentDesktopTheme();
    // The numbers 1 to 4 are the values the entries stand for when chosen; they differ so that a
    // choice could be told apart. The third entry's flags go with its label, which says it is
    // unavailable.
    QList<DesktopPopupMenuEntry> entries = {
        desktopPopupMenuItem(QStringLiteral("file-plus"), QStringLiteral("新建文档"), 1, {theme}),
        desktopPopupMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), 2, {theme}),
        desktopPopupMenuItem(QStringLiteral("folder-input"), QStringLiteral("移动到…（不可用）"), 3, {theme, false, false}),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), 4, {theme, true}),
    };
    // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
    // parameters into its own frame, while captures would stay in the lambda object, a temporary
    // that is gone while the coroutine still waits for the menu.
    fireAndForget([](QPointer<DesktopKitGallery> self, QList<DesktopPopupMenuEntry> entries,
                     DesktopMenuPosition position) -> QCoro::Task<> {
        if (!self)
            co_return;
        QWidget *context = self;
        DesktopMenuConstraints constraints;
        constraints.minWidth = 170;
        // Waits here until the menu closes. The choice is dropped, and the page isn't touched
        // after the wait, when it may already be gone.
        QVariant chosen = co_await showDesktopMenu(context, entries, position, constraints);
        Q_UNUSED(chosen);
    }(QPointer<DesktopKitGallery>(this), entries, DesktopMenuPosition::at(this, at)));
    // The coroutine runs at once up to its wait, so the position menu's popup should be in the
    // overlay by now. The last one is taken because the anchored menu was opened earlier. If there
    // is no overlay or no popup, the member stays unset and the destructor has nothing to close.
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
        if (!overlay->popups().isEmpty())
            _positionMenu = overlay->popups().last();
}

} // namespace zorv
