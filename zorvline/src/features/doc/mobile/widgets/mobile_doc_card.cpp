/*
 * Shows one document repository as a card with title, author, description, tag chips and creation
 * time, and offers opening and deleting it. The view's constructor creates the fixed widgets once,
 * and build() then fills them from the controller's repository and recreates the chips when the
 * tags change. A tap opens the repository, while a long press or the more button brings up the
 * action sheet. Deletion goes from the sheet through a confirm dialog to the controller, which
 * calls the service and then refreshes the page controller found at init. Callbacks hold the card
 * through a QPointer because they can run after it is gone.
 */
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "moc_mobile_doc_card.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/settings/settings_controls.h"
#include "features/doc/mobile/mobile_doc_page.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

// Splits at commas, trims each part and drops empty ones: "a, ,b" gives "a" and "b". Order and
// duplicates are kept, and a missing text gives an empty list.
QStringList mobileDocTags(const std::optional<QString> &tagsText) {
    QStringList out;
    if (!tagsText)
        return out;
    for (const QString &part : tagsText->split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

namespace {

// The primary-tinted square behind the card's icon.
class MobileDocCardTile : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(MobileKitColors::of(this).primary, 12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// ---- chip ----

MobileDocTagChip::MobileDocTagChip(QString text, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _onTap(std::move(onTap)) {
    // The font has to be set on the widget itself, because sizeHint() and paintEvent() both
    // measure with font(). The Maximum policy lets a layout shrink the chip below its hint but not
    // stretch it.
    setFont(mobileKitFont(MobileTextStyle::labelSmall, false));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
}

// The 20 covers the 10 px inset that paintEvent() leaves on each side. Rounding the text width up
// keeps a fitting text from being elided: 41.3 becomes 42, so the chip is 62 wide.
QSize MobileDocTagChip::sizeHint() const {
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(_text))) + 20, 24);
}

// A long chip may shrink to 48 and then elides its text. A chip whose hint is already smaller, say
// 40, keeps that as its minimum.
QSize MobileDocTagChip::minimumSizeHint() const { return QSize(std::min(sizeHint().width(), 48), 24); }

void MobileDocTagChip::setSelected(bool selected) {
    _selected = selected;
    update();
}

void MobileDocTagChip::paintEvent(QPaintEvent *) {
    const MobileKitColors c = MobileKitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(MobileKitColors::at(c.primary, _selected ? 100 : 28), 1));
    p.setBrush(_selected ? c.primary : MobileKitColors::at(c.primary, 10));
    // The half pixel inset puts the 1 px outline fully inside the widget. A radius of 12 is half
    // the height of 24, which makes the ends round.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(_selected ? c.surface : c.primary);
    const QRectF box = QRectF(rect()).adjusted(10, 0, -10, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(font()).elidedText(_text, Qt::ElideRight, box.width()));
}

// Accepting the press makes this chip receive the release and keeps the card below from taking it
// as its own tap. This holds for a chip without an action too.
void MobileDocTagChip::mousePressEvent(QMouseEvent *event) { event->accept(); }

void MobileDocTagChip::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (_onTap && rect().contains(event->position().toPoint())) {
        // The tap may lead to the chip being deleted, as build() does when the tags change, so a
        // copy of the function is run.
        const std::function<void()> tap = _onTap;
        tap();
    }
}

// ---- controller ----

MobileDocCardController::MobileDocCardController(ZorvDocRepository repo, QObject *parent)
    : ui::MvcContextController(parent), repository(std::move(repo)) {}

// Looks the shared service up on first use and remembers it. A service that is already set is used
// instead.
DocServiceImpl &MobileDocCardController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// A missing title and an empty one both get the fallback, but a title of spaces is shown as it is.
QString MobileDocCardController::displayTitle() const {
    return repository.title && !repository.title->isEmpty() ? *repository.title : QStringLiteral("未命名文档");
}

// Adds the mark only where it is missing, so "qt" and "#qt" both show as "#qt".
QString MobileDocCardController::chipText(const QString &tag) {
    return tag.startsWith(QLatin1Char('#')) ? tag : QStringLiteral("#") + tag;
}

void MobileDocCardController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    // Found by way of the view, so this has to happen here, where the view is passed in. The
    // result can be null, which deleteDoc() allows for.
    docController = ui::findController<MobileDocController>(view);
}

void MobileDocCardController::onDidUpdateWidget(QWidget *ctx, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(ctx, oldController);
    // A replacing controller takes over the page controller from the old one instead of looking it
    // up again. The old service is taken only if this controller has none of its own. With a null
    // or a different kind of old controller the cast gives null and nothing is carried over.
    if (auto *old = qobject_cast<MobileDocCardController *>(oldController)) {
        docController = old->docController;
        if (!_docService)
            _docService = old->_docService;
    }
}

void MobileDocCardController::openDoc(QWidget *ctx) {
    // A repository without a uuid can't be addressed by a route, so the tap is ignored.
    if (!ctx || repository.uuid.isEmpty())
        return;
    NavigationHelper::navigateToDocRepo(ctx, repository.uuid, true);
}

QCoro::Task<> MobileDocCardController::deleteDoc() {
    // Both values are copied into the coroutine before it suspends. After the wait only these
    // locals are used, so this controller may already be gone by then, and the QPointer tells
    // whether the page controller still exists.
    QPointer<MobileDocController> tab = docController;
    const ZorvDocRepository repo = repository;
    co_await docService().deleteDocRepository(repo);
    if (tab)
        co_await tab->refresh();
}

// ---- view ----

MobileDocCard::MobileDocCard(MobileDocCardController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    QPointer<MobileDocCard> self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *tile = new MobileDocCardTile;
    // 36 less the margins of 6 on both sides leaves exactly the 24 × 24 of DocSvgIcon.
    tile->setFixedSize(36, 36);
    auto *tileBox = new QHBoxLayout(tile);
    tileBox->setContentsMargins(6, 6, 6, 6);
    auto *icon = new DocSvgIcon(QStringLiteral("assets/icons/doc/library.svg"), MobileKitColors::of(this).primary);
    tileBox->addWidget(icon);
    tile->setObjectName(QStringLiteral("MobileDocCardTile"));
    header->addWidget(tile, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _title = new MobileKitText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2);
    _title->setObjectName(QStringLiteral("MobileDocCardTitle"));
    titles->addWidget(_title);
    _authorRow = new QWidget;
    auto *authorBox = new QHBoxLayout(_authorRow);
    authorBox->setContentsMargins(0, 0, 0, 0);
    authorBox->setSpacing(4);
    authorBox->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("user-round")), MobileKitColors::of(this).onSurfaceVariant, 14));
    _author = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
    authorBox->addWidget(_author, 1);
    titles->addWidget(_authorRow);
    header->addLayout(titles, 1);
    column->addLayout(header);

    _description = new MobileKitText(QString(), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 2);
    _description->setObjectName(QStringLiteral("MobileDocCardDescription"));
    column->addWidget(_description);

    _tagBox = new QWidget;
    // The layout installs itself on _tagBox, and build() reaches it later through
    // _tagBox->layout().
    new SettingsWrapLayout(_tagBox, 6, 6);
    column->addWidget(_tagBox);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    _time = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
    footer->addWidget(_time, 1, Qt::AlignVCenter);
    auto *more = new MobileDocTreeIconAction({.icon = QStringLiteral("ellipsis"), .tooltip = QStringLiteral("更多操作"),
                                              .onPressed = [self] {
                                                  if (self)
                                                      fireAndForget(self->showActionSheet());
                                              }});
    // Replaces the 48 × 48 size the button sets in its own constructor. The icon keeps its 22, so
    // 5 px remain around it.
    more->setFixedSize(32, 32);
    more->setObjectName(QStringLiteral("MobileDocCardMore"));
    _more = more;
    footer->addWidget(more, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = QMarginsF(14, 14, 10, 10);
    card.margin = QMarginsF(0, 0, 0, 12);
    card.colorOf = &MobileHomeSurfaceColors::cardSurface;
    card.onTap = [self] {
        if (self && self->cardController())
            self->cardController()->openDoc(self);
    };
    _card = new MobileSurfaceCard(card);
    _card->setObjectName(QStringLiteral("MobileDocCard"));
    // Opens the same sheet as the more button.
    new MobileLongPress(_card, {.onLongPress = [self](QPoint) {
                                    if (self)
                                        fireAndForget(self->showActionSheet());
                                }});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_card);
}

MobileDocCardController *MobileDocCard::cardController() const {
    return qobject_cast<MobileDocCardController *>(controller());
}

// May run again and again on the same widgets: texts are overwritten and rows shown or hidden.
void MobileDocCard::build() {
    MobileDocCardController *c = cardController();
    if (!c)
        return;
    const ZorvDocRepository &r = c->repository;
    _title->setText(c->displayTitle());
    // Trimmed first, so an author of only spaces hides the whole row, icon included. A blank
    // description shows the placeholder text instead.
    const QString author = r.author.value_or(QString()).trimmed();
    _author->setText(author);
    _authorRow->setVisible(!author.isEmpty());
    const QString description = c->description().trimmed();
    _description->setText(description.isEmpty() ? QStringLiteral("暂无简介") : description);
    _time->setText(ZorvDateUtils::getDateTimeString(r.createTime ? ZorvDateUtils::Value(*r.createTime) : ZorvDateUtils::Value()));
    const QStringList tags = c->tags();
    // The separator keeps different lists apart: joined without one, "a", "bc" and "ab", "c" would
    // both give "abc".
    const QString key = tags.join(QChar(0x1f));
    // Unchanged tags keep their chips. The second test creates them whenever there are tags but no
    // chips yet, whatever the stored key says.
    if (key != _shownKey || (_chips.isEmpty() && !tags.isEmpty())) {
        _shownKey = key;
        // Deleting a chip also takes it out of the layout. The list must be cleared after it, or
        // it would keep dangling pointers.
        qDeleteAll(_chips);
        _chips.clear();
        QPointer<MobileDocCard> self(this);
        for (const QString &tag : tags) {
            // The chip shows the marked text, but the search route gets the tag as stored: "qt" is
            // shown as "#qt" and passed on as "qt".
            auto *chip = new MobileDocTagChip(MobileDocCardController::chipText(tag), [self, tag] {
                if (self)
                    Routes::of(self).push(QStringLiteral("/mobile/search"),
                                          QVariantMap{{QStringLiteral("type"), QStringLiteral("文档")},
                                                      {QStringLiteral("tag"), tag}});
            });
            _tagBox->layout()->addWidget(chip);
            _chips << chip;
        }
    }
    _tagBox->setVisible(!tags.isEmpty());
}

QCoro::Task<> MobileDocCard::showActionSheet() {
    QPointer<MobileDocCard> self(this);
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("folder-open")), .label = QStringLiteral("打开仓库"), .onTap = [self] {
                      if (self && self->cardController())
                          self->cardController()->openDoc(self);
                  }});
    // This entry deletes nothing itself; it starts the confirm dialog as a separate task.
    items.append({.icon = MobileIcon(QStringLiteral("trash-2")), .label = QStringLiteral("删除"), .onTap = [self] {
                      if (self)
                          fireAndForget(self->showDeleteDialog());
                  },
                  .destructive = true});
    co_await showMobileActionSheet(this, QStringLiteral("文档操作"), std::move(items));
}

QCoro::Task<> MobileDocCard::showDeleteDialog() {
    QPointer<MobileDocCard> self(this);
    const std::optional<bool> ok = co_await MobileDialog::showDeleteConfirm(this, QStringLiteral("确定要删除这个文档吗？删除后无法恢复。"));
    // Only an explicit yes goes on; a dialog that ends without an answer counts as no. The card is
    // tested first, because it may have been destroyed while the dialog was open and
    // cardController() needs it alive.
    if (!self || !ok || !*ok || !self->cardController())
        co_return;
    fireAndForget(self->cardController()->deleteDoc());
}

} // namespace zorv
