// The program's icon as the skin drawer makes it for the desktop entry: two sizes of one
// drawing, square, on a transparent ground.
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravo {
namespace {

int RunDrawer(const QTemporaryDir& dir, const std::string& args) {
    const std::string command = "cd '" + QFile::encodeName(dir.path()).toStdString() + "' && '" +
                                RAVO_SKIN_EXE + "' " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Icon, TheDrawerMakesBothSizesOfOneDrawing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(RunDrawer(dir, "--icons ."), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"ravo-256.png", "ravo-48.png"}));

    QImage icons[2];
    for (const int i : {0, 1}) {
        const int size = i == 0 ? 48 : 256;
        SCOPED_TRACE(size);
        QImage& icon = icons[i];
        ASSERT_TRUE(icon.load(dir.filePath(QStringLiteral("ravo-%1.png").arg(size))));
        ASSERT_EQ(icon.size(), QSize(size, size));
        ASSERT_TRUE(icon.hasAlphaChannel());
        icon = icon.convertToFormat(QImage::Format_ARGB32);
        for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, size - 1)})
            EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << "the ground shows at the corners";
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << "the machine fills the middle";
    }

    // The large one brought down to the small size looks like the small one: a part drawn at a
    // fixed pixel size instead of scaled with the icon would stand out here.
    const QImage shrunk = icons[1].scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    long difference = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QRgb a = shrunk.pixel(x, y), b = icons[0].pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
        }
    EXPECT_LT(difference / (48 * 48 * 4), 12) << "mean difference per channel";
}

TEST(Icon, TheDrawerRefusesIconsWithoutAFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(RunDrawer(dir, "--icons"), 2);
    EXPECT_EQ(RunDrawer(dir, "--icons a b"), 2);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
} // namespace ravo
