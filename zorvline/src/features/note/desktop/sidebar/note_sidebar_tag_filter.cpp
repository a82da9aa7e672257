/*
 * Builds the tag popup and turns its outcome into one awaited value. Toggling rows changes only a
 * pending selection inside the popup; typing or toggling rebuilds the body from the full tag list,
 * the search text and that selection. A button passes its answer to the callback, which stores it
 * and closes the menu. The awaiting caller gets a list to apply, an empty list for clearing, or no
 * value when the popup was cancelled or closed otherwise.
 */
#include "features/note/desktop/sidebar/note_sidebar_tag_filter.h"
#include "moc_note_sidebar_tag_filter.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/drop_menu.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

namespace {

// Used both for the row widget and in heightFor, so the computed body height matches the rows.
constexpr double kTagFilterRowHeight = 34;
// Adds up to 142. The title and divider heights are set separately in the widgets, so a change
// there needs the same change here.
constexpr double kTagFilterChrome = 36 + 1 + 46 + 1 + 50 + 8; // title, divider, search, divider, buttons, gaps

// The colour is looked up at each paint, so a repaint after a theme change picks up the new one.
class TagFilterDivider : public QWidget {
public:
    TagFilterDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme()));
    }
};

// A row: the check box and the name; a tap toggles.
class TagFilterRow : public QWidget {
public:
    // The selected state is fixed for the row's life; a toggle shows because rebuildBody makes new
    // rows. The tagName property is also how rows() recognises a row among the other widgets.
    TagFilterRow(const QString &tag, bool selected, std::function<void()> onTap)
        : _selected(selected), _onTap(std::move(onTap)) {
        setFixedHeight(int(kTagFilterRowHeight));
        setCursor(Qt::PointingHandCursor);
        setProperty("tagName", tag);
        setProperty("tagSelected", selected);
        auto *h = new QHBoxLayout(this);
        // The painted box ends at 8 + 18 = 26, so a left margin of 34 leaves 8 pixels before the
        // name.
        h->setContentsMargins(34, 0, 8, 0);
        auto *name = new DesktopText(tag, [selected](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 13;
            s.weight = selected ? 700 : 400;
            s.color = selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralTextColor(t);
            return s;
        });
        // The label lets mouse events through, so a click on the name reaches the row below it.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(name, 1, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In a row 34 high the box starts at (34 - 18) / 2 = 8 and is centred.
        const QRectF box(8, (height() - 18) / 2.0, 18, 18);
        const QColor accent = DesktopLayoutTokens::primaryColor(t);
        p.setPen(QPen(_selected ? accent : DesktopLayoutTokens::neutralMutedColor(t), 1.6));
        p.setBrush(_selected ? accent : QColor(Qt::transparent));
        // Inset by half of the 1.6 pen width, so the whole stroke stays inside the 18 pixel box.
        p.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 5, 5);
        if (_selected) {
            QPen pen(Qt::white, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            const QPointF o = box.topLeft();
            p.drawPolyline(QPolygonF{o + QPointF(4.5, 9.5), o + QPointF(7.8, 12.6), o + QPointF(13.5, 6)});
        }
    }
    // Releasing outside the row does nothing, which lets the user back out of a press. The tap
    // leads to rebuildBody, which replaces this very row; it survives until the handler returns
    // only because that deletion is deferred.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _selected;
    std::function<void()> _onTap;
};

DesktopButton *tagFilterButton(const QString &label, bool filled, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.label = label;
    s.style = [filled](const DesktopTheme &t) {
        DesktopButtonStyle st = filled ? DesktopLayoutTokens::primaryButtonStyle(t) : DesktopLayoutTokens::secondaryButtonStyle(t);
        st.minimumSize = QSizeF(filled ? 68 : 56, 30);
        return st;
    };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(std::move(s));
}

} // namespace

// Height of the whole popup for the full number of tags. No tags give 142 + 48 = 190, three give
// 142 + 102 = 244, and from there the body grows by 34 per tag until maxListHeight stops it.
double NoteSidebarTagFilter::heightFor(int tagCount) {
    const double body = tagCount == 0 ? 48 : std::min(maxListHeight, tagCount * kTagFilterRowHeight);
    return kTagFilterChrome + body;
}

// The search controller comes from the caller. The selection is copied into _pending, so nothing
// outside changes until a button reports through onDone.
NoteSidebarTagFilter::NoteSidebarTagFilter(QStringList tags, QStringList selected, DesktopTextController *search,
                                           std::function<void(std::optional<QStringList>)> onDone, QWidget *parent)
    : QWidget(parent), _tags(std::move(tags)), _pending(std::move(selected)), _search(search),
      _onDone(std::move(onDone)), _badgeFade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("NoteSidebarTagFilter"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *title = new QWidget;
    title->setFixedHeight(36);
    auto *th = new QHBoxLayout(title);
    th->setContentsMargins(12, 0, 12, 0);
    th->addWidget(new DesktopText(QStringLiteral("标签筛选"), [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 13;
        s.weight = 700;
        s.color = DesktopLayoutTokens::neutralTextColor(t);
        return s;
    }), 1, Qt::AlignVCenter);
    _badge = new DesktopText(QString(), [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 11;
        s.weight = 600;
        s.color = DesktopLayoutTokens::primaryStrongColor(t);
        return s;
    });
    _badge->setObjectName(QStringLiteral("NoteSidebarTagBadge"));
    auto *badgeEffect = new QGraphicsOpacityEffect(_badge);
    _badge->setGraphicsEffect(badgeEffect);
    _badgeFade->setDuration(120);
    // The running opacity is remembered because the next fade starts from it.
    connect(_badgeFade, &QVariantAnimation::valueChanged, this, [this, badgeEffect](const QVariant &v) {
        _badgeOpacity = v.toDouble();
        badgeEffect->setOpacity(_badgeOpacity);
    });
    // Set directly, so a popup opened with tags already selected shows its badge at once, without
    // a fade.
    _badgeOpacity = _pending.isEmpty() ? 0 : 1;
    badgeEffect->setOpacity(_badgeOpacity);
    th->addWidget(_badge, 0, Qt::AlignVCenter);
    col->addWidget(title);
    col->addWidget(new TagFilterDivider);

    auto *searchRow = new QWidget;
    auto *sh = new QHBoxLayout(searchRow);
    sh->setContentsMargins(10, 8, 10, 8);
    DesktopSidebarSearchField::Settings field;
    field.controller = _search;
    field.hint = QStringLiteral("搜索标签...");
    QPointer<NoteSidebarTagFilter> self(this);
    field.onChanged = [self](const QString &) {
        if (self)
            self->rebuildBody();
    };
    // The body is rebuilt here explicitly, so the full list returns whether or not clearing the
    // text also reports a change.
    field.onClear = [self] {
        if (self && self->_search) {
            self->_search->clear();
            self->rebuildBody();
        }
    };
    _field = new DesktopSidebarSearchField(field);
    sh->addWidget(_field);
    col->addWidget(searchRow);

    _bodyHost = new QWidget;
    // Fixed from all tags, not from the matches, so the popup does not change size while the user
    // types.
    _bodyHost->setFixedHeight(int(heightFor(int(_tags.size())) - kTagFilterChrome));
    _bodyLayout = new QVBoxLayout(_bodyHost);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_bodyHost, 1);
    col->addWidget(new TagFilterDivider);

    auto *buttons = new QWidget;
    auto *bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(10, 10, 10, 10);
    bh->setSpacing(8);
    bh->addStretch(1);
    // Each button builds its answer in the call itself: moved on through a helper taking the
    // optional, the empty answer's list was read uninitialised as g++ 12 sees it.
    _clear = tagFilterButton(QStringLiteral("清空"), false, [self] {
        // An empty list means "no tags selected" and differs from the nullopt that the cancel
        // button gives.
        if (self && self->_onDone)
            self->_onDone(QStringList());
    });
    _cancel = tagFilterButton(QStringLiteral("取消"), false, [self] {
        if (self && self->_onDone)
            self->_onDone(std::nullopt);
    });
    // Reads _pending at the moment of the click. It includes selected tags that the search text
    // hides at that time.
    _apply = tagFilterButton(QStringLiteral("应用"), true, [self] {
        if (self && self->_onDone)
            self->_onDone(self->_pending);
    });
    bh->addWidget(_clear);
    bh->addWidget(_cancel);
    bh->addWidget(_apply);
    col->addWidget(buttons);
    // Must come last: it writes to the badge and fills the body layout, both made above.
    rebuildBody();
}

NoteSidebarTagFilter::~NoteSidebarTagFilter() = default;

QStringList NoteSidebarTagFilter::shownTags() const { return _shown; }

QString NoteSidebarTagFilter::bodyText() const { return _bodyText; }

QString NoteSidebarTagFilter::badgeText() const { return _badge->text(); }

// Searches the present body for widgets carrying tagName. When the body is only a message there
// are none, and the result is empty.
QList<QWidget *> NoteSidebarTagFilter::rows() const {
    QList<QWidget *> out;
    if (_body)
        for (QWidget *w : _body->findChildren<QWidget *>())
            if (w->property("tagName").isValid())
                out.append(w);
    return out;
}

// Flips one tag in the pending selection and redraws the rows. removeAll also takes out
// duplicates, so a tag passed in twice is fully deselected by one tap.
void NoteSidebarTagFilter::toggle(const QString &tag) {
    const bool wasEmpty = _pending.isEmpty();
    if (_pending.contains(tag))
        _pending.removeAll(tag);
    else
        _pending.append(tag);
    // The badge fades only when the selection turns from empty to non-empty or back; going from
    // one tag to two changes just its number. Starting at the current opacity avoids a jump when a
    // fade is interrupted: stopped at 0.4, the next one starts at 0.4.
    if (wasEmpty != _pending.isEmpty()) {
        _badgeFade->stop();
        _badgeFade->setStartValue(_badgeOpacity);
        _badgeFade->setEndValue(_pending.isEmpty() ? 0.0 : 1.0);
        _badgeFade->start();
    }
    rebuildBody();
}

// Recreates everything that depends on the search text or the selection. The badge counts all
// pending tags, not only those shown.
void NoteSidebarTagFilter::rebuildBody() {
    _badge->setText(QString::number(_pending.size()) + QStringLiteral(" 个"));
    if (_body) {
        // The old body is taken out of the layout at once, since it stays alive until the event
        // loop deletes it and would otherwise share the space with the new one. It cannot be
        // deleted directly, because the call may come from one of its rows.
        _bodyLayout->removeWidget(_body);
        _body->deleteLater();
    }
    // Matching ignores case and outer blanks: " Work " finds "homework". Text of blanks only
    // counts as empty and shows all tags.
    const QString needle = (_search ? _search->text() : QString()).trimmed().toLower();
    _shown.clear();
    for (const QString &t : _tags)
        if (needle.isEmpty() || t.toLower().contains(needle))
            _shown.append(t);
    auto faintText = [](const QString &text) {
        auto *d = new DesktopText(text, [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        });
        d->setAlignment(Qt::AlignCenter);
        return d;
    };
    // The order of the tests matters: without tags _shown is empty too, and the message should
    // then say that there are none rather than that none match.
    if (_tags.isEmpty()) {
        _bodyText = QStringLiteral("暂无标签");
        _body = faintText(_bodyText);
    } else if (_shown.isEmpty()) {
        _bodyText = QStringLiteral("没有匹配的标签");
        _body = faintText(_bodyText);
    } else {
        // Empty text marks the state in which rows are shown instead of a message.
        _bodyText.clear();
        auto *list = new QWidget;
        auto *v = new QVBoxLayout(list);
        v->setContentsMargins(4, 0, 4, 0);
        v->setSpacing(0);
        QPointer<NoteSidebarTagFilter> self(this);
        // Each row captures its tag by value, as toggling clears and refills _shown, which would
        // leave a captured reference dangling.
        for (const QString &t : _shown)
            v->addWidget(new TagFilterRow(t, _pending.contains(t), [self, t] {
                if (self)
                    self->toggle(t);
            }));
        // Takes up the spare height, so a few matches stay at the top instead of spreading out.
        v->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // These two calls must follow setWidget, because QScrollArea turns on the background fill
        // of the widget it is given; done earlier, the list's setting would be lost.
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        _body = scroll;
    }
    _bodyLayout->addWidget(_body);
}

// Paints nothing itself; what shows behind the children comes from the widget beneath.
void NoteSidebarTagFilter::paintEvent(QPaintEvent *) {}

// Completes when the menu has closed. The result starts without a value, so closing the popup with
// no button pressed gives the same answer as cancelling.
QCoro::Task<std::optional<QStringList>> showNoteSidebarTagFilter(QWidget *anchor, QStringList tags,
                                                                 QStringList selected) {
    // Shared with the callback inside the popup, so storing an answer stays valid even if the
    // widget outlives this coroutine's frame.
    auto result = std::make_shared<std::optional<QStringList>>();
    // The popup's own text controller: made when it opens, gone when it has closed.
    auto search = std::make_unique<DesktopTextController>();
    // The builder captures a raw pointer because std::function needs a copyable callable and a
    // unique_ptr would prevent that. The controller itself stays in the coroutine frame while the
    // menu is awaited.
    DesktopTextController *searchPtr = search.get();
    const double height = NoteSidebarTagFilter::heightFor(int(tags.size()));
    std::function<QWidget *(QWidget *)> builder = [tags, selected, searchPtr, result,
                                                   height](QWidget *popupContext) -> QWidget * {
        QPointer<QWidget> popup(popupContext);
        // The answer is stored before the menu is hidden, so it is in place when the wait below
        // ends.
        auto *filter = new NoteSidebarTagFilter(tags, selected, searchPtr, [popup, result](std::optional<QStringList> r) {
            *result = std::move(r);
            if (popup)
                ui::hideDropMenu(popup);
        });
        auto *panel = new DesktopPopupPanel(filter, NoteSidebarTagFilter::width, height);
        panel->setObjectName(QStringLiteral("NoteSidebarTagFilterPanel"));
        return panel;
    };
    ui::CustomDropMenuOptions o;
    o.alignment = ui::Alignment::bottomLeft;
    co_await ui::showCustomDropMenu(builder, anchor, height, NoteSidebarTagFilter::width, o);
    co_return *result;
}

} // namespace zorv
