#include "features/note/desktop/card/note_card.h"
#include "moc_note_card.cpp"
#include "kit/theme/text_scale.h"

#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_menu.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_card_preview.h"
#include "parts/editor/widget/image_card.h"
#include "kit/search/search_text_highlight_widget.h"
#include "zorv_ui/painting_bands.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPen>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorv {

namespace {

DesktopTextStyle noteCardTextStyle(double size, int weight, QColor color, std::optional<double> height = {}) {
    DesktopTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.height = height;
    return s;
}

// The tags, wrapped, painted as one widget: 6 apart in a line, 4 between lines.
class NoteCardChips : public QWidget {
public:
    explicit NoteCardChips(QStringList texts) : _texts(std::move(texts)) {
        setObjectName(QStringLiteral("NoteCardChips"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QStringList &texts() const { return _texts; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(std::ceil(layoutFor(w).height)); }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(chipFont());
        p.setPen(colorAtAlpha(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 0.82));
        const Layout l = layoutFor(width());
        for (int i = 0; i < _texts.size(); ++i)
            p.drawText(l.rects[i], Qt::AlignLeft | Qt::AlignVCenter, l.shown[i]);
    }

private:
    struct Layout {
        QList<QRectF> rects;
        QStringList shown;
        double height = 0;
    };
    static QFont chipFont() {
        QFont f = QFont();
        f.setPixelSize(scaledTextPixels(12));
        f.setWeight(QFont::DemiBold);
        return f;
    }
    Layout layoutFor(int width) const {
        Layout l;
        const QFontMetricsF fm(chipFont());
        const double lineHeight = std::ceil(12 * 1.3);
        double x = 0, y = 0;
        for (const QString &t : _texts) {
            const QString shown = fm.elidedText(t, Qt::ElideRight, std::max(1, width));
            const double w = std::min<double>(fm.horizontalAdvance(shown), width);
            if (x > 0 && x + w > width) {
                x = 0;
                y += lineHeight + NoteCard::chipRunSpacing;
            }
            l.rects.append(QRectF(x, y, w + 1, lineHeight));
            l.shown.append(shown);
            x += w + NoteCard::chipSpacing;
        }
        l.height = _texts.isEmpty() ? 0 : y + lineHeight;
        return l;
    }
    QStringList _texts;
};

// A box of fixed height whose child fills it with rounded corners on the surface colour.
class NoteCardMediaBox : public QWidget {
public:
    NoteCardMediaBox(QWidget *child, QSize size) {
        if (size.width() > 0)
            setFixedWidth(size.width());
        setFixedHeight(size.height());
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(currentDesktopTheme()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The first video at the card's width: 16 / 9 unless the video gives its own ratio.
class NoteCardVideo : public QWidget {
public:
    explicit NoteCardVideo(ZorvLineRichTextVideoCardPreview::Fields fields, std::optional<double> ratio)
        : _ratio(ratio) {
        setObjectName(QStringLiteral("NoteCardVideo"));
        _preview = new ZorvLineRichTextVideoCardPreview(std::move(fields), this);
        // Nothing on the card plays the video: a click reaches the card.
        _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(NoteCard::videoHeight(w, _ratio)); }
    QSize sizeHint() const override { return {280, heightForWidth(280)}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        setFixedHeight(heightForWidth(width()));
        _preview->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(currentDesktopTheme()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    std::optional<double> _ratio;
    ZorvLineRichTextVideoCardPreview *_preview;
};

// Once given a width, the face prefers its height at that width. A widget's default is its height
// at the width of its lines unwrapped, which lays every text of the face out again at a width that
// no card of the list is given.
class NoteCardFace : public QWidget {
public:
    explicit NoteCardFace(QWidget *parent) : QWidget(parent) {}
    QSize sizeHint() const override {
        return testAttribute(Qt::WA_Resized) ? QSize(width(), heightForWidth(width())) : QWidget::sizeHint();
    }
};

// The snippet of a search card, wrapped to the card's width: its preferred size, which only the
// face's layout reads to share out the width, is forty average characters wide and one line high
// (the least it shows), without laying its text out at a width no card has.
class NoteCardSnippet : public SearchTextHighlightWidget {
public:
    using SearchTextHighlightWidget::SearchTextHighlightWidget;
    QSize sizeHint() const override {
        return QSize(int(std::ceil(40 * QFontMetricsF(textFont()).averageCharWidth())), minimumSizeHint().height());
    }
};

// An icon button whose colours are drawn at the card's button opacity (no graphics
// effect: twenty cards would each paint their buttons off screen first).
DesktopButton *noteCardIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                  std::function<double()> opacity) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.iconSize = 20;
    s.tooltip = tooltip;
    s.style = [opacity](const DesktopTheme &t) {
        const DesktopButtonStyle base = DesktopLayoutTokens::iconButtonStyle(t);
        DesktopButtonStyle faded = base;
        auto fade = [opacity](QColor c) {
            c.setAlphaF(c.alphaF() * opacity());
            return c;
        };
        faded.iconColor = [base, t, fade](ControlStates st) -> std::optional<QColor> { return fade(base.resolvedIcon(st, t)); };
        faded.foregroundColor = [base, t, fade](ControlStates st) -> std::optional<QColor> {
            return fade(base.resolvedForeground(st, t));
        };
        faded.overlayColor = [base, t, fade](ControlStates st) -> std::optional<QColor> {
            return fade(base.resolvedOverlay(st, t));
        };
        faded.backgroundColor = [base, t, fade](ControlStates st) -> std::optional<QColor> {
            return fade(base.resolvedBackground(st, t));
        };
        return faded;
    };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(std::move(s));
}

} // namespace

NoteCard::NoteCard(NoteCardController *controller, std::optional<QString> searchText, std::function<void()> onTap,
                   bool isSelected, QWidget *parent)
    : ui::MvcView(controller, parent), _searchText(std::move(searchText)), _onTap(std::move(onTap)),
      _isSelected(isSelected), _fade(new QVariantAnimation(this)), _menu(new NoteCardMenu(this, controller)) {
    setObjectName(QStringLiteral("NoteCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    _column = new QVBoxLayout(this);
    // 12 inside the face, 8 below each card.
    _column->setContentsMargins(12, 12, 12, 12 + 8);
    _column->setSpacing(8);
    _fade->setDuration(150);
    _fade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyButtonsOpacity(v.toDouble()); });
    // The keyword's text takes its colours when the face is built: each frame of a theme
    // change gives it the colours of that frame.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        if (auto *highlight = qobject_cast<SearchTextHighlightWidget *>(_highlight.data())) {
            const DesktopTheme &t = currentDesktopTheme();
            highlight->setColours(DesktopLayoutTokens::primaryColor(t), DesktopLayoutTokens::neutralTextColor(t));
        }
    });
}

NoteCard::~NoteCard() = default;

// A face made for a card on screen shows a turn later, when the layout shows it: until then the
// card's height is the face's all the same.
int NoteCard::heightForWidth(int width) const {
    if (!_face)
        return QWidget::heightForWidth(width);
    const QMargins m = _column->contentsMargins();
    const int inner = std::max(1, width - m.left() - m.right());
    const int face = _face->hasHeightForWidth() ? _face->heightForWidth(inner) : _face->sizeHint().height();
    return m.top() + m.bottom() + std::max(0, face);
}

// At the width the list gave it, its height there (which is also its least height, the card's
// vertical policy being Minimum); before that, a widget's default.
QSize NoteCard::sizeHint() const {
    if (!_face || !testAttribute(Qt::WA_Resized))
        return ui::MvcView::sizeHint();
    return QSize(width(), heightForWidth(width()));
}

void NoteCard::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // The preferred height is the one at the width: a new width asks for it again.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

void NoteCard::placeFace() {
    if (!isVisible() || !_face)
        return;
    if (_face->isHidden() && !_face->testAttribute(Qt::WA_WState_ExplicitShowHide))
        _face->show();
    if (QLayout *inner = _face->layout())
        inner->activate();
    _column->activate();
}

NoteCardController *NoteCard::cardController() const { return static_cast<NoteCardController *>(controller()); }

void NoteCard::setInputs(std::optional<QString> searchText, bool isSelected, std::function<void()> onTap) {
    _onTap = std::move(onTap);
    if (isSelected != _isSelected) {
        // Only the frame shows the selection.
        _isSelected = isSelected;
        update();
    }
    if (searchText == _searchText)
        return;
    const bool wasSearch = isSearchMode();
    _searchText = std::move(searchText);
    if (!isMounted() || !_face) {
        update();
        return;
    }
    const bool search = isSearchMode();
    if (!search && !wasSearch)
        return; // no keyword either way (none and the empty one): the same face
    if (!search && _browseFace.face) {
        // The search is cleared: the face of the whole list as it was, laid out already.
        FaceParts gone = takeFace();
        gone.face->deleteLater();
        showFace(std::exchange(_browseFace, FaceParts{}));
        return;
    }
    if (search && wasSearch) {
        // Another keyword: only the snippet marks it (a mind map's search face has none).
        if (auto *snippet = qobject_cast<SearchTextHighlightWidget *>(_highlight.data())) {
            snippet->setKeyword(*_searchText);
            return;
        }
        if (NoteCardController *c = cardController(); c && c->isMindMap())
            return;
    }
    if (search && !wasSearch) {
        dropBrowseFace();
        _browseFace = takeFace();
    }
    makeFace();
}

// Out of the column and hidden; the card reaches none of its parts any more.
NoteCard::FaceParts NoteCard::takeFace() {
    FaceParts parts{_face, _more, _tag, _title, _preview, _highlight, _images, _video, _chips, _footerDate, _footerType};
    if (_face) {
        _column->removeWidget(_face);
        holdKeyboardFromFace();
        _face->hide();
    }
    _face = nullptr;
    _more = nullptr;
    _tag = nullptr;
    _title = _preview = _highlight = _images = _video = _chips = _footerDate = _footerType = nullptr;
    return parts;
}

void NoteCard::showFace(FaceParts parts) {
    _face = parts.face;
    _more = parts.more;
    _tag = parts.tag;
    _title = parts.title;
    _preview = parts.preview;
    _highlight = parts.highlight;
    _images = parts.images;
    _video = parts.video;
    _chips = parts.chips;
    _footerDate = parts.footerDate;
    _footerType = parts.footerType;
    if (_face) {
        _column->addWidget(_face);
        _face->show();
    }
    updateGeometry();
    update();
}

void NoteCard::dropBrowseFace() {
    if (_browseFace.face)
        _browseFace.face->deleteLater();
    _browseFace = FaceParts{};
}

double NoteCard::videoHeight(double availableWidth, std::optional<double> aspectRatio) {
    const double ratio = aspectRatio && *aspectRatio > 0 ? *aspectRatio : 16.0 / 9.0;
    return std::clamp(availableWidth / ratio, 112.0, 168.0);
}

QString NoteCard::chipText(const QString &tag) { return tag.startsWith(u'#') ? tag : QStringLiteral("#") + tag; }

QString NoteCard::titleText() const {
    auto *t = qobject_cast<DesktopText *>(_title.data());
    return t ? t->text() : QString();
}

QStringList NoteCard::chipTexts() const {
    auto *c = dynamic_cast<NoteCardChips *>(_chips.data());
    return c ? c->texts() : QStringList();
}

QString NoteCard::footerDateText() const {
    auto *t = qobject_cast<DesktopText *>(_footerDate.data());
    return t ? t->text() : QString();
}

QString NoteCard::footerTypeText() const {
    auto *t = qobject_cast<DesktopText *>(_footerType.data());
    return t ? t->text() : QString();
}

void NoteCard::changeEvent(QEvent *event) {
    // The face reads the desktop theme as it paints; only a change of brightness, which
    // previews made by other views may have been built for, needs a new face. Every
    // frame of a theme change brings a new palette: twenty faces made again each time
    // would stall it.
    if (event->type() == QEvent::PaletteChange && _builtDark == currentDesktopTheme().isDark()) {
        QWidget::changeEvent(event);
        return;
    }
    ui::MvcView::changeEvent(event);
}

// The note, the theme or the brightness changed: a face set aside shows what was, so it goes too.
void NoteCard::build() {
    dropBrowseFace();
    makeFace();
}

void NoteCard::makeFace() {
    NoteCardController *c = cardController();
    if (!c)
        return;
    _builtDark = currentDesktopTheme().isDark();
    QString focused;
    if (_face) {
        _column->removeWidget(_face);
        focused = holdKeyboardFromFace();
        _face->hide();
        _face->deleteLater();
    }
    _face = new NoteCardFace(this);
    // The face has the card's inner width before it shows: shown at a new widget's default width,
    // it would lay every text out at that width first.
    const QMargins margins = _column->contentsMargins();
    _face->resize(std::max(1, width() - margins.left() - margins.right()), _face->height());
    _face->setObjectName(QStringLiteral("NoteCardFace"));
    auto *col = new QVBoxLayout(_face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const bool search = isSearchMode();
    QPointer<NoteCard> self(this);

    // 1. Title and the hover buttons.
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    const QString rawTitle = c->note ? c->note->title.value_or(QString()) : QString();
    const QString title = rawTitle.trimmed().isEmpty() ? QStringLiteral("未命名笔记") : rawTitle;
    auto *titleText = new DesktopText(title, [](const DesktopTheme &t) {
        return noteCardTextStyle(13, 700, DesktopLayoutTokens::neutralTextColor(t));
    }, 2);
    titleText->setObjectName(QStringLiteral("NoteCardTitle"));
    titleText->setLayoutPool(_textLayouts);
    titleText->setAttribute(Qt::WA_TransparentForMouseEvents);
    _title = titleText;
    header->addWidget(titleText, 1, Qt::AlignTop);
    _tag = nullptr;
    const std::function<double()> opacity = [self] { return self ? self->_buttonsOpacity : 0.0; };
    if (!search) {
        _tag = noteCardIconButton(QStringLiteral("tag"), QStringLiteral("编辑标签"), [self] {
            if (self)
                self->openTagPopup();
        }, opacity);
        _tag->setObjectName(QStringLiteral("NoteCardTagButton"));
        header->addWidget(_tag, 0, Qt::AlignTop);
    }
    _more = noteCardIconButton(QStringLiteral("ellipsis"), QStringLiteral("更多"), [self] {
        if (self)
            self->toggleMenuFromButton();
    }, opacity);
    _more->setObjectName(QStringLiteral("NoteCardMoreButton"));
    header->addWidget(_more, 0, Qt::AlignTop);
    col->addLayout(header);

    // 2. The preview of the note's kind.
    _preview = nullptr;
    const NoteCardSlots &slots = NoteCardSlots::instance();
    if (c->isMindMap()) {
        if (slots.mindMapPreview)
            _preview = slots.mindMapPreview(*c, search ? searchPreviewHeight : previewHeight);
    } else if (c->isDrawBoard()) {
        if (!search && slots.drawboardPreview) {
            _preview = slots.drawboardPreview(*c, previewHeight);
            c->markDrawboardPreview();
        }
    } else if (!search) {
        // Line breaks as the text layout knows them.
        const QString text = c->previewContent().trimmed().replace(u'\n', QChar::LineSeparator);
        if (!text.isEmpty()) {
            auto *previewText = new DesktopText(text, [](const DesktopTheme &t) {
                return noteCardTextStyle(12, 400, DesktopLayoutTokens::neutralMutedColor(t), 1.55);
            }, 2);
            previewText->setObjectName(QStringLiteral("NoteCardPreviewText"));
            previewText->setLayoutPool(_textLayouts);
            _preview = previewText;
        }
    }
    if (_preview) {
        _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(_preview);
    }

    // 3. The keyword in the note's text.
    _highlight = nullptr;
    if (search && !c->isMindMap()) {
        const DesktopTheme &t = currentDesktopTheme();
        SearchTextHighlightWidget::Settings h;
        h.keyword = *_searchText;
        h.text = c->noteTextContent();
        h.highlightColor = DesktopLayoutTokens::primaryColor(t);
        h.textColor = DesktopLayoutTokens::neutralTextColor(t);
        h.fontSize = 14;
        h.maxLines = 6;
        h.leadInLength = 20;
        auto *highlight = new NoteCardSnippet(h);
        highlight->setObjectName(QStringLiteral("NoteCardHighlight"));
        highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        _highlight = highlight;
        col->addWidget(highlight);
    }

    // 4. Picture thumbnails, also in search mode.
    _images = nullptr;
    if (!c->imageUuids.isEmpty()) {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const QString &ref : c->imageUuids) {
            auto *image = new ImageCard(c->getOrCreateImageController(ref));
            image->setProperty("imageRef", ref);
            auto *box = new NoteCardMediaBox(image, QSize(int(thumbnailSize), int(thumbnailSize)));
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(box);
        }
        row->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("NoteCardImages"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFixedHeight(int(thumbnailSize));
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(strip);
        scroll->setWidgetResizable(false);
        strip->adjustSize();
        scroll->viewport()->setAutoFillBackground(false);
        strip->setAutoFillBackground(false);
        _images = scroll;
        col->addWidget(scroll);
    }

    // 5. The first video.
    _video = nullptr;
    if (!search && !c->videoResources.isEmpty()) {
        const NoteCardVideoResource &v = c->videoResources.first();
        ZorvLineRichTextVideoCardPreview::Fields f{v.blockId, v.assetId, v.localPath, v.url, v.title, v.aspectRatio,
                                                   c->spaceId()};
        _video = new NoteCardVideo(f, v.aspectRatio);
        col->addWidget(_video);
    }

    // 6. Tags.
    _chips = nullptr;
    const QStringList tags = c->tags();
    if (!tags.isEmpty()) {
        QStringList texts;
        for (const QString &t : tags)
            texts.append(chipText(t));
        _chips = new NoteCardChips(texts);
        col->addWidget(_chips);
    }

    // 7. Date and kind.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    std::optional<Moment> when;
    if (c->note)
        when = c->note->updateTime ? c->note->updateTime : c->note->createTime;
    auto faint = [](const DesktopTheme &t) { return noteCardTextStyle(11, 400, DesktopLayoutTokens::neutralFaintColor(t)); };
    _footerDate = nullptr;
    if (when) {
        auto *date = new DesktopText(ZorvDateUtils::getDateTimeString(*when), faint, 1);
        date->setObjectName(QStringLiteral("NoteCardDate"));
        date->setLayoutPool(_textLayouts);
        _footerDate = date;
        footer->addWidget(date, 1);
    } else {
        footer->addStretch(1);
    }
    auto *type = new DesktopText(c->noteTypeLabel(), faint, 1);
    type->setObjectName(QStringLiteral("NoteCardType"));
    type->setLayoutPool(_textLayouts);
    type->setAlignment(Qt::AlignRight | Qt::AlignTop);
    _footerType = type;
    footer->addWidget(type, 0);
    col->addLayout(footer);

    _column->addWidget(_face);
    // The keyboard goes back to the same control of the new face.
    if (!focused.isEmpty() && hasFocus()) {
        _face->show();
        if (auto *control = _face->findChild<QWidget *>(focused); control && control->isVisible())
            control->setFocus(Qt::OtherFocusReason);
    }
    updateGeometry();
    update();
}

QString NoteCard::holdKeyboardFromFace() {
    QWidget *focus = QApplication::focusWidget();
    if (!_face || !focus || !_face->isAncestorOf(focus))
        return {};
    // Hidden with the keyboard in it, the face would have Qt pass the keyboard to the next card's
    // button, scrolling the list to it (and on, card by card, as their faces go too): the card
    // holds it meanwhile.
    const QString name = focus->objectName();
    setFocus(Qt::OtherFocusReason);
    return name;
}

void NoteCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - 8);
    QColor border = DesktopNoteColors::line();
    if (_isSelected) {
        const QColor primary = DesktopLayoutTokens::primaryColor(t);
        const double k = 0.46;
        border = QColor::fromRgbF(border.redF() + (primary.redF() - border.redF()) * k,
                                  border.greenF() + (primary.greenF() - border.greenF()) * k,
                                  border.blueF() + (primary.blueF() - border.blueF()) * k,
                                  border.alphaF() + (primary.alphaF() - border.alphaF()) * k);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(_isSelected ? DesktopLayoutTokens::primarySoft(t) : DesktopNoteColors::surfaceMix());
    // Taller than a fill the raster engine keeps on this thread: in bands.
    ui::paintInBands(p, face.adjusted(-1, -1, 1, 1), ui::kPaintBandShapeRows, [&] { p.drawRoundedRect(face, 8, 8); });
}

void NoteCard::setHovering(bool hovering) {
    if (hovering == _isHovering)
        return;
    _isHovering = hovering;
    _fade->stop();
    _fade->setStartValue(_buttonsOpacity);
    _fade->setEndValue(hovering ? 1.0 : 0.0);
    _fade->start();
}

void NoteCard::applyButtonsOpacity(double opacity) {
    _buttonsOpacity = opacity;
    if (_tag)
        _tag->update();
    if (_more)
        _more->update();
}

void NoteCard::enterEvent(QEnterEvent *event) {
    setHovering(true);
    ui::MvcView::enterEvent(event);
}

void NoteCard::leaveEvent(QEvent *event) {
    setHovering(false);
    ui::MvcView::leaveEvent(event);
}

void NoteCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        _menu->close();
        openMenuAt(event->position().toPoint());
        event->accept();
        return;
    }
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NoteCard::mouseReleaseEvent(QMouseEvent *event) {
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (!click)
        return;
    QPointer<NoteCard> self(this);
    if (NoteCardController *c = cardController())
        c->openNote(this);
    if (self && self->_onTap)
        self->_onTap();
}

void NoteCard::openMenuAt(QPoint position) { _menu->openAt(position); }

void NoteCard::toggleMenuFromButton() {
    if (_menu->isOpen() || _menu->closedJustNow()) {
        _menu->close();
        return;
    }
    if (_more && _more->isVisible() && width() > 0) {
        const QRect b(_more->mapTo(this, QPoint(0, 0)), _more->size());
        openMenuAt(QPoint(b.x() + b.width() - int(NoteCardMenu::width), b.y() + b.height() + 4));
    } else {
        // No laid-out button: the anchor's own offset from the card's right edge.
        openMenuAt(QPoint(width() - 148, 4));
    }
}

void NoteCard::openTagPopup() {
    NoteCardController *c = cardController();
    if (!c || !_tag)
        return;
    QPointer<NoteCardController> pc(c);
    showTagPopup(_tag, c->tagPopupController(), [pc] {
        if (pc)
            fireAndForget(pc->updateTags());
    });
}

} // namespace zorv
