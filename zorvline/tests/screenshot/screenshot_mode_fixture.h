#pragma once
// A run that was never in screenshot mode, for a test of what screenshot mode adds: the routes
// added and the pages built for them by earlier tests of the process are put aside while the
// scope lives; at its end they are back as they were and what the test added is gone.
#include "core/route/route_table.h"
#include "core/route/route_table_for_tests.h"
#include "core/route/routes.h"

#include <QStringList>

#include <map>

namespace zorv::screenshot_test {

class NoScreenshotRoutesYet {
public:
    NoScreenshotRoutesYet() : _extras(RouteTable::extraPatterns()) {
        for (const QString &pattern : _extras) {
            const Routes::Builder *b = Routes::builder(pattern);
            _builders[pattern] = b ? *b : Routes::Builder();
            Routes::setBuilder(pattern, Routes::Builder());
        }
        setExtraRoutePatternsForTests({});
    }
    ~NoScreenshotRoutesYet() {
        for (const QString &pattern : RouteTable::extraPatterns())
            if (!_builders.count(pattern))
                Routes::setBuilder(pattern, Routes::Builder());
        setExtraRoutePatternsForTests(_extras);
        for (const auto &[pattern, builder] : _builders)
            Routes::setBuilder(pattern, builder);
    }
    NoScreenshotRoutesYet(const NoScreenshotRoutesYet &) = delete;
    NoScreenshotRoutesYet &operator=(const NoScreenshotRoutesYet &) = delete;

private:
    QStringList _extras;
    std::map<QString, Routes::Builder> _builders;
};

} // namespace zorv::screenshot_test
