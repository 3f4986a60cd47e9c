// A drag source for the end-to-end test of the gesture: a window at the top left of the screen
// that starts an XDND drag of the files named on its command line as soon as the primary
// button goes down on it, and writes "dragging" and then "dropped <action>" to its output.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source final : public QWidget {
public:
    explicit Source(QList<QUrl> files) : files_(std::move(files))
    {
        setWindowTitle(QStringLiteral("kestrove-drag-source"));
        setFixedSize(200, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 90, 160));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, files_.isEmpty() ? QString() : files_.first().fileName());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* mime = new QMimeData;
        mime->setUrls(files_);
        // On the heap, as Qt wants it: on X11 the drop's data is served after exec returns, and
        // Qt deletes the drag once the target has it.
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        std::printf("dragging\n");
        std::fflush(stdout);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %d\n", int(done));
        std::fflush(stdout);
    }

private:
    QList<QUrl> files_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> files;
    for (int i = 1; i < argc; ++i)
        files << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    Source source(files);
    source.move(20, 20);
    source.show();
    return QApplication::exec();
}
