/*
 * Attaches a component to a host and detaches it, running the mounted hook after the host is set
 * and the unmounting hook before it is cleared, and declines events by default.
 */
#include "widgets/mermaid/mermaid_component.h"

namespace zorv::richtext::mermaid {

MermaidComponent::~MermaidComponent() = default;

void MermaidComponent::mount(MermaidComponentHost *host) {
    if (_host == host)
        return;
    if (_host)
        unmount();
    _host = host;
    if (_host)
        mounted();
}

void MermaidComponent::unmount() {
    if (!_host)
        return;
    unmounting();
    _host = nullptr;
}

bool MermaidComponent::wheel(const MermaidWheelEvent &) {
    return false;
}

bool MermaidComponent::pointer(const MermaidPointerEvent &) {
    return false;
}

} // namespace zorv::richtext::mermaid
