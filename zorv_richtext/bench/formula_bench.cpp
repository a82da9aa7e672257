// Formulas: typesetting one formula from its source, and a paragraph with 100 inline
// formulas from its spans to its painted pixels (the boxes kept by source, style and size,
// as the editor keeps them between frames).
#include "widgets/formula/formula_views.h"
#include "widgets/inline_placeholder_views.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/math/math_typesetter.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace zorv::richtext {
namespace {

const char *const kBenchFormulas[] = {
    "x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}",
    "e^{i\\pi} + 1 = 0",
    "\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}",
    "\\int_0^1 x^2\\,dx",
    "\\alpha_i \\beta^j",
    "\\left( \\frac{a}{b} \\right)^2",
    "\\mathbb{R}^n",
    "\\sqrt[3]{x+y}",
    "\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}",
    "f'(x) = \\lim_{h \\to 0} \\frac{f(x+h)-f(x)}{h}",
};

void BM_TypesetOneFormula(benchmark::State &state) {
    const QString source = QString::fromLatin1(kBenchFormulas[state.range(0)]);
    for (auto _ : state) {
        MathFormulaPtr formula = typesetMath(source, {MathStyle::display, 16, 1000});
        benchmark::DoNotOptimize(formula);
    }
    state.SetLabel(source.toStdString());
}
BENCHMARK(BM_TypesetOneFormula)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

// A paragraph of text with 100 inline formulas: the spans made again, laid out at 800 and
// painted, as a row does after an edit next to it.
void BM_ParagraphWith100InlineFormulas(benchmark::State &state) {
    const bool warm = state.range(0) != 0;
    const EditorTheme theme = EditorTheme::light();
    EditorViewContext view;
    view.theme = &theme;
    TextStyleSpec style;
    style.fontSize = 16;
    style.color = 0xFF1D1B20;
    std::vector<std::shared_ptr<const InlineEmbed>> embeds;
    for (int i = 0; i < 100; ++i)
        embeds.push_back(InlineEmbed::create(QStringLiteral("formula"),
                                             Json{{"latex", kBenchFormulas[i % 10] + std::string(i < 50 ? "" : " + c")}}));
    QImage image(800, 1600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            clearMathCache();
            state.ResumeTiming();
        }
        std::vector<InlineSpan> children;
        for (int i = 0; i < 100; ++i) {
            children.push_back(InlineSpan::text(QStringLiteral("文字 text "), style));
            children.push_back(formulaInlineSpanFor(view, *embeds[size_t(i)], style, false,
                                                    DocumentPosition::text(QStringLiteral("p"), 0, 2 * i + 1)));
        }
        const InlineSpan root = InlineSpan::text(QString(), style, std::move(children));
        TextLayoutService service;
        const LaidOutTextPtr laid = service.layout(root, Qt::AlignLeft, Qt::LeftToRight, 800);
        image.fill(Qt::white);
        QPainter painter(&image);
        laid->draw(&painter, QPointF(0, 0));
        paintInlineViews(painter, service, *laid, root);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(warm ? "boxes kept" : "boxes typeset");
}
BENCHMARK(BM_ParagraphWith100InlineFormulas)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::richtext

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
