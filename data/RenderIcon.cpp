// Renders the program's SVG icon to a square PNG at build time: render-icon SVG SIZE OUT.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Set before QGuiApplication is constructed, because the platform is chosen then. This lets
    // the tool run with no display during a build.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool sizeOk = false;
    const int size = arguments.value(2).toInt(&sizeOk);
    QSvgRenderer svg(arguments.value(1));
    // QStringList::value returns an empty string for a missing argument, so reading before this
    // check is harmless. Usage errors exit with 2 and write failures with 1.
    if (arguments.size() != 4 || !sizeOk || size <= 0 || !svg.isValid()) {
        std::fputs("usage: render-icon SVG SIZE OUT.png (a readable SVG, a positive size)\n",
                   stderr);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so anything the SVG does not cover stays see-through in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    if (!image.save(arguments.value(3), "PNG")) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(arguments.value(3)));
        return 1;
    }
    return 0;
}
