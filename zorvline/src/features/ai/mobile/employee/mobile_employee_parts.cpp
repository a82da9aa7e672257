/*
 * Builds the small widgets that the phone's employee pages are put together from: cards, buttons,
 * avatars, tags, tab lists, a form field and a tab bar. The factory functions, apart from
 * onlineDot, take no parent for the new widget, so the caller must place the result in a layout or
 * under a parent. Callbacks are moved into the widgets and run on a tap, so what they capture must
 * outlive the widget. Object names are set as handles for finding parts. FormField and TabBar keep
 * state after construction, while the other pieces are mostly configured once.
 */
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "moc_mobile_employee_parts.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/employee_list/employee_avatar_style.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/nav/network_avatar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv::mobile_employee {

namespace {

// Draws the initial of a name on a rounded gradient. The finished face lives in the
// application-wide QPixmapCache, so avatars with the same look share one pixmap.
class AvatarSquare : public QWidget {
public:
    AvatarSquare(const QString &name, int size, double radius) : _name(name), _radius(radius) {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("mobileEmployeeAvatar"));
    }

protected:
    // An employee's avatar shows beside each of its messages and is painted with every frame of
    // a scroll: its antialiased gradient and glyph are painted once per look and shared.
    void paintEvent(QPaintEvent *) override {
        const qreal ratio = devicePixelRatioF();
        // Must hold everything paintFace depends on; a new input left out of it would let two
        // different looks share one pixmap. The name is appended after the arg() calls, so a name
        // containing "%1" is not read as a place marker, and as the last part its own colons
        // cannot blur the other fields.
        const QString key = QStringLiteral("mobileEmployeeAvatar:%1:%2x%3:%4:%5:")
                                .arg(width())
                                .arg(height())
                                .arg(_radius)
                                .arg(ratio)
                                .arg(font().key()) +
                            _name;
        QPixmap face;
        // The cache may drop entries at any time, so a miss is normal and the face is simply
        // painted again.
        if (!QPixmapCache::find(key, &face)) {
            // The pixmap is sized in device pixels: a 40 px avatar at ratio 1.5 gets 60x60.
            // Setting the same ratio on it lets paintFace go on drawing in logical coordinates.
            face = QPixmap((QSizeF(size()) * ratio).toSize());
            face.setDevicePixelRatio(ratio);
            // A new QPixmap has undefined content. Without this the corners outside the rounded
            // path would show garbage.
            face.fill(Qt::transparent);
            QPainter p(&face);
            paintFace(p);
            // The painter has to finish before the pixmap is copied into the cache, since a pixmap
            // should not be shared while it is being painted on.
            p.end();
            QPixmapCache::insert(key, face);
        }
        QPainter(this).drawPixmap(0, 0, face);
    }

private:
    void paintFace(QPainter &p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QList<QColor> pair = MobileEmployeeAvatarStyle::gradientFor(_name);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        // value() yields a default colour when the list is too short, where an index would run out
        // of range.
        g.setColorAt(0, pair.value(0));
        g.setColorAt(1, pair.value(1));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.fillPath(path, g);
        QFont f = font();
        // The glyph grows with the square and is rounded down: a height of 40 gives 16.8, hence 16
        // px.
        f.setPixelSize(int(height() * 0.42));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, MobileEmployeeAvatarStyle::initialFor(_name));
    }

    QString _name;
    double _radius;
};

class AvatarOnlineDot : public QWidget {
public:
    explicit AvatarOnlineDot(QWidget *parent) : QWidget(parent) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Drawn first over the full 12 px in the surface colour, then covered by an 8 px green
        // disc. The 2 px left around it form a ring that parts the dot from the avatar beneath.
        p.setBrush(MobileKitColors::of(this).surface);
        p.drawEllipse(rect());
        p.setBrush(QColor(0xFF22C55E));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// A fixed-size pill. The font is set up once in the constructor and used for both measuring and
// painting, so the label fits the hint. A text scale changed later does not reach an existing tag.
class Tag : public QWidget {
public:
    Tag(QString label, QColor color, double size) : _label(std::move(label)), _color(color) {
        _font = font();
        _font.setPixelSize(scaledTextPixels(size));
        _font.setWeight(QFont::DemiBold);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(_font);
        // Leaves 6 px on the left and right and 2 px above and below the text: a label 30 px wide
        // makes a tag of 42 px.
        return {m.horizontalAdvance(_label) + 12, m.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(_color, 12));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setFont(_font);
        p.setPen(_color);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }

private:
    QString _label;
    QColor _color;
    QFont _font;
};

class LinkRow : public QWidget {
public:
    LinkRow(const QString &icon, const QString &text, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("mobileLinkRow"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(8);
        const MobileKitColors c = MobileKitColors::of(nullptr);
        h->addWidget(mobileAdaptiveIcon(icon, c.primary, 18));
        auto *label = new MobileKitText(text, MobileTextStyle::bodyMedium, true, MobileKitText::Role::primary);
        h->addWidget(label, 1);
        h->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), c.onSurfaceVariant, 18));
        // Has to run after the icons and the label are in the layout, since it reaches only
        // children that exist by now. With them transparent to the mouse, the whole row acts as
        // one target.
        for (QWidget *w : findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Qt sends the release to the widget that got the press, even when the pointer has moved
        // away. The rect check therefore lets a user cancel by sliding off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QWidget *linkRow(const QString &icon, const QString &text, std::function<void()> onTap) {
    return new LinkRow(icon, text, std::move(onTap));
}

// The content may be null, which leaves a card with the heading alone.
QWidget *sectionCard(const QString &icon, const QString &title, QWidget *content) {
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    const MobileKitColors c = MobileKitColors::of(nullptr);
    head->addWidget(mobileAdaptiveIcon(icon, c.primary, 18));
    auto *t = new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::primary, 1);
    head->addWidget(t, 1);
    v->addLayout(head);
    if (content)
        v->addWidget(content);
    auto *card = new MobileSurfaceCard({.child = inner, .padding = QMarginsF(14, 12, 14, 14), .margin = QMarginsF(0, 0, 0, 0)});
    card->setObjectName(QStringLiteral("mobileSectionCard"));
    return card;
}

QWidget *introCard(const QString &icon, const QString &text) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(new MobileIconBox({.icon = icon, .size = 40, .iconSize = 22}), 0, Qt::AlignTop);
    h->addWidget(new MobileKitText(text, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 0), 1);
    auto *card = new MobileSurfaceCard({.child = row, .padding = QMarginsF(14, 12, 14, 12)});
    card->setObjectName(QStringLiteral("mobileIntroCard"));
    return card;
}

// The returned scroll area takes ownership of the content. As the content is resizable it follows
// the viewport width, which is why the horizontal bar can stay off and the content should wrap or
// elide its text.
QScrollArea *scrollBody(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Whether the button is busy is settled here, at construction. A busy button gets a 16 px ring for
// its label and an empty handler, so a second tap cannot start the action again; the given
// onPressed is then dropped. To leave the busy state, build a new button.
DesktopButton *filledButton(const QString &label, std::function<void()> onPressed, bool busy) {
    auto *b = new DesktopButton({.label = busy ? QString() : label,
                                 .style = [](const DesktopTheme &t) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
                                     s.minimumSize = QSizeF(0, 44);
                                     return s;
                                 },
                                 .onPressed = busy ? std::function<void()>() : std::move(onPressed),
                                 .content = busy ? new ComposerProgressRing(16, 16) : nullptr});
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

DesktopButton *tonalButton(const QString &icon, const QString &label, std::function<void()> onPressed) {
    return EmployeeDetailStyle::tonalButton(icon, label, std::move(onPressed));
}

DesktopButton *iconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed, std::optional<QColor> color) {
    return EmployeeDetailStyle::iconButton(icon, tooltip, std::move(onPressed), color, 18);
}

QWidget *bottomBar(QWidget *button) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("mobileBottomBar"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 8, 16, 12);
    h->addWidget(button);
    return bar;
}

QWidget *progress(int size) {
    auto *holder = new QWidget;
    auto *v = new QVBoxLayout(holder);
    v->addStretch(1);
    v->addWidget(new ComposerProgressRing(size, size * 0.8), 0, Qt::AlignCenter);
    v->addStretch(1);
    holder->setObjectName(QStringLiteral("mobileProgress"));
    return holder;
}

// The drawn face is the base, and the network picture is a child laid over it. A missing, empty or
// blank URL makes no picture at all, so just the initial shows.
QWidget *avatar(const QString &name, const std::optional<QString> &avatarUrl, int size, double radius) {
    auto *square = new AvatarSquare(name, size, radius);
    if (avatarUrl && !avatarUrl->trimmed().isEmpty()) {
        auto *image = new NetworkAvatar(avatarUrl->trimmed(), size, size, 18, square);
        image->setGeometry(0, 0, size, size);
        // The picture stays hidden until loaded reports success, so the initial shows while
        // loading and after a failure. With the image as the connection's context, the connection
        // ends when the image is destroyed.
        image->hide();
        QObject::connect(image, &NetworkAvatar::loaded, image, [image](bool ok) { image->setVisible(ok); });
    }
    return square;
}

// Sets the parent and the name only. The caller must move the dot to its place, since it is put in
// no layout here.
QWidget *onlineDot(QWidget *parent, const QString &objectName) {
    auto *dot = new AvatarOnlineDot(parent);
    dot->setObjectName(objectName);
    return dot;
}

QWidget *tag(const QString &label, QColor color, double textSize) { return new Tag(label, color, textSize); }

// ---- tab lists

QWidget *tabEmptyState(const QWidget *context, const QString &name, const QString &icon, const QString &title, const QString &text, const QString &addLabel,
                       std::function<void()> onAdd) {
    // The context lends its colours and does not become the parent.
    const MobileKitColors k = MobileKitColors::of(context);
    auto *empty = new QWidget;
    // The name is a prefix: "skills" would give "skillsEmpty" here and "skillsAdd" on the button.
    // tabList forms the same "Add" name, so the button can be found whether or not the tab has
    // rows.
    empty->setObjectName(name + QStringLiteral("Empty"));
    auto *v = new QVBoxLayout(empty);
    v->addStretch(1);
    v->addWidget(mobileAdaptiveIcon(icon, MobileKitColors::at(k.onSurfaceVariant, 50), 48), 0, Qt::AlignHCenter);
    auto *heading = new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface);
    heading->setAlignment(Qt::AlignHCenter);
    v->addWidget(heading);
    auto *line = new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2);
    line->setAlignment(Qt::AlignHCenter);
    v->addWidget(line);
    auto *button = tonalButton(QStringLiteral("plus"), addLabel, std::move(onAdd));
    button->setObjectName(name + QStringLiteral("Add"));
    v->addWidget(button, 0, Qt::AlignHCenter);
    // Twice the stretch at the top, so the block sits above the middle: with 300 px to spare, 100
    // go above it and 200 below.
    v->addStretch(2);
    return empty;
}

QWidget *tabList(const QString &name, const QString &title, const QString &addLabel, std::function<void()> onAdd,
                 const QList<QWidget *> &rows) {
    auto *list = new QWidget;
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface), 1);
    auto *button = tonalButton(QStringLiteral("plus"), addLabel, std::move(onAdd));
    button->setObjectName(name + QStringLiteral("Add"));
    head->addWidget(button);
    v->addLayout(head);
    // Adding a row to the layout reparents it to the list, so the rows are destroyed with the
    // returned scroll area and must not be reused after that.
    for (QWidget *row : rows)
        v->addWidget(row);
    // Takes up the spare height, so a few rows stay packed at the top and are not spread over the
    // page.
    v->addStretch(1);
    return scrollBody(list);
}

// Uses up the TabRow: its callbacks are moved out, and its leading widget and texts layout are
// adopted by the new row. Each TabRow therefore needs a fresh widget and layout. The name is only
// read, as it prefixes the "Edit", "Toggle", "Delete" and "Tile" object names to the end.
QWidget *tabRow(const QWidget *context, TabRow row) {
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(row.leading, 0, Qt::AlignVCenter);
    h->addLayout(row.texts, 1);
    auto *edit = iconButton(QStringLiteral("edit"), QStringLiteral("编辑"), std::move(row.onEdit));
    edit->setObjectName(row.name + QStringLiteral("Edit"));
    h->addWidget(edit);
    auto *toggle = new EmployeeDetailToggle(row.enabled, std::move(row.onToggle));
    toggle->setObjectName(row.name + QStringLiteral("Toggle"));
    h->addWidget(toggle);
    auto *remove = iconButton(QStringLiteral("trash-2"), QStringLiteral("删除"), std::move(row.onDelete), MobileKitColors::of(context).error);
    remove->setObjectName(row.name + QStringLiteral("Delete"));
    h->addWidget(remove);
    auto *card = new MobileSurfaceCard({.child = inner, .padding = QMarginsF(10, 8, 6, 8)});
    card->setObjectName(row.name + QStringLiteral("Tile"));
    return card;
}

// ---- form field

FormField::FormField(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    _label = new MobileKitText(_settings.label, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1);
    v->addWidget(_label);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("mobileFieldBox"));
    _row = new QHBoxLayout(box);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(6);
    const MobileKitColors c = MobileKitColors::of(nullptr);
    if (!_settings.icon.isEmpty())
        _row->addWidget(mobileAdaptiveIcon(_settings.icon, c.onSurfaceVariant, 18), 0, _settings.lines > 1 ? Qt::AlignTop : Qt::AlignVCenter);
    if (_settings.lines > 1) {
        // The starting text is passed before the signal is connected, so building a field does not
        // emit textChanged. The same holds for the single-line editor.
        _multi = new QPlainTextEdit(_settings.text);
        _multi->setPlaceholderText(_settings.hint);
        // Tab moves on to the next field and does not insert a tab character.
        _multi->setTabChangesFocus(true);
        _multi->setReadOnly(_settings.readOnly);
        EmployeeDetailStyle::styleField(_multi);
        // Measured after styleField, so a font set there would be counted. Four lines with a line
        // spacing of 20 px give 4 * 20 + 18 = 98 px.
        _multi->setFixedHeight(_multi->fontMetrics().lineSpacing() * _settings.lines + 18);
        // QPlainTextEdit's signal carries no text, so the lambda reads it to give listeners the
        // same signal as the single-line case.
        connect(_multi, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT textChanged(_multi->toPlainText()); });
        _row->addWidget(_multi, 1);
    } else {
        _line = new QLineEdit(_settings.text);
        _line->setPlaceholderText(_settings.hint);
        _line->setReadOnly(_settings.readOnly);
        // Masking exists only for the single-line editor; a password setting together with several
        // lines has no effect.
        if (_settings.password)
            _line->setEchoMode(QLineEdit::Password);
        EmployeeDetailStyle::styleField(_line);
        _line->setMinimumHeight(40);
        connect(_line, &QLineEdit::textChanged, this, &FormField::textChanged);
        _row->addWidget(_line, 1);
    }
    v->addWidget(box);
    if (_settings.help) {
        _help = new MobileKitText(*_settings.help, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
        v->addWidget(_help);
    }
}

QString FormField::text() const { return _line ? _line->text() : _multi->toPlainText(); }

// Changes made from code reach listeners through textChanged just like typing, so a handler that
// calls this must be ready to be entered again.
void FormField::setText(const QString &text) {
    if (_line)
        _line->setText(text);
    else
        _multi->setPlainText(text);
}

QWidget *FormField::editor() const { return _line ? static_cast<QWidget *>(_line) : _multi; }

// The field owns the trailing view and deletes the previous one at once, so never pass the view
// already in place or keep a pointer to a replaced one. Null just removes it.
void FormField::setTrailing(QWidget *view) {
    delete _trailing;
    _trailing = view;
    if (view)
        _row->addWidget(view, 0, Qt::AlignVCenter);
}

// Creates the help line on first use. It is added at the end of the layout, the same place the
// constructor gives it, below the editor.
void FormField::setHelp(const QString &text, std::optional<QColor> color) {
    if (!_help) {
        _help = new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
        layout()->addWidget(_help);
    }
    _help->setText(text);
    // Without a colour the line keeps the one from an earlier call. After showing an error in red,
    // the caller must pass the normal colour to get it back.
    if (color)
        _help->setColor(*color);
}

void FormField::setLabel(const QString &text) { _label->setText(text); }

void FormField::setHint(const QString &text) {
    if (_line)
        _line->setPlaceholderText(text);
    else
        _multi->setPlaceholderText(text);
}

// Does nothing for a multi-line field.
void FormField::setPassword(bool masked) {
    if (_line)
        _line->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void FormField::focusEditor() { editor()->setFocus(Qt::OtherFocusReason); }

// ---- tab bar

TabBar::TabBar(QStringList labels, int current, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), _labels(std::move(labels)), _current(current), _onSelect(std::move(onSelect)) {
    setObjectName(QStringLiteral("mobileDetailTabBar"));
    setFixedHeight(44);
    // Ignored makes the layout disregard the width hint, so long labels cannot widen the page;
    // paintEvent elides them to fit their tab.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Moves the highlight without calling _onSelect, so the owner can follow a page change made
// elsewhere without setting off another selection.
void TabBar::setCurrent(int index) {
    if (index == _current)
        return;
    _current = index;
    update();
}

QRect TabBar::tabRect(int index) const {
    // Also keeps the division below from dividing by zero.
    if (_labels.isEmpty())
        return {};
    // Whole pixels only, with the remainder left at the right edge: 362 px over three tabs makes
    // 120 each and 2 px that belong to no tab. Painting and hit testing both use this function, so
    // they agree.
    const int w = width() / int(_labels.size());
    return QRect(index * w, 0, w, height());
}

void TabBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MobileKitColors c = MobileKitColors::of(this);
    QFont f = mobileKitFont(MobileTextStyle::titleSmall, true);
    p.setFont(f);
    const QFontMetrics m(f);
    for (int i = 0; i < _labels.size(); ++i) {
        const QRect r = tabRect(i);
        const bool on = i == _current;
        // Set anew for each tab, because the underline of the current one leaves the painter
        // without a pen and the next label would not be drawn.
        p.setPen(on ? c.primary : c.onSurfaceVariant);
        const QString text = m.elidedText(_labels[i], Qt::ElideRight, r.width() - 8);
        p.drawText(r, Qt::AlignCenter, text);
        if (on) {
            // The underline is as wide as the elided text. In a 100 px tab the text gets at most
            // 92 px; a 60 px label gets a 60 px line centred below it.
            const int tw = qMin(m.horizontalAdvance(text), r.width() - 8);
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawRoundedRect(QRectF(r.center().x() - tw / 2.0, height() - 3, tw, 3), 1.5, 1.5);
        }
    }
}

void TabBar::mouseReleaseEvent(QMouseEvent *event) {
    for (int i = 0; i < _labels.size(); ++i)
        if (tabRect(i).contains(event->position().toPoint())) {
            if (i != _current) {
                // Stored before the callback runs, so a callback that calls setCurrent with the
                // same index returns at once. A tap on the tab already current reports nothing.
                _current = i;
                update();
                if (_onSelect)
                    _onSelect(i);
            }
            return;
        }
}

} // namespace zorv::mobile_employee
