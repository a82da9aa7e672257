#pragma once
// The polyline tool with a head at the end.
#include "zorv_draw/tools/polyline_tool.h"

namespace zorv::draw {

class PolylineArrowTool final : public PolylineTool {
public:
    PolylineArrowTool() : PolylineTool(true, QStringLiteral("polyline_arrow"), QStringLiteral("Polyline Arrow")) {}
};

} // namespace zorv::draw
