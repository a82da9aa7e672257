/*
 * Holds the fields shared by the create and edit dialogs, split into a controller with the values
 * and a form with the widgets. The form fills its fields from the controller once and then writes
 * each edit back, so a save reads the controller and not the widgets. The tag selection lives in
 * the tag popup controller, and syncTags() rebuilds the row of chips from it. Before a save,
 * refuseDeletedTags() throws if selected tags are gone, which stops the caller.
 */
#include "features/doc/ui/dialog/doc_repository_form.h"
#include "moc_doc_repository_form.cpp"
#include "kit/theme/text_scale.h"

#include "features/doc/service/doc_service.h"
#include "features/account/service/user_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_client/session_manager.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace zorv {

namespace {

// Asks for the session on each call, so a change of user shows in the next record made. Without a
// session manager or a signed-in user there is no name.
std::optional<QString> docRepositorySignedInUserName() {
    const std::shared_ptr<SessionManager> manager = userCacheService().getCurrentSessionManager();
    if (!manager || !manager->signedInUser())
        return std::nullopt;
    return manager->signedInUser()->userName;
}

DesktopTextStyle docRepositoryFormLabelStyle(const DesktopTheme &t) {
    DesktopTextStyle s;
    s.size = 13;
    s.weight = 600;
    s.color = DesktopLayoutTokens::neutralTextColor(t);
    return s;
}

// One selected tag with its delete mark.
class DocRepositoryTagChip : public QWidget {
public:
    DocRepositoryTagChip(const QString &tag, std::function<void()> onRemove) {
        setObjectName(QStringLiteral("DocRepositoryTagChip"));
        // chipTags() and chipRemoveButton() read the tag back from this property, so its name must
        // stay the same in all three places.
        setProperty("tagName", tag);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(2);
        auto *label = new DesktopText(tag, [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.weight = 500;
            s.color = DesktopLayoutTokens::primaryStrongColor(t);
            return s;
        });
        row->addWidget(label, 0, Qt::AlignVCenter);
        remove = new DesktopButton({.icon = QStringLiteral("x"),
                                    .tooltip = QStringLiteral("移除标签"),
                                    .style = [](const DesktopTheme &t) {
                                        // Starts from the common icon button and shrinks it to fit
                                        // the chip; a radius of 10 on a 20 by 20 button makes it a
                                        // circle.
                                        DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                        s.fixedSize = QSizeF(20, 20);
                                        s.minimumSize = QSizeF(20, 20);
                                        s.padding = {};
                                        s.radius = 10;
                                        return s;
                                    },
                                    .onPressed = std::move(onRemove),
                                    .iconSize = 12});
        remove->setObjectName(QStringLiteral("DocRepositoryTagChipRemove"));
        row->addWidget(remove, 0, Qt::AlignVCenter);
        // The height goes with the corner radius of 13 in paintEvent: half of 26, so the ends are
        // full half circles.
        setFixedHeight(26);
    }
    // Public so that chipRemoveButton() can hand it out; it belongs to the chip and is gone when
    // the chip is.
    DesktopButton *remove = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(t, 0.12));
        p.drawRoundedRect(QRectF(rect()), 13, 13);
    }
};

} // namespace

// One function shared by all form controllers, through which makeRepository() gets the author. It
// can be replaced, and an empty function means no author.
std::function<std::optional<QString>()> DocRepositoryFormController::currentUserName = docRepositorySignedInUserName;

// Both text controllers are children of this object and are deleted with it.
DocRepositoryFormController::DocRepositoryFormController(QObject *parent)
    : ui::MvcContextController(parent), titleController(new DesktopTextController(this)),
      descriptionController(new DesktopTextController(this)) {}

DocRepositoryFormController::~DocRepositoryFormController() = default;

// The base class is set up first, and then the tag controller starts to follow changes;
// onDispose() undoes this in the reverse order.
void DocRepositoryFormController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    tagPopupController()->followChanges(this);
}

void DocRepositoryFormController::onDispose() {
    // Tests the member instead of calling tagPopupController(), which would create a tag
    // controller just to stop it.
    if (_tagPopupController)
        _tagPopupController->stopFollowing();
    ui::MvcContextController::onDispose();
}

// Returns normally only when no selected tag is reported as deleted. Otherwise it refreshes the
// view and throws the notice, which the dialog's save step catches, so the dialog stays open and
// nothing is stored.
QCoro::Task<> DocRepositoryFormController::refuseDeletedTags() {
    QPointer<DocRepositoryFormController> self(this);
    const QStringList gone = co_await tagPopupController()->takeDeletedTags();
    // The controller can be destroyed during the wait. A plain return would let the caller go on,
    // and createDoc() then reads its own members, so this throws to end the caller too.
    if (!self)
        throw std::runtime_error("closed");
    if (gone.isEmpty())
        co_return;
    updateView();
    // toStdString() encodes as UTF-8, and the log line in the dialog decodes what() as UTF-8, so
    // Chinese text survives the trip through the exception.
    throw std::runtime_error(TagPopupController::deletedTagsNotice(gone).toStdString());
}

// Created on first use and then kept, so the popup, the chips and the saved text work on one and
// the same selection.
TagPopupController *DocRepositoryFormController::tagPopupController() {
    if (!_tagPopupController)
        _tagPopupController = new TagPopupController(this, QStringLiteral("doc"), this);
    return _tagPopupController;
}

// Looked up on first use and kept; a pointer that is already set is used as it is.
DocServiceImpl &DocRepositoryFormController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// Removal is a toggle, so the tag must be selected when this is called. The chips meet that, as
// they are made from the selected tags.
void DocRepositoryFormController::removeTag(const QString &tag) {
    tagPopupController()->toggleTag(tag);
    updateView();
}

// Joins the selection with commas: "a" and "b" become "a,b". An empty selection gives none, not an
// empty string.
std::optional<QString> DocRepositoryFormController::selectedTagsText() {
    const QStringList &tags = tagPopupController()->selectTags;
    if (tags.isEmpty())
        return std::nullopt;
    return tags.join(u',');
}

QString DocRepositoryFormController::descriptionText() const { return descriptionController->text(); }

DocRepositoryForm::DocRepositoryForm(DocRepositoryFormController *controller, Texts texts, QWidget *parent)
    : QWidget(parent), _controller(controller), _texts(std::move(texts)) {
    setObjectName(QStringLiteral("DocRepositoryForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    DesktopFieldDecorationOptions titleOptions;
    titleOptions.labelText = _texts.titleLabel;
    _title = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), titleOptions));
    _title->setObjectName(QStringLiteral("DocRepositoryTitleField"));
    // Set before the signal is connected, so the starting text isn't written back. From then on
    // the text flows from the field to the controller; the form doesn't watch the controller for
    // changes.
    _title->setText(controller->titleController->text());
    QPointer<DocRepositoryForm> self(this);
    connect(_title, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->_controller)
            self->_controller->titleController->setText(text);
    });
    column->addWidget(_title);

    auto *descriptionBlock = new QWidget;
    auto *descriptionColumn = new QVBoxLayout(descriptionBlock);
    descriptionColumn->setContentsMargins(0, 0, 0, 0);
    descriptionColumn->setSpacing(6);
    descriptionColumn->addWidget(new DesktopText(_texts.descriptionLabel, docRepositoryFormLabelStyle));
    _description = new QPlainTextEdit;
    _description->setObjectName(QStringLiteral("DocRepositoryDescriptionField"));
    // Tab moves on to the tag button instead of typing a tab character into the description.
    _description->setTabChangesFocus(true);
    _description->setPlainText(controller->descriptionController->text());
    // A line spacing of 17, for example, gives a height of 3 * 17 + 20 = 71.
    const int line = QFontMetrics(_description->font()).lineSpacing();
    _description->setFixedHeight(3 * line + 20); // three lines
    styleDescription();
    // This signal carries no text, unlike the title's, so the whole description is read from the
    // editor on each change.
    connect(_description, &QPlainTextEdit::textChanged, this, [self] {
        if (self && self->_controller)
            self->_controller->descriptionController->setText(self->_description->toPlainText());
    });
    descriptionColumn->addWidget(_description);
    column->addWidget(descriptionBlock);

    auto *tagRow = new QWidget;
    tagRow->setObjectName(QStringLiteral("DocRepositoryTagRow"));
    auto *tagLayout = new QHBoxLayout(tagRow);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    tagLayout->setSpacing(8);
    _tagButton = new DesktopButton({.icon = QStringLiteral("tag"),
                                    .tooltip = QStringLiteral("选择标签"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed =
                                        [self] {
                                            if (!self || !self->_controller)
                                                return;
                                            // The popup's callback gets its own guarded pointer,
                                            // since the popup may still call it after the form is
                                            // gone. The callback redraws the chips from the
                                            // selection that the popup changed.
                                            QPointer<DocRepositoryForm> form(self);
                                            showTagPopup(self->_tagButton, self->_controller->tagPopupController(), [form] {
                                                if (form)
                                                    form->syncTags();
                                            });
                                        },
                                    .iconSize = 18});
    _tagButton->setObjectName(QStringLiteral("DocRepositoryTagButton"));
    tagLayout->addWidget(_tagButton, 0, Qt::AlignVCenter);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("DocRepositoryTagScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the chip widget grow to the width of the row; when the chips need more than that, the
    // row scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chips are 26 high, which leaves 14 for the horizontal scroll bar when it appears.
    scroll->setFixedHeight(40);
    // Tab goes to the chips (the row scrolls to the one reached), not to the row, which shows
    // nothing while it has the keyboard.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _chips = new QWidget;
    _chips->setAutoFillBackground(false);
    _chipRow = new QHBoxLayout(_chips);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    scroll->setWidget(_chips);
    tagLayout->addWidget(scroll, 1);
    column->addWidget(tagRow);
    // Fills the row at once, so tags the controller already holds show before the popup is ever
    // opened.
    syncTags();
    // The style sheet holds fixed colour values, so it has to be written again for each theme
    // change.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [self] {
        if (self)
            self->styleDescription();
    });
}

void DocRepositoryForm::styleDescription() {
    const DesktopTheme &theme = currentDesktopTheme();
    // The selectors use the object name set in the constructor, and a change to one needs the same
    // change to the other. HexArgb keeps the alpha of translucent colours, which the default form
    // of name() drops.
    _description->setStyleSheet(scaledTextCss(
        QStringLiteral("QPlainTextEdit#DocRepositoryDescriptionField { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 8px; padding: 4px 6px; font-size: 13px; }"
                       "QPlainTextEdit#DocRepositoryDescriptionField:focus { border-color: %4; }")
            .arg(DesktopLayoutTokens::neutralSurfaceColor(theme).name(QColor::HexArgb),
                 DesktopLayoutTokens::neutralTextColor(theme).name(QColor::HexArgb),
                 DesktopLayoutTokens::line(theme, theme.isDark() ? 0.16 : 0.12).name(QColor::HexArgb),
                 DesktopLayoutTokens::primaryColor(theme).name(QColor::HexArgb))));
}

// Only an empty title is refused; a title of spaces passes. A valid title also clears the error
// left by an earlier attempt.
bool DocRepositoryForm::validate() {
    if (_title->text().isEmpty()) {
        _title->setErrorText(_texts.titleMissing);
        return false;
    }
    _title->setErrorText(std::nullopt);
    return true;
}

// Rebuilds the row from scratch instead of comparing old and new tags. It runs at construction,
// from the dialog's build() and after changes in the popup.
void DocRepositoryForm::syncTags() {
    // takeAt(0) moves the remaining items up, so index 0 is taken until it returns null. The
    // layout gives up the item but doesn't delete its widget, so both are disposed of here.
    while (QLayoutItem *item = _chipRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The chip may be the one whose remove button is being handled right now, so it must
            // not be deleted on the spot. Hiding it keeps it from showing until the event loop
            // deletes it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The hint was among the widgets just scheduled for deletion, so the pointer is cleared before
    // any return.
    _emptyHint = nullptr;
    if (!_controller)
        return;
    const QStringList tags = _controller->tagPopupController()->selectTags;
    // The remove handlers hold the controller and a copy of the tag, not the form, and do nothing
    // once the controller is gone.
    QPointer<DocRepositoryFormController> c(_controller.data());
    if (tags.isEmpty()) {
        _emptyHint = new DesktopText(QStringLiteral("选择标签"), [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 13;
            s.color = DesktopLayoutTokens::neutralFaintColor(t);
            return s;
        });
        _emptyHint->setObjectName(QStringLiteral("DocRepositoryTagHint"));
        _chipRow->addWidget(_emptyHint, 0, Qt::AlignVCenter);
    } else {
        for (const QString &tag : tags)
            _chipRow->addWidget(new DocRepositoryTagChip(tag,
                                                         [c, tag] {
                                                             if (c)
                                                                 c->removeTag(tag);
                                                         }),
                                0, Qt::AlignVCenter);
    }
    // The stretch takes the free width, so the chips or the hint stay together at the left.
    _chipRow->addStretch(1);
}

// Walks the layout instead of the child widgets, because removed chips remain children until they
// are deleted but have already left the layout. The hint fails the name test and the stretch has
// no widget.
QStringList DocRepositoryForm::chipTags() const {
    QStringList out;
    for (int i = 0; i < _chipRow->count(); ++i)
        if (QWidget *w = _chipRow->itemAt(i)->widget(); w && w->objectName() == QStringLiteral("DocRepositoryTagChip"))
            out.append(w->property("tagName").toString());
    return out;
}

// Gives null when no chip carries the tag. The cast is dynamic_cast because the chip class has no
// Q_OBJECT for qobject_cast; it also yields null for the stretch, whose widget is null.
DesktopButton *DocRepositoryForm::chipRemoveButton(const QString &tag) const {
    for (int i = 0; i < _chipRow->count(); ++i)
        if (auto *chip = dynamic_cast<DocRepositoryTagChip *>(_chipRow->itemAt(i)->widget());
            chip && chip->property("tagName").toString() == tag)
            return chip->remove;
    return nullptr;
}

void DocRepositoryForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The title takes the focus on the first show only, so hiding and showing the form again
    // doesn't pull the user out of another field.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    QPointer<DocRepositoryForm> self(this);
    // The zero timer sets the focus after the current event has been handled, so it comes after
    // focus changes made while the dialog is being shown.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_title->edit()->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace zorv
