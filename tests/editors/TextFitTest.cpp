// The window checks themselves: each finds the fault it is there for, and passes a window
// without it.

#include "support/TextFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrove::testing;

TEST(TextFit, FindsCutLabelsAndButtonsButNotTextsCutOnPurpose)
{
    QWidget window;
    // Too narrow for three texts side by side, so the layout has to squeeze them.
    window.setFixedWidth(160);
    auto* row = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Stay under this size"), &window);
    auto* button = new QPushButton(QStringLiteral("A rather long button"), &window);
    auto* elided = new QLabel(QStringLiteral("Cut on purpose…"), &window);
    row->addWidget(label);
    row->addWidget(button);
    row->addWidget(elided);
    window.show();
    // Lets the layout and the first painting happen; before that the widgets don't have their
    // final sizes.
    QTest::qWait(20);
    const QStringList cut = cutTexts(window);
    EXPECT_EQ(cut.size(), 2) << cut.join(u'\n').toStdString();
    EXPECT_TRUE(cut.join(u' ').contains(QStringLiteral("'Stay under this size'")));
    EXPECT_TRUE(cut.join(u' ').contains(QStringLiteral("'A rather long button'")));

    // A word-wrapped label with room for its lines fits; one word too long for a line doesn't.
    elided->hide();
    button->hide();
    // Alone in the row now, the label has nearly the whole width, and the minimum height gives its
    // wrapped lines room.
    label->setWordWrap(true);
    label->setMinimumHeight(80);
    QTest::qWait(20);
    EXPECT_EQ(cutTexts(window), QStringList());
    // Word wrap breaks at spaces, and this name has none, so it stays wider than the window even
    // with height to spare.
    label->setText(QStringLiteral("averyveryveryverylongfilenamewithoutspaces.txt"));
    QTest::qWait(20);
    EXPECT_EQ(cutTexts(window).size(), 1);
}

TEST(TextFit, FindsTextsTooFaintOnTheirBackground)
{
    QWidget window;
    QPalette dark;
    // White on this background has a contrast of about 17 to 1; the grey of 60 used below reaches
    // only about 1.5 to 1.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    auto* readable = new QLabel(QStringLiteral("Readable"), &window);
    auto* faint = new QLabel(QStringLiteral("Version 0.1.0"), &window);
    // A changed copy of the label's own palette, so only its text colour differs and the
    // background stays the window's.
    QPalette grey = faint->palette();
    grey.setColor(QPalette::WindowText, QColor(60, 60, 60));
    faint->setPalette(grey);
    column->addWidget(readable);
    column->addWidget(faint);
    window.show();
    QTest::qWait(20);
    // The check gets the painted picture besides the widgets, so the window has to be shown before
    // it is grabbed.
    const QStringList found = faintTexts(window, window.grab().toImage());
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.first().startsWith(QStringLiteral("'Version 0.1.0'")));
    // Black and white give the largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(contrast(qRgb(255, 255, 255), qRgb(0, 0, 0)), 21, 1e-9);
}

// A row scrolled half out of a scroll area's view shows too little of its text to judge; a
// faint one wholly in view is still found.
TEST(TextFit, LeavesTextsScrolledPartlyOutOfViewAlone)
{
    QScrollArea window;
    window.setFrameShape(QFrame::NoFrame);
    // Without scroll bars the view keeps its full 200 × 60, which the label positions below count
    // on.
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(dark);
    // Made without a parent because setWidget() takes ownership of it.
    auto* content = new QWidget;
    content->setPalette(dark);
    content->setAutoFillBackground(true);
    content->setFixedSize(200, 200);
    auto* faint = new QLabel(QStringLiteral("Version 0.1.0"), content);
    QPalette grey = faint->palette();
    grey.setColor(QPalette::WindowText, QColor(60, 60, 60));
    faint->setPalette(grey);
    // Covers rows 10 to 29, wholly inside the 60 visible ones, so this label must still be judged.
    faint->setGeometry(10, 10, 180, 20);
    auto* cut = new QLabel(QStringLiteral("Half out of view"), content);
    // Starts at row 56, so only 4 of its 20 rows are in view. Its text is white, and a report of
    // it would come from the cut and not from its colour.
    cut->setGeometry(10, 56, 180, 20);
    window.setWidget(content);
    window.viewport()->setFixedSize(200, 60); // the second label's text mostly below the edge
    window.resize(200, 60);
    window.show();
    QTest::qWait(20);
    const QStringList found = faintTexts(window, window.grab().toImage());
    // Exactly one: this fails both if the half-hidden row is reported and if faint texts in scroll
    // areas are skipped altogether.
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.first().startsWith(QStringLiteral("'Version 0.1.0'")));
}
