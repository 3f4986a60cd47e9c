// The desktop's choosers as the shell opens them: Move to and Copy to start in the folder of the
// dropped file, Choose files in the home folder, never in the process's working folder.

#include "app/DesktopServices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Runs `open`, notes where the chooser it shows starts, and cancels it.
QString startFolderOf(const std::function<void()>& open)
{
    QString shown;
    std::function<void()> look;
    look = [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = QDir(dialog->directory()).canonicalPath();
            dialog->reject();
            return;
        }
        QTimer::singleShot(20, look);
    };
    QTimer::singleShot(20, look);
    open();
    return shown;
}

} // namespace

TEST(DesktopChoosers, StartInTheDroppedFilesFolderOrTheHomeFolder)
{
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath("photos"));
    const QString photos = QDir(work.filePath("photos")).canonicalPath();
    // A working folder elsewhere, where a chooser left to itself would start.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());

    const std::unique_ptr<DesktopPort> desktop = makeDesktopServices();
    std::optional<QString> chosen = QStringLiteral("not asked");
    EXPECT_EQ(startFolderOf([&] { chosen = desktop->chooseFolder("Move here", photos); }), photos);
    EXPECT_FALSE(chosen) << "cancelled";
    QStringList files{"not asked"};
    EXPECT_EQ(startFolderOf([&] { files = desktop->chooseFiles(); }), QDir(QDir::homePath()).canonicalPath());
    EXPECT_TRUE(files.isEmpty());

    QDir::setCurrent(before);
}
