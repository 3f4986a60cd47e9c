#include "settings/WelcomeView.h"

#include "core/Prefs.h"
#include "core/Texts.h"

#include "support/TextFit.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

class WelcomeViewTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        turkish_ = turkishUI();
        setTurkishUI(GetParam());
    }
    void TearDown() override { setTurkishUI(turkish_); }

private:
    bool turkish_ = false;
};

} // namespace

TEST_P(WelcomeViewTest, ShowsTheKeysAsSetAndReturnCloses)
{
    Prefs prefs;
    prefs.fileKey = FileKey::shift;
    prefs.quickKeys = QuickKeys::off;
    int closed = 0;
    WelcomeView view(prefs, [&] { ++closed; });
    EXPECT_EQ(view.fileKeySign(), QStringLiteral("Shift"));
    EXPECT_EQ(view.quickKeysSign(), localize("Off"));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    view.adjustSize();
    view.grab().save(folder + (GetParam() ? QStringLiteral("/welcome-tr.png") : QStringLiteral("/welcome-en.png")));
    kestrove::testing::expectReadable(view, "welcome");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(closed, 1);

    prefs.fileKey = FileKey::control;
    prefs.quickKeys = QuickKeys::controlOption;
    WelcomeView other(prefs, [] {});
    EXPECT_EQ(other.fileKeySign(), QStringLiteral("Ctrl"));
    EXPECT_EQ(other.quickKeysSign(), QStringLiteral("Ctrl+Alt"));
    // A wide key doesn't push its row's text further right than the others'.
    other.show();
    QTest::qWait(20);
    QList<int> starts;
    for (const char* heading : {"Work on a file", "Open quick tools", "Your files stay on your computer"})
        for (const QLabel* label : other.findChildren<QLabel*>())
            if (label->text() == localize(heading)) starts << label->mapTo(&other, QPoint()).x();
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[1], starts[0]);
    EXPECT_EQ(starts[2], starts[0]);
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, WelcomeViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) { return language.param ? "Turkish" : "English"; });
