// Formulas: typesetting one formula from its source, and a paragraph with 100 inline
// formulas from its spans to its painted pixels (the boxes kept by source, style and size,
// as the editor keeps them between frames).
#include "testsupport/bench_main.h"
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

// A paragraph of text with 100 inline formulas, from its spans to its pixels at 800 wide:
// 0, a frame after a change elsewhere (the spans made again, the layout kept); 1, after an
// edit in the paragraph (laid out again, the formulas' boxes kept by source, style and
// size); 2, the same with every box typeset again.
void BM_ParagraphWith100InlineFormulas(benchmark::State &state) {
    const int mode = int(state.range(0));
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
    TextLayoutService service;
    int iteration = 0;
    for (auto _ : state) {
        if (mode == 2) {
            state.PauseTiming();
            clearMathCache();
            state.ResumeTiming();
        }
        // an edit changes the first run's text; a change elsewhere leaves it
        const QString first = mode == 0 || iteration++ % 2 ? QStringLiteral("文字 text ") : QStringLiteral("文字 texts ");
        std::vector<InlineSpan> children;
        for (int i = 0; i < 100; ++i) {
            children.push_back(InlineSpan::text(i == 0 ? first : QStringLiteral("文字 text "), style));
            children.push_back(formulaInlineSpanFor(view, *embeds[size_t(i)], style, false,
                                                    DocumentPosition::text(QStringLiteral("p"), 0, 2 * i + 1)));
        }
        const InlineSpan root = InlineSpan::text(QString(), style, std::move(children));
        const LaidOutTextPtr laid = service.layout(root, Qt::AlignLeft, Qt::LeftToRight, 800);
        QPainter painter(&image);
        painter.fillRect(QRectF(0, 0, 800, laid->height()), Qt::white);
        laid->draw(&painter, QPointF(0, 0));
        paintInlineViews(painter, service, *laid, root);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    static const char *const labels[] = {"layout kept", "laid out again, boxes kept", "laid out again, boxes typeset"};
    state.SetLabel(labels[mode]);
}
BENCHMARK(BM_ParagraphWith100InlineFormulas)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::richtext

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
