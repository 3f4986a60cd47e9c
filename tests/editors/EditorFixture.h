#pragma once

// What the editor tests share: a private world of files and folders, pictures made on the
// spot, and hooks that record what an editor hands the shell.

#include "editors/EditorFrame.h"
#include "editors/EditorWindow.h"
#include "support/English.h"
#include "tools/JobContext.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kestrove::testing {

// What the shell was handed: the works in order, and how often the window was closed, with
// the order of the two.
struct HookLog {
    QList<EditorWork> works;
    int closes = 0;
    QStringList order;
};

class EditorTest : public EnglishInterface {
protected:
    void SetUp() override
    {
        EnglishInterface::SetUp();
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"files", "tmp", "Downloads"}) QDir(root.path()).mkpath(folder);
        ctx.temporaryFolder = root.filePath("tmp");
        ctx.downloadsFolder = root.filePath("Downloads");
    }

    QString file(const QString& name) const { return root.filePath("files/" + name); }
    QStringList files() const { return QDir(root.filePath("files")).entryList(QDir::Files, QDir::Name); }

    // A picture of one colour, or drawn by `paint`, saved under `name` (the format follows
    // the extension).
    QString picture(const QString& name, QSize size, QColor colour = Qt::white,
                    const std::function<void(QPainter&)>& paint = {})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        if (paint) {
            QPainter p(&image);
            paint(p);
        }
        const QString path = file(name);
        EXPECT_TRUE(image.save(path, nullptr, 95)) << name.toStdString();
        return path;
    }

    // A PDF of A4 pages, each carrying its text in large type ("1", "2", ... by default).
    QString pdf(const QString& name, int pages, const std::function<QString(int)>& text = {})
    {
        const QString path = file(name);
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(60);
        painter.setFont(font);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) writer.newPage();
            painter.drawText(QPointF(80, 200), text ? text(i) : QString::number(i + 1));
        }
        return path;
    }

    // The text of every page of a PDF, trimmed; empty when it doesn't open (with the password).
    static QStringList pageTexts(const QString& path, const QString& password = {})
    {
        QPdfDocument document;
        if (!password.isEmpty()) document.setPassword(password);
        if (document.load(path) != QPdfDocument::Error::None) return {};
        QStringList texts;
        for (int i = 0; i < document.pageCount(); ++i) texts << document.getAllText(i).text().trimmed();
        return texts;
    }

    EditorHooks hooks()
    {
        return EditorHooks{[this] {
                               ++log.closes;
                               log.order << "close";
                           },
                           [this](EditorWork work) {
                               log.works << std::move(work);
                               log.order << "done";
                           }};
    }

    // The one work handed over, run as the shell would.
    JobResult runWork()
    {
        EXPECT_EQ(log.works.size(), 1);
        if (log.works.isEmpty()) return {};
        return log.works.first()(ctx);
    }

    // Shows the editor in a window as the shell does, active, so that its keys work.
    template <typename View>
    View* show(View* view)
    {
        window = std::make_unique<EditorWindow>(QStringLiteral("test"));
        window->setView(view);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return view;
    }

    // Drags with the left button through the points (widget coordinates).
    static void drag(QWidget* widget, const QList<QPoint>& points)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, points.first());
        for (const QPoint& point : points.mid(1)) QTest::mouseMove(widget, point);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, points.last());
    }

    QTemporaryDir root;
    JobContext ctx;
    HookLog log;
    std::unique_ptr<EditorWindow> window;
};

inline std::string str(const QString& text)
{
    return text.toStdString();
}

} // namespace kestrove::testing
