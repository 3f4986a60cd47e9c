#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets one application object, so widget, image and font code works the
// same as in the app; QT_QPA_PLATFORM=offscreen keeps it off any display.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
