#pragma once
// Box shapes painted from a picture of themselves. Once an element has been painted twice
// with the same device transform, its renderer draws it once more into an image of just its
// device pixels and from then on only copies that image. Elements are immutable, so a
// changed element is a new object and starts without one. While the view pans or zooms, the
// image made under the last transform is drawn moved and scaled in its place; once a
// transform has held for two paints the element gets an image of its own again, a share of
// each frame's time at a time, and until then the scaled one stands in. Source-over
// compositing is associative, so an image made for the transform matches the direct
// drawing up to rounding of the last bit. A view that paints frames on an event loop
// (`Frame`) draws such elements directly instead and has their images made between frames.
#include <QPolygonF>
#include <QtGlobal>

#include <functional>

class QPainter;

namespace zorv::draw {

class CanvasElement;

namespace ElementRasterCache {

// Paints the element (its body, then its label when there is one) through its image where
// that is the same as drawing it: a raster device and source-over compositing; elsewhere
// (printing, vector export) draws directly. Text is blended with gamma correction only onto
// opaque pixels, so a label that would cover pixels the body leaves see-through is drawn
// over the image each time instead of into it. `extent` gives the world polygon outside
// which nothing is painted; it is asked once per element and generation. `generation`
// changes when something besides the element changes its look (a shape definition
// registered again).
void paint(QPainter &painter, const CanvasElement &element, quint64 generation,
           const std::function<QPolygonF()> &extent, const std::function<void(QPainter &)> &drawBody,
           const std::function<void(QPainter &)> &drawLabel);

// On by default.
void setEnabled(bool enabled);
bool isEnabled();
// Images beyond the budget are dropped, least recently used first (64 MiB by default).
void setByteBudget(qsizetype bytes);
qsizetype bytesInUse();
// Time spent making images in each 16 ms (6 ms by default, a third of it for elements an image
// of another scale stands in for); the other elements are drawn directly, or from that
// image, until a later frame has time for them. A negative time has no limit.
void setMakingTimePerFrame(qint64 nanoseconds);
// Whether an element was painted from an image of another scale since the last call: a
// canvas paints again (after its zoom or pan has stopped) until this is false.
bool takeLaterFrameRequest();

// A frame of a view that paints on its thread's event loop. Within one, an element without an
// image for the frame's device transform is drawn directly while the frame's time for such
// drawing lasts, so the frame after a zoom or a pan shows every shape as drawn, and its image
// is made afterwards, between frames (`makeWaitingImages`), with nothing to paint again: the
// image looks as the drawing does. Only past that time does an image of another scale stand
// in, and the frame asks for a later one.
class Frame {
public:
    explicit Frame(qint64 directNanoseconds = kDirectTimePerFrame);
    ~Frame();
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
    // Whether an image of another scale stood in for an element: paint another frame.
    bool wantsLaterFrame() const { return _laterFrameWanted; }

    static constexpr qint64 kDirectTimePerFrame = 10'000'000;

private:
    friend struct FrameAccess;
    Frame *_outer;
    qint64 _directBudget;
    qint64 _directSpent = 0;
    bool _laterFrameWanted = false;
};

// Makes the images of elements that frames drew directly, oldest first, for about the time
// given; an element since painted at another transform, or gone, is skipped. True while more
// wait. On the thread that paints the frames.
bool makeWaitingImages(qint64 nanoseconds);
bool hasWaitingImages();

// Within it, paint() draws every element directly and leaves their images alone: for a view
// that draws the board at a scale of its own (the minimap), whose pictures would only push
// out the canvas's.
class DirectDrawing {
public:
    DirectDrawing();
    ~DirectDrawing();
    DirectDrawing(const DirectDrawing &) = delete;
    DirectDrawing &operator=(const DirectDrawing &) = delete;
};

// Images made since the start (for tests and benchmarks).
quint64 imagesMade();

} // namespace ElementRasterCache
} // namespace zorv::draw
