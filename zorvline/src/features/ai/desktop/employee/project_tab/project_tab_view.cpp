/*
 * Builds the project tab of the AI employee page: a searchable list of project cards beside a
 * detail pane whose texts are edited in place, with dialogs for creating and deleting. The list
 * and the detail pane work on one ProjectTabController: a card tap selects by uuid, the list
 * refills itself through sync(), and build() brings the detail pane up to the selected project. An
 * in-place edit goes back through the controller's changeProject() under the uuid its page was
 * built for. Callbacks hold QPointers, because dialogs, timers and queued deletions let them run
 * after a view has gone. installProjectTabSlots() registers the tab and its search with the page.
 */
#include "features/ai/desktop/employee/project_tab/project_tab_view.h"
#include "moc_project_tab_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "features/ai/desktop/employee/skill_tab/management_list_parts.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_view.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <array>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace {

// The value, or the hint in a faint colour, on at most that many lines with an ellipsis, and
// the edit icon at the right.
class InlineEditableDisplay : public QWidget {
public:
    // Text and hint state come in as callbacks and are read again on each paint, so after a change
    // of value the owner needs only to call update(). A line count below 1 is raised to 1.
    InlineEditableDisplay(std::function<QString()> text, std::function<bool()> isHint, int lines, std::function<void()> tap,
                          QWidget *parent)
        : QWidget(parent), _text(std::move(text)), _isHint(std::move(isHint)), _lines(std::max(1, lines)), _tap(std::move(tap)) {
        setObjectName(QStringLiteral("inlineEditableDisplay"));
        setCursor(Qt::IBeamCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The 16 extra pixels are the 8 above and 8 below the text box in paintEvent(). With a
        // line height of 17.5 and three lines, 52.5 rounds up to 53 and the widget is 69 high.
        // Change both places together.
        setFixedHeight(int(std::ceil(lineHeight() * _lines)) + 16);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap) {
            // Called from a copy, so the function object outlives the call even if the tap ends up
            // destroying this widget. For the same reason no member is used after it.
            const std::function<void()> tap = _tap;
            tap();
        }
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        DesktopAiTeamStyle::softCardDecoration(t).paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The text runs from 10 to width - 34. The 16-pixel icon starts at width - 26, which
        // leaves a gap of 8 before it and a margin of 10 after it.
        const QRectF box(10, 8, width() - 10 - 34, height() - 16);
        p.setFont(font());
        p.setPen(_isHint() ? DesktopLayoutTokens::neutralFaintColor(t) : DesktopLayoutTokens::neutralTextColor(t));
        const QFontMetricsF fm(font());
        // QTextLayout lays out one paragraph and breaks at a line separator, not at a newline. The
        // swap is one character for one, so the start and length of each laid-out line also fit
        // the untouched text that is cut below.
        QTextLayout layout(QString(_text()).replace(u'\n', QChar::LineSeparator), font());
        layout.beginLayout();
        QStringList lines;
        while (lines.size() < _lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(box.width());
            lines << _text().mid(line.textStart(), line.textLength()).trimmed();
        }
        // One more line than allowed is requested just to learn whether text is left over: with a
        // limit of 3 and a text that wraps to 5, the fourth request is valid. The dots are then
        // appended by hand, because the last line was already wrapped to the box width and
        // elidedText() would return a fitting line unchanged.
        const bool more = layout.createLine().isValid();
        layout.endLayout();
        if (more && !lines.isEmpty())
            lines.last() = fm.elidedText(lines.last() + QStringLiteral("……"), Qt::ElideRight, box.width());
        double y = box.top();
        for (const QString &line : lines) {
            p.drawText(QRectF(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight();
        }
        LucideIconRenderer::paint(p, QRectF(width() - 26, (height() - 16) / 2.0, 16, 16),
                                  {QStringLiteral("edit"), 16, DesktopLayoutTokens::neutralMutedColor(t)});
    }

private:
    double lineHeight() const { return QFontMetricsF(font()).height(); }
    std::function<QString()> _text;
    std::function<bool()> _isHint;
    int _lines;
    std::function<void()> _tap;
};

// The card behind the read-only rows.
class ProjectInfoCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        DesktopAiTeamStyle::softCardDecoration(currentDesktopTheme()).paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Shared by the in-place fields and the description box of the create dialog. HexArgb is needed
// because the border is translucent and the plain name() would drop its alpha. The colours are
// fixed in the string at the time of the call.
QString projectFieldStyleSheet(const DesktopTheme &t) {
    QColor border = DesktopLayoutTokens::primaryColor(t);
    border.setAlphaF(0.52);
    return QStringLiteral("border: 1px solid %1; border-radius: 8px; padding: 4px 6px; background: %2; color: %3;")
        .arg(border.name(QColor::HexArgb), DesktopAiTeamStyle::cardSurface(t).name(QColor::HexArgb),
             DesktopLayoutTokens::neutralTextColor(t).name(QColor::HexArgb));
}

} // namespace

// ---- the click-to-edit text

namespace detail {

// Holds a read-only display and one editor in the same layout and shows one of them at a time. A
// single line gets a QLineEdit and more lines get a QPlainTextEdit, so exactly one of _line and
// _box is set, which text() and setFieldText() rely on. _value is what the display shows, while
// _startText is what a finished edit is compared with to decide whether onSave runs.
InlineEditableText::InlineEditableText(QString value, int lines, QString hint, std::function<void(const QString &)> onSave,
                                       QWidget *parent)
    : QWidget(parent), _value(std::move(value)), _lines(std::max(1, lines)), _hint(std::move(hint)), _onSave(std::move(onSave)),
      _startText(_value) {
    setObjectName(QStringLiteral("InlineEditableText"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QPointer<InlineEditableText> self(this);
    _display = new InlineEditableDisplay([self] { return self ? self->shownText() : QString(); },
                                         [self] { return self && self->_value.isEmpty(); }, _lines,
                                         [self] {
                                             if (self)
                                                 self->startEditing();
                                         },
                                         this);
    box->addWidget(_display);
    const QString css = projectFieldStyleSheet(currentDesktopTheme());
    if (_lines == 1) {
        _line = new QLineEdit(this);
        _line->setObjectName(QStringLiteral("inlineEditableLine"));
        _line->setPlaceholderText(_hint);
        _line->setStyleSheet(css);
        // The filter reports loss of focus, which ends the edit. Enter needs no filter here, since
        // QLineEdit has returnPressed; QPlainTextEdit has no such signal, so its Enter key is
        // caught in eventFilter().
        _line->installEventFilter(this);
        connect(_line, &QLineEdit::returnPressed, this, [this] { save(); });
        box->addWidget(_line);
    } else {
        _box = new QPlainTextEdit(this);
        _box->setObjectName(QStringLiteral("inlineEditableBox"));
        _box->setPlaceholderText(_hint);
        _box->setStyleSheet(css);
        // Tab moves the focus on instead of inserting a tab character, and so ends the edit
        // through the focus-out path.
        _box->setTabChangesFocus(true);
        _box->setFixedHeight(int(std::ceil(QFontMetricsF(_box->font()).height() * _lines)) + 18);
        _box->installEventFilter(this);
        box->addWidget(_box);
    }
    setFieldText(_value);
    showMode();
}

// The editor is a child widget, deleted by the base class after this body, so text() can still
// read it. This path matters when build() replaces the page during an edit: onSave was bound to
// the uuid of its own project, so the text goes to that project even if another is selected by
// now.
InlineEditableText::~InlineEditableText() {
    // An edit under way is kept.
    if (_editing) {
        const QString now = text().trimmed();
        _editing = false;
        if (now != _startText && _onSave)
            _onSave(now);
    }
}

QString InlineEditableText::text() const { return _line ? _line->text() : _box->toPlainText(); }

void InlineEditableText::setFieldText(const QString &text) {
    if (_line)
        _line->setText(text);
    else
        _box->setPlainText(text);
}

QString InlineEditableText::shownText() const { return _value.isEmpty() ? _hint : _value; }

// Ignored during an edit, so a refresh from the controller can't overwrite what is being typed.
// save() leaves _value alone: after an edit the display shows the former value until the stored
// one arrives through this method.
void InlineEditableText::setValue(const QString &value) {
    if (_editing)
        return;
    _value = value;
    _startText = value;
    setFieldText(value);
    _display->update();
}

void InlineEditableText::showMode() {
    _display->setVisible(!_editing);
    if (_line)
        _line->setVisible(_editing);
    if (_box)
        _box->setVisible(_editing);
}

void InlineEditableText::startEditing() {
    if (_editing)
        return;
    _editing = true;
    // The baseline is taken from the editor at the moment the edit begins. If it holds "Demo" and
    // the user leaves " Demo ", the trimmed text equals the baseline and nothing is saved.
    _startText = text();
    showMode();
    QPointer<InlineEditableText> self(this);
    // The edit starts inside the mouse release of the display that was just hidden, so the focus
    // is set once that event is finished. The edit may have ended by then, hence the second check
    // of _editing.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_editing)
            return;
        QWidget *field = self->_line ? static_cast<QWidget *>(self->_line) : self->_box;
        field->setFocus(Qt::OtherFocusReason);
    });
}

// Reached from Enter and from loss of focus, often both for one edit. The first call does the work
// and later ones return here.
void InlineEditableText::save() {
    if (!_editing)
        return;
    const QString now = text().trimmed();
    // Must be cleared before showMode(): hiding the focused editor sends it a focus-out event, and
    // with _editing still set the filter would queue another save.
    _editing = false;
    showMode();
    if (now != _startText && _onSave) {
        // The callback may rebuild the page and so delete this view: it runs from a copy.
        const std::function<void(const QString &)> onSave = _onSave;
        onSave(now);
    }
}

// Watches the editor for the two ways an edit ends. Focus-out is observed but passed on, so the
// editor still handles it itself. The reason for the focus change isn't looked at, so switching to
// another window ends the edit as well.
bool InlineEditableText::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _line || watched == _box) {
        if (event->type() == QEvent::FocusOut && _editing) {
            QPointer<InlineEditableText> self(this);
            // After the focus has moved on.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->save();
            });
        } else if (event->type() == QEvent::KeyPress && watched == _box) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter ends the edit; Shift+Enter starts a new line.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
                // Returning true swallows the key, otherwise the box would also insert a line
                // break. Shift+Enter doesn't get here and is handled by the box as usual.
                save();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace detail

// ---- cards

ProjectCard::ProjectCard(pilot::ProjectEntity project, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _project(std::move(project)), _selected(selected), _animation(new QVariantAnimation(this)),
      _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ProjectCard"));
    setAccessibleName(_project.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is set once from the project passed in. A card isn't updated afterwards;
    // ProjectListPanel::sync() replaces it when the data changes.
    setFixedHeight(sizeHint().height());
    _animation->setDuration(150);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _hoverAmount = v.toDouble();
        update();
    });
}

// The two heights belong to the text positions in paintEvent(). Both places must agree on what
// counts as a description: one of blanks or line breaks alone is empty after trimming here and
// after simplified() there, so it gives 44.
QSize ProjectCard::sizeHint() const {
    const bool twoLines = _project.description && !_project.description->trimmed().isEmpty();
    return QSize(240, twoLines ? 56 : 44);
}

// Starts from the present hover amount rather than from 0 or 1, so a pointer that leaves early
// causes no jump: at 0.4 the fade runs from 0.4 back to 0, still over 150 ms.
void ProjectCard::animateTo(bool hovered) {
    _hovered = hovered;
    _animation->stop();
    _animation->setStartValue(_hoverAmount);
    _animation->setEndValue(hovered ? 1.0 : 0.0);
    _animation->start();
}

void ProjectCard::enterEvent(QEnterEvent *) { animateTo(true); }

void ProjectCard::leaveEvent(QEvent *) { animateTo(false); }

void ProjectCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
        // The tap selects a project, which can make the list rebuild and drop this very card while
        // the handler is running. The copy keeps the function alive, and sync() defers the
        // deletion for the same reason.
        const std::function<void()> tap = _onTap;
        tap();
    }
}

void ProjectCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 2, -4, -2);
    QColor surface = DesktopAiTeamStyle::rowSurface(c, false, _selected);
    // Hover fades in by scaling the alpha of the hover colour: a colour with alpha 0.08 is drawn
    // at 0.04 halfway through. A selected card keeps its selected surface whatever the pointer
    // does.
    if (!_selected && _hoverAmount > 0) {
        QColor hover = DesktopAiTeamStyle::rowSurface(c, true, false);
        hover.setAlphaF(hover.alphaF() * _hoverAmount);
        surface = hover;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(surface);
    p.drawRoundedRect(r, 8, 8);
    const QRectF tile(12, (height() - 28) / 2.0, 28, 28);
    p.setBrush(DesktopLayoutTokens::primarySoft(c));
    p.drawRoundedRect(tile, 7, 7);
    LucideIconRenderer::paint(p, tile.adjusted(7, 7, -7, -7), {QStringLiteral("folder-plus"), 14, DesktopLayoutTokens::primaryColor(c)});
    // The tile spans 12 to 40, so the text starts at 50 and ends 12 before the right edge. In a
    // card 240 wide that leaves 178 for text, and longer strings are elided to this width.
    const double left = tile.right() + 10;
    const double textWidth = width() - left - 12;
    const DesktopTextStyle title = DesktopAiTeamStyle::sidebarTitleStyle(c, _selected);
    QFont titleFont = title.font(font());
    titleFont.setPixelSize(scaledTextPixels(13));
    p.setFont(titleFont);
    p.setPen(title.color.value_or(DesktopLayoutTokens::neutralTextColor(c)));
    // simplified() folds line breaks and runs of blanks into single spaces, so a description of
    // several lines can be drawn on one.
    const QString description = _project.description.value_or(QString()).simplified();
    const bool twoLines = !description.isEmpty();
    // With a description the title takes 9 to 29 and the description 29 to 47, which leaves 9
    // below in a card of 56. Without one the title is centred over the full height.
    p.drawText(QRectF(left, twoLines ? 9 : 0, textWidth, twoLines ? 20 : height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(_project.title, Qt::ElideRight, int(textWidth)));
    if (twoLines) {
        const DesktopTextStyle style = DesktopAiTeamStyle::sidebarDescriptionStyle(c);
        const QFont f = style.font(font());
        p.setFont(f);
        p.setPen(style.color.value_or(DesktopLayoutTokens::neutralMutedColor(c)));
        p.drawText(QRectF(left, 29, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(description, Qt::ElideRight, int(textWidth)));
    }
}

// ---- list panel

ProjectListPanel::ProjectListPanel(ProjectTabController *controller, DesktopTextController *search, QWidget *parent)
    : QWidget(parent), _controller(controller), _search(search) {
    setObjectName(QStringLiteral("ProjectListPanel"));
    QPointer<ProjectTabController> c(controller);
    QPointer<ProjectListPanel> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 8);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(management_list::titleBlock(QStringLiteral("项目管理"), QStringLiteral("跨设备同步 · 会话上下文可绑定")), 1);
    auto *refresh = management_list::iconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新项目列表"), false, [c] {
        if (c)
            fireAndForget(c->loadProjects());
    });
    refresh->setObjectName(QStringLiteral("projectTabRefresh"));
    header->addWidget(refresh);
    auto *create = management_list::iconButton(QStringLiteral("plus"), QStringLiteral("创建项目"), true, [c, self] {
        if (c && self)
            fireAndForget(ProjectTabDialogs::createProject(self, c));
    });
    create->setObjectName(QStringLiteral("projectTabCreate"));
    header->addWidget(create);
    column->addLayout(header);

    column->addWidget(management_list::searchField(controller, search, QStringLiteral("搜索项目...")));

    auto *inner = new QWidget;
    _cards = new QVBoxLayout(inner);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(0);
    // This stretch stays the last item of the layout for the life of the panel. It pushes the
    // cards to the top, and sync() counts on it when clearing and inserting.
    _cards->addStretch(1);
    _scroll = management_list::scrollArea(inner, true);
    column->addWidget(_scroll, 1);
    // The holder has the same stretch factor as the scroll area and takes its place when there is
    // nothing to list; sync() shows one of the two.
    auto *emptyHolder = new QWidget;
    _emptyBox = new QVBoxLayout(emptyHolder);
    _emptyBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(emptyHolder, 1);
    // The controller must not be null here, although the callbacks allow for it going away later.
    // The listener handle is kept so the destructor can unregister, and the direct call of sync()
    // below fills the panel for the present state.
    _listener = controller->addListener([self] {
        if (self)
            self->sync();
    });
    sync();
}

ProjectListPanel::~ProjectListPanel() {
    if (_controller)
        _controller->removeListener(_listener);
}

// Gives the cards from top to bottom. The stretch has no widget, so the cast yields null and it is
// skipped.
QList<ProjectCard *> ProjectListPanel::cards() const {
    QList<ProjectCard *> out;
    for (int i = 0; i < _cards->count(); ++i)
        if (auto *card = qobject_cast<ProjectCard *>(_cards->itemAt(i)->widget()))
            out << card;
    return out;
}

// Rebuilds the whole list from the controller's filtered projects, which also moves the selection
// mark, since a card takes its selected state at construction.
void ProjectListPanel::sync() {
    if (!_controller)
        return;
    ProjectTabController *c = _controller;
    // Stops at one item, the trailing stretch. takeAt() hands over the layout item, so it is
    // deleted here, but its widget is deleted later, as this may be running inside that card's own
    // mouse handler. Hiding it at once keeps it from being seen in the meantime.
    while (_cards->count() > 1) {
        QLayoutItem *item = _cards->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<pilot::ProjectEntity> shown = c->filteredProjects();
    QPointer<ProjectTabController> guarded(c);
    int index = 0;
    for (const pilot::ProjectEntity &project : shown) {
        const QString uuid = project.uuid;
        // Inserting by index keeps the cards in front of the stretch: three projects take places 0
        // to 2 and the stretch moves to 3. The callback keeps a copy of the uuid, because the list
        // being looped over ends with this method.
        _cards->insertWidget(index++, new ProjectCard(project, c->selectedUuid() == uuid, [guarded, uuid] {
                                 if (guarded)
                                     guarded->selectProject(uuid);
                             }));
    }
    const bool empty = shown.isEmpty();
    _scroll->setVisible(!empty);
    _emptyBox->parentWidget()->setVisible(empty);
    // Made anew on each pass because its wording depends on whether a search is active. Deleting
    // null on the first pass does nothing.
    delete _empty;
    _empty = nullptr;
    if (empty) {
        const bool searching = !c->searchKeyword().isEmpty();
        _empty = new EmployeeEmptyState({QStringLiteral("folder-plus"),
                                         searching ? QStringLiteral("未找到匹配的项目") : QStringLiteral("暂无项目"),
                                         searching ? QStringLiteral("尝试其他搜索关键词") : QStringLiteral("点击 + 创建第一个项目")});
        _emptyBox->addWidget(_empty);
    }
}

// ---- detail

ProjectTabView::ProjectTabView(ProjectTabController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ProjectTabView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (controller) {
        QPointer<ProjectTabView> self(this);
        // Assigning replaces an earlier handler, so notices go to the view made last for this
        // controller. The handler stays set after the view is gone and does nothing then, thanks
        // to the weak pointer.
        controller->onNotice = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
    }
}

// Finds an editor by the "fieldLabel" property that detailContent() sets. Returns null when there
// is no content, when a placeholder is shown or when the label is unknown, so callers must check.
detail::InlineEditableText *ProjectTabView::field(const QString &label) const {
    if (!_content)
        return nullptr;
    for (auto *f : _content->findChildren<detail::InlineEditableText *>())
        if (f->property("fieldLabel").toString() == label)
            return f;
    return nullptr;
}

// Either refreshes the page already shown or replaces the content with a loading indicator, a
// detail page or a prompt to select a project. Refreshing in place keeps the widgets, and with
// them the focus, the scroll position and an open edit.
void ProjectTabView::build() {
    auto *c = static_cast<ProjectTabController *>(controller());
    const std::optional<pilot::ProjectEntity> project = c->selectedProject();
    // The same project shown: its fields take the stored values (an edit under way stays).
    if (project && _content && _shownUuid == project->uuid && !(c->loading() && c->projects().isEmpty())) {
        // The labels are the lookup keys and must match those given to addField() and
        // optionalField() character for character. A label that finds no field is passed over
        // silently.
        const std::array<std::pair<QString, QString>, 4> values = {
            std::pair{QStringLiteral("项目名称"), project->title},
            std::pair{QStringLiteral("描述"), project->description.value_or(QString())},
            std::pair{QStringLiteral("工作路径"), project->workPath.value_or(QString())},
            std::pair{QStringLiteral("Git URL"), project->gitUrl.value_or(QString())}};
        for (const auto &[label, value] : values)
            if (detail::InlineEditableText *f = field(label))
                f->setValue(value);
        // The heading and the update time are found by object name. Another value on the page that
        // should follow later changes needs a name and a line here too, as the rest stays as it
        // was built.
        if (auto *title = _content->findChild<DesktopText *>(QStringLiteral("projectDetailTitle")))
            title->setText(project->title);
        if (auto *updated = _content->findChild<QLabel *>(QStringLiteral("projectDetailUpdatedLabel")))
            updated->setText(SkillTabDialogs::timeText(project->updateTime));
        return;
    }
    if (_content) {
        // Deleted later, not at once, since build() can be reached from a callback of a widget
        // inside this content. Hidden widgets take no room in the layout, so the new content gets
        // the whole area right away.
        _content->hide();
        _content->deleteLater();
    }
    QWidget *content = nullptr;
    // Cleared before the choice below, so a loading indicator or a prompt can't pass for a shown
    // project, and selecting the same project again builds its page.
    _shownUuid.clear();
    // The indicator is for the first load. A reload while projects are already known keeps the
    // detail page on screen.
    if (c->loading() && c->projects().isEmpty()) {
        content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->addWidget(DesktopAiTeamStyle::loadingIndicator(), 0, Qt::AlignCenter);
    } else if (project) {
        content = detailContent(*project);
        _shownUuid = project->uuid;
    } else {
        content = new EmployeeEmptyState({QStringLiteral("folder-plus"), QStringLiteral("选择一个项目查看详情")});
    }
    _content = content;
    layout()->addWidget(content);
}

// The callbacks made here outlive the project reference, so they capture the uuid by value and
// fetch the project through the controller when they run.
QWidget *ProjectTabView::detailContent(const pilot::ProjectEntity &project) {
    QPointer<ProjectTabController> c(static_cast<ProjectTabController *>(controller()));
    QPointer<ProjectTabView> self(this);
    const QString uuid = project.uuid;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(DesktopAiTeamStyle::tonalIcon([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); },
                                                    QStringLiteral("folder-plus"), 18, 32));
    auto *title = new DesktopText(project.title, [](const DesktopTheme &t) { return DesktopAiTeamStyle::detailTitleStyle(t); });
    title->setObjectName(QStringLiteral("projectDetailTitle"));
    // Ignored lets the title shrink below its natural width, so a long one can't push the delete
    // button out or widen the page.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    auto *remove = new DesktopButton({.icon = QStringLiteral("trash-2"),
                                      .tooltip = QStringLiteral("删除"),
                                      .style = [](const DesktopTheme &t) {
                                          DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                          s.foregroundColor = stateColorAll(DesktopLayoutTokens::roseColor(t));
                                          s.iconColor = stateColorAll(DesktopLayoutTokens::roseColor(t));
                                          return s;
                                      },
                                      .onPressed = [c, self, uuid] {
                                          if (!c || !self)
                                              return;
                                          // Asks for the project again rather than using the one
                                          // the page was built from, so the dialog names its
                                          // present title. If the selection has moved to another
                                          // uuid, the button does nothing.
                                          if (const std::optional<pilot::ProjectEntity> p = c->selectedProject(); p && p->uuid == uuid)
                                              fireAndForget(ProjectTabDialogs::confirmDelete(self, c, *p));
                                      },
                                      .iconSize = 16});
    remove->setObjectName(QStringLiteral("projectDetailDelete"));
    header->addWidget(remove);
    column->addLayout(header);

    // The stored project as it is now, changed by one field.
    auto saveWith = [c, uuid](std::function<bool(pilot::ProjectEntity &)> change) {
        if (c)
            fireAndForget(c->changeProject(uuid, std::move(change)));
    };
    const QString optionalHint = QStringLiteral("点击输入") + QStringLiteral("（可选）");
    // Captures by reference and so is valid only while detailContent() runs. What lives on is
    // onSave, moved into the editor, which must hold its own copies.
    auto addField = [&](const QString &label, bool required, const QString &value, int lines, const QString &hint,
                        std::function<void(const QString &)> onSave) {
        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(0);
        labelRow->addWidget(new DesktopText(label, [](const DesktopTheme &t) { return DesktopAiTeamStyle::fieldLabelStyle(t); }));
        if (required)
            labelRow->addWidget(management_list::text(QStringLiteral(" *"), 12, 600, [](const DesktopTheme &t) { return DesktopLayoutTokens::roseColor(t); }));
        labelRow->addStretch(1);
        column->addLayout(labelRow);
        auto *field = new detail::InlineEditableText(value, lines, hint, std::move(onSave));
        field->setProperty("fieldLabel", label);
        column->addWidget(field);
    };
    addField(QStringLiteral("项目名称"), true, project.title, 1, QStringLiteral("点击输入"), [saveWith](const QString &text) {
        // A blank name is ignored: the stored one stays.
        if (text.isEmpty())
            return;
        saveWith([text](pilot::ProjectEntity &p) {
            if (p.title == text)
                return false;
            p.title = text;
            return true;
        });
    });
    // A pointer to member lets one function serve the description, the path and the Git URL. The
    // text goes through optionalText() before comparing, since an empty optional and an optional
    // holding an empty string are not equal in C++.
    auto optionalField = [&](const QString &label, std::optional<QString> pilot::ProjectEntity::*member, int lines) {
        const pilot::ProjectEntity &shown = project;
        addField(label, false, (shown.*member).value_or(QString()), lines, optionalHint, [saveWith, member](const QString &text) {
            const std::optional<QString> value = ProjectTabController::optionalText(text);
            saveWith([value, member](pilot::ProjectEntity &p) {
                if (p.*member == value)
                    return false;
                p.*member = value;
                return true;
            });
        });
    };
    optionalField(QStringLiteral("描述"), &pilot::ProjectEntity::description, 3);
    optionalField(QStringLiteral("工作路径"), &pilot::ProjectEntity::workPath, 1);
    optionalField(QStringLiteral("Git URL"), &pilot::ProjectEntity::gitUrl, 1);

    column->addSpacing(6);
    column->addWidget(new DesktopText(QStringLiteral("其他信息"), [](const DesktopTheme &t) { return DesktopAiTeamStyle::sectionTitleStyle(t); }));
    auto *info = new ProjectInfoCard;
    info->setObjectName(QStringLiteral("projectDetailInfo"));
    auto *iv = new QVBoxLayout(info);
    iv->setContentsMargins(12, 10, 12, 10);
    iv->setSpacing(6);
    // The space row appears only when the project has a space id, so the card has three or four
    // rows.
    QList<std::pair<QString, QString>> rows = {{QStringLiteral("ID"), project.uuid}};
    if (project.spaceId)
        rows.append({QStringLiteral("空间ID"), *project.spaceId});
    rows.append({QStringLiteral("创建时间"), SkillTabDialogs::timeText(project.createTime)});
    rows.append({QStringLiteral("更新时间"), SkillTabDialogs::timeText(project.updateTime)});
    for (const auto &[label, value] : rows) {
        auto *row = new QHBoxLayout;
        auto *l = management_list::text(label, 12, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); });
        l->setFixedWidth(80);
        row->addWidget(l);
        auto *v = new QLabel(value);
        // The name is chosen by comparing the label, so this literal must stay equal to the one in
        // the row above; otherwise build() finds nothing to update and the time on the page goes
        // stale.
        v->setObjectName(label == u"更新时间" ? QStringLiteral("projectDetailUpdatedLabel") : QString());
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = v->font();
        f.setPixelSize(scaledTextPixels(12));
        v->setFont(f);
        QPalette pal = v->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
        v->setPalette(pal);
        // As with the title, a long id may be clipped by the row but doesn't force the page to
        // grow wider.
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(v, 1);
        iv->addLayout(row);
    }
    info->setAutoFillBackground(false);
    column->addWidget(info);
    column->addStretch(1);

    return management_list::scrollArea(page, false);
}

// ---- dialogs

QCoro::Task<> ProjectTabDialogs::confirmDelete(QWidget *context, QPointer<ProjectTabController> controller,
                                               pilot::ProjectEntity project) {
    // The controller pointer and the project are by-value parameters, so the coroutine owns them
    // while the dialog is open and the caller's copies may go away.
    DesktopConfirmOptions options;
    options.danger = true;
    const std::optional<bool> answer = co_await DesktopConfirmDialog::show(
        context, QStringLiteral("确认删除"), QStringLiteral("确定要删除项目「") + project.title + QStringLiteral("」吗？此操作不可撤销。"),
        QStringLiteral("删除"), options);
    // A dialog that closes without an answer counts as a refusal. The controller is checked after
    // the wait because it can disappear while the dialog is open.
    if (answer.value_or(false) && controller) {
        const QStringList uuids{project.uuid};
        co_await controller->deleteProject(uuids);
    }
}

QCoro::Task<> ProjectTabDialogs::createProject(QWidget *context, QPointer<ProjectTabController> controller) {
    // The texts are read before the dialog goes.
    auto texts = std::make_shared<std::array<QString, 4>>();
    std::function<QWidget *()> builder = [texts]() -> QWidget * {
        const DesktopTheme &theme = currentDesktopTheme();
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        auto *name = new DesktopTextField(DesktopAiTeamStyle::fieldDecoration(theme, QStringLiteral("项目名称")));
        name->setObjectName(QStringLiteral("projectDialogName"));
        v->addWidget(name);
        auto *descriptionLabel = new DesktopText(QStringLiteral("描述（可选）"),
                                                 [](const DesktopTheme &t) { return DesktopAiTeamStyle::fieldLabelStyle(t); });
        v->addWidget(descriptionLabel);
        auto *description = new QPlainTextEdit;
        description->setObjectName(QStringLiteral("projectDialogDescription"));
        description->setTabChangesFocus(true);
        description->setFixedHeight(int(std::ceil(QFontMetricsF(description->font()).height() * 2)) + 18);
        description->setStyleSheet(projectFieldStyleSheet(theme));
        v->addWidget(description);
        auto *path = new DesktopTextField(DesktopAiTeamStyle::fieldDecoration(theme, QStringLiteral("工作路径（可选）")));
        path->setObjectName(QStringLiteral("projectDialogPath"));
        v->addWidget(path);
        auto *git = new DesktopTextField(DesktopAiTeamStyle::fieldDecoration(theme, QStringLiteral("Git URL（可选）")));
        git->setObjectName(QStringLiteral("projectDialogGit"));
        v->addWidget(git);

        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("创建项目");
        s.content = content;
        s.width = 480;
        // In a low window the fields scroll between the header and the buttons.
        s.scrollable = true;
        auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        cancel->setObjectName(QStringLiteral("projectDialogCancel"));
        auto *confirm = new DesktopButton({.label = QStringLiteral("创建"),
                                           .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }});
        confirm->setObjectName(QStringLiteral("projectDialogCreate"));
        s.actions = {cancel, confirm};
        auto *frame = new DesktopDialogFrame(s);
        QPointer<DesktopDialogFrame> guard(frame);
        // Copies all four fields at each change of any of them, so neither the confirm button nor
        // the code after the dialog needs the widgets. A field left untouched yields an empty
        // text.
        auto keep = [texts, name, description, path, git] {
            (*texts)[0] = name->text();
            (*texts)[1] = description->toPlainText();
            (*texts)[2] = path->text();
            (*texts)[3] = git->text();
        };
        for (DesktopTextField *f : {name, path, git})
            QObject::connect(f, &DesktopTextField::textChanged, frame, keep);
        QObject::connect(description, &QPlainTextEdit::textChanged, frame, keep);
        cancel->setOnPressed([guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        // A blank name shows a message and leaves the dialog open with its contents. Closing with
        // true is what marks the dialog as confirmed.
        confirm->setOnPressed([guard, texts] {
            if (!guard)
                return;
            if ((*texts)[0].trimmed().isEmpty()) {
                showShellToast(guard, QStringLiteral("请输入项目名称"));
                return;
            }
            closeDesktopDialog(guard, QVariant(true));
        });
        // Sets the focus once the dialog has had a turn of the event loop to appear. The field is
        // the timer's context, so the call is dropped if the field is destroyed first.
        QTimer::singleShot(0, name, [name] { name->edit()->setFocus(Qt::OtherFocusReason); });
        return frame;
    };
    // Cancel closes without a value, and an invalid QVariant converts to false, so it ends here
    // just like a controller that has gone in the meantime.
    const QVariant confirmed = co_await showDesktopDialog(context, builder);
    if (!confirmed.toBool() || !controller)
        co_return;
    const std::optional<pilot::ProjectEntity> project = ProjectTabController::newProject((*texts)[0], (*texts)[1], (*texts)[2], (*texts)[3]);
    if (project)
        co_await controller->createProject(*project);
}

// ---- the page's slots

void installProjectTabSlots() {
    // Fills in two functions that the page calls with its own controller, so they hold no page
    // state. They must be set before the page asks for the tab.
    auto &slots = DesktopAiEmployeeSlots::instance();
    auto tabOf = [](DesktopAiEmployeeController &page) { return management_list::tabControllerOf<ProjectTabController>(page); };
    slots.projectsTab = [tabOf](DesktopAiEmployeeController &page) -> QWidget * {
        ProjectTabController *tab = tabOf(page);
        // List and detail get the same tab controller, which is how a selection made in one shows
        // up in the other.
        return management_list::split(page.projectSplitController(), new ProjectListPanel(tab, page.projectSearchController()), new ProjectTabView(tab), QStringLiteral("aiTeamProjectSplit"));
    };
    slots.searchProjects = [tabOf](DesktopAiEmployeeController &page, const QString &keyword) {
        ProjectTabController *tab = tabOf(page);
        // The text and the keyword are separate values and both are set; sync() uses the keyword
        // to choose between "no match" and "no projects yet".
        tab->setSearchText(keyword);
        tab->setSearchKeyword(keyword);
    };
}

} // namespace zorv
