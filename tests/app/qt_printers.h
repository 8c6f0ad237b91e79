#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest print a QString as text in a failure message, not as its bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
