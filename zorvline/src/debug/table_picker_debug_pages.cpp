/*
 * Provides two screenshot pages that bring real widgets into a fixed state without user input. The
 * table page runs the paged table on a controller that generates its rows and answers queries by
 * sorting and slicing them in memory. The picker page writes a folder tree into a temporary
 * directory, opens the real folder picker on its first show and steers it there through a chain of
 * delayed steps. Each step relies on the one before having settled, so their order matters.
 * Registration offers both pages as routes and as screenshot components.
 */
#include "debug/table_picker_debug_pages.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/file_picker/file_picker_controller.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "parts/file_picker/file_system_adapter.h"
#include "kit/table/cell_label_widget.h"
#include "kit/table/page_table.h"
#include "kit/table/page_table_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QDateTime>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Pages of 10,000 generated tasks, sorted and searched in memory.
class DebugPageTableController : public ZorvPageTableController {
public:
    // Each value follows from the row index, so two runs give the same table. Row 0 is task 00001,
    // important, difficulty 1, 5 minutes, created 2024-01-01 09:00.
    DebugPageTableController() {
        for (int i = 0; i < 10000; ++i) {
            Json row = Json::object();
            // One arg() call fills both %1 places. Padding to five digits makes the text order of
            // the names agree with their numbers up to 10000.
            row["name"] = QStringLiteral("任务 %1 · Task %1").arg(i + 1, 5, 10, QLatin1Char('0'));
            row["importance"] = i % 3 == 0;
            // Runs through 1, 3, 5, 2, 4 and repeats, so each difficulty gets 2000 of the 10,000
            // rows.
            row["difficulty"] = (i * 7) % 5 + 1;
            row["estimatedTime"] = QStringLiteral("%1 分钟").arg((i * 13) % 120 + 5);
            // One row per hour. Year first and fixed widths make sorting this text the same as
            // sorting by time.
            row["createTime"] = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(qint64(i) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            _all.append(row);
        }
        selectedIndex = 2;
    }
    // Answers one page from the full list. The sort works on a copy, so _all keeps its creation
    // order for the next query.
    QCoro::Task<> queryPage() override {
        QList<Json> list = _all;
        const ZorvPageRequest r = createPageRequest();
        if (r.orderKey) {
            // Has to name one of the fields filled in the constructor, since the comparison reads
            // it from both rows.
            const std::string key = r.orderKey->toStdString();
            const bool desc = r.isDescending();
            // Descending order swaps the operands instead of reversing the result, so rows with
            // equal keys stay in creation order in both directions.
            std::stable_sort(list.begin(), list.end(), [&](const Json &a, const Json &b) {
                return desc ? b[key] < a[key] : a[key] < b[key];
            });
        }
        // Pages count from 1: with 20 rows a page, page 3 starts at index 40. Past the end mid()
        // gives a shorter or empty list.
        const int from = (page - 1) * pageSize;
        // Rounds up, so a partly filled last page counts: 10,000 rows at 30 a page give 10029 / 30
        // = 334. pageSize must not be zero.
        pageTotal = int((list.size() + pageSize - 1) / pageSize);
        setRows(list.mid(from, pageSize));
        co_return;
    }

private:
    QList<Json> _all;
};

class DebugPageTablePage : public QWidget {
public:
    DebugPageTablePage() {
        setObjectName(QStringLiteral("DebugPageTablePage"));
        auto *controller = new DebugPageTableController;
        // The page owns the controller, which the table and the cell builders use through plain
        // pointers.
        controller->setParent(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 16, 24, 8);
        auto *title = new QLabel(QStringLiteral("分页表格 · 10,000 行"));
        QFont f = title->font();
        f.setPixelSize(18);
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        layout->addWidget(title);
        QList<ZorvTableHeader> columns;
        columns.append(controller->buildCheckHeader());
        // The key must be spelled as in the controller's rows, as it also names the field to sort
        // by. Titles are decoded as UTF-8 because they are Chinese, while the keys are plain
        // ASCII.
        const auto column = [&](const char *key, const char *title, double width, std::optional<double> flex) {
            ZorvTableHeader h;
            h.key = QString::fromLatin1(key);
            h.title = QString::fromUtf8(title);
            h.width = width;
            h.flex = flex;
            h.cellBuilder = CellLabelWidget::builderFor(controller, h.key);
            columns.append(h);
        };
        column("name", "名称", 260, 2);
        column("difficulty", "难度", 90, std::nullopt);
        column("importance", "重要", 90, std::nullopt);
        column("estimatedTime", "预计用时", 120, 1);
        column("createTime", "创建时间", 180, std::nullopt);
        ZorvPageTable::Settings s;
        s.columns = columns;
        s.rowSelectable = true;
        _table = new ZorvPageTable(controller, s, this);
        layout->addWidget(_table, 1);
        // Starting order and page. With 20 rows a page, page 3 would begin at the 41st row of
        // difficulty 5; those rows have the indexes 2, 7, 12 and so on, so it is index 202, task
        // 00203.
        controller->orderKey = QStringLiteral("difficulty");
        controller->orderType = QStringLiteral("desc");
        controller->page = 3;
        // A hovered row for the picture, kept while the rows are built anew by loads.
        auto *hover = new QTimer(this);
        hover->setInterval(100);
        connect(hover, &QTimer::timeout, this, [this] {
            // The row view is null until rows are there, and a load may replace it by one that is
            // not hovered. Checking on each tick covers both and leaves a hovered row alone.
            if (ZorvTableRowView *row = _table->table()->rowView(4); row && !row->isHovered())
                row->setHover(true);
        });
        hover->start();
    }

private:
    ZorvPageTable *_table;
};

// Shows the folder picker over a tree of its own. The dialog belongs to the window rather than to
// this page, so the page keeps track of it and closes it itself.
class DebugFilePickerPage : public QWidget {
public:
    explicit DebugFilePickerPage(bool grid) : _grid(grid) {
        setObjectName(QStringLiteral("DebugFilePickerPage"));
        auto *layout = new QVBoxLayout(this);
        auto *hint = new QLabel(QStringLiteral("文件选择器 · 演示目录"));
        layout->addWidget(hint);
        layout->addStretch(1);
        _folder = TablePickerDebugPages::makeFixtureTree(_dir.path());
    }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        // A widget can be shown more than once, and a second pass would open a second dialog.
        if (_opened)
            return;
        _opened = true;
        QPointer<DebugFilePickerPage> self(this);
        screenshotLater(std::chrono::milliseconds(200), this, [self] {
            if (!self)
                return;
            // pickDirectory() hands back a pending choice, not the dialog. The dialog is found as
            // the one that was not among the window's children before the call.
            const QList<FilePickerDialog *> before = self->window()->findChildren<FilePickerDialog *>();
            fireAndForget(FilePickerService::pickDirectory(self, QStringLiteral("选择项目工作路径")));
            FilePickerDialog *dialog = nullptr;
            for (FilePickerDialog *d : self->window()->findChildren<FilePickerDialog *>())
                if (!before.contains(d))
                    dialog = d;
            // Stays null if no new dialog was found, and the next step then stops.
            self->_dialog = dialog;
            screenshotLater(std::chrono::milliseconds(300), self, [self] {
                if (!self || !self->_dialog)
                    return;
                FilePickerDialog *dialog = self->_dialog;
                // A toggle, not a setter: it gives the grid because the picker starts in list
                // mode.
                if (self->_grid)
                    dialog->controller()->toggleViewMode();
                fireAndForget(dialog->controller()->navigateTo(self->_folder));
                if (self->_grid) {
                    // Selecting waits until the folder has had time to load. The folder is copied
                    // into the lambda, so this step does not read the page.
                    screenshotLater(std::chrono::milliseconds(500), dialog, [dialog, folder = self->_folder] {
                        FileItem f;
                        f.isDirectory = true;
                        // Must match a folder that makeFixtureTree() creates.
                        f.path = folder + QStringLiteral("/项目资料");
                        dialog->controller()->toggleSelection(f);
                    });
                }
            });
        });
    }

public:
    ~DebugFilePickerPage() override {
        // Runs before the members are destroyed, so the dialog is told to close before _dir
        // removes the folder it shows. The pointer is null if the dialog has gone already.
        if (_dialog)
            closeDesktopDialog(_dialog);
    }

private:
    QPointer<FilePickerDialog> _dialog;
    QTemporaryDir _dir;
    QString _folder;
    bool _grid;
    bool _opened = false;
};

// Sets the length without writing contents, which keeps even the 700 MiB entry quick to make. A
// file that cannot be opened is left out silently.
void debugWriteFile(const QString &path, qint64 size) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.resize(size);
        f.close();
    }
}

} // namespace

// mkpath() makes missing parents and accepts folders that exist, so a second call on the same root
// works too. The result is the inner folder, not the root passed in.
QString TablePickerDebugPages::makeFixtureTree(const QString &root) {
    const QString folder = root + QStringLiteral("/工作区");
    QDir().mkpath(folder);
    for (const char *d : {"项目资料", "Photos", ".config", "archive 2023", "🎵 Music"})
        QDir().mkpath(folder + u'/' + QString::fromUtf8(d));
    // The names vary in what a file list has to handle: upper-case and double extensions, no
    // extension, and sizes from 0 bytes to 700 MiB. The shifts by 20 turn MiB into bytes.
    const QList<QPair<const char *, qint64>> files = {
        {"报告.PDF", 1536000},  {"notes.txt", 2048},      {"Photo.JPG", 3 * 1048576}, {"budget.xlsx", 40960},
        {"slides.pptx", 5 << 20}, {"main.cpp", 812},     {"backup.tar.gz", 1073741824LL / 4}, {"Makefile", 120},
        {"video.mp4", 700 << 20}, {"song.flac", 30 << 20}, {"installer.deb", 12 << 20}, {"data", 0},
    };
    for (const auto &[name, size] : files)
        debugWriteFile(folder + u'/' + QString::fromUtf8(name), size);
    return folder;
}

QWidget *TablePickerDebugPages::makePageTablePage() { return new DebugPageTablePage; }

QWidget *TablePickerDebugPages::makeFilePickerPage(bool grid) { return new DebugFilePickerPage(grid); }

void TablePickerDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(pageTableRoute);
    RouteTable::addExtraRoute(filePickerRoute);
    RouteTable::addExtraRoute(filePickerModeRoute);
    Routes::setBuilder(pageTableRoute, [](QWidget *, const RouteState &) -> QWidget * { return makePageTablePage(); });
    Routes::setBuilder(filePickerRoute, [](QWidget *, const RouteState &) -> QWidget * { return makeFilePickerPage(false); });
    Routes::setBuilder(filePickerModeRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        // The value "grid" selects the grid. Any other value gives the list, like the route
        // without a mode.
        return makeFilePickerPage(state.pathParameters.value(QStringLiteral("mode")) == u"grid");
    });
    ScreenshotRegistry::registerComponent(QStringLiteral("page_table"),
                                          {QStringLiteral("分页表格（10,000 行）"), 1200, 800,
                                           [](QWidget *) { return makePageTablePage(); }});
    ScreenshotRegistry::registerComponent(QStringLiteral("file_picker"),
                                          {QStringLiteral("文件夹选择器"), 1200, 800,
                                           [](QWidget *) { return makeFilePickerPage(false); }});
}

} // namespace zorv
