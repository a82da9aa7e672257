#pragma once
// The keyboard focus of the editor view, as the controller sees it. The view fills it
// in when it builds its focus node.
namespace zorv::richtext {

class EditorFocusNode {
public:
    virtual ~EditorFocusNode() = default;
    virtual bool hasFocus() const = 0;
    virtual void requestFocus() = 0;
};

} // namespace zorv::richtext
