#pragma once
// Font engines and their glyph caches are made per thread on first use, and the first use
// of a CJK size and weight costs milliseconds; so does the first drawing of an icon. Doing
// such first uses ahead, one per event-loop turn while the loop has nothing else to do,
// takes their cost out of a screen's first frame.
#include <QFont>
#include <QList>
#include <QString>

#include <functional>

namespace zorv {

struct FontSample {
    QFont font;
    QString text;
};

// Runs the steps on the calling thread (the UI thread, whose widgets use what they make),
// one per turn of its event loop, then calls `done`. Stops with the application.
void runWhenIdle(QList<std::function<void()>> steps, std::function<void()> done = {});

// Draws the sample now, as a widget at the application's pixel ratio would.
void warmFont(const FontSample &sample);

} // namespace zorv
