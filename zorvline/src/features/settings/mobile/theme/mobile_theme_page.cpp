/*
 * Lets the user change brightness, font size, theme colour, wallpaper and animations on the phone.
 * MobileThemeController mirrors the settings from the theme service and the config; its update
 * methods change the mirror, store or apply the value and call updateView(), which leads back to
 * MobileThemePage::build(). The page rebuilds its cards only when structureKey() changes and
 * otherwise lets sync() push values into the existing controls. Wallpaper choices go through a
 * bottom sheet that knows only callbacks, so the controller stays the single owner of the
 * wallpaper state.
 */
#include "features/settings/mobile/theme/mobile_theme_page.h"
#include "moc_mobile_theme_page.cpp"

#include "core/config/config_service.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_thumbnail.h"
#include "kit/settings/settings_value_slider.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_sheet_parts.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace zorv {

// ---- controller ----

const QList<MobileThemeColorRow> &MobileThemeController::themeColors() {
    // The list order is the order of the swatches on the page, and it decides ties in
    // nearestThemeColor(). The keys are what the config stores, so renaming one orphans stored
    // choices.
    static const QList<MobileThemeColorRow> rows{
        {QStringLiteral("blue"), 0xFF2196F3},  {QStringLiteral("green"), 0xFF4CAF50}, {QStringLiteral("purple"), 0xFF9C27B0},
        {QStringLiteral("orange"), 0xFFFF9800}, {QStringLiteral("red"), 0xFFF44336},  {QStringLiteral("pink"), 0xFFE91E63},
        {QStringLiteral("teal"), 0xFF009688},  {QStringLiteral("cyan"), 0xFF00BCD4},  {QStringLiteral("indigo"), 0xFF3F51B5},
        {QStringLiteral("amber"), 0xFFFFC107}, {QStringLiteral("black"), 0xFF212121}, {QStringLiteral("grey"), 0xFF757575},
        {QStringLiteral("white"), 0xFFFAFAFA},
    };
    return rows;
}

// Maps any colour back to a palette key by the smallest sum of red, green and blue differences;
// alpha is ignored. For 0xFF2090F0, blue (0xFF2196F3) gives 1 + 6 + 3 = 10 and indigo (0xFF3F51B5)
// gives 31 + 63 + 59 = 153, so blue wins.
QString MobileThemeController::nearestThemeColor(const ArgbColor &color) {
    const quint32 c = color.toArgb32();
    auto channel = [](quint32 argb, int shift) { return int((argb >> shift) & 0xFF); };
    // Three channels differ by at most 3 * 255 = 765, so the first row beats this start value and
    // the key cannot stay empty.
    quint64 best = std::numeric_limits<quint32>::max();
    QString key;
    for (const MobileThemeColorRow &row : themeColors()) {
        const quint64 distance = std::abs(channel(c, 16) - channel(row.argb, 16)) +
                                 std::abs(channel(c, 8) - channel(row.argb, 8)) + std::abs(channel(c, 0) - channel(row.argb, 0));
        // Strictly smaller, so of two equally near rows the earlier one is kept.
        if (distance < best) {
            best = distance;
            key = row.key;
        }
    }
    return key;
}

const QList<quint32> &MobileThemeController::maskColors() { return AppearanceSettingsController::maskColors(); }

void MobileThemeController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    loadSettings();
}

// Fills the fields from the theme service where it holds the value and from the config where it
// does not. Entries of the wrong type fall back to the defaults, so a damaged config still gives a
// usable page.
void MobileThemeController::loadSettings() {
    ThemeServiceImpl &theme = themeService();
    isDarkMode = theme.brightness == QStringLiteral("dark");
    // Converting NaN or infinity to int is undefined, so those become 16. Finite sizes are cut,
    // not rounded: 15.7 shows as 15.
    fontSize = std::isfinite(theme.fontSize) ? int(std::trunc(theme.fontSize)) : 16;
    std::optional<QString> key;
    // The service holds a colour, not a key, so the key is worked out from it. This also marks a
    // swatch when the colour was set elsewhere and is not in the palette.
    if (theme.primaryColor) {
        key = nearestThemeColor(*theme.primaryColor);
    } else {
        // Reached only while the service has no colour. A missing entry gives "blue" through the
        // default, a mistyped one through the reset key and value_or() below.
        try {
            key = configService().readConfig<QString>(themeColorKey, QStringLiteral("blue"));
        } catch (const ConfigTypeError &) {
            key.reset();
        }
    }
    themeColor = key.value_or(QStringLiteral("blue"));
    try {
        // The flag is read from the config alone, the same entry that updateEnableAnimations()
        // writes.
        enableAnimations = configService().readConfig<bool>(enableAnimationsKey, true).value_or(true);
    } catch (const ConfigTypeError &) {
        enableAnimations = true;
    }
    // The coroutine has no co_await and QCoro tasks start at once, so the wallpaper fields are
    // already filled when the updateView() below runs.
    fireAndForget(loadBackgroundData());
    updateView();
}

QCoro::Task<> MobileThemeController::loadBackgroundData() {
    ThemeServiceImpl &theme = themeService();
    currentBackgroundImage = theme.backgroundImage;
    // An unreadable history counts as empty: the current wallpaper is already set above, and the
    // page can still show it.
    try {
        backgroundImageHistory = theme.readHistoryBackgroundImages();
    } catch (...) {
        backgroundImageHistory.clear();
    }
    updateView();
    co_return;
}

// Writes the choice to the config for later starts and passes it to the theme service for the
// running app. The field is set first because sync() sets the switch from isDarkMode; an old value
// there would flip the switch back.
QCoro::Task<> MobileThemeController::updateDarkMode(bool value) {
    isDarkMode = value;
    configService().writeConfig<bool>(darkModeKey, value);
    themeService().setBrightness(value ? QStringLiteral("dark") : QStringLiteral("light"));
    updateView();
    co_return;
}

// The same three steps as for the dark mode: mirror, config, service. The size is not limited
// here; the page's slider keeps it between 12 and 20.
QCoro::Task<> MobileThemeController::updateFontSize(int size) {
    fontSize = size;
    configService().writeConfig<int>(fontSizeKey, size);
    themeService().setFontSize(double(size));
    updateView();
    co_return;
}

// The key goes to the config and its colour to the service. A key outside the palette is still
// stored and mirrored, but the loop finds no row, so the applied colour stays as it was. The key
// is taken by value, so the coroutine works on its own copy.
QCoro::Task<> MobileThemeController::updateThemeColor(QString key) {
    themeColor = key;
    configService().writeConfig<QString>(themeColorKey, key);
    for (const MobileThemeColorRow &row : themeColors())
        if (row.key == key) {
            themeService().setPrimaryColor(ArgbColor::fromArgb32(row.argb));
            break;
        }
    updateView();
    co_return;
}

// No service call here: the flag is only mirrored and stored. This is why it can be a plain
// function and not a task.
void MobileThemeController::updateEnableAnimations(bool value) {
    enableAnimations = value;
    configService().writeConfig<bool>(enableAnimationsKey, value);
    updateView();
}

QCoro::Task<> MobileThemeController::updateBackgroundImageOpacity(double value) {
    // The service is given a share from 0 to 1, so 1.2 becomes 1.0 and -0.1 becomes 0.0. No field
    // mirrors the opacity; the page reads it back from the service.
    themeService().setBackgroundImageOpacity(std::clamp(value, 0.0, 1.0));
    updateView();
    co_return;
}

// Nullopt removes the mask. Like the opacity, the mask is not mirrored, and sync() takes it from
// the service.
QCoro::Task<> MobileThemeController::updateBackgroundImageColor(std::optional<ArgbColor> color) {
    themeService().setBackgroundImageColor(color);
    updateView();
    co_return;
}

// A stored path is not enough, as the file may have been moved or deleted. The opacity and mask
// cards, the preview and the clear button all follow this answer, and so does structureKey().
bool MobileThemeController::wallpaperShown() const {
    return currentBackgroundImage && QFileInfo(*currentBackgroundImage).isFile();
}

// Forwards to the static helper of the same name in AppearanceSettingsController, so both settings
// pages share one way of storing pictures. Nullopt makes pickBackgroundImage() stop without a
// change.
QCoro::Task<std::optional<QString>> MobileThemeController::_saveImageToAppDirectory(QString picked) {
    std::optional<QString> saved = co_await AppearanceSettingsController::_saveImageToAppDirectory(picked);
    co_return saved;
}

QCoro::Task<> MobileThemeController::pickBackgroundImage() {
    // The picker may run its own event loop, and the copy below is awaited. The page and this
    // controller can be gone after either, so self is checked again after both.
    QPointer<MobileThemeController> self(this);
    try {
        std::function<QString(QWidget *)> picker = AppearanceSettingsController::imagePicker();
        const QString picked = picker ? picker(context) : QString();
        // An empty path covers a picker that returned no choice as well as a picker that is not
        // set.
        if (picked.isEmpty() || !self)
            co_return;
        const std::optional<QString> saved = co_await _saveImageToAppDirectory(picked);
        if (saved && self) {
            QCoro::Task<> select = selectBackgroundImage(*saved);
            co_await select;
        }
    } catch (...) {
        // A cancelled picker or a failed copy changes nothing and says nothing.
    }
}

// Makes a path the wallpaper, or drops it from the history if the file no longer exists. In the
// second case the current wallpaper is left alone.
QCoro::Task<> MobileThemeController::selectBackgroundImage(QString path) {
    ThemeServiceImpl &theme = themeService();
    if (QFileInfo(path).isFile()) {
        currentBackgroundImage = path;
        theme.setBackgroundImage(path);
        // The history holds a path once, so choosing an old entry again neither duplicates nor
        // moves it. Service and local list are changed together, because the sheet reads only the
        // local one.
        if (!backgroundImageHistory.contains(path)) {
            theme.addHistoryBackgroundImage(path);
            backgroundImageHistory.append(path);
        }
    } else {
        // Gone since the sheet was built: the stale entry goes instead.
        theme.removeHistoryBackgroundImage(path);
        backgroundImageHistory.removeAll(path);
    }
    updateView();
    co_return;
}

// Takes a path out of the history. If it is also the wallpaper in use, that is cleared too;
// otherwise the page would go on showing a picture the sheet no longer offers.
QCoro::Task<> MobileThemeController::removeBackgroundImage(QString path) {
    ThemeServiceImpl &theme = themeService();
    theme.removeHistoryBackgroundImage(path);
    backgroundImageHistory.removeAll(path);
    if (currentBackgroundImage == path) {
        currentBackgroundImage.reset();
        theme.setBackgroundImage(std::nullopt);
    }
    updateView();
    co_return;
}

// Clears the wallpaper but not the history, so the same picture can be chosen again from the
// sheet.
QCoro::Task<> MobileThemeController::clearBackgroundImage() {
    currentBackgroundImage.reset();
    themeService().setBackgroundImage(std::nullopt);
    updateView();
    co_return;
}

// Opens the wallpaper sheet and finishes when its popup closes. The callbacks hold the controller
// and the sheet weakly, because either may be destroyed while the popup is open or a callback is
// running.
QCoro::Task<> MobileThemeController::showBackgroundImagePicker() {
    // Without a living context or an overlay above it there is nowhere to show the sheet, and the
    // call ends quietly.
    QPointer<QWidget> where = context;
    ui::PopupOverlay *overlay = where ? ui::PopupOverlay::of(where) : nullptr;
    if (!overlay)
        co_return;
    QPointer<MobileThemeController> self(this);
    // The callbacks are needed to construct the sheet, yet have to refer to it. They share this
    // holder, which is filled right after the sheet is made.
    auto sheetRef = std::make_shared<QPointer<MobileBackgroundImagePickerSheet>>();
    // Looks up the popup from the sheet at the time of the call, since the sheet is not yet inside
    // one when this lambda is created. It does nothing once the sheet is gone.
    auto closeSheet = [sheetRef] {
        if (*sheetRef)
            if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(*sheetRef))
                popup->close();
    };
    MobileBackgroundImagePickerSheet::Callbacks callbacks;
    // Closes first, then picks, so the picker does not open over the sheet. Selecting and clearing
    // go the other way and close after the change is done.
    callbacks.pick = [self, closeSheet] {
        closeSheet();
        if (self)
            fireAndForget(self->pickBackgroundImage());
    };
    callbacks.select = [self, closeSheet](const QString &path) {
        if (!self)
            return;
        std::function<QCoro::Task<>()> run = [self, closeSheet, path]() -> QCoro::Task<> {
            QCoro::Task<> select = self->selectBackgroundImage(path);
            co_await select;
            closeSheet();
        };
        fireAndForget(run());
    };
    // Only the current path is handed to rebuild(); the shortened history comes through the
    // history function below.
    callbacks.remove = [self, sheetRef](const QString &path) {
        if (!self)
            return;
        std::function<QCoro::Task<>()> run = [self, sheetRef, path]() -> QCoro::Task<> {
            QCoro::Task<> remove = self->removeBackgroundImage(path);
            co_await remove;
            // The sheet stays open and shows the shorter history.
            if (self && *sheetRef)
                (*sheetRef)->rebuild(self->currentBackgroundImage);
        };
        fireAndForget(run());
    };
    callbacks.clear = [self, closeSheet] {
        if (!self)
            return;
        std::function<QCoro::Task<>()> run = [self, closeSheet]() -> QCoro::Task<> {
            QCoro::Task<> clear = self->clearBackgroundImage();
            co_await clear;
            closeSheet();
        };
        fireAndForget(run());
    };
    // A function and not a copy of the list: each rebuild of the sheet asks again and gets the
    // history as it is then. It returns an empty list if the controller has gone.
    std::function<QStringList()> history = [self] { return self ? self->backgroundImageHistory : QStringList(); };
    // The sheet gets the page as parent only while it is constructed, because it takes its surface
    // colour from the parent. It is then detached so that the bottom sheet host can take it over.
    auto *sheet = new MobileBackgroundImagePickerSheet(currentBackgroundImage, history, callbacks, where);
    sheet->setParent(nullptr);
    *sheetRef = sheet;
    auto *host = new DrawboardBottomSheetHost(sheet, MobileBackgroundImagePickerSheet::heightShare, true);
    host->setObjectName(QStringLiteral("MobileBackgroundImagePickerHost"));
    host->enableDragToClose({sheet->handle(), sheet->header()});
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(QColor(0, 0, 0, 87));
    QPointer<ui::PopupWindowWidget> guard(popup);
    // The popup lives in the overlay and would outlast the page, so it is closed when the page's
    // widget is destroyed. With the popup as receiver, the connection ends by itself if the popup
    // goes first.
    QObject::connect(where, &QObject::destroyed, popup, [guard] {
        if (guard)
            guard->close();
    });
    // Keeps this task pending for as long as the sheet is open.
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
}

// ---- swatches ----

namespace {

QColor mobileThemeFaintBorder(const QWidget *w) { return MobileKitColors::at(MobileKitColors::of(w).onSurfaceVariant, 22); }

// Fakes a soft glow with three discs, largest first. They reach 4.5, 3 and 1.5 pixels beyond the
// circle at opacities 0.1, 0.2 and 0.3, and since they overlap, the colour grows denser towards
// the rim.
void mobileThemePaintGlow(QPainter &p, const QRectF &circle, QColor color) {
    for (int i = 3; i >= 1; --i) {
        QColor c = color;
        c.setAlphaF(0.10f * float(4 - i));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(circle.adjusted(-i * 1.5, -i * 1.5, i * 1.5, i * 1.5));
    }
}

} // namespace

MobileThemeColorItem::MobileThemeColorItem(QColor color, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _color(color), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("MobileThemeColorItem"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
}

// sync() calls this for each swatch on every update, so an unchanged state returns early and
// causes no repaint.
void MobileThemeColorItem::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void MobileThemeColorItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 5 leaves a 30 pixel circle in the 40 pixel widget and gives the glow its 4.5
    // pixels without clipping.
    const QRectF circle = QRectF(rect()).adjusted(5, 5, -5, -5);
    if (_selected)
        mobileThemePaintGlow(p, circle, _color);
    // Set after the glow, which leaves its own brush and no pen on the painter.
    p.setBrush(_color);
    if (_selected)
        p.setPen(QPen(MobileKitColors::of(this).primary, 3));
    else
        p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.drawEllipse(circle);
    if (_selected)
        paintMobileIcon(p, circle.adjusted(7, 7, -7, -7), QStringLiteral("check"), Qt::white);
}

void MobileThemeColorItem::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the swatch does not count, so a press can be cancelled by sliding off
    // before letting go.
    if (_onTap && rect().contains(event->position().toPoint())) {
        const std::function<void()> tap = _onTap; // the call may rebuild the page
        tap();
    }
}

MobileThemeMaskItem::MobileThemeMaskItem(quint32 argb, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _argb(argb), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("MobileThemeMaskItem"));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
}

void MobileThemeMaskItem::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void MobileThemeMaskItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MobileKitColors colors = MobileKitColors::of(this);
    const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QColor color = QColor::fromRgba(_argb);
    // Alpha 0 marks the "no mask" swatch. Its colour would paint nothing, so it gets a neutral
    // fill instead.
    const bool none = color.alpha() == 0;
    if (_selected)
        mobileThemePaintGlow(p, circle, colors.primary);
    p.setBrush(none ? colors.surfaceContainerHighest : color);
    p.setPen(_selected ? QPen(colors.primary, 2.5) : QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.drawEllipse(circle);
    // The ban icon takes the place of the tick. When this swatch is selected, only the ring and
    // the glow show it.
    if (none)
        paintMobileIcon(p, circle.adjusted(6, 6, -6, -6), QStringLiteral("ban"), colors.onSurfaceVariant);
    else if (_selected)
        paintMobileIcon(p, circle.adjusted(6, 6, -6, -6), QStringLiteral("check"),
                        AppearanceSettingsController::contrastColor(color));
}

void MobileThemeMaskItem::mouseReleaseEvent(QMouseEvent *event) {
    if (_onTap && rect().contains(event->position().toPoint())) {
        // Called through a copy, since the tap may lead to a page rebuild that replaces this
        // swatch.
        const std::function<void()> tap = _onTap;
        tap();
    }
}

namespace {

// A small round button with one icon.
class MobileThemeRoundButton : public QWidget {
public:
    // Without a tap handler the button is a mere badge: it lets mouse events through to the widget
    // beneath. The tick on a history picture is used this way, so a tap on the tick still reaches
    // the picture.
    MobileThemeRoundButton(QString icon, QColor fill, QColor ink, double size, std::function<void()> onTap,
                           QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _fill(fill), _ink(ink), _onTap(std::move(onTap)) {
        setFixedSize(int(size), int(size));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TransparentForMouseEvents, !_onTap);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawEllipse(QRectF(rect()));
        // The inset grows with the button: at 22 pixels it is 4.84 per side, which leaves about 12
        // for the icon.
        const double inset = width() * 0.22;
        paintMobileIcon(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), _icon, _ink);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_onTap && rect().contains(event->position().toPoint())) {
            const std::function<void()> tap = _onTap;
            tap();
        }
    }

private:
    QString _icon;
    QColor _fill, _ink;
    std::function<void()> _onTap;
};

} // namespace

// One picture of the wallpaper history. Whether the file exists is checked once, here; later
// changes on disk show up only when the sheet is rebuilt. A missing file gets no tap handler,
// image or delete button and is painted as a placeholder.
MobileThemeHistoryItem::MobileThemeHistoryItem(QString path, bool selected, std::function<void()> onTap,
                                               std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _path(std::move(path)), _selected(selected), _exists(QFileInfo(_path).isFile()) {
    setObjectName(QStringLiteral("MobileThemeHistoryItem"));
    setMinimumSize(60, 60);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Marks the height as depending on the width, so that a layout asks for it and the cell can
    // follow its column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const MobileKitColors colors = MobileKitColors::of(parent);
    if (_exists) {
        _onTap = std::move(onTap);
        _image = new SettingsImageView(_path, QStringLiteral("image-off"), 24, 10, this);
        // The image covers nearly the whole item and would otherwise swallow the taps meant for
        // it.
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        _delete = new MobileThemeRoundButton(QStringLiteral("x"), QColor(0, 0, 0, 150), Qt::white, 22, std::move(onDelete), this);
        _delete->setObjectName(QStringLiteral("MobileThemeHistoryDelete"));
        setCursor(Qt::PointingHandCursor);
    }
    if (_selected) {
        _check = new MobileThemeRoundButton(QStringLiteral("check"), colors.primary, Qt::white, 22, {}, this);
        _check->setObjectName(QStringLiteral("MobileThemeHistoryCheck"));
    }
}

// There is no layout, as the buttons lie on top of the image. Delete sits at the top left and the
// tick at the top right: in an item 100 wide the tick starts at 100 - 22 - 6 = 72. Both are raised
// so the image cannot cover them.
void MobileThemeHistoryItem::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_image)
        _image->setGeometry(rect().adjusted(2, 2, -2, -2));
    if (_delete) {
        _delete->move(6, 6);
        _delete->raise();
    }
    if (_check) {
        _check->move(width() - _check->width() - 6, 6);
        _check->raise();
    }
}

void MobileThemeHistoryItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MobileKitColors colors = MobileKitColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (!_exists) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceContainerHighest);
        p.drawRoundedRect(box, 10, 10);
        // The icon takes 32% of the shorter side and is centred by stepping back half its size
        // from the middle.
        const double s = std::min(box.width(), box.height()) * 0.32;
        paintMobileIcon(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), QStringLiteral("image-off"),
                        colors.onSurfaceVariant);
    }
    // A selected item gets two lines: a wide, faint band just inside the edge, then the solid line
    // drawn at the end. The inset of 1.5 shifts the band inwards so that it shows beside the solid
    // line.
    if (_selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(MobileKitColors::at(colors.primary, 30), 5));
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
        p.setPen(QPen(colors.primary, 2.5));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(mobileThemeFaintBorder(this), 1));
    }
    // Both branches have set the pen and removed the brush, so this draws only the outline and the
    // placeholder fill underneath survives.
    p.drawRoundedRect(box, 10, 10);
}

void MobileThemeHistoryItem::mouseReleaseEvent(QMouseEvent *event) {
    if (_onTap && rect().contains(event->position().toPoint())) {
        const std::function<void()> tap = _onTap;
        tap();
    }
}

// ---- shared pieces ----

namespace {

// Asks for the scheme the widget is shown in, not for the controller's isDarkMode, so the cards
// match what is really on screen.
bool mobileThemeShownDark(const QWidget *w) { return schemeOf(w).brightness == Brightness::dark; }

// The settings slider is made at a fixed width: here it takes the row's free width.
void mobileThemeStretchSlider(SettingsSlider *slider) {
    // Both limits have to be replaced: a fixed width sets minimum and maximum alike, and an
    // expanding policy has no effect while they hold.
    slider->setMinimumWidth(120);
    slider->setMaximumWidth(QWIDGETSIZE_MAX);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A card of the page: a rounded surface at half opacity so that the wallpaper shows.
MobileSurfaceCard *mobileThemeCard(QWidget *child, const QWidget *context) {
    MobileSurfaceCard::Settings card;
    card.child = child;
    card.padding = QMarginsF(16, 14, 16, 14);
    card.color = mobileThemeShownDark(context) ? QColor(0x21, 0x21, 0x21, 128) : QColor(255, 255, 255, 128);
    card.borderColor = QColor(Qt::transparent);
    auto *c = new MobileSurfaceCard(std::move(card));
    c->setObjectName(QStringLiteral("MobileThemeCard"));
    return c;
}

// Icon in a tinted square, title over subtitle, the control at the end.
QWidget *mobileThemeSettingRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *control) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    MobileIconBox::Settings square;
    square.icon = icon;
    square.size = 40;
    square.iconSize = 22;
    box->addWidget(new MobileIconBox(square), 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    // With an ignored size hint, long titles and subtitles do not widen the row. The stretch of 1
    // gives them what the icon and the control leave over.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *titleText = new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    titleText->setObjectName(QStringLiteral("MobileThemeRowTitle"));
    column->addWidget(titleText);
    column->addWidget(new MobileKitText(subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2));
    box->addWidget(texts, 1, Qt::AlignVCenter);
    // Rows whose control sits on a line below, such as the font slider, pass null and let the
    // texts run to the edge.
    if (control)
        box->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// A button of a label with an icon: filled in the primary colour, outlined, or plain text.
enum class MobileThemeButtonKind { filled, outlined, text };

// Builds a button from a surface card, since the card brings the tap handling. The ink colours
// icon, label and outline; a filled button ignores it and writes white on the primary colour.
MobileSurfaceCard *mobileThemeButton(const QString &icon, const QString &label, MobileThemeButtonKind kind, QColor ink,
                                     std::function<void()> onTap, bool fullWidth) {
    const MobileKitColors colors = MobileKitColors::of(nullptr);
    const QColor text = kind == MobileThemeButtonKind::filled ? QColor(Qt::white) : ink;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // One stretch on each side centres icon and label when the button spans the width. Without
    // them a wide button would spread its contents.
    if (fullWidth)
        row->addStretch(1);
    row->addWidget(mobileAdaptiveIcon(icon, text, 18), 0, Qt::AlignVCenter);
    auto *caption = new MobileKitText(label, MobileTextStyle::labelLarge, true, MobileKitText::Role::custom, 1);
    caption->setColor(text);
    caption->setObjectName(QStringLiteral("MobileThemeButtonLabel"));
    row->addWidget(caption, 0, Qt::AlignVCenter);
    if (fullWidth)
        row->addStretch(1);
    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = kind == MobileThemeButtonKind::text ? QMarginsF(8, 6, 8, 6) : QMarginsF(16, 11, 16, 11);
    card.color = kind == MobileThemeButtonKind::filled ? colors.primary : QColor(Qt::transparent);
    card.borderColor = kind == MobileThemeButtonKind::outlined ? MobileKitColors::at(ink, 60) : QColor(Qt::transparent);
    card.onTap = std::move(onTap);
    auto *button = new MobileSurfaceCard(std::move(card));
    button->setObjectName(QStringLiteral("MobileThemeButton"));
    button->setProperty("label", label);
    return button;
}

// A picture box: the wallpaper cropped to fill, or a placeholder icon over its text.
QWidget *mobileThemePreviewBox(const std::optional<QString> &shownPath, const QString &placeholderIcon,
                               const QString &placeholderText, int height) {
    // The caller decides whether the file can be shown and passes nullopt if not, so the existence
    // test stays outside. The fixed height is the same with and without a picture, and the layout
    // does not jump when one is chosen.
    auto *box = new QWidget;
    box->setFixedHeight(height);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    const MobileKitColors colors = MobileKitColors::of(nullptr);
    if (shownPath) {
        auto *image = new SettingsImageView(*shownPath, QStringLiteral("image-off"), 28, 8);
        image->setObjectName(QStringLiteral("MobileThemeWallpaperImage"));
        // Lets taps fall through to the card around the picture, which on the page opens the
        // wallpaper sheet.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(image);
    } else {
        stack->addStretch(1);
        stack->addWidget(mobileAdaptiveIcon(placeholderIcon, colors.onSurfaceVariant, 32), 0, Qt::AlignHCenter);
        auto *text = new MobileKitText(placeholderText, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        text->setObjectName(QStringLiteral("MobileThemeWallpaperPlaceholder"));
        text->setAlignment(Qt::AlignHCenter);
        stack->addWidget(text);
        stack->addStretch(1);
    }
    return box;
}

} // namespace

// ---- wallpaper sheet ----

MobileBackgroundImagePickerSheet::MobileBackgroundImagePickerSheet(std::optional<QString> current,
                                                                   std::function<QStringList()> history,
                                                                   Callbacks callbacks, QWidget *parent)
    : QWidget(parent), _history(std::move(history)), _callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("MobileBackgroundImagePickerSheet"));
    setProperty("surface", MobileKitColors::of(parent).surface);
    // The outer layout is made once. rebuild() relies on it and only exchanges what it holds.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild(std::move(current));
}

// Discards the whole content and builds it anew: handle, header, preview, history grid and
// buttons. It runs from the constructor and again after a history entry was removed, with the
// wallpaper that is current by then.
void MobileBackgroundImagePickerSheet::rebuild(std::optional<QString> current) {
    QLayout *column = layout();
    QLayoutItem *old;
    // Taking the items out empties the layout at once. The widgets are hidden now but deleted
    // later, because this may be running inside a tap on one of them, such as a history item's
    // delete button.
    while ((old = column->takeAt(0))) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    // These point to widgets that are about to be deleted. _clear is reset here because it is
    // assigned again only when a wallpaper is shown.
    _items.clear();
    _clear = nullptr;
    const MobileKitColors colors = MobileKitColors::of(this);
    // A wallpaper whose file is gone is treated as none: placeholder in the preview and no clear
    // button.
    const bool shown = current && QFileInfo(*current).isFile();

    _handle = new MobileSheetHandle;
    _handle->setObjectName(QStringLiteral("MobileBackgroundImagePickerHandle"));
    column->addWidget(_handle);
    _header = new QWidget;
    _header->setObjectName(QStringLiteral("MobileBackgroundImagePickerHeader"));
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(20, 0, 12, 10);
    headerRow->setSpacing(10);
    headerRow->addWidget(mobileAdaptiveIcon(QStringLiteral("image"), colors.primary, 22), 0, Qt::AlignVCenter);
    headerRow->addWidget(new MobileKitText(QStringLiteral("壁纸"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1), 1);
    // The handlers below hold the sheet weakly, so a tap that arrives after its end does nothing.
    QPointer<MobileBackgroundImagePickerSheet> self(this);
    auto *close = new MobileThemeRoundButton(QStringLiteral("x"), MobileKitColors::at(colors.surfaceContainerHighest, 80),
                                             colors.onSurfaceVariant, 30, [self] {
                                                 if (self)
                                                     if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(self))
                                                         popup->close();
                                             });
    close->setObjectName(QStringLiteral("MobileBackgroundImagePickerClose"));
    _close = close;
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    column->addWidget(_header);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    // A bare widget paints no background of its own; with this flag it fills itself with the
    // palette's window colour and becomes the line.
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, colors.outlineVariant);
    divider->setPalette(pal);
    column->addWidget(divider);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 14, 16, 14);
    bodyColumn->setSpacing(12);
    auto *preview = mobileThemePreviewBox(shown ? current : std::nullopt, QStringLiteral("image-off"), QStringLiteral("暂无壁纸"), 150);
    MobileSurfaceCard::Settings frame;
    frame.child = preview;
    frame.color = MobileKitColors::at(colors.surfaceContainerHighest, 40);
    frame.borderColor = MobileKitColors::at(colors.onSurfaceVariant, 18);
    bodyColumn->addWidget(new MobileSurfaceCard(std::move(frame)));
    bodyColumn->addWidget(new MobileKitText(QStringLiteral("历史记录"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
    // Asked for at each rebuild, so a removed entry is missing from the new grid.
    const QStringList paths = _history ? _history() : QStringList();
    if (paths.isEmpty()) {
        auto *none = new MobileKitText(QStringLiteral("暂无历史记录"), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        none->setObjectName(QStringLiteral("MobileBackgroundImagePickerEmpty"));
        none->setAlignment(Qt::AlignHCenter);
        bodyColumn->addSpacing(12);
        bodyColumn->addWidget(none);
    } else {
        auto *grid = new QGridLayout;
        grid->setSpacing(10);
        for (int i = 0; i < paths.size(); ++i) {
            const QString path = paths[i];
            // Comparing the optional with the path is false when no wallpaper is set, so then no
            // item is marked.
            auto *item = new MobileThemeHistoryItem(
                path, current == path,
                [self, path] {
                    if (self && self->_callbacks.select)
                        self->_callbacks.select(path);
                },
                [self, path] {
                    if (self && self->_callbacks.remove)
                        self->_callbacks.remove(path);
                },
                this);
            _items << item;
            // Filled row by row in three columns: index 4 goes to row 1, column 1.
            grid->addWidget(item, i / 3, i % 3);
        }
        // Equal stretch on all three columns, used or not, so a single picture takes a third of
        // the width and not all of it.
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        bodyColumn->addLayout(grid);
    }
    bodyColumn->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidget(body);
    new MobileTouchScroll(scroll);
    column->addWidget(scroll);
    _body = body;

    // The buttons stand below the scroll area and not in it, so they stay in reach however long
    // the history is.
    auto *buttons = new QWidget;
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(16, 8, 16, 16);
    buttonColumn->setSpacing(8);
    auto *pick = mobileThemeButton(QStringLiteral("image-plus"), QStringLiteral("选择新图片"), MobileThemeButtonKind::filled,
                                   colors.primary, [self] {
                                       if (self && self->_callbacks.pick)
                                           self->_callbacks.pick();
                                   }, true);
    _pick = pick;
    buttonColumn->addWidget(pick);
    // With no picture on show there is nothing to clear, and the button is left out.
    if (shown) {
        auto *clear = mobileThemeButton(QStringLiteral("x"), QStringLiteral("清除壁纸"), MobileThemeButtonKind::outlined,
                                        colors.error, [self] {
                                            if (self && self->_callbacks.clear)
                                                self->_callbacks.clear();
                                        }, true);
        _clear = clear;
        buttonColumn->addWidget(clear);
    }
    column->addWidget(buttons);
}

void MobileBackgroundImagePickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintMobileSheetCard(p, QRectF(rect()), 22, MobileKitColors::of(this).surface);
}

// ---- page ----

MobileThemePage::MobileThemePage(MobileThemeController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileThemePage"));
    // The layout starts empty; the first build() finds no cards and fills it.
    setLayout(new QVBoxLayout);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The theme service's changes restyle the app: the page follows the new brightness.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // Runs after the current event, because the change may come from a control of this very
        // page that a rebuild would replace. The timer is bound to the page and is dropped if the
        // page goes first.
        QTimer::singleShot(0, this, [this] { build(); });
    });
}

QList<QWidget *> MobileThemePage::shownCards() const {
    QList<QWidget *> out;
    // isHidden() tells whether a card itself was hidden. It stays false for cards of a page that
    // is not on screen yet, where isVisible() would leave them all out.
    for (QWidget *card : _cards)
        if (card && !card->isHidden())
            out << card;
    return out;
}

// Holds what decides which widgets exist and how they are coloured: the shown brightness, whether
// a wallpaper is visible, and its path. Font size, opacity, mask and the chosen colour are left
// out, since sync() can update those in place. The path is inserted last, so a percent sign in a
// file name is not taken for a placeholder.
QString MobileThemePage::structureKey() const {
    auto *c = static_cast<MobileThemeController *>(controller());
    return QStringLiteral("%1|%2|%3")
        .arg(mobileThemeShownDark(this))
        .arg(c && c->wallpaperShown())
        .arg(c ? c->currentBackgroundImage.value_or(QString()) : QString());
}

void MobileThemePage::build() {
    // The view can be asked to build without a controller, for instance by the delayed call above.
    if (!controller())
        return;
    // The empty card list covers the first build. Apart from that, widgets are replaced only when
    // the key differs, which keeps a slider alive while it is being dragged.
    if (_builtKey != structureKey() || _cards.isEmpty())
        rebuildAll();
    sync();
}

// Copies the current values into the existing controls. It may run on every update, so it must not
// set off the handlers that write settings.
void MobileThemePage::sync() {
    auto *c = static_cast<MobileThemeController *>(controller());
    if (!c)
        return;
    ThemeServiceImpl &theme = themeService();
    if (_darkSwitch) {
        // setChecked() would emit toggled and send the value back as if the user had changed it,
        // with another write and another update.
        const QSignalBlocker block(_darkSwitch);
        _darkSwitch->setChecked(c->isDarkMode);
    }
    if (_animations) {
        const QSignalBlocker block(_animations);
        _animations->setChecked(c->enableAnimations);
    }
    const QString size = QString::number(c->fontSize);
    if (_fontValue)
        _fontValue->setText(size);
    // During a drag the slider itself is the source of the value. Setting it from here would work
    // against the finger; the number beside it still follows.
    if (_fontSlider && !_fontSlider->isDragging()) {
        _fontSlider->setValue(c->fontSize);
        _fontSlider->setLabel(size);
    }
    const QString opacity = QString::number(theme.backgroundImageOpacity, 'f', 1);
    if (_opacityValue)
        _opacityValue->setText(opacity);
    // As with the font slider, the text is updated during a drag but the thumb is left alone.
    if (_opacitySlider && !_opacitySlider->isDragging()) {
        _opacitySlider->setValue(theme.backgroundImageOpacity);
        _opacitySlider->setLabel(opacity);
    }
    // The key was attached to the swatch in rebuildAll(), so no parallel list of keys is needed.
    for (MobileThemeColorItem *item : _colors)
        item->setSelected(item->property("key").toString() == c->themeColor);
    // mask is 0 when none is set, which could equal the value of a fully transparent swatch. The
    // masked test keeps that from counting as a match, so no swatch is marked while no mask is
    // stored.
    const bool masked = theme.backgroundImageColor.has_value();
    const quint32 mask = masked ? theme.backgroundImageColor->toArgb32() : 0;
    for (MobileThemeMaskItem *item : _masks)
        item->setSelected(masked && mask == item->argb());
}

// Builds all cards into a new scroll area, puts it into the usual page frame and background, and
// only then removes the old content. Values are passed in at creation, before the handlers are
// connected, so building writes no setting.
void MobileThemePage::rebuildAll() {
    auto *c = static_cast<MobileThemeController *>(controller());
    // Recorded before the widgets are made, so the next build() compares against the state they
    // stand for.
    _builtKey = structureKey();
    // The handlers outlive this call and hold the controller weakly; each tests it before use.
    QPointer<MobileThemeController> owner(c);
    const MobileKitColors colors = MobileKitColors::of(this);
    const bool dark = mobileThemeShownDark(this);
    const bool wallpaper = c->wallpaperShown();
    _cards.clear();
    _colors.clear();
    _masks.clear();
    // These three exist only while a wallpaper is shown. sync() tests the pointers, so they must
    // not keep pointing into the content that is being removed.
    _opacitySlider = nullptr;
    _opacityValue = nullptr;
    _clearWallpaper = nullptr;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    // Cards appear in the order of the calls. The name is attached as a property, so a card can be
    // told apart without relying on its position.
    auto addCard = [&](QWidget *child, const QString &name) {
        MobileSurfaceCard *card = mobileThemeCard(child, this);
        card->setProperty("card", name);
        _cards << card;
        column->addWidget(card);
    };

    // 1. Dark mode.
    _darkSwitch = new SettingsSwitch(c->isDarkMode);
    _darkSwitch->setObjectName(QStringLiteral("MobileThemeDarkMode"));
    connect(_darkSwitch, &QAbstractButton::toggled, this, [owner](bool on) {
        if (owner)
            fireAndForget(owner->updateDarkMode(on));
    });
    addCard(mobileThemeSettingRow(QStringLiteral("moon"), QStringLiteral("深色模式"), QStringLiteral("使用深色主题"), _darkSwitch),
            QStringLiteral("darkMode"));

    // 2. Font size.
    {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(mobileThemeSettingRow(QStringLiteral("type"), QStringLiteral("字体大小"), QStringLiteral("调整界面字体大小"), nullptr));
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        _fontValue = new MobileKitText(QString::number(c->fontSize), MobileTextStyle::titleMedium, true, MobileKitText::Role::primary, 1);
        _fontValue->setObjectName(QStringLiteral("MobileThemeFontValue"));
        // A fixed width keeps the slider from shifting or resizing as the digits change.
        _fontValue->setFixedWidth(36);
        line->addWidget(_fontValue);
        SettingsSlider::Settings slider;
        slider.value = c->fontSize;
        slider.min = 12;
        slider.max = 20;
        // (20 - 12) / 8 = 1, so each stop is one whole size.
        slider.divisions = 8;
        slider.label = QString::number(c->fontSize);
        // The slider reports a double. It is rounded because cutting would turn 14.999 into 14 and
        // miss the stop.
        slider.onChanged = [owner](double value) {
            if (owner)
                fireAndForget(owner->updateFontSize(int(std::lround(value))));
        };
        _fontSlider = new SettingsSlider(slider);
        _fontSlider->setObjectName(QStringLiteral("MobileThemeFontSlider"));
        mobileThemeStretchSlider(_fontSlider);
        line->addWidget(_fontSlider, 1);
        v->addLayout(line);
        addCard(box, QStringLiteral("fontSize"));
    }

    // 3. Theme colour: the row that vanishes on the shown background is left out.
    {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        v->addWidget(mobileThemeSettingRow(QStringLiteral("palette"), QStringLiteral("主题颜色"), QStringLiteral("选择应用的主题颜色"), nullptr));
        auto *wrapHolder = new QWidget;
        auto *wrap = new SettingsWrapLayout(wrapHolder, 12, 12);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const MobileThemeColorRow &row : MobileThemeController::themeColors()) {
            if (row.key == (dark ? QStringLiteral("white") : QStringLiteral("black")))
                continue;
            const QString key = row.key;
            auto *item = new MobileThemeColorItem(QColor::fromRgba(row.argb), key == c->themeColor, [owner, key] {
                if (owner)
                    fireAndForget(owner->updateThemeColor(key));
            });
            item->setProperty("key", key);
            _colors << item;
            wrap->addWidget(item);
        }
        v->addWidget(wrapHolder);
        addCard(box, QStringLiteral("themeColor"));
    }

    // 4. Wallpaper.
    {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        v->addWidget(mobileThemeSettingRow(QStringLiteral("image"), QStringLiteral("壁纸"), QStringLiteral("选择应用背景图片"), nullptr));
        MobileSurfaceCard::Settings frame;
        // The path is passed only if its file exists, so a lost file shows the invitation to
        // choose a picture and not a broken image.
        frame.child = mobileThemePreviewBox(wallpaper ? c->currentBackgroundImage : std::nullopt, QStringLiteral("image-plus"),
                                            QStringLiteral("点击选择壁纸"), 160);
        frame.color = MobileKitColors::at(colors.surfaceContainerHighest, 35);
        frame.borderColor = MobileKitColors::at(colors.onSurfaceVariant, 18);
        frame.onTap = [owner] {
            if (owner)
                fireAndForget(owner->showBackgroundImagePicker());
        };
        auto *preview = new MobileSurfaceCard(std::move(frame));
        preview->setObjectName(QStringLiteral("MobileThemeWallpaperBox"));
        _wallpaperBox = preview;
        v->addWidget(preview);
        // Clearing leads to an update with a different structure key, and the rebuild drops this
        // button and the two wallpaper cards with it.
        if (wallpaper) {
            auto *clear = mobileThemeButton(QStringLiteral("x"), QStringLiteral("清除壁纸"), MobileThemeButtonKind::text, colors.error,
                                            [owner] {
                                                if (owner)
                                                    fireAndForget(owner->clearBackgroundImage());
                                            }, false);
            _clearWallpaper = clear;
            v->addWidget(clear, 0, Qt::AlignHCenter);
        }
        addCard(box, QStringLiteral("wallpaper"));
    }

    // Opacity and mask have no effect to show without a picture. Since wallpaperShown() is part of
    // the structure key, the cards come and go with the wallpaper.
    if (wallpaper) {
        ThemeServiceImpl &theme = themeService();
        // 5. Wallpaper opacity.
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(mobileThemeSettingRow(QStringLiteral("blend"), QStringLiteral("壁纸透明度"), QStringLiteral("调整壁纸的透明度"), nullptr));
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        const QString shownOpacity = QString::number(theme.backgroundImageOpacity, 'f', 1);
        _opacityValue = new MobileKitText(shownOpacity, MobileTextStyle::titleMedium, true, MobileKitText::Role::primary, 1);
        _opacityValue->setObjectName(QStringLiteral("MobileThemeOpacityValue"));
        _opacityValue->setFixedWidth(36);
        line->addWidget(_opacityValue);
        SettingsSlider::Settings slider;
        slider.value = theme.backgroundImageOpacity;
        slider.min = 0;
        slider.max = 1;
        // Steps of 1 / 20 = 0.05. The text beside it has one decimal, so neighbouring stops can
        // show the same number.
        slider.divisions = 20;
        slider.label = shownOpacity;
        slider.onChanged = [owner](double value) {
            if (owner)
                fireAndForget(owner->updateBackgroundImageOpacity(value));
        };
        _opacitySlider = new SettingsSlider(slider);
        _opacitySlider->setObjectName(QStringLiteral("MobileThemeOpacitySlider"));
        mobileThemeStretchSlider(_opacitySlider);
        line->addWidget(_opacitySlider, 1);
        v->addLayout(line);
        addCard(box, QStringLiteral("opacity"));

        // 6. Wallpaper mask.
        auto *maskBox = new QWidget;
        auto *mv = new QVBoxLayout(maskBox);
        mv->setContentsMargins(0, 0, 0, 0);
        mv->setSpacing(12);
        mv->addWidget(mobileThemeSettingRow(QStringLiteral("layers"), QStringLiteral("壁纸遮罩"),
                                            QStringLiteral("添加颜色遮罩减少壁纸干扰"), nullptr));
        auto *wrapHolder = new QWidget;
        auto *wrap = new SettingsWrapLayout(wrapHolder, 12, 12);
        wrap->setContentsMargins(0, 0, 0, 0);
        // The same rule as in sync(): without a stored mask no swatch starts out selected.
        const bool masked = theme.backgroundImageColor.has_value();
        const quint32 mask = masked ? theme.backgroundImageColor->toArgb32() : 0;
        for (quint32 argb : MobileThemeController::maskColors()) {
            auto *item = new MobileThemeMaskItem(argb, masked && mask == argb, [owner, argb] {
                if (!owner)
                    return;
                // The swatch of alpha 0 stands for no mask at all.
                std::optional<ArgbColor> color;
                // The top byte is the alpha: 0x80000000 >> 24 is 0x80 and gives a mask, 0x00FFFFFF
                // gives 0 and removes it.
                if ((argb >> 24) != 0)
                    color = ArgbColor::fromArgb32(argb);
                fireAndForget(owner->updateBackgroundImageColor(color));
            });
            _masks << item;
            wrap->addWidget(item);
        }
        mv->addWidget(wrapHolder);
        addCard(maskBox, QStringLiteral("mask"));
    }

    // 7. Animations.
    _animations = new SettingsSwitch(c->enableAnimations);
    _animations->setObjectName(QStringLiteral("MobileThemeAnimations"));
    connect(_animations, &QAbstractButton::toggled, this, [owner](bool on) {
        if (owner)
            owner->updateEnableAnimations(on);
    });
    addCard(mobileThemeSettingRow(QStringLiteral("sparkles"), QStringLiteral("启用动画"), QStringLiteral("启用界面过渡动画效果"), _animations),
            QStringLiteral("animations"));
    // Takes up the spare height on a tall screen, so the cards keep their size and stay at the
    // top.
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("MobileThemeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidget(content);
    new MobileTouchScroll(scroll);

    // Keep the reading place across a rebuild.
    int scrolled = 0;
    // The new scroll area has the same object name but is not yet a child of the page, so this
    // search finds the old one. It must therefore run before the new content is added and the old
    // one removed.
    if (auto *previous = findChild<QScrollArea *>(QStringLiteral("MobileThemeScroll")))
        scrolled = previous->verticalScrollBar()->value();
    QPointer<QWidget> page(this);
    MobileSettingsScaffold::Settings frame;
    frame.title = QStringLiteral("主题");
    frame.body = scroll;
    // Goes back only if the router has a page to return to, so a page opened as the first one
    // stays.
    frame.onBack = [page] {
        if (page && Routes::of(page.data()).canPop())
            Routes::of(page.data()).pop();
    };
    BackgroundContainer::Settings background;
    background.child = new MobileSettingsScaffold(frame);
    QLayoutItem *old;
    // Hidden at once, so old and new content are not seen together, and deleted later, because a
    // tap or toggle inside the old content may have led here.
    while ((old = layout()->takeAt(0))) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    layout()->addWidget(new BackgroundContainer(background));
    // The new content has no size until it is laid out, and a scroll bar with an empty range would
    // clamp the value to 0. The position is therefore set on the next pass of the event loop, and
    // not at all if the scroll area is gone by then.
    if (scrolled > 0)
        QTimer::singleShot(0, scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
}

} // namespace zorv
