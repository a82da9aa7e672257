/*
 * Lets the user search a space's notes and hands the chosen one to the caller that awaits it. The
 * view runs one query when built and more as the search text changes, on Enter and on retry, then
 * redraws its body from the loading flag, the error and the notes, in that order of priority.
 * Queries overlap freely: a running number makes the view ignore an answer that a newer query has
 * overtaken. The opening function picks a dialog or a sheet by window width, and the chosen note
 * travels back through a shared slot that stays empty on a plain close.
 */
#include "parts/editor/drawboard/drawboard_note_picker.h"
#include "moc_drawboard_note_picker.cpp"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Case, blanks, underscores and hyphens don't count: " Draw_Board " becomes "drawboard" and
// matches. The whole remaining text has to be equal, so "drawing" does not match.
bool pickerIsDrawboard(const QString &t) {
    QString n = t.trimmed().toLower();
    static const QRegularExpression runs(QStringLiteral("[\\s_-]+"));
    n.remove(runs);
    return n == u"drawboard" || n == u"draw";
}

// Looser than the drawboard test: a type that merely contains "mind", such as "Mind_Map", counts.
bool pickerIsMindMap(const QString &t) {
    const QString n = t.trimmed().toLower();
    return n.contains(QLatin1String("mind"));
}

// The drawboard test comes first here, as in the icon and the label, so the three agree on a type.
// A missing type is read as "" and gets the theme's primary colour.
QColor pickerTypeColour(const std::optional<QString> &type) {
    const QString t = type.value_or(QString());
    if (pickerIsDrawboard(t))
        return QColor::fromRgb(0xB85C00);
    if (pickerIsMindMap(t))
        return QColor::fromRgb(0x6D5BD0);
    return DesktopLayoutTokens::primaryColor(currentDesktopTheme());
}

QString pickerTypeIcon(const std::optional<QString> &type) {
    const QString t = type.value_or(QString());
    if (pickerIsDrawboard(t))
        return QStringLiteral("presentation");
    if (pickerIsMindMap(t))
        return QStringLiteral("network");
    return QStringLiteral("file-text");
}

// One row: the type tile, the title with its badge, the excerpt and the time.
class DrawboardNotePickerRow : public QWidget {
public:
    DrawboardNotePickerRow(const ZorvNote &note, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("DrawboardNotePickerRow"));
        setCursor(Qt::PointingHandCursor);
        // Keyboard activation and the mouse release below both end in the same callback, which may
        // be empty.
        makeKeyboardTappable(this, [this] {
            if (_onTap)
                _onTap();
        });
        // Makes Qt repaint the row when the mouse enters or leaves; paintEvent needs that to draw
        // and remove the hover colour.
        setAttribute(Qt::WA_Hover);
        const QColor colour = pickerTypeColour(note.noteType);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        auto *tile = new QLabel(this);
        tile->setFixedSize(40, 40);
        QColor tint = colour;
        tint.setAlphaF(0.12);
        // HexArgb keeps the alpha in the colour's name; the default form drops it and the tile
        // would be fully coloured.
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
        auto *icon = new LucideIcon(pickerTypeIcon(note.noteType), 20, colour, std::nullopt, tile);
        // Centres the icon without a layout: (40 - 20) / 2 = 10.
        icon->move(10, 10);
        row->addWidget(tile, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        auto *top = new QHBoxLayout;
        auto *title = new QLabel(DrawboardNotePickerTexts::noteTitle(note), this);
        title->setObjectName(QStringLiteral("DrawboardNotePickerTitle"));
        QFont bold = title->font();
        bold.setWeight(QFont::ExtraBold);
        title->setFont(bold);
        top->addWidget(title, 1);
        auto *badge = new QLabel(DrawboardNotePickerTexts::noteTypeLabel(note.noteType), this);
        // The one argument fills both %1 places, so text and border share the type's colour.
        badge->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 8px; padding: 1px 6px;")
                                 .arg(colour.name()));
        top->addWidget(badge);
        column->addLayout(top);
        const QString preview = DrawboardNotePickerTexts::notePreview(note);
        auto *excerpt = new QLabel(preview.isEmpty() ? QStringLiteral("暂无摘要") : preview, this);
        excerpt->setObjectName(QStringLiteral("DrawboardNotePickerExcerpt"));
        excerpt->setWordWrap(true);
        // Room for two lines; the rest of a longer excerpt is cut off.
        excerpt->setMaximumHeight(excerpt->fontMetrics().height() * 2 + 2);
        column->addWidget(excerpt);
        auto *time = new QLabel(DrawboardNotePickerTexts::timeText(note), this);
        time->setObjectName(QStringLiteral("DrawboardNotePickerTime"));
        QPalette muted = time->palette();
        muted.setColor(QPalette::WindowText, DesktopLayoutTokens::mutedColor(currentDesktopTheme()));
        time->setPalette(muted);
        excerpt->setPalette(muted);
        column->addWidget(time);
        row->addLayout(column, 1);
    }

protected:
    // The tap counts on release and only inside the row, so pressing and then dragging off cancels
    // it.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()));
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QString DrawboardNotePickerTexts::noteTitle(const ZorvNote &note) {
    const QString t = note.title.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("未命名笔记") : t;
}

// The stored preview wins; a missing or blank one gives way to the note's plain text. The result
// may still be empty, which the row shows as a placeholder.
QString DrawboardNotePickerTexts::notePreview(const ZorvNote &note) {
    const QString p = note.previewContent.value_or(QString()).trimmed();
    if (!p.isEmpty())
        return p;
    return note.textContent.value_or(QString()).trimmed();
}

// The tests run from the most specific down: "draw-board" is a drawboard, "mindmap" a mind map,
// "RichText" or "plain_text" a text note. Blank and unknown types share the general label.
QString DrawboardNotePickerTexts::noteTypeLabel(const std::optional<QString> &type) {
    const QString t = type.value_or(QString()).trimmed();
    if (t.isEmpty())
        return QStringLiteral("笔记");
    if (pickerIsDrawboard(t))
        return QStringLiteral("画板");
    if (pickerIsMindMap(t))
        return QStringLiteral("思维导图");
    const QString lower = t.toLower();
    if (lower == u"rich" || lower.contains(QLatin1String("richtext")) || lower.contains(QLatin1String("text")))
        return QStringLiteral("图文笔记");
    return QStringLiteral("笔记");
}

// A note without an update time shows its creation time. A formatted result of "-" is replaced by
// words saying that no time is recorded.
QString DrawboardNotePickerTexts::timeText(const ZorvNote &note) {
    const QString text = ZorvDateUtils::formatDateTime(note.updateTime ? note.updateTime : note.createTime);
    return text == u"-" ? QStringLiteral("未记录更新时间") : text;
}

// A 1000 by 700 window gives 640 by 604. There is no lower bound, but the dialog is used from a
// width of 640 up, where the box is still 576 wide.
QSizeF drawboardNotePickerDialogSize(QSizeF window) {
    return QSizeF(std::min(window.width() - 64, 640.0), std::min(window.height() - 96, 680.0));
}

DrawboardNotePickerView::DrawboardNotePickerView(Query query, bool compact, QWidget *parent)
    : QWidget(parent), _query(std::move(query)), _compact(compact) {
    setObjectName(QStringLiteral("DrawboardNotePicker"));
    const DesktopTheme &theme = currentDesktopTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 14, 12, 8);
    headerRow->addWidget(new LucideIcon(QStringLiteral("sticky-note"), 20, DesktopLayoutTokens::primaryColor(theme), std::nullopt, header));
    auto *title = new QLabel(QStringLiteral("插入笔记卡片"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerRow->addWidget(title, 1);
    // The button callbacks and the delayed focus hold this guarded pointer, so they do nothing
    // once the picker is gone.
    QPointer<DrawboardNotePickerView> self(this);
    headerRow->addWidget(new DesktopButton({.icon = QStringLiteral("x"),
                                            .tooltip = QStringLiteral("关闭"),
                                            .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                            .onPressed = [self] {
                                                if (self)
                                                    Q_EMIT self->closeRequested();
                                            }},
                                           header));
    column->addWidget(header);
    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(18, 4, 18, 10);
    _search = new QLineEdit(searchRow);
    _search->setObjectName(QStringLiteral("DrawboardNotePickerSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索笔记标题或内容"));
    _search->addAction(QIcon(LucideIconRenderer::pixmap({QStringLiteral("search"), compact ? 20.0 : 18.0,
                                                          DesktopLayoutTokens::mutedColor(theme)})),
                       QLineEdit::LeadingPosition);
    searchLayout->addWidget(_search, 1);
    _clear = new DesktopButton({.icon = QStringLiteral("x"),
                                .tooltip = QStringLiteral("清空"),
                                .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                .onPressed = [self] {
                                    if (!self)
                                        return;
                                    self->_search->clear();
                                    // Clearing the field from code does not emit textEdited, so
                                    // the search has to be started by hand.
                                    self->onSearchChanged();
                                },
                                .iconSize = compact ? 20.0 : 18.0},
                               searchRow);
    _clear->hide();
    searchLayout->addWidget(_clear);
    column->addWidget(searchRow);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, DesktopLayoutTokens::line(theme));
    divider->setPalette(pal);
    column->addWidget(divider);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because the scroll area takes ownership in setWidget. Its layout stays
    // for the picker's life; rebuild swaps just what is in it.
    _body = new QWidget;
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyLayout->setSpacing(0);
    scroll->setWidget(_body);
    column->addWidget(scroll, 1);

    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    _debounce->setInterval(kDebounceMs);
    // A further edit restarts the timer. Edits at 0, 200 and 400 ms lead to one query, at 660 ms.
    connect(_debounce, &QTimer::timeout, this, [this] { queryNotes(); });
    connect(_search, &QLineEdit::textEdited, this, [this] { onSearchChanged(); });
    connect(_search, &QLineEdit::returnPressed, this, [this] { queryNotes(); });
    // Comes after the widgets are made, since it redraws the body at once and needs the search
    // field, the clear button and the body layout.
    queryNotes();
    // The picker isn't shown yet while its constructor runs, so focus is asked for on the next
    // turn of the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_search->setFocus();
    });
}

DrawboardNotePickerView::~DrawboardNotePickerView() { _debounce->stop(); }

QString DrawboardNotePickerView::stateTitle() const { return _stateTitle; }
QString DrawboardNotePickerView::stateDetail() const { return _stateDetail; }
QList<QWidget *> DrawboardNotePickerView::rows() const { return _rows; }

// The clear button follows the text at once, while the query waits for a pause in typing.
void DrawboardNotePickerView::onSearchChanged() {
    _debounce->start();
    _clear->setVisible(!_search->text().isEmpty());
}

// Takes a new number, which makes an answer still under way stale, and shows the loading state.
// The flags are set before the query starts, as one that answers without waiting would otherwise
// have its result overwritten.
void DrawboardNotePickerView::queryNotes() {
    const int number = ++_queryCounter;
    _loading = true;
    _error.reset();
    rebuild();
    fireAndForget(runQuery(QPointer<DrawboardNotePickerView>(this), number, _query, _search->text()));
}

// Static, with its arguments by value, so that it can outlive the picker: after the wait it
// touches the view only through the guarded pointer. If query 2 for "a" answers after query 3 for
// "ab" has started, the counter is 3 and the answer to 2 is ignored.
QCoro::Task<> DrawboardNotePickerView::runQuery(QPointer<DrawboardNotePickerView> self, int number, Query query, QString keyword) {
    QList<ZorvNote> notes;
    std::optional<QString> failure;
    try {
        // Failures are kept as text and handled after the stale check, so an overtaken query shows
        // neither an error nor a toast.
        notes = co_await query(keyword);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // A closed picker or a newer query: the result is dropped.
    if (!self || self->_queryCounter != number)
        co_return;
    self->_loading = false;
    if (failure) {
        // The list of an earlier query would otherwise still be returned by notes() beside the
        // error.
        self->_notes.clear();
        self->_error = failure;
        self->rebuild();
        // The toast hook may be unset; the body shows the failure either way.
        if (richContentControllerUi().toast)
            richContentControllerUi().toast(QStringLiteral("加载可插入笔记失败"), self);
        co_return;
    }
    self->_notes = notes;
    self->rebuild();
}

// Empties the body and fills it again from the current state. Loading comes before an error, and
// an error before the list, so notes kept from an earlier query stay hidden while a new one runs.
void DrawboardNotePickerView::rebuild() {
    _clear->setVisible(!_search->text().isEmpty());
    while (QLayoutItem *item = _bodyLayout->takeAt(0)) {
        // The retry button sits in this body and leads here from its own click, so deleting it on
        // the spot would pull it from under its handler. The stretch item has no widget.
        if (QWidget *w = item->widget())
            w->deleteLater();
        // takeAt hands the layout item over to the caller, apart from the widget it holds.
        delete item;
    }
    _rows.clear();
    _stateTitle.clear();
    _stateDetail.clear();
    // Draws a centred icon, title, optional detail and optional button, and records the texts that
    // stateTitle and stateDetail return. For the list both stay empty, as cleared above.
    auto state = [this](const QString &icon, const QString &title, const QString &detail, QWidget *action) {
        _stateTitle = title;
        _stateDetail = detail;
        auto *box = new QWidget(_body);
        auto *column = new QVBoxLayout(box);
        column->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(new LucideIcon(icon, 40, DesktopLayoutTokens::mutedColor(currentDesktopTheme()), std::nullopt, box), 0,
                          Qt::AlignHCenter);
        auto *label = new QLabel(title, box);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        if (!detail.trimmed().isEmpty()) {
            auto *d = new QLabel(detail, box);
            d->setWordWrap(true);
            d->setAlignment(Qt::AlignCenter);
            d->setMaximumHeight(d->fontMetrics().height() * 3 + 2);
            column->addWidget(d);
        }
        if (action)
            column->addWidget(action, 0, Qt::AlignHCenter);
        column->addStretch(1);
        _bodyLayout->addWidget(box, 1);
    };
    if (_loading) {
        state(QStringLiteral("hourglass"), QStringLiteral("正在加载笔记"), QString(), nullptr);
        return;
    }
    if (_error) {
        QPointer<DrawboardNotePickerView> self(this);
        auto *retryButton = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                               .label = QStringLiteral("重试"),
                                               .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                               .onPressed = [self] {
                                                   if (self)
                                                       self->queryNotes();
                                               }});
        retryButton->setObjectName(QStringLiteral("DrawboardNotePickerRetry"));
        state(QStringLiteral("circle-alert"), QStringLiteral("笔记加载失败"), *_error, retryButton);
        return;
    }
    if (_notes.isEmpty()) {
        // An empty result reads differently for a search without a match and for a space with
        // nothing to insert. Blanks alone don't count as a search.
        if (!_search->text().trimmed().isEmpty())
            state(QStringLiteral("search-x"), QStringLiteral("没有匹配的笔记"), QStringLiteral("换个关键词再试"), nullptr);
        else
            state(QStringLiteral("search-x"), QStringLiteral("暂无可插入笔记"), QStringLiteral("当前空间没有未删除笔记"), nullptr);
        return;
    }
    QPointer<DrawboardNotePickerView> self(this);
    for (const ZorvNote &note : _notes) {
        // The callback holds its own copy of the note, so a tap doesn't depend on _notes staying
        // unchanged.
        auto *row = new DrawboardNotePickerRow(note, [self, note] {
            if (self)
                Q_EMIT self->chosen(note);
        }, _body);
        _bodyLayout->addWidget(row);
        _rows << row;
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    _bodyLayout->addStretch(1);
}

// Suspends until the dialog or sheet has closed and then returns what the picker left in the
// shared slot. A null context answers with no note, without opening anything.
QCoro::Task<std::optional<ZorvNote>> showDrawboardNotePicker(QWidget *context, DrawboardNotePickerView::Query query) {
    if (!context)
        co_return std::nullopt;
    if (!query) {
        // Read once on opening, so later searches of this picker stay in the same space even if
        // the current one changes.
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        query = [spaceId](QString keyword) -> QCoro::Task<QList<ZorvNote>> {
            co_return co_await NoteServiceImpl::getInstance(spaceId).queryDrawboardNoteCandidates(keyword);
        };
    }
    QWidget *window = context->window();
    const QSizeF windowSize = window ? QSizeF(window->size()) : QSizeF(1200, 800);
    // A window 639 wide gets the sheet, one of 640 the dialog.
    const bool compact = windowSize.width() < kDrawboardNotePickerDialogWidth;
    // Shared because the builder and the signal handler hold it beside this coroutine. Closing
    // without a choice leaves it empty.
    auto chosen = std::make_shared<std::optional<ZorvNote>>();
    std::function<QWidget *()> builder = [query, compact, windowSize, chosen]() -> QWidget * {
        auto *picker = new DrawboardNotePickerView(query, compact);
        // A sheet takes the size its host gives it.
        if (!compact)
            picker->setFixedSize(drawboardNotePickerDialogSize(windowSize).toSize());
        picker->setAutoFillBackground(true);
        QPalette pal = picker->palette();
        pal.setColor(QPalette::Window, DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
        picker->setPalette(pal);
        QObject::connect(picker, &DrawboardNotePickerView::chosen, picker, [picker, chosen](const ZorvNote &note) {
            *chosen = note;
            // The note is stored before closing, because closing can let the waiting coroutine go
            // on and read the slot.
            closeDesktopDialog(picker, true);
        });
        QObject::connect(picker, &DrawboardNotePickerView::closeRequested, picker, [picker] { closeDesktopDialog(picker); });
        return picker;
    };
    QPointer<QWidget> where = context;
    if (compact)
        co_await showDrawboardBottomSheet(where, builder, 0.88, true);
    else
        co_await showDesktopDialog(where, builder);
    co_return *chosen;
}

} // namespace zorv
