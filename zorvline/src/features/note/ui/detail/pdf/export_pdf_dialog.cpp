/*
 * Exports a note's blocks to a PDF while a dialog shows how far it is. onInitState starts
 * startExport, which chooses one of two export paths by the kind of blocks and turns the result
 * into state flags and statusText. ExportPdfDialog::build copies that state into its widgets,
 * while the signals exportFinished and closeRequested tell of the end of a run and of a cancelled
 * one. The controller may be destroyed during an await, so startExport and the rich text path
 * check a QPointer before they touch members again.
 */
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "moc_export_pdf_dialog.cpp"

#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/service/pdf_export_utils.h"
#include "core/space/space_util.h"
#include "features/note/ui/detail/pdf/rich_text_pdf_layout.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_richtext/block_node.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFontDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace zorv {

namespace {

// Rethrowing is the way to get at the exception's type. The text is read as UTF-8, which matches
// the messages thrown in this code through toStdString.
QString exportPdfErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// A thin bar with a segment sliding along it while an export runs.
class ExportPdfProgressBar : public QWidget {
public:
    explicit ExportPdfProgressBar(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedHeight(4);
        _timer.setInterval(16);
        // Each tick moves the phase by 0.012, so one sweep takes about 84 ticks of 16 ms, roughly
        // 1.3 seconds.
        connect(&_timer, &QTimer::timeout, this, [this] {
            _phase = std::fmod(_phase + 0.012, 1.0);
            update();
        });
    }

protected:
    // The timer runs only while the bar is shown, so the setVisible call in build also starts and
    // stops the animation.
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        const QRectF track(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(c, 0.18));
        p.drawRoundedRect(track, 2, 2);
        const double w = track.width() * 0.35;
        // The segment starts fully left of the track and ends fully right of it, so the jump back
        // to phase 0 is not seen. On a track of 200 pixels w is 70, and x runs from -70 through 65
        // at half phase towards 200.
        const double x = -w + (track.width() + w) * _phase;
        p.setClipRect(track);
        p.setBrush(DesktopLayoutTokens::primaryColor(c));
        p.drawRoundedRect(QRectF(x, 0, w, track.height()), 2, 2);
    }

private:
    QTimer _timer;
    double _phase = 0;
};

} // namespace

// ---- ExportPdfController ----

ExportPdfController::ExportPdfController(std::vector<ExportPdfBlock> blocks, QString fileName, QString title,
                                         ExportPdfImageResolver imageResolver, QObject *parent)
    : ui::MvcController(parent), blocks(std::move(blocks)), fileName(std::move(fileName)), title(std::move(title)),
      imageResolver(std::move(imageResolver)) {}

ExportPdfController::~ExportPdfController() = default;

// The nodes are shared with the caller, not copied; each pointer is wrapped in the variant.
std::vector<ExportPdfBlock>
ExportPdfController::richTextBlocks(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks) {
    return std::vector<ExportPdfBlock>(blocks.begin(), blocks.end());
}

std::vector<ExportPdfBlock>
ExportPdfController::zorvBlocks(const std::vector<std::unique_ptr<editor::ZovElement>> &blocks) {
    std::vector<ExportPdfBlock> out;
    out.reserve(blocks.size());
    // The source elements have a single owner, so each one is cloned. A null element keeps its
    // place as a null pointer, which later makes startExport refuse the whole list.
    for (const auto &b : blocks)
        out.emplace_back(std::shared_ptr<const editor::ZovElement>(b ? b->clone() : nullptr));
    return out;
}

void ExportPdfController::updateStatus(const QString &text) {
    statusText = text;
    updateView();
}

void ExportPdfController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(startExport());
}

void ExportPdfController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    // A controller that replaces another takes over its flags and status text, so the dialog goes
    // on showing the state already reached.
    if (auto *old = qobject_cast<ExportPdfController *>(oldController)) {
        isExporting = old->isExporting;
        isCompleted = old->isCompleted;
        hasError = old->hasError;
        isCancelled = old->isCancelled;
        statusText = old->statusText;
    }
}

QCoro::Task<> ExportPdfController::startExport() {
    if (isExporting)
        co_return; // a second run never overlaps the first
    QPointer<ExportPdfController> self(this);
    isExporting = true;
    updateStatus(QStringLiteral("正在导出PDF..."));
    // The failure is kept and handled after the try block, where self is checked before any member
    // is written.
    std::exception_ptr failure;
    bool saved = false;
    try {
        // An empty list counts as rich text, since allZorv starts out false for it. A null pointer
        // or a mix of both kinds clears both flags and ends in the error below.
        bool allRichText = true;
        bool allZorv = !blocks.empty();
        for (const ExportPdfBlock &b : blocks) {
            const auto *rich = std::get_if<std::shared_ptr<const richtext::BlockNode>>(&b);
            const auto *zorv = std::get_if<std::shared_ptr<const editor::ZovElement>>(&b);
            allRichText = allRichText && rich && *rich;
            allZorv = allZorv && zorv && *zorv;
        }
        if (allRichText) {
            saved = co_await exportRichTextToPdf();
        } else if (allZorv) {
            saved = co_await exportZorvBlocks();
        } else {
            throw std::runtime_error("不支持的PDF导出数据");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // This check comes before the result is read: both a cancelled save and a destroyed controller
    // can come back as false, and only the first may be recorded as cancelled.
    if (!self)
        co_return;
    if (failure) {
        hasError = true;
        statusText = QStringLiteral("导出失败: ") + exportPdfErrorText(failure);
        LogUtil::print(QStringLiteral("导出PDF失败: ") + exportPdfErrorText(failure));
    } else if (saved) {
        isCompleted = true;
        statusText = QStringLiteral("导出完成");
    } else {
        // The save panel was cancelled: nothing was written, and nothing is claimed.
        isCancelled = true;
        statusText = QStringLiteral("已取消导出");
    }
    // Cleared before updateView and the signal, so that build hides the bar and shows the close
    // button, and listeners of exportFinished find the export ended.
    isExporting = false;
    updateView();
    Q_EMIT exportFinished();
    if (isCancelled)
        Q_EMIT closeRequested();
}

// Resolves the images, lays out the document on a worker, then asks for a path and writes the
// file. False means that no path was chosen or that the controller is gone; other failures are
// thrown for startExport to report.
QCoro::Task<bool> ExportPdfController::exportRichTextToPdf() {
    QPointer<ExportPdfController> self(this);
    updateStatus(QStringLiteral("正在加载字体..."));
    RichTextPdfInput input;
    // Checked first, so a missing font ends the export before any image is resolved.
    if (!QFontDatabase::families().contains(input.regularFamily))
        throw std::runtime_error(("无法加载字体: " + input.regularFamily).toStdString());

    updateStatus(QStringLiteral("正在转换内容..."));
    input.title = title;
    input.blocks.reserve(blocks.size());
    // std::get throws on the other kind of block, so this relies on the check made in startExport.
    for (const ExportPdfBlock &b : blocks)
        input.blocks.push_back(std::get<std::shared_ptr<const richtext::BlockNode>>(b));
    // Runs parallel to input.blocks. For a text, an image and another text only entry 1 can be
    // filled; the others stay empty.
    input.resolvedImages.resize(input.blocks.size());
    // Image sources are asked for in document order, each answer awaited before the next.
    if (imageResolver) {
        // The copy keeps the resolver alive while its answer is awaited, even if the controller
        // goes away with its member.
        ExportPdfImageResolver resolver = imageResolver;
        for (std::size_t i = 0; i < input.blocks.size(); ++i) {
            auto image = richtext::blockCast<richtext::ImageBlockNode>(input.blocks[i]);
            if (!image)
                continue;
            std::optional<QString> source = co_await resolver(image);
            if (!self)
                co_return false;
            input.resolvedImages[i] = std::move(source);
        }
    }
    const QString space = spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId;
    input.folders = co_await SpaceAssetFolders::of(space);
    if (!self)
        co_return false;

    // Layout, pictures and writing the document run on a worker: a long note never holds the UI.
    struct Outcome {
        QByteArray pdf;
        std::exception_ptr error;
    };
    // The worker shares ownership of the input and uses nothing of the controller, so it can
    // finish after the controller is gone.
    auto shared = std::make_shared<RichTextPdfInput>(std::move(input));
    std::function<Outcome()> work = [shared] {
        Outcome out;
        try {
            out.pdf = RichTextPdfLayout::render(*shared);
        } catch (...) {
            // The error travels back inside the result and is thrown again once the coroutine has
            // resumed.
            out.error = std::current_exception();
        }
        return out;
    };
    auto future = QtConcurrent::run(work);
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!self)
        co_return false;

    updateStatus(QStringLiteral("正在写入文件..."));
    PdfExportUtils::FileSaver saver = PdfExportUtils::fileSaver();
    QString suggested = fileName;
    QStringList extensions{QStringLiteral("pdf")};
    const std::optional<QString> path = co_await saver(suggested, extensions);
    // No path or an empty one means the save panel was cancelled, which is not an error.
    if (!path || path->isEmpty())
        co_return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was. A short write counts as a failure and stops before
    // the commit.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(outcome.pdf) != outcome.pdf.size() || !file.commit())
        throw std::runtime_error(("无法写入文件: " + file.errorString()).toStdString());
    co_return true;
}

QCoro::Task<bool> ExportPdfController::exportZorvBlocks() {
    editor::ElementList elements;
    elements.reserve(blocks.size());
    for (const ExportPdfBlock &b : blocks)
        elements.push_back(std::get<std::shared_ptr<const editor::ZovElement>>(b)->clone());
    const QString space = spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId;
    const bool saved = co_await PdfExportUtils::exportToPdf(std::move(elements), fileName, title, space);
    co_return saved;
}

// ---- ExportPdfDialog ----

ExportPdfDialog::ExportPdfDialog(ExportPdfController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ExportPdfDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The text starts out empty; build sets it from the controller's statusText.
    _status = new DesktopText(QString(), nullptr, 0);
    _status->setObjectName(QStringLiteral("ExportPdfStatus"));
    column->addWidget(_status);
    column->addSpacing(16);
    _progress = new ExportPdfProgressBar;
    _progress->setObjectName(QStringLiteral("ExportPdfProgress"));
    column->addWidget(_progress);

    DesktopDialogFrameSettings settings;
    settings.title = QStringLiteral("导出PDF");
    settings.icon = QStringLiteral("file-text");
    settings.content = content;
    settings.width = dialogWidth;
    _frame = new DesktopDialogFrame(settings, this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);

    QPointer<ExportPdfDialog> self(this);
    // Passing `this` as the context ends the connection together with the dialog.
    connect(controller, &ExportPdfController::closeRequested, this, [self] {
        if (self)
            closeDesktopDialog(self);
    });
    // The save dialog is a window of its own, which leaves no window active when it closes: the
    // box's window takes the keyboard back, so the box answers Escape at once.
    connect(controller, &ExportPdfController::exportFinished, this, [self] {
        // A box that is already closed or hidden must not pull its window to the front.
        if (!self || !self->isVisible())
            return;
        QWidget *window = self->window();
        if (window && !window->isActiveWindow())
            window->activateWindow();
    });
}

QSize ExportPdfDialog::sizeHint() const { return _frame ? _frame->sizeHint() : QWidget::sizeHint(); }

void ExportPdfDialog::build() {
    auto *c = qobject_cast<ExportPdfController *>(controller());
    if (!c)
        return;
    // The flags are copied because the style builder is kept by the text widget; when it is
    // called, it needs neither the controller nor this view.
    const bool completed = c->isCompleted;
    const bool failed = c->hasError;
    _status->setStyleBuilder([completed, failed](const DesktopTheme &theme) {
        DesktopTextStyle style = DesktopLayoutTokens::dialogBodyStyle(theme);
        if (completed)
            style.color = DesktopLayoutTokens::primaryStrongColor(theme);
        else if (failed)
            style.color = theme.error;
        return style;
    });
    _status->setText(c->statusText);
    _progress->setVisible(c->isExporting);
    if (DesktopButton *close = _frame->closeButton())
        close->setVisible(!c->isExporting);
    // The status text, the bar and the close button may have changed the size hint, so the
    // surrounding layout is told to ask again.
    updateGeometry();
}

// Ends only when the dialog has closed and a run still going has finished. The caller must keep
// the controller alive until then, since the dialog does not take ownership.
QCoro::Task<> showExportPdfDialog(QWidget *context, ExportPdfController *controller) {
    if (!controller)
        co_return;
    QPointer<ExportPdfController> c(controller);
    // The dialog is made only when asked for, and a controller that is gone by then gives no
    // dialog.
    std::function<QWidget *()> build = [c]() -> QWidget * { return c ? new ExportPdfDialog(c) : nullptr; };
    co_await showDesktopDialog(context, build, false);
    // The blocks and the resolver stay the caller's until the export has ended.
    if (c && c->isExporting) {
        // startExport clears isExporting before it emits the signal, so an export found running
        // here has its signal still to come.
        auto finished = qCoro(c.data(), &ExportPdfController::exportFinished);
        co_await finished;
    }
}

QCoro::Task<> showExportPdfDialog(QWidget *context, std::vector<ExportPdfBlock> blocks, QString fileName, QString title,
                                  ExportPdfImageResolver imageResolver) {
    // The coroutine frame owns the controller, which has no QObject parent, and releases it after
    // the awaited call has returned. The arguments are taken by value because a reference could
    // dangle once the caller has moved on.
    auto controller = std::make_unique<ExportPdfController>(std::move(blocks), std::move(fileName), std::move(title),
                                                            std::move(imageResolver));
    co_await showExportPdfDialog(context, controller.get());
}

} // namespace zorv
