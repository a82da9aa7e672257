#include "zorv_draw/rendering/viewport_culling.h"

#include "zorv_draw/canvas/spatial_index.h"

namespace zorv::draw {

QList<ElementPtr> ViewportCulling::visibleElements(const QList<ElementPtr> &elements, const Rect &rect) {
    // One index per thread: painting happens on the UI thread, exports may paint elsewhere.
    thread_local SpatialIndex index(SpatialIndex::kDefaultLinearScanLimit);
    QList<ElementPtr> out;
    index.query(elements, rect, [&out](const ElementPtr &e) {
        out.append(e);
        return true;
    });
    return out;
}

} // namespace zorv::draw
