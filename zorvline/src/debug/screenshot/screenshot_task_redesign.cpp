#include "debug/screenshot/screenshot_task_redesign.h"

#include "debug/screenshot/screenshot_mock_kit.h"
#include "core/screenshot/screenshot_registry.h"

#include <QBoxLayout>
#include <QPainter>

namespace zorv::mock {

namespace {

// A linear progress bar (`ring` false) or a circular one, with the value's part in the colour.
class TaskRedesignProgress : public QWidget {
public:
    TaskRedesignProgress(double value, QColor colour, QColor track, bool ring, double thickness)
        : _value(value), _colour(colour), _track(track), _ring(ring), _thickness(thickness) {
        setObjectName(ring ? QStringLiteral("ProgressRing") : QStringLiteral("ProgressBar"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_ring) {
            const double inset = _thickness / 2;
            const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
            p.setPen(QPen(_track, _thickness));
            p.drawEllipse(r);
            p.setPen(QPen(_colour, _thickness, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(r, 90 * 16, -int(std::lround(_value * 360 * 16)));
            return;
        }
        const QRectF r(rect());
        const double radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(_track);
        p.drawRoundedRect(r, radius, radius);
        p.setBrush(_colour);
        p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * _value, r.height()), radius, radius);
    }

private:
    double _value;
    QColor _colour, _track;
    bool _ring;
    double _thickness;
};

// A slider from 1 to 5 in four steps, standing at a value; a picture only.
class TaskRedesignSlider : public QWidget {
public:
    TaskRedesignSlider(int value, QColor active, QColor track) : _value(value), _active(active), _track(track) {
        setObjectName(QStringLiteral("DifficultySlider"));
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double left = 10, right = width() - 10, y = height() / 2.0;
        const double at = left + (right - left) * (_value - 1) / 4.0;
        p.setPen(Qt::NoPen);
        p.setBrush(_track);
        p.drawRoundedRect(QRectF(left, y - 2, right - left, 4), 2, 2);
        p.setBrush(_active);
        p.drawRoundedRect(QRectF(left, y - 2, at - left, 4), 2, 2);
        for (int i = 0; i < 5; ++i) {
            const double x = left + (right - left) * i / 4.0;
            p.setBrush(i + 1 <= _value ? withAlpha(Qt::white, 0.8) : withAlpha(_active, 0.5));
            p.drawEllipse(QPointF(x, y), 1.5, 1.5);
        }
        p.setBrush(_active);
        p.drawEllipse(QPointF(at, y), 9, 9);
    }

private:
    int _value;
    QColor _active, _track;
};

QColor taskTrack(const Look &look) { return look.highest(); }

QWidget *taskMetaCard(const QString &iconName, const QString &label, const QString &value, const Look &look) {
    BoxStyle s;
    s.fill = look.role(&ColorScheme::surfaceContainer, 0.6);
    s.radius(10);
    auto *cell = box(s);
    cell->setObjectName(QStringLiteral("MetaCard"));
    auto *l = cell->column({10, 10, 10, 10}, 4);
    l->addWidget(icon(iconName, 18, look.secondary()), 0, Qt::AlignHCenter);
    TextStyle v;
    v.pixelSize = 13;
    v.weight = QFont::Bold;
    v.color = look.onSurface();
    v.alignment = Qt::AlignCenter;
    l->addWidget(new Text(value, v));
    TextStyle t;
    t.pixelSize = 10;
    t.color = look.secondary();
    t.alignment = Qt::AlignCenter;
    l->addWidget(new Text(label, t));
    return cell;
}

QWidget *taskTagChip(const QString &label, const QColor &colour) {
    Box *chip = pill(label, 11, QFont::Normal, colour, withAlpha(colour, 0.12), 6, Qt::transparent, {8, 3, 8, 3});
    chip->setObjectName(QStringLiteral("TagChip"));
    return chip;
}

QWidget *taskChip(const QColor &colour) {
    Box *chip = pill(QStringLiteral("进行中"), 11, QFont::DemiBold, colour, withAlpha(colour, 0.12), 20, Qt::transparent,
                     {10, 3, 10, 3});
    chip->setObjectName(QStringLiteral("StatusChip"));
    return chip;
}

QWidget *taskMinimalTag(const QString &label, const Look &look) {
    return pill(label, 11, QFont::Normal, look.secondary(), Qt::transparent, 20, look.outlineVariant(), {10, 3, 10, 3});
}

QWidget *taskMinimalMeta(const QString &iconName, const QString &content, const Look &look) {
    auto *meta = box({});
    meta->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = meta->row({}, 4);
    l->addWidget(icon(iconName, 14, look.secondary()));
    l->addWidget(text(content, 12, look.secondary()));
    return meta;
}

QWidget *taskDotBadge(const QColor &colour) {
    BoxStyle s;
    s.fill = withAlpha(colour, 0.12);
    s.radius(10);
    auto *badge = box(s);
    badge->setObjectName(QStringLiteral("PriorityBadge"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = badge->row({8, 3, 10, 3}, 5);
    BoxStyle dot;
    dot.fill = colour;
    dot.radius(3);
    auto *d = box(dot);
    d->setFixedSize(6, 6);
    l->addWidget(d, 0, Qt::AlignVCenter);
    l->addWidget(text(QStringLiteral("高"), 11, colour, QFont::DemiBold));
    return badge;
}

QWidget *taskDashCell(const QString &label, const QString &value, const QString &iconName, const QColor &colour,
                      const Look &look) {
    BoxStyle s;
    s.fill = withAlpha(colour, 0.06);
    s.border = withAlpha(colour, 0.25);
    s.radius(12);
    auto *cell = box(s);
    cell->setObjectName(QStringLiteral("DashCell"));
    auto *l = cell->row({12, 12, 12, 12}, 10);
    l->addWidget(iconTile(iconName, 18, colour, 36, withAlpha(colour, 0.12), 10));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(text(value, 15, look.onSurface(), QFont::Bold));
    lines->addWidget(text(label, 11, look.secondary()));
    l->addLayout(lines, 1);
    return cell;
}

QWidget *taskCtrlBtn(const QString &iconName, const Look &look) {
    return iconTile(iconName, 20, look.secondary(), 40, look.highest(0.6), 20);
}

QWidget *taskPresetBtn(const QString &label, bool selected, const Look &look) {
    BoxStyle s;
    s.fill = selected ? withAlpha(kOrange, 0.12) : look.highest(0.4);
    s.border = selected ? kOrange : look.outlineVariant();
    s.borderWidth = selected ? 1.5 : 1;
    s.radius(16);
    auto *preset = box(s);
    preset->setObjectName(selected ? QStringLiteral("PresetSelected") : QStringLiteral("Preset"));
    preset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    preset->row({12, 5, 12, 5})->addWidget(text(label, 12, selected ? kOrange : look.secondary(),
                                                 selected ? QFont::Bold : QFont::Normal));
    return preset;
}

QWidget *taskMiniTag(const QString &label, const QColor &colour) {
    return pill(label, 10, QFont::Normal, colour, withAlpha(colour, 0.12), 4, Qt::transparent, {5, 1, 5, 1});
}

QWidget *taskListItem(const QString &title, const QString &quadrant, const QColor &colour, double progress,
                      const QString &duration, const Look &look) {
    auto *row = hairlineBox(look, Qt::BottomEdge);
    row->setObjectName(QStringLiteral("DenseRow"));
    auto *l = row->row({16, 10, 16, 10}, 12);
    BoxStyle barStyle;
    barStyle.fill = colour;
    barStyle.radius(2);
    auto *bar = box(barStyle);
    bar->setObjectName(QStringLiteral("RowBar"));
    bar->setFixedSize(4, 36);
    l->addWidget(bar);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(text(title, 14, look.onSurface(), QFont::DemiBold));
    auto *facts = new QHBoxLayout;
    facts->setSpacing(6);
    facts->addWidget(taskMiniTag(quadrant, colour));
    facts->addWidget(icon(QStringLiteral("clock"), 12, look.secondary()));
    facts->addWidget(text(duration, 11, look.secondary()));
    facts->addStretch(1);
    lines->addLayout(facts);
    l->addLayout(lines, 1);
    auto *progressBar = new TaskRedesignProgress(progress, colour, taskTrack(look), false, 6);
    progressBar->setFixedSize(50, 6);
    l->addWidget(progressBar);
    return row;
}

// The view: the content `width` wide from the top on the theme's surface.
QWidget *taskView(const Look &look, Box *content, int width, const QString &name) {
    content->setObjectName(name);
    BoxStyle s;
    s.fill = look.surface();
    auto *view = new TopAnchored(s, content, width);
    view->setObjectName(name + QStringLiteral("View"));
    return view;
}

Box *taskContent(const Look &look, bool border, double radius = 12) {
    BoxStyle s;
    s.fill = look.surface();
    if (border)
        s.border = look.outlineVariant(0.6);
    s.radius(radius);
    return box(s);
}

QWidget *taskStyleCardInfo(const Look &look) {
    Box *content = taskContent(look, true);
    auto *l = content->column({20, 20, 20, 20}, 14);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconTile(QStringLiteral("list-checks"), 22, look.primary(), 40,
                               look.role(&ColorScheme::primaryContainer), 10));
    header->addWidget(text(QStringLiteral("需求分析报告"), 16, look.onSurface(), QFont::Bold), 1);
    header->addWidget(taskChip(kBlue));
    l->addLayout(header);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(taskTagChip(QStringLiteral("难度: 3"), kPink));
    tags->addWidget(taskTagChip(QStringLiteral("重要且紧急"), kGreen));
    tags->addWidget(taskTagChip(QStringLiteral("前端"), look.primary()));
    tags->addWidget(taskTagChip(QStringLiteral("v2.0"), look.role(&ColorScheme::secondary)));
    tags->addStretch(1);
    l->addLayout(tags);
    l->addWidget(line(look.hairline()));
    auto *stats = new QHBoxLayout;
    stats->setSpacing(8);
    stats->addWidget(taskMetaCard(QStringLiteral("clock"), QStringLiteral("预计"), QStringLiteral("2h 30m"), look), 1);
    stats->addWidget(taskMetaCard(QStringLiteral("clock"), QStringLiteral("已用"), QStringLiteral("1h 15m"), look), 1);
    stats->addWidget(taskMetaCard(QStringLiteral("calendar-days"), QStringLiteral("今日"), QStringLiteral("45m"), look), 1);
    l->addLayout(stats);
    auto *progress = new TaskRedesignProgress(0.5, kBlue, taskTrack(look), false, 8);
    progress->setFixedHeight(8);
    l->addWidget(progress);
    l->addSpacing(-8);
    l->addWidget(text(QStringLiteral("进度 50%"), 12, look.secondary()));
    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(icon(QStringLiteral("user-round"), 14, look.secondary()));
    footer->addWidget(text(QStringLiteral("成员甲"), 12, look.onSurface(0.8)));
    footer->addStretch(1);
    footer->addWidget(icon(QStringLiteral("calendar"), 14, look.secondary()));
    footer->addWidget(text(QStringLiteral("2025-01-15"), 12, look.secondary()));
    l->addLayout(footer);
    return taskView(look, content, 400, QStringLiteral("TaskInfoStyleCard"));
}

QWidget *taskStyleMinimalInfo(const Look &look) {
    BoxStyle s;
    s.fill = look.surface();
    s.border = look.primary();
    s.borderWidth = 3;
    s.edges = Qt::BottomEdge;
    auto *content = box(s);
    auto *l = content->column({20, 20, 20, 20}, 14);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    BoxStyle accent;
    accent.fill = kPink;
    accent.radius(2);
    auto *bar = box(accent);
    bar->setObjectName(QStringLiteral("AccentBar"));
    bar->setFixedSize(4, 48);
    header->addWidget(bar);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(text(QStringLiteral("API 接口开发"), 18, look.onSurface(), QFont::Bold));
    titles->addWidget(text(QStringLiteral("后端开发任务 · 优先级高"), 13, look.secondary()));
    header->addLayout(titles, 1);
    header->addWidget(taskDotBadge(kRed), 0, Qt::AlignTop);
    l->addLayout(header);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(16);
    meta->addWidget(taskMinimalMeta(QStringLiteral("clock"), QStringLiteral("预估 4h"), look));
    meta->addWidget(taskMinimalMeta(QStringLiteral("play"), QStringLiteral("已用 2h"), look));
    meta->addWidget(taskMinimalMeta(QStringLiteral("tag"), QStringLiteral("难度 4/5"), look));
    meta->addStretch(1);
    l->addLayout(meta);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    for (const QString &tag : {QStringLiteral("REST API"), QStringLiteral("Swagger"), QStringLiteral("认证模块")})
        tags->addWidget(taskMinimalTag(tag, look));
    tags->addStretch(1);
    l->addLayout(tags);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(avatar(QStringLiteral("成员乙"), kBlue, 10, 10));
    footer->addWidget(text(QStringLiteral("成员乙"), 12, look.onSurface(0.8)));
    footer->addStretch(1);
    footer->addWidget(text(QStringLiteral("2025-01-14"), 12, look.secondary()));
    l->addLayout(footer);
    return taskView(look, content, 400, QStringLiteral("TaskInfoStyleMinimal"));
}

QWidget *taskStyleDashboardNode(const Look &look) {
    Box *content = taskContent(look, true, 14);
    auto *l = content->column({20, 18, 20, 20}, 12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon(QStringLiteral("circle-check"), 20, kGreen));
    header->addWidget(text(QStringLiteral("当前任务项: 用户登录模块"), 16, look.onSurface(), QFont::Bold), 1);
    header->addWidget(icon(QStringLiteral("ellipsis"), 20, look.onSurfaceVariant()));
    l->addLayout(header);
    const struct {
        const char *label, *value, *icon;
        QColor colour;
    } cells[] = {{"难度", "3 / 5", "activity", kPink},
                 {"状态", "已完成", "circle-check", kGreen},
                 {"预估耗时", "2h 30m", "loader-circle", kBlue},
                 {"实际耗时", "1h 45m", "clock", kOrange}};
    for (int r = 0; r < 2; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (int c = 0; c < 2; ++c) {
            const auto &cell = cells[r * 2 + c];
            row->addWidget(taskDashCell(QString::fromUtf8(cell.label), QString::fromUtf8(cell.value),
                                        QString::fromUtf8(cell.icon), cell.colour, look),
                           1);
        }
        l->addLayout(row);
    }
    auto *slider = new QHBoxLayout;
    slider->setSpacing(10);
    slider->addWidget(text(QStringLiteral("难度调节"), 13, look.secondary()));
    slider->addWidget(new TaskRedesignSlider(3, look.primary(), look.highest()), 1);
    slider->addWidget(text(QStringLiteral("3"), 14, look.onSurface(), QFont::Bold));
    l->addLayout(slider);
    return taskView(look, content, 500, QStringLiteral("TaskNodeStyleDashboard"));
}

QWidget *taskStyleNeuTimer(const Look &look) {
    Box *content = taskContent(look, false, 0);
    auto *l = content->column({16, 16, 16, 16}, 14);
    TextStyle caption;
    caption.pixelSize = 16;
    caption.weight = QFont::DemiBold;
    caption.color = look.onSurface();
    caption.alignment = Qt::AlignCenter;
    l->addWidget(new Text(QStringLiteral("🍅 专注计时"), caption));
    auto *ring = new TaskRedesignProgress(0.45, kOrange, taskTrack(look), true, 10);
    ring->setFixedSize(160, 160);
    auto *inside = new QVBoxLayout(ring);
    inside->setSpacing(2);
    inside->addStretch(1);
    TextStyle time;
    time.pixelSize = 32;
    time.weight = QFont::Bold;
    time.letterSpacing = 2;
    time.color = look.onSurface();
    time.alignment = Qt::AlignCenter;
    inside->addWidget(new Text(QStringLiteral("13:45"), time));
    TextStyle left;
    left.pixelSize = 12;
    left.color = look.secondary();
    left.alignment = Qt::AlignCenter;
    inside->addWidget(new Text(QStringLiteral("剩余"), left));
    inside->addStretch(1);
    l->addWidget(ring, 0, Qt::AlignHCenter);
    auto *presets = box({});
    auto *flow = new FlowLayout(presets, 8, 8);
    flow->setCentred(true);
    for (const auto &[label, selected] : {std::pair{"10 min", false}, {"25 min", true}, {"45 min", false}, {"60 min", false}})
        flow->addWidget(taskPresetBtn(QString::fromUtf8(label), selected, look));
    l->addWidget(presets);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(20);
    controls->addStretch(1);
    controls->addWidget(taskCtrlBtn(QStringLiteral("arrow-left"), look));
    Box *play = iconTile(QStringLiteral("play"), 28, Qt::white, 56, kGreen, 28);
    play->setObjectName(QStringLiteral("PlayButton"));
    controls->addWidget(play);
    controls->addWidget(taskCtrlBtn(QStringLiteral("arrow-right"), look));
    controls->addStretch(1);
    l->addLayout(controls);
    return taskView(look, content, 300, QStringLiteral("TaskTimerStyleNeu"));
}

QWidget *taskStyleDenseList(const Look &look) {
    Box *content = taskContent(look, true);
    auto *l = content->column({0, 0, 0, 0}, 0);
    auto *header = box({});
    auto *h = header->row({16, 14, 16, 12}, 8);
    h->addWidget(text(QStringLiteral("任务列表"), 15, look.onSurface(), QFont::Bold), 1);
    h->addWidget(text(QStringLiteral("4 项"), 12, look.secondary()));
    l->addWidget(header);
    l->addWidget(line(look.hairline()));
    const struct {
        const char *title, *quadrant;
        QColor colour;
        double progress;
        const char *duration;
    } rows[] = {{"需求分析报告", "重要且紧急", kGreen, 0.75, "2h 30m"},
                {"UI 设计稿评审", "重要不紧急", kBlue, 0.3, "1h 00m"},
                {"API 接口开发", "紧急不重要", kOrange, 0.9, "4h 00m"},
                {"数据库优化", "不重要不紧急", kRed, 0.1, "3h 00m"}};
    for (const auto &r : rows)
        l->addWidget(taskListItem(QString::fromUtf8(r.title), QString::fromUtf8(r.quadrant), r.colour, r.progress,
                                  QString::fromUtf8(r.duration), look));
    l->addSpacing(4);
    return taskView(look, content, 400, QStringLiteral("TaskListStyleDense"));
}

void registerTaskRedesign(const char *name, const char *description, double width, double height,
                          QWidget *(*build)(const Look &)) {
    ScreenshotRegistry::registerComponent(QString::fromUtf8(name), {QString::fromUtf8(description), width, height,
                                                                    [build](QWidget *context) {
                                                                        return build(Look::of(context));
                                                                    }});
}

} // namespace


} // namespace zorv::mock

namespace zorv {

void registerTaskDetailRedesigns() {
    mock::registerTaskRedesign("task_info_style_card", "任务信息 - 现代卡片风格", 400, 500, mock::taskStyleCardInfo);
    mock::registerTaskRedesign("task_info_style_minimal", "任务信息 - 极简线性风格", 400, 480, mock::taskStyleMinimalInfo);
    mock::registerTaskRedesign("task_node_style_dashboard", "任务节点 - 仪表盘风格", 500, 400, mock::taskStyleDashboardNode);
    mock::registerTaskRedesign("task_timer_style_neu", "计时器 - 新拟态风格", 300, 380, mock::taskStyleNeuTimer);
    mock::registerTaskRedesign("task_list_style_dense", "任务列表 - 紧凑信息风格", 400, 420, mock::taskStyleDenseList);
}

} // namespace zorv
