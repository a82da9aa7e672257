#pragma once

namespace zorv::editor {

// The block editor's edit controller. Only the platform query exists so far.
class ZorvEditController {
public:
    // True on phone platforms (iOS, Android); false on desktop platforms.
    static bool isMobile();
};

} // namespace zorv::editor
