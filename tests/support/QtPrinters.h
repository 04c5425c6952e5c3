#pragma once

// How failed expectations show Qt's values: geometry by its coordinates, texts as text
// (GoogleTest would print the bytes).
#include <QPointF>
#include <QRectF>
#include <QString>

#include <ostream>

inline void PrintTo(const QPointF& point, std::ostream* out)
{
    *out << "(" << point.x() << ", " << point.y() << ")";
}

inline void PrintTo(const QRectF& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << " " << rect.width() << "x" << rect.height()
         << ")";
}

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
