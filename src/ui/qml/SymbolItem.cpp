/*
 * Loads the interface's SVG symbols from resources. It recolours them and sets their stroke width
 * from a font weight by replacing text, then draws them either into a QImage or through a QML
 * item. Sources are cached by name in a function-local hash, so each file is read at most once.
 * SymbolItem rebuilds its QSvgRenderer when the name, colour or weight changes. A size change only
 * repaints, because the renderer scales to any rectangle.
 */
#include "SymbolItem.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace quillmark::ui {

namespace {

Q_LOGGING_CATEGORY(lcSymbol, "quillmark.ui.symbol")

/// The stroke width each file is drawn with; `symbolSvg` puts the weight's width in its place.
constexpr QLatin1StringView fileStrokeWidth{"stroke-width=\"1.7\""};

/// The file's text of each symbol asked for so far (empty for a name with no file), read once.
const QByteArray& symbolSource(const QString& name)
{
    // Gains one entry per distinct name, including names with no file, so a missing name is warned
    // about only once.
    static QHash<QString, QByteArray> sources;
    auto found = sources.constFind(name);
    if (found != sources.constEnd())
        return *found;
    QByteArray source;
    QFile file(QStringLiteral(":/Quillmark/Ui/symbols/%1.svg").arg(name));
    // A name containing a slash counts as having no file, so only files directly in symbols/ can
    // be reached. An empty name gets the empty source without a warning.
    if (!name.contains(u'/') && file.open(QIODevice::ReadOnly))
        source = file.readAll();
    else if (!name.isEmpty())
        qCWarning(lcSymbol) << "no symbol named" << name;
    return *sources.insert(name, source);
}

/// Stroke width on the 24 grid for each font weight.
double strokeWidth(int weight)
{
    // For example, QFont::Bold gives 2.6. Normal falls through to 1.7, the width the files are
    // drawn with, so replacing it changes nothing.
    if (weight >= QFont::Bold)
        return 2.6;
    if (weight >= QFont::DemiBold)
        return 2.3;
    if (weight >= QFont::Medium)
        return 2.0;
    if (weight <= QFont::Light)
        return 1.4;
    return 1.7;
}

} // namespace

QByteArray symbolSvg(const QString& name, const QColor& color, int weight)
{
    // This is a copy, so the replacements below leave the cached source as it is.
    QByteArray svg = symbolSource(name);
    if (svg.isEmpty())
        return svg;
    // Colours become #rrggbb without alpha. Alpha is applied later as painter opacity.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Only the exact text stroke-width="1.7" is replaced, so a stroke drawn with another width
    // keeps it.
    svg.replace(QByteArray(fileStrokeWidth.data(), fileStrokeWidth.size()),
                QByteArrayLiteral("stroke-width=\"") + QByteArray::number(strokeWidth(weight)) +
                    '"');
    return svg;
}

QImage renderSymbol(const QString& name, const QColor& color, int weight, qreal size,
                    qreal devicePixelRatio)
{
    // For example, 16 logical pixels at a ratio of 1.5 give a 24-pixel side. Rounding up keeps the
    // whole symbol inside the image.
    const int side = qCeil(size * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(symbolSvg(name, color, weight));
    // An empty or unparsable source leaves the image fully transparent.
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    return image;
}

SymbolItem::SymbolItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(size_, size_);
}

SymbolItem::~SymbolItem() = default;

void SymbolItem::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    reload();
    emit nameChanged();
}

void SymbolItem::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    reload();
    emit colorChanged();
}

void SymbolItem::setSize(qreal size)
{
    if (qFuzzyCompare(size, size_))
        return;
    size_ = size;
    setImplicitSize(size_, size_);
    // There is no reload here: the same renderer draws into the new rectangle in paint.
    update();
    emit sizeChanged();
}

void SymbolItem::setWeight(int weight)
{
    if (weight == weight_)
        return;
    weight_ = weight;
    reload();
    emit weightChanged();
}

void SymbolItem::reload()
{
    // An empty source drops the renderer, so paint draws nothing until a valid name is set.
    const QByteArray svg = symbolSvg(name_, color_, weight_);
    if (svg.isEmpty())
        renderer_.reset();
    else
        renderer_ = std::make_unique<QSvgRenderer>(svg);
    update();
}

void SymbolItem::paint(QPainter* painter)
{
    if (!renderer_ || !renderer_->isValid())
        return;
    // The painter is already scaled to the window's device pixels, so the drawing stays sharp.
    painter->setRenderHint(QPainter::Antialiasing);
    // Alpha was taken out of the SVG colours, so it is applied here.
    painter->setOpacity(color_.alphaF());
    renderer_->render(painter, QRectF(0, 0, size_, size_));
}

} // namespace quillmark::ui
