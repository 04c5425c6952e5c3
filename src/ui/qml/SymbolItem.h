#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqml.h>

#include <memory>

class QSvgRenderer;

namespace quillmark::ui {

/// The drawing of the symbol `name` (the module's `symbols/NAME.svg`, on a 24×24 grid) in `color`
/// with its strokes as wide as `weight` (a `QFont::Weight`) asks. Empty for a name with no file.
QByteArray symbolSvg(const QString& name, const QColor& color, int weight);

/// The symbol `name` drawn `size` logical pixels square at `devicePixelRatio`; a transparent image
/// for a name with no file.
QImage renderSymbol(const QString& name, const QColor& color, int weight, qreal size,
                    qreal devicePixelRatio);

/// One of the interface's symbols, `size` pixels square, drawn from its SVG file at the screen's
/// resolution. Reached in QML through `Symbol`, which gives it the theme's colour.
class SymbolItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SymbolItem)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)

public:
    explicit SymbolItem(QQuickItem* parent = nullptr);
    ~SymbolItem() override;

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal size() const { return size_; }
    void setSize(qreal size);
    int weight() const { return weight_; }
    void setWeight(int weight);

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();
    void weightChanged();

private:
    void reload();

    QString name_;
    QColor color_{Qt::black};
    qreal size_ = 16;
    int weight_ = QFont::Normal;
    std::unique_ptr<QSvgRenderer> renderer_;
};

} // namespace quillmark::ui
