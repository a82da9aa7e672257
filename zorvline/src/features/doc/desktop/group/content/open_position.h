#pragma once

namespace zorv {

// Where a page opens in the content area.
enum class OpenPosition { left, right };

} // namespace zorv
