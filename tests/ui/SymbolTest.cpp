// Every symbol the views name has its drawing, drawn in the colour asked for; unknown names draw
// nothing.
#include "ui/qml/SymbolItem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cctype>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Names the symbol in the test's name instead of its bytes.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

namespace {

using quillmark::ui::renderSymbol;

/// The symbol names written in the module's QML files: a `Symbol`'s `name`, and the `symbol`,
/// `icon` and `systemImage` the components pass on to theirs.
QStringList symbolNamesInViews()
{
    // Matches a line that starts with one of the four properties followed by a double-quoted
    // literal, e.g. `    icon: "mic.fill"` gives mic.fill; a name inside an expression or not at
    // the start of its line is not found. MultilineOption makes `^` match at each line.
    static const QRegularExpression assignment(
        QStringLiteral(R"re(^\s*(?:name|symbol|icon|systemImage):\s*"([^"]+)")re"),
        QRegularExpression::MultilineOption);
    // The set drops names used in several files; sorting keeps the parameters in a stable order.
    QSet<QString> names;
    const QDir dir(QStringLiteral(QUILLMARK_UI_QML_DIR));
    for (const QString& entry : dir.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
        QFile file(dir.filePath(entry));
        // A file that cannot be opened adds no names.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : assignment.globalMatch(text))
            names.insert(match.captured(1));
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

struct Painted {
    bool any = false;       // some pixel is drawn
    bool visible = false;   // some pixel is at least half covered
    bool onlyColour = true; // every drawn pixel is the colour, antialiased edges included
};

Painted inspect(const QImage& image, const QColor& colour)
{
    Painted painted;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Fully transparent pixels are background and count for none of the three fields.
            if (c.alpha() == 0)
                continue;
            painted.any = true;
            if (c.alpha() >= 128)
                painted.visible = true;
            // Unpremultiplied faint edge pixels lose precision; compare only the visible ones.
            if (c.alpha() >= 64 &&
                (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8 ||
                 std::abs(c.blue() - colour.blue()) > 8))
                painted.onlyColour = false;
        }
    }
    return painted;
}

class EverySymbolInTheViews : public ::testing::TestWithParam<QString> {};

TEST_P(EverySymbolInTheViews, HasItsFileAndIsDrawnInTheAskedColourAtEveryWeightAndRatio)
{
    const QString name = GetParam();
    // Two colours, three weights and two ratios: 12 renders per name, each checked on its own.
    for (const QColor colour : {QColor(0xd0, 0x20, 0x40), QColor(0x10, 0x90, 0xe0)}) {
        for (const int weight : {int(QFont::Light), int(QFont::Normal), int(QFont::Bold)}) {
            for (const qreal ratio : {1.0, 2.0}) {
                const QImage image = renderSymbol(name, colour, weight, 24, ratio);
                // The image is 24 logical pixels times the ratio, e.g. 48 × 48 at ratio 2.
                ASSERT_EQ(image.size(), QSize(24, 24) * ratio);
                const Painted painted = inspect(image, colour);
                EXPECT_TRUE(painted.any && painted.visible && painted.onlyColour)
                    << name.toStdString() << " in " << colour.name().toStdString() << " weight "
                    << weight << " ratio " << ratio << ": any " << painted.any << " visible "
                    << painted.visible << " only the colour " << painted.onlyColour;
            }
        }
    }
}

// Test names allow only letters, digits and underscores, so "mic.fill" becomes the test name
// "mic_fill".
INSTANTIATE_TEST_SUITE_P(Symbols, EverySymbolInTheViews, ::testing::ValuesIn(symbolNamesInViews()),
                         [](const auto& param) {
                             std::string tag = param.param.toStdString();
                             for (char& c : tag)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return tag;
                         });

TEST(Symbols, TheViewsNameSymbols)
{
    // Guards the table above against a scan that finds nothing and so tests nothing.
    EXPECT_TRUE(symbolNamesInViews().contains(QStringLiteral("mic.fill")));
}

TEST(Symbols, HeavierWeightsDrawWiderStrokes)
{
    // Total alpha measures the ink a stroke puts down, so a wider stroke of the same shape sums
    // higher.
    auto coverage = [](int weight) {
        const QImage image =
            renderSymbol(QStringLiteral("chevron.right"), Qt::black, weight, 48, 1);
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixelColor(x, y).alpha();
        return sum;
    };
    EXPECT_LT(coverage(QFont::Light), coverage(QFont::Normal));
    EXPECT_LT(coverage(QFont::Normal), coverage(QFont::Bold));
}

TEST(Symbols, AnUnknownOrEmptyNameDrawsNothing)
{
    // An unknown name, an empty one and one with a relative path in it all must leave every pixel
    // transparent.
    for (const QString& name :
         {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("../symbols/mic")}) {
        const QImage image = renderSymbol(name, Qt::black, QFont::Normal, 24, 2);
        EXPECT_FALSE(inspect(image, Qt::black).any) << name.toStdString();
    }
}

// Global because the message handler is a captureless lambda turned into a function pointer, which
// cannot capture a list.
QStringList g_warnings;

TEST(Symbols, AnUnknownNameWarnsOnce)
{
    g_warnings.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg)
                g_warnings.append(message);
        });
    // Three renders of the same missing name must give a single warning.
    for (int i = 0; i < 3; ++i)
        renderSymbol(QStringLiteral("another.missing.symbol"), Qt::black, QFont::Normal, 16, 1);
    // The previous handler is put back before the asserts, so a failing assert cannot leave this
    // one installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join(u'\n').toStdString();
    EXPECT_TRUE(g_warnings.front().contains(QStringLiteral("another.missing.symbol")));
}

} // namespace
