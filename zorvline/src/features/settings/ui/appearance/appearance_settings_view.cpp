/*
 * Draws the appearance page, its swatches and tiles, and the pattern and wallpaper pickers. The
 * page creates its controls on the first build, and later builds only write the controller's and
 * the theme service's values into them. Input takes the opposite way: a control calls the
 * controller, which stores the value and asks for a redraw. The wallpaper picker is a separate
 * dialog, so it listens to the controller itself and refreshes in sync. Callbacks hold QPointers
 * to the controller and the dialog, since either can go away before a callback runs.
 */
#include "features/settings/ui/appearance/appearance_settings_view.h"
#include "moc_appearance_settings_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/theme_service.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "features/settings/ui/theme_picker/desktop_theme_picker.h"
#include "kit/settings/settings_item.h"
#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_thumbnail.h"
#include "kit/settings/settings_value_slider.h"
#include "kit/container/pattern_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// Border of swatches and tiles: primary 2 when chosen, primary at 0.5 when hovered, else the divider.
QColor appearanceBorderColor(bool selected, bool hovered) {
    const DesktopTheme &t = currentDesktopTheme();
    const QColor primary = DesktopLayoutTokens::primaryColor(t);
    // Tested before the hover, so a chosen tile keeps its full border colour under the pointer.
    if (selected)
        return primary;
    if (hovered)
        return colorAtAlpha(primary, 0.5);
    return DesktopLayoutTokens::neutralLineColor(t, 0.3 * 0.4);
}

// The point is the disc's own top right corner. With an icon of 18 and the point (196, 4) the disc
// is 26 wide, from x 170 to 196, and the inset of 4 on each side leaves exactly 18 for the icon.
void appearanceCheckBadge(QPainter &p, const QPointF &topRight, double icon) {
    const DesktopTheme &t = currentDesktopTheme();
    const double d = icon + 8;
    const QRectF r(topRight.x() - d, topRight.y(), d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::primaryColor(t));
    p.drawEllipse(r);
    LucideIconRenderer::paint(p, r.adjusted(4, 4, -4, -4), LucideIconRequest{QStringLiteral("check"), icon, DesktopLayoutTokens::onPrimaryColor(t)});
}

// A dialog's header line: an optional icon tile, the title and the × button.
QWidget *appearanceDialogHeader(const QString &title, bool withIcon, QWidget *dialog, double titleSize) {
    // Created without a parent; the layout that the caller adds it to takes it over.
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    if (withIcon) {
        auto *tile = new SettingsTintBox(SettingsInk::primary(), 0.14, 0, 8);
        auto *tileBox = new QHBoxLayout(tile);
        tileBox->setContentsMargins(8, 8, 8, 8);
        tileBox->addWidget(settingsIcon(QStringLiteral("image"), 20, SettingsInk::primary()));
        box->addWidget(tile);
    }
    // The title takes all the spare width, which pushes the close button to the right edge.
    box->addWidget(settingsText(title, titleSize, 600, SettingsInk::text()), 1);
    QPointer<QWidget> d(dialog);
    box->addWidget(settingsIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [d] {
        if (d)
            closeDesktopDialog(d);
    }, 20));
    return row;
}

// Cells of equal width in `columns` columns, `spacing` apart, each width / aspect high.
class AppearanceGrid : public QWidget {
public:
    // Takes over the cells as children, so they are destroyed with the grid. The cells have no
    // layout and get their places in resizeEvent.
    AppearanceGrid(QList<QWidget *> cells, int columns, double aspect) : _cells(std::move(cells)), _columns(columns), _aspect(aspect) {
        for (QWidget *c : _cells)
            c->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The flag in the policy tells a surrounding layout or scroll area that the height depends
        // on the width. Without it the grid would be sized from its hint for a width of 560,
        // whatever its real width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // For 16 cells in 3 columns at aspect 0.85 and a width of 560, a cell is (560 - 24) / 3 =
    // 178.67 wide, and (16 + 2) / 3 gives 6 rows. The height is 6 * 178.67 / 0.85 + 60 = 1321.2,
    // rounded up to 1322 so that the last row is not cut. With no cells, max keeps the gap term at
    // 0 and the height is 0.
    int heightForWidth(int w) const override {
        const double cw = (w - 12.0 * (_columns - 1)) / _columns;
        const int rows = int((_cells.size() + _columns - 1) / _columns);
        return int(std::ceil(rows * cw / _aspect + 12.0 * std::max(0, rows - 1)));
    }
    QSize sizeHint() const override { return QSize(560, heightForWidth(560)); }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Must use the same width and gap formula as heightForWidth, or the rows no longer fit the
        // height that was asked for. Each cell is rounded from its exact position, so rounding
        // errors do not add up along a row. Cell 4 of a grid with 3 columns lands in column 1 of
        // row 1.
        const double cw = (width() - 12.0 * (_columns - 1)) / _columns;
        const double ch = cw / _aspect;
        for (int i = 0; i < _cells.size(); ++i)
            _cells.at(i)->setGeometry(QRectF((i % _columns) * (cw + 12), (i / _columns) * (ch + 12), cw, ch).toRect());
    }

private:
    QList<QWidget *> _cells;
    int _columns;
    double _aspect;
};

// The wallpaper dialog's body asks for no more than it needs, so its scroll view scrolls only
// when the dialog is shorter than that, and the history takes what is left otherwise.
class AppearanceWallpaperBody : public QWidget {
public:
    QSize sizeHint() const override { return minimumSizeHint(); }
    // Asks the layout for its least height at this width, not its preferred one, in keeping with
    // sizeHint.
    int heightForWidth(int width) const override {
        return layout() ? layout()->minimumHeightForWidth(width) : QWidget::heightForWidth(width);
    }
};

// The scroll area takes ownership of the content. Because it is resizable, the content gets the
// viewport's width, so a grid inside fits its cells to the width and needs no horizontal bar.
QScrollArea *appearanceScroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

void appearancePaintDialog(QWidget *w, double radius) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Moved in by half a pixel so that the border, 1 wide, fills whole pixels and stays inside the
    // widget.
    path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.1), 1));
    p.drawPath(path);
}

} // namespace

// ---- mask swatch

AppearanceMaskSwatch::AppearanceMaskSwatch(quint32 argb, std::function<void()> onTap, QWidget *parent)
    : SettingsPainted(parent), _argb(argb), _onTap(std::move(onTap)) {
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    // Eight hex digits with the alpha first, padded with zeros: 0x00FFFFFF reads #00FFFFFF.
    // Without the padding the alpha digits would be missing.
    setToolTip(QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper());
}

void AppearanceMaskSwatch::setSelected(bool selected) {
    _selected = selected;
    update();
}

QColor AppearanceMaskSwatch::borderColor() const { return appearanceBorderColor(_selected, _hovered); }
double AppearanceMaskSwatch::borderWidth() const { return _selected ? 2 : 1; }

void AppearanceMaskSwatch::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void AppearanceMaskSwatch::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// Acts on release and only while the pointer is still inside, so a press can be called off by
// dragging away.
void AppearanceMaskSwatch::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

void AppearanceMaskSwatch::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // fromRgba keeps the alpha byte; building a QColor directly from the number would make it
    // opaque, and the test for alpha 0 below would never hold.
    const QColor color = QColor::fromRgba(_argb);
    const double w = borderWidth();
    // A stroke lies half on each side of its path, so moving in by half its width keeps the circle
    // inside the 30 by 30 widget. A border of 2 gives an inset of 1.
    const QRectF circle = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // An invisible colour would look like an empty circle, so it is drawn as a soft disc with a
    // ban icon. Selection shows only in the border here.
    if (color.alpha() == 0) {
        p.setBrush(DesktopLayoutTokens::palette(t).surfaceSoft.toQColor());
        p.setPen(QPen(borderColor(), w));
        p.drawEllipse(circle);
        LucideIconRenderer::paint(p, QRectF(7, 7, 16, 16),
                                  LucideIconRequest{QStringLiteral("ban"), 16, colorAtAlpha(DesktopLayoutTokens::mutedColor(t), 0.5)});
        return;
    }
    // The colour over a checker so that its transparency shows.
    p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(t));
    // The disc underneath has no outline, so the half-transparent hover border is drawn once, with
    // the colour above it, and does not come out stronger.
    p.setPen(Qt::NoPen);
    p.drawEllipse(circle);
    p.setBrush(color);
    p.setPen(QPen(borderColor(), w));
    p.drawEllipse(circle);
    // The check is black or white by the mask colour alone; its alpha plays no part, so 0x60000000
    // still gets a white check.
    if (_selected)
        LucideIconRenderer::paint(p, QRectF(7, 7, 16, 16),
                                  LucideIconRequest{QStringLiteral("check"), 16, AppearanceSettingsController::contrastColor(color)});
}

// ---- pattern tile

AppearancePatternTile::AppearancePatternTile(QString type, QString name, bool selected, std::function<void()> onTap, QWidget *parent)
    : SettingsPainted(parent), _type(std::move(type)), _name(std::move(name)), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(_type);
    setCursor(Qt::PointingHandCursor);
    // The keyboard runs the same callback as a click. The selected state is fixed at construction,
    // which is enough because a choice closes the picker.
    makeKeyboardTappable(this, [this] {
        if (_onTap)
            _onTap();
    });
}

void AppearancePatternTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void AppearancePatternTile::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void AppearancePatternTile::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

// Works from the back to the front: surface, pattern and label inside a clip, then the badge and
// the border without it. The border comes last so that it covers the edges of the pattern and the
// label strip.
void AppearancePatternTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = _selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath outer;
    outer.addRoundedRect(box, 8, 8);
    p.fillPath(outer, DesktopLayoutTokens::neutralSurfaceColor(t));
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    p.save();
    // Keeps the square pattern and label strip within the rounded corners. The matching restore
    // comes before the badge and the border, which must not be clipped.
    p.setClipPath(inner);
    // A type that fromString does not know leaves the plain surface; the tile still shows its name
    // and can be chosen.
    if (const std::optional<PatternType> type = PatternTypes::fromString(_type)) {
        p.setRenderHint(QPainter::Antialiasing, false);
        paintPattern(p, *type, QSizeF(size()), 10, PatternColours::forBrightness(t.brightness));
        p.setRenderHint(QPainter::Antialiasing);
    }
    // The label strip along the bottom.
    QFont f = font();
    f.setPixelSize(scaledTextPixels(11));
    f.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
    // Measured from the scaled font, so the strip grows with the text size: a text height of 15
    // gives a strip of 27, with 6 above and 6 below the centred line.
    const double strip = QFontMetricsF(f).height() + 12;
    const QRectF label(0, height() - strip, width(), strip);
    p.fillRect(label, colorAtAlpha(DesktopLayoutTokens::neutralSurfaceSoftColor(t), 0.9));
    p.setFont(f);
    p.setPen(DesktopLayoutTokens::textColor(t));
    // The 8 taken off the width for eliding equals the insets of 4 on both sides. A smaller amount
    // would let a long name be cut off without its ellipsis.
    p.drawText(label.adjusted(4, 0, -4, 0), Qt::AlignCenter, QFontMetricsF(f).elidedText(_name, Qt::ElideRight, label.width() - 8));
    p.restore();
    if (_selected)
        appearanceCheckBadge(p, QPointF(width() - 4, 4), 18);
    p.setPen(QPen(appearanceBorderColor(_selected, _hovered), bw));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outer);
}

// ---- history tile

class AppearanceHistoryOverlay : public QWidget {
public:
    // Children are painted over their parent, so the tile could not draw a border or a badge on
    // top of its image child by itself. This second child does it and reads the tile's state. It
    // is owned by the tile, so the pointer stays valid for its whole life.
    explicit AppearanceHistoryOverlay(AppearanceHistoryTile *tile) : QWidget(tile), _tile(tile) {
        // It covers the whole tile; without this attribute it would take the clicks meant for the
        // tile below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The colours are looked up while painting, so a theme change only needs a repaint.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_tile->_selected)
            appearanceCheckBadge(p, QPointF(width() - 4, 4), 16);
        // Shown under the same two conditions under which the tile's release handler accepts a
        // click on it. Keep both in step, or an unseen button could remove an entry.
        if (_tile->_hovered && _tile->_exists) {
            const QRectF r = _tile->deleteRect();
            p.setPen(Qt::NoPen);
            // Black with an alpha of 153 out of 255, that is 0.6, so the white cross can be read
            // on a bright picture too.
            p.setBrush(QColor(0, 0, 0, 153));
            p.drawEllipse(r);
            LucideIconRenderer::paint(p, r.adjusted(4, 4, -4, -4), LucideIconRequest{QStringLiteral("x"), 16, QColor(Qt::white)});
        }
        const double bw = _tile->_selected ? 2 : 1;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 8, 8);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(appearanceBorderColor(_tile->_selected, _tile->_hovered), bw));
        p.drawPath(path);
    }

private:
    AppearanceHistoryTile *_tile;
};

AppearanceHistoryTile::AppearanceHistoryTile(QString path, bool selected, std::function<void()> onSelect, std::function<void()> onRemove,
                                             QWidget *parent)
    : QWidget(parent), _path(std::move(path)), _selected(selected), _exists(QFileInfo(_path).isFile()), _onSelect(std::move(onSelect)),
      _onRemove(std::move(onRemove)) {
    setObjectName(QFileInfo(_path).fileName());
    // The file is looked up once, when the tile is made. A tile without its file keeps the arrow
    // cursor and ignores clicks, even if the file comes back while the tile exists.
    setCursor(_exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _image = new SettingsImageView(_path, QStringLiteral("image-off"), 24, 7, this);
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the image, because a later sibling is stacked on top; in the other order the
    // image would hide the badge and the border.
    _overlay = new AppearanceHistoryOverlay(this);
}

void AppearanceHistoryTile::resizeEvent(QResizeEvent *) {
    _image->setGeometry(rect().adjusted(1, 1, -1, -1));
    _overlay->setGeometry(rect());
}

void AppearanceHistoryTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    // The tile paints nothing of its own here; a change of hover shows only when the overlay
    // repaints.
    _overlay->update();
}

void AppearanceHistoryTile::leaveEvent(QEvent *) {
    _hovered = false;
    _overlay->update();
}

void AppearanceHistoryTile::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !_exists)
        return;
    // Tested before the selection and left with a return: the delete circle lies on the tile, so
    // the same click would otherwise also choose the picture it has just removed.
    if (_hovered && deleteRect().contains(e->position().toPoint())) {
        if (_onRemove)
            _onRemove();
        return;
    }
    if (_onSelect)
        _onSelect();
}

// ---- pattern picker

AppearancePatternPicker::AppearancePatternPicker(AppearanceSettingsController *controller, QWidget *parent) : SettingsPainted(parent) {
    setObjectName(QStringLiteral("AppearancePatternPicker"));
    QPointer<AppearanceSettingsController> guard(controller);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(appearanceDialogHeader(QStringLiteral("选择背景花纹"), false, this, 16));
    column->addSpacing(8);
    column->addWidget(new DesktopDivider(1));
    column->addSpacing(16);
    QList<QWidget *> cells;
    QPointer<AppearancePatternPicker> self(this);
    for (const auto &[type, name] : AppearanceSettingsController::patternOptions()) {
        const QString chosen = type;
        // Stores the pattern first and then closes the dialog. Both pointers are tested
        // separately, so a picker whose controller is gone can still be closed by a click on a
        // tile.
        auto *tile = new AppearancePatternTile(type, name, controller->patternType == type, [guard, self, chosen] {
            if (guard)
                guard->updateBackgroundPattern(chosen);
            if (self)
                closeDesktopDialog(self);
        });
        _tiles << tile;
        cells << tile;
    }
    // The 16 patterns fill 6 rows of 3. An aspect of 0.85 makes a tile higher than wide, which
    // leaves room for the label strip.
    column->addWidget(appearanceScroll(new AppearanceGrid(cells, 3, 0.85)), 1);
}

void AppearancePatternPicker::paintEvent(QPaintEvent *) { appearancePaintDialog(this, 8); }

// ---- wallpaper picker

AppearanceWallpaperPicker::AppearanceWallpaperPicker(AppearanceSettingsController *controller, QWidget *parent)
    : SettingsPainted(parent), _controller(controller) {
    setObjectName(QStringLiteral("AppearanceWallpaperPicker"));
    QPointer<AppearanceWallpaperPicker> self(this);
    QPointer<AppearanceSettingsController> guard(controller);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(appearanceDialogHeader(QStringLiteral("背景图"), true, this, 18));
    column->addWidget(new DesktopDivider(24));
    // Below the header the dialog scrolls when the window leaves it too short for its body.
    auto *bodyScroll = new QScrollArea;
    bodyScroll->setObjectName(QStringLiteral("WallpaperPickerBody"));
    makeTransparentScrollArea(bodyScroll);
    makeThinScrollBars(bodyScroll);
    bodyScroll->setWidgetResizable(true);
    bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new AppearanceWallpaperBody;
    // From here on column means the layout of the scrolled body and outer the one of the dialog.
    // Whatever is added to column below, the buttons included, scrolls with the body.
    auto *outer = column;
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bodyScroll->setWidget(body);
    outer->addWidget(bodyScroll, 1);
    auto *previewBox = new SettingsTintBox([](const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceSoftColor(t); }, 1,
                                           0, 8);
    previewBox->setFixedHeight(140);
    auto *previewStack = new QVBoxLayout(previewBox);
    previewStack->setContentsMargins(1, 1, 1, 1);
    // The picture and the notice for no wallpaper share this box; sync shows exactly one of them.
    _preview = new SettingsImageView(QString(), QString(), 0, 7);
    previewStack->addWidget(_preview);
    _noWallpaper = new QWidget;
    auto *none = new QHBoxLayout(_noWallpaper);
    none->addStretch(1);
    none->addWidget(settingsIcon(QStringLiteral("image-off"), 32, SettingsInk::muted()));
    none->addWidget(settingsText(QStringLiteral("暂无背景图"), 13, 400, SettingsInk::muted()));
    none->addStretch(1);
    previewStack->addWidget(_noWallpaper);
    column->addWidget(previewBox);
    column->addSpacing(20);
    column->addWidget(settingsText(QStringLiteral("历史记录"), 14, 500, SettingsInk::muted()));
    column->addSpacing(12);
    // A lasting holder for the history: sync replaces what is inside, while its place and its
    // share of the height stay the same.
    _grid = new QWidget;
    _grid->setMinimumHeight(110); // a row of the history even when the body scrolls
    new QVBoxLayout(_grid);
    _grid->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_grid, 1);
    column->addSpacing(16);
    // Side by side, or one under the other in a narrow dialog, so their labels stay whole.
    auto *buttons = new SettingsAdaptiveRow(300, 12);
    buttons->setObjectName(QStringLiteral("BackgroundPickerButtons"));
    // Needs the controller as well as the picker, since the picker is the parent of the file
    // dialog. The task can run unattended because pickBackgroundImage catches its own exceptions.
    _pick = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("image"), .label = QStringLiteral("选择新图片")},
                           [guard, self] {
                               if (guard && self)
                                   fireAndForget(guard->pickBackgroundImage(self));
                           });
    // Tests only the controller: clearBackgroundImage accepts a null dialog and then just has
    // nothing to close.
    _clear = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("x"), .label = QStringLiteral("清除背景图")},
                            [guard, self] {
                                if (guard)
                                    guard->clearBackgroundImage(self);
                            });
    // Equal stretch and an expanding width give both buttons the same share of a row.
    for (DesktopButton *b : {_pick, _clear}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    column->addWidget(buttons);
    // The returned handle is kept because the destructor needs it to remove the listener again.
    _listener = controller->addListener([self] {
        if (self)
            self->sync();
    });
    // The listener only reports later changes, so the first state is filled in here. It has to
    // follow the creation of the preview, the grid and the clear button, all of which sync uses.
    sync();
}

AppearanceWallpaperPicker::~AppearanceWallpaperPicker() {
    // Without this the controller would keep a callback for each picker ever opened.
    if (_controller)
        _controller->removeListener(_listener);
}

// Brings the dialog in line with the controller. The preview and the clear button are cheap and
// set each time; the history tiles are rebuilt only when the list or the current picture has
// changed.
void AppearanceWallpaperPicker::sync() {
    AppearanceSettingsController *c = _controller;
    if (!c)
        return;
    const bool shown = c->wallpaperShown();
    _preview->setVisible(shown);
    _noWallpaper->setVisible(!shown);
    // Reading the path is allowed because shown is true only when one is set.
    _preview->setPath(shown ? *c->currentWallpaper : QString());
    // Depends on the path and not on the file, so a wallpaper whose file has disappeared can still
    // be cleared.
    _clear->setEnabled(c->currentWallpaper.has_value());
    // Skips the rebuild when nothing relevant changed, which keeps the scroll position and the
    // hover. _noHistory is null until the first run, so that run builds even when the empty list
    // equals the empty remembered one.
    if (_noHistory && c->history == _shownHistory && c->currentWallpaper == _shownCurrent)
        return;
    _shownHistory = c->history;
    _shownCurrent = c->currentWallpaper;
    QLayout *box = _grid->layout();
    // takeAt hands over the layout item but not the widget in it, so the two are disposed of
    // separately.
    while (QLayoutItem *item = box->takeAt(0)) {
        // Deleted later and not at once: the change may come from a click on one of these tiles,
        // whose handler is then still running.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old tiles are on their way out, so the list must not keep pointers to them.
    _tiles.clear();
    auto *empty = settingsText(QStringLiteral("暂无历史记录"), 13, 400, SettingsInk::muted());
    empty->setAlignment(Qt::AlignCenter);
    _noHistory = empty;
    if (c->history.isEmpty()) {
        box->addWidget(empty);
        return;
    }
    // With a history the notice is not put into the layout. The parent gives it an owner and it
    // stays hidden.
    empty->hide();
    empty->setParent(_grid);
    QPointer<AppearanceSettingsController> guard(c);
    QPointer<AppearanceWallpaperPicker> self(this);
    QList<QWidget *> cells;
    // An unset wallpaper compares unequal to every path, so no tile is then marked. The callbacks
    // copy the path, because the list they come from changes when an entry is removed.
    for (const QString &path : c->history) {
        auto *tile = new AppearanceHistoryTile(path, c->currentWallpaper == path, [guard, self, path] {
            if (guard)
                guard->selectBackgroundImage(self, path);
        }, [guard, path] {
            if (guard)
                guard->removeBackgroundImage(path);
        });
        _tiles << tile;
        cells << tile;
    }
    // Square cells: five pictures at a width of 400 are (400 - 36) / 4 = 91 wide, in two rows, 2 *
    // 91 + 12 = 194 high.
    box->addWidget(appearanceScroll(new AppearanceGrid(cells, 4, 1.0)));
}

void AppearanceWallpaperPicker::paintEvent(QPaintEvent *) { appearancePaintDialog(this, 12); }

// ---- page

AppearanceSettingsView::AppearanceSettingsView(AppearanceSettingsController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("AppearanceSettingsView"));
}

// Runs once, from the first build. It creates the controls with their starting values and connects
// them; build keeps them up to date afterwards.
void AppearanceSettingsView::buildOnce() {
    auto *c = static_cast<AppearanceSettingsController *>(controller());
    QPointer<AppearanceSettingsController> guard(c);
    // Turns a palette member into a function of the theme, so the colour is looked up again for
    // the theme in use and not fixed when the page is built.
    auto accent = [](ArgbColor DesktopThemePalette::*role) -> SettingsColor {
        return [role](const DesktopTheme &t) { return (DesktopLayoutTokens::palette(t).*role).toQColor(); };
    };
    _dark = new SettingsSwitch(c->darkMode);
    connect(_dark, &SettingsSwitch::toggled, this, [guard](bool on) {
        if (guard)
            guard->updateDarkMode(on);
    });
    // Left empty here; build puts the preview card in and exchanges it when the preset changes.
    _cardHolder = new QWidget;
    new QHBoxLayout(_cardHolder);
    _cardHolder->layout()->setContentsMargins(0, 0, 0, 0);
    // Eight divisions between 12 and 20 make steps of 1, so each stop is a whole font size.
    _font = new SettingsValueSlider(QString::number(c->fontSize),
                                    {.value = double(c->fontSize), .min = 12, .max = 20, .divisions = 8, .label = QString::number(c->fontSize),
                                     .onChanged = [guard](double v) {
                                         if (guard)
                                             guard->updateFontSize(int(v));
                                     }});
    // Capturing this is fine in these two button callbacks, because the buttons become children of
    // the view and go with it. The controller is not tied to the view in that way and is tested.
    _pattern = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("layout-grid"),
                               .label = AppearanceSettingsController::getPatternName(c->patternType), .iconSize = 16},
                              [this, guard] {
                                  if (guard)
                                      fireAndForget(guard->showPatternPicker(this));
                              });
    _wallpaper = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("upload"), .label = QStringLiteral("选择背景图"),
                                 .iconSize = 16},
                                [this, guard] {
                                    if (guard)
                                        fireAndForget(guard->showBackgroundPicker(this));
                                });
    _clearWallpaper = settingsIconButton(QStringLiteral("x"), QStringLiteral("清除背景图"), [guard] {
        if (guard)
            guard->clearWallpaper();
    }, 20);
    auto *wallpaperControls = new QWidget;
    auto *wallpaperRow = new QHBoxLayout(wallpaperControls);
    wallpaperRow->setContentsMargins(0, 0, 0, 0);
    wallpaperRow->setSpacing(8);
    wallpaperRow->addWidget(_wallpaper);
    wallpaperRow->addWidget(_clearWallpaper);
    // Read from the theme service, since the controller has no field for it. Twenty divisions
    // between 0 and 1 make steps of 0.05.
    const double opacity = themeService().backgroundImageOpacity;
    _opacity = new SettingsValueSlider(QString::number(opacity, 'f', 1),
                                       {.value = opacity, .min = 0, .max = 1, .divisions = 20, .label = QString::number(opacity, 'f', 1),
                                        .onChanged = [guard](double v) {
                                            if (guard)
                                                guard->updateBackgroundImageOpacity(v);
                                        }});
    auto *swatchBox = new QWidget;
    auto *swatchWrap = new SettingsWrapLayout(swatchBox, 8, 8, true);
    for (quint32 argb : AppearanceSettingsController::maskColors()) {
        auto *s = new AppearanceMaskSwatch(argb, [guard, argb] {
            if (!guard)
                return;
            // The shift leaves only the alpha byte. 0x00FFFFFF gives 0 and removes the mask, while
            // 0x80E3F2FD gives 0x80 and is set as it is.
            if ((argb >> 24) == 0)
                guard->updateBackgroundImageColor(std::nullopt);
            else
                guard->updateBackgroundImageColor(argb);
        });
        _swatches << s;
        swatchWrap->addWidget(s);
    }
    // The texts are UTF-8 literals, so they go through fromUtf8; a Latin-1 conversion would garble
    // the Chinese.
    auto row = [](const char *icon, const char *title, const char *description, QWidget *control, SettingsColor color, double max) {
        return new SettingsItem({.icon = QString::fromUtf8(icon), .title = QString::fromUtf8(title), .description = QString::fromUtf8(description),
                                 .trailing = control, .accentColor = std::move(color), .trailingMaxWidth = max});
    };
    QList<QWidget *> rows;
    rows << row("moon", "深色模式", "切换为更适合低光环境的深色主题。", _dark, accent(&DesktopThemePalette::violet), 140);
    rows << row("layout-grid", "桌面配色主题", "选择桌面端完整 palette，可与深浅模式独立组合。", _cardHolder,
                accent(&DesktopThemePalette::primary), 300);
    rows << row("heading", "字体大小", "调整界面文字尺寸，让列表、标题和正文更适合你的阅读距离。", _font, accent(&DesktopThemePalette::blue), 280);
    rows << row("image", "背景花纹", "选择界面背景的纹理样式，降低大面积空白带来的单调感。", _pattern, accent(&DesktopThemePalette::amber), 180);
    rows << row("image", "背景图", "选择应用背景图片，适合为桌面端工作区加入更强的个人风格。", wallpaperControls,
                accent(&DesktopThemePalette::blue), 220);
    // These two rows are kept in members because build hides them while no wallpaper is shown.
    // Their empty accent passes no colour function.
    _opacityRow = row("palette", "壁纸透明度", "调整壁纸的显示强度，避免干扰主要内容。", _opacity, {}, 280);
    _maskRow = row("layout-grid", "壁纸遮罩", "添加颜色遮罩来压低图片噪声，让前景内容保持清晰。", swatchBox, {}, 340);
    rows << _opacityRow << _maskRow;
    auto *section = new SettingsSection(new SettingsSectionTitle(QStringLiteral("界面外观"), QStringLiteral("调整主题、字体、背景和动效。"),
                                                                 QStringLiteral("palette")),
                                        rows);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(section);
    box->addStretch(1);
}

// Called for each update, so it must not create controls again or send values back to the
// controller. _dark doubles as the sign that buildOnce has run.
void AppearanceSettingsView::build() {
    auto *c = static_cast<AppearanceSettingsController *>(controller());
    if (!c)
        return;
    if (!_dark)
        buildOnce();
    {
        // setChecked would emit toggled and so call updateDarkMode, which writes the configuration
        // and asks for another update. The blocker lasts until the end of this block, so later
        // clicks are reported again.
        const QSignalBlocker quiet(_dark);
        _dark->setChecked(c->darkMode);
    }
    // The card gets its preset at construction, so a new scheme needs a new card; for other
    // updates the old one stays. It is deleted later so that a handler of its own that is still
    // running can finish.
    if (!_card || _cardScheme != c->schemeId) {
        if (_card)
            _card->deleteLater();
        QPointer<AppearanceSettingsController> guard(c);
        _card = new DesktopThemePreviewCard(c->desktopThemePreset(), true, [this, guard] {
            if (guard)
                fireAndForget(guard->showDesktopThemePicker(this));
        }, true);
        _cardScheme = c->schemeId;
        _cardHolder->layout()->addWidget(_card);
    }
    // Each step of a drag comes back here through updateFontSize. Setting the value then would
    // move the handle under the user's pointer, so only the text beside the slider follows during
    // a drag.
    if (!_font->slider()->isDragging()) {
        _font->slider()->setValue(c->fontSize);
        _font->slider()->setLabel(QString::number(c->fontSize));
    }
    _font->valueLabel()->setText(QString::number(c->fontSize));
    _pattern->setLabel(AppearanceSettingsController::getPatternName(c->patternType));
    // Asked once, so the clear button and both rows agree even if the file disappears in the
    // middle of this update.
    const bool shown = c->wallpaperShown();
    _clearWallpaper->setVisible(shown);
    _opacityRow->setVisible(shown);
    _maskRow->setVisible(shown);
    // Read again from the service on each pass, so a change made elsewhere shows up at the next
    // update.
    const double opacity = themeService().backgroundImageOpacity;
    if (!_opacity->slider()->isDragging())
        _opacity->slider()->setValue(opacity);
    _opacity->valueLabel()->setText(QString::number(opacity, 'f', 1));
    _opacity->slider()->setLabel(QString::number(opacity, 'f', 1));
    const std::optional<ArgbColor> mask = themeService().backgroundImageColor;
    // Compares all 32 bits, alpha included, so 0x80FFFFFF and 0x60FFFFFF are told apart although
    // both are white.
    for (AppearanceMaskSwatch *s : _swatches)
        s->setSelected(mask && mask->toArgb32() == s->argb());
}

} // namespace zorv
