#pragma once
// What tests use of the route table beside its own interface.
#include <QStringList>

namespace zorv {

// Puts the added routes (RouteTable::extraPatterns) back as a test found them.
void setExtraRoutePatternsForTests(const QStringList &patterns);

} // namespace zorv
