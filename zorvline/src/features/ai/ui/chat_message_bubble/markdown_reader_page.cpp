/*
 * Reads a local Markdown file and shows it in a modal, frameless dialog. showAsDialog creates the
 * dialog, whose loader reads the file through readText on a worker and moves from the loading
 * state to the document, an error with a retry button, or a note that the file is empty. rebuild()
 * draws whichever state the members describe, so a change sets the members first and then calls
 * it. The copy button reads the file again through readText. Coroutines here can resume after
 * their widget is gone, so they check a QPointer before touching members.
 */
#include "features/ai/ui/chat_message_bubble/markdown_reader_page.h"
#include "moc_markdown_reader_page.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "core/utils/signal_wait.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/file_card_desktop.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QStringDecoder>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace zorv {

using namespace card_parts;

namespace {

// A still ring segment standing for the loading state.
class ReaderSpinner : public QWidget {
public:
    explicit ReaderSpinner(QColor color, QWidget *parent = nullptr) : QWidget(parent), _color(color) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_color, 2, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree and a negative span runs clockwise: from twelve
        // o'clock through 270 degrees to nine o'clock.
        p.drawArc(QRectF(2, 2, 20, 20), 90 * 16, -270 * 16);
    }

private:
    QColor _color;
};

// Stacks the widgets between two stretches. Gap i goes between widgets i and i + 1: alert, text
// and button with {12, 16} get 12 px above the text and 16 px above the button. Missing gaps add
// nothing.
QWidget *readerCentred(std::initializer_list<QWidget *> widgets, std::initializer_list<int> gaps) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    auto gap = gaps.begin();
    bool first = true;
    for (QWidget *w : widgets) {
        if (!first && gap != gaps.end())
            layout->addSpacing(*gap++);
        first = false;
        layout->addWidget(w, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return box;
}

} // namespace

// The path is taken by value and copied into the lambda, as both may outlive the caller's string.
// Failures are thrown with the text meant for the user; _loadContent compares two of them word for
// word, so their wording must change in both places.
QCoro::Task<QString> MarkdownReaderPage::readText(QString path) {
    std::function<QString()> read = [path]() -> QString {
        const QFileInfo info(path);
        if (!info.exists())
            throw std::runtime_error("文件不存在");
        if (info.size() > kReadLimit)
            throw std::runtime_error("文件过大，无法预览");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // One byte more than the limit is asked for, so a file that grew after the size check is
        // still caught, while one of exactly kReadLimit bytes passes.
        const QByteArray bytes = file.read(kReadLimit + 1);
        if (bytes.size() > kReadLimit)
            throw std::runtime_error("文件过大，无法预览");
        // Stateless makes a character cut off at the end of the bytes an error. decode() returns a
        // lazy object, so the text has to be stored before hasError() can tell anything.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            throw std::runtime_error("文件不是有效的 UTF-8 文本");
        // A byte order mark left in front would keep a first line such as "# Title" from starting
        // with its #.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    };
    QString text = co_await onWorker(std::move(read));
    co_return text;
}

// ---- the loader ----

MarkdownContentLoader::MarkdownContentLoader(QString filePath, QString fileName, QWidget *parent)
    : QWidget(parent), _filePath(std::move(filePath)), _fileName(std::move(fileName)) {
    setObjectName(QStringLiteral("MarkdownContentLoader"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout must exist by now, as rebuild() adds to it.
    rebuild();
    fireAndForget(_loadContent());
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &MarkdownContentLoader::rebuild);
}

MarkdownContentViewerView *MarkdownContentLoader::viewer() const { return _viewer.data(); }
MarkdownViewerController *MarkdownContentLoader::viewerController() const { return _controller.data(); }

// The controller is made only when a non-empty text is first shown, hence the check. It is
// disposed here, before the base destructor deletes the child widgets.
MarkdownContentLoader::~MarkdownContentLoader() {
    if (_controller)
        _controller->dispose();
}

void MarkdownContentLoader::retry() {
    _loading = true;
    _error.reset();
    rebuild();
    fireAndForget(_loadContent());
}

QCoro::Task<> MarkdownContentLoader::_loadContent() {
    QPointer<MarkdownContentLoader> self(this);
    const QString path = _filePath;
    std::optional<QString> text;
    QString failure;
    bool missing = false;
    try {
        if (!QFileInfo::exists(path)) {
            missing = true;
        } else {
            text = co_await MarkdownReaderPage::readText(path);
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _loading = false;
    // The first matching case wins. The two texts that already speak to the user are shown as they
    // are; any other failure gets a prefix, so "Permission denied" becomes "读取文件失败: Permission
    // denied".
    if (missing)
        _error = QStringLiteral("文件不存在");
    else if (failure == QStringLiteral("文件过大，无法预览") || failure == QStringLiteral("文件不存在"))
        _error = failure;
    else if (!text)
        _error = QStringLiteral("读取文件失败: ") + failure;
    else
        _content = text;
    rebuild();
}

// Builds the widget for the current state in the order loading, error, document, empty, then swaps
// it in. Colours are fixed when widgets are made, so a theme change comes here too; it uses the
// kept _content and does not read the file.
void MarkdownContentLoader::rebuild() {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    const QColor secondary = DesktopLayoutTokens::mutedColor(theme);
    QWidget *next = nullptr;
    if (_loading) {
        next = readerCentred({new ReaderSpinner(c.primary), label(QStringLiteral("正在加载文件..."), {14, 400, secondary})}, {12});
    } else if (_error) {
        auto *alert = new LucideIcon(QStringLiteral("triangle-alert"), 48, CardColors::at(c.error, 0.7));
        QLabel *text = label(*_error, {14, 400, c.error, false, true});
        text->setAlignment(Qt::AlignCenter);
        QPointer<MarkdownContentLoader> self(this);
        auto *retryButton = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                               .label = QStringLiteral("重试"),
                                               .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                               .onPressed = [self] {
                                                   if (self)
                                                       self->retry();
                                               },
                                               .iconSize = 18});
        retryButton->setObjectName(QStringLiteral("readerRetry"));
        next = readerCentred({alert, text, retryButton}, {12, 16});
    } else if (_content && !_content->isEmpty()) {
        // One controller for the loader's life; every paint hands it the current font size,
        // text and colour, which rebuild the document only when one of them changed.
        if (!_controller)
            _controller = new MarkdownViewerController(*_content, c.onSurface, 14, false, this);
        fireAndForget(_controller->updateContent(14, *_content, c.onSurface));
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("readerScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(20, 16, 20, 16);
        auto *view = new MarkdownContentViewerView(_controller, _filePath, inner);
        view->setObjectName(QStringLiteral("readerDocument"));
        column->addWidget(view);
        column->addStretch();
        scroll->setWidget(inner);
        _viewer = view;
        next = scroll;
    } else {
        next = readerCentred({label(QStringLiteral("文件内容为空"), {14, 400, secondary})}, {});
    }
    // deleteLater rather than delete: a click on the retry button leads here while that button, a
    // child of _shown, is still running its handler.
    if (_shown) {
        layout()->removeWidget(_shown);
        _shown->deleteLater();
    }
    _shown = next;
    layout()->addWidget(next);
    Q_EMIT changed();
}

// ---- the dialog ----

MarkdownReaderPage::MarkdownReaderPage(QString fileName, QString filePath, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), _fileName(std::move(fileName)), _filePath(std::move(filePath)) {
    setObjectName(QStringLiteral("MarkdownReaderPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _surface = new QFrame(this);
    _surface->setObjectName(QStringLiteral("readerSurface"));
    outer->addWidget(_surface);
    auto *column = new QVBoxLayout(_surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = _buildDialogHeader();
    column->addWidget(_header);
    _loader = new MarkdownContentLoader(_filePath, _fileName, _surface);
    column->addWidget(_loader, 1);
    restyle();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &MarkdownReaderPage::restyle);
    // The size is set before the position, which is computed from it. In a 1000 x 800 window the
    // dialog is 850 x 680 at offset (75, 60), mapped to the screen because move() of a window
    // takes screen coordinates.
    if (QWidget *window = parent ? parent->window() : nullptr) {
        resize(int(window->width() * 0.85), int(window->height() * 0.85));
        move(window->mapToGlobal(QPoint((window->width() - width()) / 2, (window->height() - height()) / 2)));
    } else {
        resize(800, 600);
    }
}

void MarkdownReaderPage::restyle() {
    const DesktopTheme &theme = currentDesktopTheme();
    _surface->setStyleSheet(QStringLiteral("QFrame#readerSurface { background: %1; border-radius: 10px; }")
                                .arg(CardColors::css(DesktopLayoutTokens::neutralBackgroundColor(theme))));
    // The header's title and icon colours are fixed at its making, so it is replaced when the
    // theme has switched between light and dark. replaceWidget keeps its place above the loader;
    // adding it anew would put it below.
    if (_header && _header->property("brightness").toBool() != theme.isDark()) {
        QWidget *next = _buildDialogHeader();
        delete static_cast<QVBoxLayout *>(_surface->layout())->replaceWidget(_header, next); // the old header's layout item
        _header->deleteLater();
        _header = next;
    }
}

QWidget *MarkdownReaderPage::_buildDialogHeader() {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("readerHeader"));
    header->setProperty("brightness", theme.isDark());
    header->setStyleSheet(QStringLiteral("QFrame#readerHeader { background: transparent; border: none; border-bottom: 1px solid %1; }")
                              .arg(CardColors::css(DesktopLayoutTokens::line(theme))));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(QStringLiteral("file-text"), 20, c.onSurface));
    QLabel *title = label(_fileName, {16, 700, c.onSurface, false, false, true});
    title->setObjectName(QStringLiteral("readerTitle"));
    row->addWidget(title, 1);
    QPointer<MarkdownReaderPage> self(this);
    auto *copy = new DesktopButton({.icon = QStringLiteral("copy"),
                                    .tooltip = QStringLiteral("复制原文"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self)
                                            fireAndForget(self->copyRawText());
                                    }});
    copy->setObjectName(QStringLiteral("readerCopy"));
    row->addWidget(copy);
    row->addSpacing(4);
    auto *close = new DesktopButton({.icon = QStringLiteral("x"),
                                     .tooltip = QStringLiteral("关闭"),
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                     .onPressed = [self] {
                                         if (self)
                                             self->reject();
                                     }});
    close->setObjectName(QStringLiteral("readerClose"));
    row->addWidget(close);
    return header;
}

QCoro::Task<> MarkdownReaderPage::copyRawText() {
    QPointer<MarkdownReaderPage> self(this);
    QString text;
    QString failure;
    bool ok = true;
    try {
        // Reading from disk makes the copy independent of the loader's state and takes the file as
        // it is now, under the same size and UTF-8 rules.
        text = co_await readText(_filePath);
    } catch (const std::exception &e) {
        ok = false;
        failure = QString::fromUtf8(e.what());
    }
    // self has to be tested first, since isVisible() uses the dialog. A dialog closed during the
    // read leaves the clipboard as it was.
    if (!self || !isVisible())
        co_return;
    if (!ok) {
        FileCardDesktop::showToast(this, QStringLiteral("复制失败: ") + failure);
        co_return;
    }
    QApplication::clipboard()->setText(text);
    FileCardDesktop::showToast(this, QStringLiteral("已复制 Markdown 原文"));
}

QCoro::Task<> MarkdownReaderPage::showAsDialog(QWidget *context, QString fileName, QString filePath) {
    QPointer<MarkdownReaderPage> dialog = new MarkdownReaderPage(std::move(fileName), std::move(filePath), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // show() returns at once, so the wait below, not a nested event loop, holds the coroutine
    // until the dialog ends.
    dialog->show();
    // Each wait is limited to an hour and is repeated while the dialog lives. destroyed covers a
    // dialog deleted with its parent window without finished; the QPointer ends the loop if it is
    // gone between waits.
    while (dialog) {
        SignalWait closed(std::chrono::hours(1));
        closed.endOn(dialog.data(), &QDialog::finished, true);
        closed.endOn(dialog.data(), &QObject::destroyed, true);
        const bool ended = co_await closed.wait();
        if (ended)
            break;
    }
}

} // namespace zorv
