/*
 * Converts drawing enums to and from their text names, and holds the per-thread ink colour that
 * unset colours fall back to. Name tables are indexed by the enum's integer value: nameOf and
 * toString look a name up by position, while the fromName functions search for it and cast the
 * position back. A ScopedCanvasInk swaps the ink for its lifetime, and StyleColor::resolved reads
 * whichever ink is current on the calling thread when it is called.
 */
#include "zorv_draw/elements/element_values.h"

#include <array>

namespace zorv::draw {
namespace {

// The match is exact and case-sensitive: "center" is found at index 2 of the alignment table and
// becomes the enumerator with value 2, while "Center" gives nullopt.
template <typename E, std::size_t N>
std::optional<E> enumFromNames(const std::array<const char *, N> &names, const QString &name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The order in each table must follow the enumerator values, since a position is cast straight to
// the enum and back without a range check. Adding or moving an enumerator means making the same
// change here.
constexpr std::array<const char *, 6> kTextAlignNames = {"left", "right", "center", "justify", "start", "end"};
constexpr std::array<const char *, 7> kBoxFitNames = {"fill", "contain", "cover", "fitWidth", "fitHeight", "none", "scaleDown"};
constexpr std::array<const char *, 4> kClipNames = {"none", "hardEdge", "antiAlias", "antiAliasWithSaveLayer"};
constexpr std::array<const char *, 3> kScaleModeNames = {"layoutScale", "paintScale", "fixedScreenSize"};
constexpr std::array<const char *, 2> kRenderModeNames = {"live", "snapshot"};
constexpr std::array<const char *, 4> kConnectionKindNames = {"center", "edge", "corner", "body"};

QString dotted(const char *type, const char *value) { return QLatin1String(type) + u'.' + QLatin1String(value); }

} // namespace

QString nameOf(TextAlign v) { return QLatin1String(kTextAlignNames[static_cast<int>(v)]); }
QString nameOf(BoxFit v) { return QLatin1String(kBoxFitNames[static_cast<int>(v)]); }
QString nameOf(ClipBehavior v) { return QLatin1String(kClipNames[static_cast<int>(v)]); }
QString nameOf(CanvasWidgetScaleMode v) { return QLatin1String(kScaleModeNames[static_cast<int>(v)]); }
QString nameOf(CanvasWidgetRenderMode v) { return QLatin1String(kRenderModeNames[static_cast<int>(v)]); }
QString nameOf(ShapeConnectionPointKind v) { return QLatin1String(kConnectionKindNames[static_cast<int>(v)]); }

std::optional<TextAlign> textAlignFromName(const QString &name) { return enumFromNames<TextAlign>(kTextAlignNames, name); }
std::optional<BoxFit> boxFitFromName(const QString &name) { return enumFromNames<BoxFit>(kBoxFitNames, name); }
std::optional<ClipBehavior> clipBehaviorFromName(const QString &name) { return enumFromNames<ClipBehavior>(kClipNames, name); }

QString toString(TextAlign v) { return dotted("TextAlign", kTextAlignNames[static_cast<int>(v)]); }
QString toString(BoxFit v) { return dotted("BoxFit", kBoxFitNames[static_cast<int>(v)]); }
QString toString(ClipBehavior v) { return dotted("Clip", kClipNames[static_cast<int>(v)]); }
QString toString(CanvasWidgetScaleMode v) { return dotted("CanvasWidgetScaleMode", kScaleModeNames[static_cast<int>(v)]); }
QString toString(CanvasWidgetRenderMode v) { return dotted("CanvasWidgetRenderMode", kRenderModeNames[static_cast<int>(v)]); }
QString toString(ShapeConnectionPointKind v) { return dotted("ShapeConnectionPointKind", kConnectionKindNames[static_cast<int>(v)]); }

namespace {
thread_local Argb tlCanvasInk = kBlack;
} // namespace

Argb StyleColor::resolved() const { return _set ? _value : tlCanvasInk; }

Argb canvasInk() { return tlCanvasInk; }

// Remembering the previous ink lets scopes nest. They must end in reverse order on the thread that
// opened them, or a stale ink is put back.
ScopedCanvasInk::ScopedCanvasInk(Argb ink) : _outer(tlCanvasInk) { tlCanvasInk = ink; }

ScopedCanvasInk::~ScopedCanvasInk() { tlCanvasInk = _outer; }

} // namespace zorv::draw
