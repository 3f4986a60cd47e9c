// A drag source for the end-to-end tests of the gesture: a window at the top left of the screen
// that starts an XDND drag as soon as the primary button goes down on it, and writes
// "dragging" and then "dropped <action>" to its output.
//
//   kestrove_drag_source FILE...                    drags the files as file URLs
//   kestrove_drag_source --promise NAME CONTENT     promises a file NAME through XDS (direct
//                                                   save) and writes CONTENT's bytes where the
//                                                   target asks for it

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const directSave = "XdndDirectSave0";

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name)
{
    xcb_connection_t* c = connection();
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The window Qt drags from: the owner of the XDND selection, where XDS keeps its names.
xcb_window_t dragWindow()
{
    xcb_connection_t* c = connection();
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("XdndSelection")), nullptr);
    const xcb_window_t w = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return w;
}

// A source of direct save: asked for the XdndDirectSave0 data, it writes its file at the URI the
// target has put on the drag window and answers "S", or "E" when it could not.
class Promise final : public QMimeData {
public:
    explicit Promise(QByteArray content) : content_(std::move(content)) {}
    QStringList formats() const override { return {QString::fromLatin1(directSave)}; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (format != QLatin1String(directSave)) return {};
        xcb_connection_t* c = connection();
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, dragWindow(), atom(directSave), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QByteArray uri;
        if (r) uri = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        const QString path = QUrl::fromEncoded(uri).toLocalFile();
        QFile file(path);
        const bool written = !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                             file.write(content_) == content_.size();
        std::printf("asked to write %s\n", qPrintable(path));
        std::fflush(stdout);
        return written ? QByteArray("S") : QByteArray("E");
    }

private:
    QByteArray content_;
};

class Source final : public QWidget {
public:
    Source(QList<QUrl> files, QString promisedName, QByteArray promisedContent)
        : files_(std::move(files)), promisedName_(std::move(promisedName)), content_(std::move(promisedContent))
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
        p.drawText(rect(), Qt::AlignCenter,
                   promisedName_.isEmpty() && !files_.isEmpty() ? files_.first().fileName() : promisedName_);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        QMimeData* mime = nullptr;
        if (promisedName_.isEmpty()) {
            mime = new QMimeData;
            mime->setUrls(files_);
        } else {
            mime = new Promise(content_);
            // The proposed name goes on the drag window once Qt has made it the selection's owner.
            const QByteArray name = promisedName_.toUtf8();
            QTimer::singleShot(0, this, [name] {
                xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, dragWindow(), atom(directSave),
                                    atom("text/plain"), 8, uint32_t(name.size()), name.constData());
                xcb_flush(connection());
            });
        }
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
    QString promisedName_;
    QByteArray content_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> files;
    QString promisedName;
    QByteArray content;
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--promise")) {
        promisedName = args[1];
        QFile file(args[2]);
        if (!file.open(QIODevice::ReadOnly)) return 2;
        content = file.readAll();
    } else {
        for (const QString& arg : args) files << QUrl::fromLocalFile(arg);
    }
    Source source(files, promisedName, content);
    source.move(20, 20);
    source.show();
    return QApplication::exec();
}
