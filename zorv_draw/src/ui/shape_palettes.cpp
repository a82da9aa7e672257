#include "zorv_draw/ui/shape_palettes.h"

namespace zorv::draw {

namespace {
struct PaletteKeyLabel {
    const char *key;
    const char *label;
};

// Built from a list of keys and their labels, in the keys' character order.
QList<DrawioShapePaletteEntry> buildShapePalette(const PaletteKeyLabel *items, std::size_t count, const char *group) {
    QList<DrawioShapePaletteEntry> out;
    out.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        out.append({QString::fromUtf8(items[i].label), QString::fromLatin1(items[i].key), QString::fromLatin1(group)});
    return out;
}
} // namespace

const QList<DrawioShapePaletteEntry> &builtinShapePalette() {
    static const PaletteKeyLabel basic[] = {{"rhombus", "菱形"}, {"triangle", "三角形"}, {"hexagon", "六边形"}, {"plus", "加号"}, {"cross", "交叉"}};
    static const PaletteKeyLabel flow[] = {{"parallelogram", "流程"}, {"trapezoid", "梯形"}, {"document", "文档"}, {"step", "步骤"}, {"cylinder", "圆柱"}};
    static const PaletteKeyLabel container[] = {{"swimlane", "泳道"}, {"note", "便签形"}, {"callout", "标注"}, {"doubleEllipse", "双椭圆"},
                                         {"actor", "角色"}, {"cloud", "云"}, {"cube", "立方体"}};
    static const QList<DrawioShapePaletteEntry> palette =
        buildShapePalette(basic, std::size(basic), "basic") + buildShapePalette(flow, std::size(flow), "flowchart") +
        buildShapePalette(container, std::size(container), "container");
    return palette;
}

const QList<DrawioShapePaletteEntry> &basicSymbolShapePalette() {
    static const PaletteKeyLabel items[] = {
        {"basic.4PointStar", "四角星"},
        {"basic.6PointStar", "六角星"},
        {"basic.8PointStar", "八角星"},
        {"basic.banner", "旗帜"},
        {"basic.cloudCallout", "云标注"},
        {"basic.cloudRect", "云矩形"},
        {"basic.cone", "圆锥"},
        {"basic.cross", "十字"},
        {"basic.document", "文档"},
        {"basic.flash", "闪电"},
        {"basic.halfCircle", "半圆"},
        {"basic.heart", "心形"},
        {"basic.loudCallout", "喇叭标注"},
        {"basic.moon", "月亮"},
        {"basic.noSymbol", "禁止符号"},
        {"basic.octagon", "八边形"},
        {"basic.orthogonalTriangle", "直角三角形"},
        {"basic.ovalCallout", "椭圆标注"},
        {"basic.parallelepiped", "平行六面体"},
        {"basic.pentagon", "五边形"},
        {"basic.pointedOval", "尖椭圆"},
        {"basic.rectangularCallout", "矩形标注"},
        {"basic.roundedRectangularCallout", "圆角矩形标注"},
        {"basic.smiley", "笑脸"},
        {"basic.star", "星形"},
        {"basic.sun", "太阳"},
        {"basic.tick", "对勾"},
        {"basic.trapezoid", "梯形"},
        {"basic.wave", "波浪"},
        {"basic.x", "叉号"}
    };
    static const QList<DrawioShapePaletteEntry> palette = buildShapePalette(items, std::size(items), "basicSymbols");
    return palette;
}

const QList<DrawioShapePaletteEntry> &flowchartShapePalette() {
    static const PaletteKeyLabel items[] = {
        {"flowchart.annotation1", "标注1"},
        {"flowchart.annotation2", "标注2"},
        {"flowchart.card", "卡片"},
        {"flowchart.collate", "整理"},
        {"flowchart.data", "数据"},
        {"flowchart.database", "数据库"},
        {"flowchart.decision", "决策"},
        {"flowchart.delay", "延迟"},
        {"flowchart.directData", "直接数据"},
        {"flowchart.display", "显示"},
        {"flowchart.document", "文档"},
        {"flowchart.extractOrMeasurement", "提取或测量"},
        {"flowchart.internalStorage", "内部存储"},
        {"flowchart.loopLimit", "循环限制"},
        {"flowchart.manualInput", "手动输入"},
        {"flowchart.manualOperation", "手动操作"},
        {"flowchart.mergeOrStorage", "合并或存储"},
        {"flowchart.multiDocument", "多文档"},
        {"flowchart.offPageReference", "页外引用"},
        {"flowchart.onPageReference", "页内引用"},
        {"flowchart.or", "或"},
        {"flowchart.paperTape", "纸带"},
        {"flowchart.parallelMode", "并行模式"},
        {"flowchart.predefinedProcess", "预定义流程"},
        {"flowchart.preparation", "准备"},
        {"flowchart.process", "流程"},
        {"flowchart.sequentialData", "顺序数据"},
        {"flowchart.sort", "排序"},
        {"flowchart.start1", "开始1"},
        {"flowchart.start2", "开始2"},
        {"flowchart.storedData", "存储数据"},
        {"flowchart.summingFunction", "求和函数"},
        {"flowchart.terminator", "终止符"},
        {"flowchart.transfer", "转移"}
    };
    static const QList<DrawioShapePaletteEntry> palette = buildShapePalette(items, std::size(items), "flowchart");
    return palette;
}

const QList<DrawioShapePaletteEntry> &arrowShapePalette() {
    static const PaletteKeyLabel items[] = {
        {"arrows.arrowDown", "向下箭头"},
        {"arrows.arrowLeft", "向左箭头"},
        {"arrows.arrowRight", "向右箭头"},
        {"arrows.arrowUp", "向上箭头"},
        {"arrows.bentLeftArrow", "折弯左箭头"},
        {"arrows.bentRightArrow", "折弯右箭头"},
        {"arrows.bentUpArrow", "折弯上箭头"},
        {"arrows.calloutDoubleArrow", "标注双向箭头"},
        {"arrows.calloutQuadArrow", "标注四向箭头"},
        {"arrows.calloutUpArrow", "标注上箭头"},
        {"arrows.chevronArrow", "V形箭头"},
        {"arrows.circularArrow", "环形箭头"},
        {"arrows.jumpInArrow1", "跳入箭头1"},
        {"arrows.jumpInArrow2", "跳入箭头2"},
        {"arrows.leftAndUpArrow", "左上箭头"},
        {"arrows.leftSharpEdgedHeadArrow", "左尖头箭头"},
        {"arrows.notchedSignalInArrow", "缺口信号箭头"},
        {"arrows.quadArrow", "四向箭头"},
        {"arrows.rightNotchedArrow", "右缺口箭头"},
        {"arrows.sharpEdgedArrow", "尖边箭头"},
        {"arrows.signalInArrow", "信号箭头"},
        {"arrows.slenderLeftArrow", "细长左箭头"},
        {"arrows.slenderTwoWayArrow", "细长双向箭头"},
        {"arrows.slenderWideTailedArrow", "细长宽尾箭头"},
        {"arrows.stripedArrow", "条纹箭头"},
        {"arrows.stylisedNotchedArrow", "风格化缺口箭头"},
        {"arrows.triadArrow", "三向箭头"},
        {"arrows.twoWayArrowHorizontal", "水平双向箭头"},
        {"arrows.twoWayArrowVertical", "垂直双向箭头"},
        {"arrows.uTurnArrow", "U形转弯箭头"},
        {"arrows.uTurnDownArrow", "U形向下箭头"},
        {"arrows.uTurnLeftArrow", "U形向左箭头"},
        {"arrows.uTurnRightArrow", "U形向右箭头"},
        {"arrows.uTurnUpArrow", "U形向上箭头"}
    };
    static const QList<DrawioShapePaletteEntry> palette = buildShapePalette(items, std::size(items), "arrows");
    return palette;
}

const QList<DrawioShapePaletteEntry> &allStencilEntries() {
    static const QList<DrawioShapePaletteEntry> all =
        basicSymbolShapePalette() + flowchartShapePalette() + arrowShapePalette() + builtinShapePalette();
    return all;
}

QList<DrawioShapePaletteEntry> filteredShapeEntries(const QString &query) {
    QList<DrawioShapePaletteEntry> out;
    if (query.isEmpty())
        return out;
    const QString q = query.toLower();
    for (const DrawioShapePaletteEntry &e : allStencilEntries()) {
        if (e.label.toLower().contains(q) || e.shapeKey.toLower().contains(q))
            out.append(e);
    }
    return out;
}

QList<DrawioShapePaletteEntry> builtinShapesOfGroup(const QString &group) {
    QList<DrawioShapePaletteEntry> out;
    for (const DrawioShapePaletteEntry &e : builtinShapePalette()) {
        if (e.group == group)
            out.append(e);
    }
    return out;
}

} // namespace zorv::draw
