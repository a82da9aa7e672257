/*
 * Builds a dialog that previews a note as a picture, lets the user pick a background colour and
 * padding, and hands PNG bytes to a callback on export. The colour and padding live in the dialog;
 * the swatches, the slider and the theme change them, and syncControls copies them to the
 * controls, the panel and the picture. placePicture then fits the picture into the panel, and runs
 * again when the panel resizes or the picture reports a change. Presets must be chosen before
 * syncControls, because rebuilt swatches start without a mark. Exporting is the last step: the
 * bytes are drawn first, then the dialog closes, then the callback runs.
 */
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "moc_rich_text_export_image_preview.cpp"

#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "features/note/desktop/detail/png/rich_text_export_picture.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// The values are 0xAARRGGBB, and fromRgba keeps the alpha byte: 0xFFFAFAFA gives an opaque (250,
// 250, 250).
QList<QColor> imagePreviewPresets(std::initializer_list<QRgb> values) {
    QList<QColor> out;
    for (QRgb v : values)
        out << QColor::fromRgba(v);
    return out;
}

// One preset colour: 32 × 32, radius 4; the chosen one has a 2-wide border in the primary colour.
class ImagePreviewSwatch : public QWidget {
public:
    ImagePreviewSwatch(QColor color, std::function<void(QColor)> onChoose, QWidget *parent = nullptr)
        : QWidget(parent), _color(color), _onChoose(std::move(onChoose)) {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setToolTip(color.name(QColor::HexArgb).toUpper());
        // The keyboard takes the same callback as the mouse, so both ways of choosing end in
        // chooseBackground.
        makeKeyboardTappable(this, [this] {
            if (_onChoose)
                _onChoose(_color);
        }, 4);
    }
    QColor color() const { return _color; }
    void setChosen(bool chosen) {
        if (_chosen != chosen) {
            _chosen = chosen;
            update();
        }
    }
    bool chosen() const { return _chosen; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged off the swatch and released outside chooses nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onChoose)
            _onChoose(_color);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double width = _chosen ? 2 : 1;
        const QColor border = _chosen ? DesktopLayoutTokens::primaryColor(currentDesktopTheme()) : QColor(0x9E, 0x9E, 0x9E);
        p.setPen(QPen(border, width));
        p.setBrush(_color);
        // A pen is centred on its path, so the path moves in by half the pen's width. With the
        // 2-wide border the inset is 1, and the whole stroke stays inside the 32 × 32 box instead
        // of being clipped.
        const double half = width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    }

private:
    QColor _color;
    std::function<void(QColor)> _onChoose;
    bool _chosen = false;
};

// The panel that shows the picture on the chosen background: it does not scroll, the
// picture's top is shown.
class ImagePreviewArea : public QWidget {
public:
    explicit ImagePreviewArea(QWidget *parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(80);
    }
    // A plain field: setting it does not repaint, so the writer must call update() afterwards, as
    // placePicture does.
    QColor background = Qt::white;
    // Lets the dialog place the picture again on a resize; the picture is in no layout and would
    // otherwise keep its old geometry.
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent *) override {
        if (resized)
            resized();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::line(currentDesktopTheme()), 1));
        p.setBrush(background);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

DesktopText *imagePreviewLabel(const QString &text) {
    return new DesktopText(text, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogBodyStyle(c); }, 1);
}

// The picture may be destroyed with the dialog while the folders load, so it is held by a QPointer
// and checked after the wait.
QCoro::Task<> imagePreviewLoadFolders(QPointer<RichTextExportPicture> picture) {
    SpaceAssetFolders folders = co_await SpaceAssetFolders::of(SpaceUtil::getCurrentSpaceId());
    if (picture)
        picture->setAssetFolders(std::move(folders));
}

} // namespace

// The first entry is the default background for the light theme, so the order matters. The list is
// built once, and the returned reference stays valid.
const QList<QColor> &RichTextExportImagePreview::lightPresets() {
    static const QList<QColor> presets = imagePreviewPresets(
        {0xFFFFFFFF, 0xFFFAFAFA, 0xFFF5F5F5, 0xFFF0F0F0, 0xFFEAEAEA, 0xFFE3E3E3, 0xFFDCDCDC, 0xFFD4D4D4, 0xFFCCCCCC,
         0xFFC5C5C5, 0xFFBEBEBE, 0xFFB8B8B8});
    return presets;
}

// As in the light list, the first entry is the default: 0xFF121212, not the black at the end.
const QList<QColor> &RichTextExportImagePreview::darkPresets() {
    static const QList<QColor> presets = imagePreviewPresets(
        {0xFF121212, 0xFF161616, 0xFF1A1A1A, 0xFF1E1E1E, 0xFF212121, 0xFF262626, 0xFF2A2A2A, 0xFF2E2E2E, 0xFF303030,
         0xFF333333, 0xFF0A0A0A, 0xFF000000});
    return presets;
}

RichTextExportImagePreview::RichTextExportImagePreview(std::vector<NoteExportBlock> blocks, OnSave onSave,
                                                       std::shared_ptr<richtext::ZorvRichTextMediaResolver> mediaResolver,
                                                       std::optional<QString> title, QWidget *parent)
    : QWidget(parent), _onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("RichTextExportImagePreview"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *area = new ImagePreviewArea;
    area->setObjectName(QStringLiteral("ExportImagePreviewArea"));
    _previewArea = area;
    // A child of the panel but in no layout: placePicture sets its geometry by hand, which lets
    // the panel show just the top of a long picture.
    _picture = new RichTextExportPicture(std::move(blocks), std::move(title), std::move(mediaResolver), area);
    column->addWidget(area, 1);
    column->addSpacing(16);

    auto *backgroundRow = new QHBoxLayout;
    backgroundRow->setSpacing(0);
    backgroundRow->addWidget(imagePreviewLabel(QStringLiteral("背景颜色")), 0, Qt::AlignVCenter);
    backgroundRow->addSpacing(8);
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // 36 is the 32 of a swatch plus the row's margins of 2 above and below.
    scroll->setFixedHeight(36);
    _swatchRow = new QWidget;
    auto *swatches = new QHBoxLayout(_swatchRow);
    swatches->setContentsMargins(0, 2, 0, 2);
    swatches->setSpacing(8);
    swatches->addStretch(1);
    scroll->setWidget(_swatchRow);
    scroll->setWidgetResizable(true);
    // A row wider than the dialog scrolls: the bar goes below the swatches instead of over them.
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll, [scroll](int min, int max) {
        scroll->setFixedHeight(36 + (max > min ? scroll->horizontalScrollBar()->sizeHint().height() : 0));
    });
    backgroundRow->addWidget(scroll, 1);
    column->addLayout(backgroundRow);
    column->addSpacing(16);

    auto *paddingRow = new QHBoxLayout;
    paddingRow->setSpacing(0);
    paddingRow->addWidget(imagePreviewLabel(QStringLiteral("内边距")), 0, Qt::AlignVCenter);
    paddingRow->addSpacing(8);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("ExportImagePadding"));
    _slider->setRange(0, 8); // 0 to 32 in steps of 4
    _slider->setPageStep(1);
    paddingRow->addWidget(_slider, 1);
    _paddingValue = imagePreviewLabel(QString());
    _paddingValue->setFixedWidth(40);
    _paddingValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paddingRow->addWidget(_paddingValue, 0, Qt::AlignVCenter);
    column->addLayout(paddingRow);
    // One slider step is 4 units of padding: step 3 gives 12. syncControls makes the reverse
    // conversion.
    connect(_slider, &QSlider::valueChanged, this, [this](int step) { setPadding(step * 4.0); });

    _cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
    });
    _export = new DesktopButton({
        .label = QStringLiteral("导出"),
        .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
    });
    QPointer<RichTextExportImagePreview> self(this);
    _cancel->setOnPressed([self] {
        if (self)
            closeDesktopDialog(self);
    });
    _export->setOnPressed([self] {
        if (self)
            self->exportPicture();
    });

    DesktopDialogFrameSettings settings;
    settings.title = QStringLiteral("导出预览");
    settings.icon = QStringLiteral("image");
    settings.content = content;
    settings.actions = {_cancel, _export};
    settings.width = dialogWidth;
    settings.height = 640; // fitted to the window when shown: the preview takes what is left
    _frame = new DesktopDialogFrame(settings, this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);

    connect(_picture, &RichTextExportPicture::changed, this, [this] { placePicture(); });
    // The colour and the swatches are renewed first; syncControls then marks the chosen one among
    // the new swatches and repaints.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        choosePresetForTheme();
        syncControls();
    });
    area->resized = [this] { placePicture(); };
    // Runs after the slider, the value label, the picture and the frame exist, since these two
    // calls use them without null checks.
    choosePresetForTheme();
    syncControls();
    fireAndForget(imagePreviewLoadFolders(_picture));
}

RichTextExportImagePreview::~RichTextExportImagePreview() = default;

QCoro::Task<> RichTextExportImagePreview::show(std::vector<NoteExportBlock> blocks, QWidget *context, OnSave onSave,
                                               std::shared_ptr<richtext::ZorvRichTextMediaResolver> mediaResolver,
                                               std::optional<QString> title) {
    // Shared, so that copying the std::function does not copy the blocks. The builder moves them
    // out, so it can give a full picture on its first call only.
    auto shared = std::make_shared<std::vector<NoteExportBlock>>(std::move(blocks));
    const QSize window = context && context->window() ? context->window()->size() : QSize(1200, 800);
    std::function<QWidget *()> build = [shared, onSave, mediaResolver, title, window]() -> QWidget * {
        auto *preview = new RichTextExportImagePreview(std::move(*shared), onSave, mediaResolver, title);
        preview->fitToWindow(window);
        return preview;
    };
    co_await showDesktopDialog(context, build, true);
}

// Keeps the current colour if the theme's list contains it, otherwise takes the list's first.
// Going from light to dark with white chosen gives 0xFF121212. A colour set through
// chooseBackground that is in neither list is replaced here too.
void RichTextExportImagePreview::choosePresetForTheme() {
    const QList<QColor> &presets = currentDesktopTheme().isDark() ? darkPresets() : lightPresets();
    if (!_chosen || !presets.contains(_background)) {
        _background = presets.first();
        _chosen = true;
    }
    // The swatches follow the theme's list.
    QLayout *row = _swatchRow->layout();
    for (QWidget *w : _swatches)
        w->deleteLater();
    // The old swatches still exist until the event loop deletes them; clearing the list now keeps
    // syncControls away from them.
    _swatches.clear();
    // Deleting a layout item does not delete its widget. This also removes the old stretch, so
    // stretches do not pile up with each theme change.
    while (row->count() > 0)
        delete row->takeAt(0);
    QPointer<RichTextExportImagePreview> self(this);
    for (const QColor &color : presets) {
        auto *swatch = new ImagePreviewSwatch(color, [self](QColor c) {
            if (self)
                self->chooseBackground(c);
        });
        row->addWidget(swatch);
        _swatches << swatch;
    }
    static_cast<QHBoxLayout *>(row)->addStretch(1);
}

// Accepts any colour; one that is not among the presets leaves every swatch unmarked.
void RichTextExportImagePreview::chooseBackground(const QColor &color) {
    _background = color;
    _chosen = true;
    syncControls();
}

void RichTextExportImagePreview::setPadding(double padding) {
    // Clamps to 0 to 32, then rounds to the nearest multiple of 4: 13 becomes 12, 14 becomes 16
    // and 50 becomes 32.
    const double stepped = std::round(std::clamp(padding, 0.0, 32.0) / 4) * 4;
    // The picture's own padding is compared too, so a picture that does not yet match is still
    // updated.
    if (stepped == _padding && _picture->padding() == stepped)
        return;
    _padding = stepped;
    syncControls();
}

void RichTextExportImagePreview::syncControls() {
    for (QWidget *w : _swatches) {
        auto *swatch = static_cast<ImagePreviewSwatch *>(w);
        swatch->setChosen(swatch->color() == _background);
    }
    {
        // Without the blocker, setValue would emit valueChanged and enter setPadding, and so this
        // method, again before the picture has its new padding.
        const QSignalBlocker block(_slider);
        _slider->setValue(int(std::lround(_padding / 4)));
    }
    const QString number = QString::number(int(std::lround(_padding)));
    _slider->setToolTip(number);
    _paddingValue->setText(number);
    static_cast<ImagePreviewArea *>(_previewArea)->background = _background;
    _picture->setBackgroundColor(_background);
    _picture->setPadding(_padding);
    placePicture();
}

void RichTextExportImagePreview::placePicture() {
    // 80 % of the window's width, at most 720, and never wider than the panel.
    const QWidget *top = window();
    // A dialog that is its own window cannot measure itself against an outer one, so 1200 stands
    // in until fitToWindow has supplied a size.
    const double windowWidth = !_windowSize.isEmpty() ? _windowSize.width() : (top && top != this ? top->width() : 1200);
    // For a window 1000 wide and a panel 760 wide, the candidates are 800, the cap of 720 and 758,
    // so the width is 720. The floor of 1 covers a panel not yet laid out, where width minus 2 may
    // be negative.
    const double width =
        std::max(1.0, std::min({windowWidth * 0.8, RichTextExportPicture::kMaxWidth, double(_previewArea->width() - 2)}));
    if (std::abs(_picture->pictureWidth() - width) > 0.5)
        _picture->setPictureWidth(width);
    // Inside the panel's border: the rest of a long picture is cut off here, not in the export.
    const int height = std::min(int(std::ceil(_picture->pictureHeight())), std::max(0, _previewArea->height() - 2));
    // Centred, and one pixel below the panel's top border: a width of 720 in a panel of 760 starts
    // at x = 20.
    _picture->setGeometry(int((_previewArea->width() - width) / 2), 1, int(std::ceil(width)), height);
    _previewArea->update();
    _picture->update();
}

// The frame's height is 80 % of the window's plus 130, but leaves at least 48 free and is not
// below 240. A window 1000 high gives 930; one 800 high gives 752, because 770 would exceed the
// limit.
void RichTextExportImagePreview::fitToWindow(QSize window) {
    _windowSize = window;
    // The content is at most 80 % of the window's height; the preview takes what is left.
    _frame->setFixedHeight(std::max(240, std::min(window.height() - 48, int(window.height() * 0.8) + 130)));
    // sizeHint reads the frame's height, so a surrounding layout has to be told that it changed.
    updateGeometry();
    placePicture();
}

void RichTextExportImagePreview::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Covers a dialog shown without an earlier fitToWindow call; a size already given is kept.
    if (_windowSize.isEmpty())
        if (const QWidget *top = window(); top && top != this)
            fitToWindow(top->size());
    placePicture();
}

QSize RichTextExportImagePreview::sizeHint() const {
    if (!_frame)
        return QWidget::sizeHint();
    return QSize(int(dialogWidth), _frame->height());
}

void RichTextExportImagePreview::exportPicture() {
    // A second press after a successful capture does nothing, so the callback cannot run twice.
    if (_saved)
        return;
    QByteArray png;
    try {
        // Drawn before anything closes: if this throws, the toast appears, _saved stays false and
        // the user can try again with other settings.
        png = _picture->renderPng(devicePixelRatioF());
    } catch (const std::exception &e) {
        showRichTextToast(QStringLiteral("导出失败：") + QString::fromUtf8(e.what()), this);
        return;
    }
    if (png.isEmpty())
        return; // no picture: the dialog stays
    _saved = true;
    // Copied to a local because closing may destroy this object; no member may be used after the
    // close.
    OnSave save = _onSave;
    closeDesktopDialog(this);
    // Started, not awaited: the dialog is gone while the caller saves.
    if (save)
        save(std::move(png));
}

} // namespace zorv
