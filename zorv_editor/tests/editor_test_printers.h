#pragma once
// Readable failure messages for Qt texts in this package's tests.
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
