/*
 * Turns diagram code into a laid-out drawing and paints it, or shows an error view in its place.
 * Configuration changes only mark the work as due; layout decides whether to parse, and paint
 * draws what the last layout left. The style is compared by pointer throughout, so an equal style
 * in a new object counts as a change.
 */
#include "widgets/mermaid/mermaid_diagram.h"

#include <QPainter>

#include <cmath>

namespace zorv::richtext::mermaid {

MermaidDiagram::MermaidDiagram(MermaidDiagramConfiguration configuration)
    : _configuration(std::move(configuration)) {}

MermaidDiagram::~MermaidDiagram() = default;

void MermaidDiagram::setConfiguration(MermaidDiagramConfiguration configuration) {
    const bool same = configuration.code == _configuration.code && configuration.style.get() == _configuration.style.get();
    const double width = configuration.width, height = configuration.height;
    auto errorBuilder = std::move(configuration.errorBuilder);
    if (same) {
        // The box sizes and the error builder may still change.
        _configuration.width = width;
        _configuration.height = height;
        _configuration.errorBuilder = std::move(errorBuilder);
        // A null diagram leaves the one already held in place.
        if (configuration.diagram)
            _configuration.diagram = std::move(configuration.diagram);
        return;
    }
    _configuration = std::move(configuration);
    _configuration.errorBuilder = std::move(errorBuilder);
    // With no last width, the next layout parses whatever its width.
    _lastWidth.reset();
}

void MermaidDiagram::parseDiagram() {
    // A ready diagram is taken only if it was laid out with this very style object; this path does
    // not raise the parse count.
    if (const auto &built = _configuration.diagram;
        built && built->result && built->style.get() == _configuration.style.get()) {
        _diagram = *built;
        _error.reset();
        return;
    }
    ++_parseCount;
    try {
        const MermaidStylePtr style = _configuration.style ? _configuration.style : MermaidStyle::dark();
        _diagram = buildMermaidDiagram(_configuration.code, style, QSizeF(_configuration.width, _configuration.height));
        _error.reset();
    } catch (...) {
        _error = describeMermaidRenderError(std::current_exception());
    }
}

QSizeF MermaidDiagram::layout(const MermaidConstraints &constraints) {
    double width = constraints.maxWidth;
    if (!MermaidConstraints::isBounded(width))
        width = host() ? host()->screenWidth() : 1920;
    // The width is compared with that of the last parse, not of the last layout: after a parse at
    // 800, 840 keeps the result and 851 parses again, so small steps add up.
    if (!_lastWidth || std::abs(width - *_lastWidth) > 50) {
        _lastWidth = width;
        parseDiagram();
    }
    if (_error) {
        // The view is kept while the text stays the same, so a new error builder takes effect only
        // with a different text.
        if (!_errorView || _errorViewText != *_error) {
            if (_errorView)
                _errorView->unmount();
            _errorView = _configuration.errorBuilder ? _configuration.errorBuilder(*_error) : nullptr;
            _errorViewText = *_error;
            if (_errorView)
                _errorView->mount(host());
        }
        setSize(_errorView ? _errorView->layout(constraints) : QSizeF(0, 0));
        return size();
    }
    if (_errorView) {
        _errorView->unmount();
        _errorView.reset();
        _errorViewText.clear();
    }
    if (!_diagram) {
        setSize(QSizeF(0, 0));
        return size();
    }
    const QSizeF content = _diagram->contentSize();
    setSize(QSizeF(std::max(content.width(), _configuration.width), std::max(content.height(), _configuration.height)));
    return size();
}

void MermaidDiagram::paint(QPainter &painter) const {
    if (_error) {
        if (_errorView)
            _errorView->paint(painter);
        return;
    }
    if (_diagram)
        paintMermaidDiagram(painter, *_diagram, size());
}

void MermaidDiagram::mounted() {
    if (_errorView)
        _errorView->mount(host());
}

void MermaidDiagram::unmounting() {
    if (_errorView)
        _errorView->unmount();
}

} // namespace zorv::richtext::mermaid
