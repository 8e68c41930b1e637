// One QApplication for all window tests, made before the first test and destroyed before the
// program's static objects. Always offscreen: a desktop platform could answer the save dialog
// with a native one that the tests cannot reach. The user's settings stay untouched: the
// emulator's preferences go to a folder of the test's own.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        // One screen of 2560 x 1440: room for the face zoomed three times, not four.
        const QString screen = settings_.filePath(QStringLiteral("screen.json"));
        QFile json(screen);
        if (json.open(QIODevice::WriteOnly))
            json.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 2560,
                "height": 1440, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        json.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit());
        app_ = new QApplication(argc_, argv_);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    int argc_ = 1;
    char name_[12] = "test-window";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
    QTemporaryDir settings_;
};

[[maybe_unused]] const ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
