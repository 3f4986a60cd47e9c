// Another program on the desktop for the clipboard history's tests: a window with a text field
// that takes the CLIPBOARD selection on command, as any program the user copies from would,
// and can drop files it is given and be a drop target.
//
//   kestrove_clip_source
//
// Commands on standard input, one a line; each is answered with "ok" once done:
//   text TEXT            copies TEXT
//   secret TEXT          copies TEXT marked secret the way password managers mark it
//   files PATH\tPATH...  copies the files
//   png PATH             copies the PNG file's bytes as a picture
//   read                 answers "clipboard TEXT" with the text on the clipboard now
//   focus                makes its window the active one
// Whenever the text field changes it writes "field TEXT"; a drop on the window writes
// "dropped URL URL...".

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Target final : public QWidget {
public:
    Target()
    {
        setWindowTitle(QStringLiteral("kestrove-clip-source"));
        setAcceptDrops(true);
        auto* layout = new QVBoxLayout(this);
        field_ = new QLineEdit(this);
        layout->addWidget(field_);
        layout->addStretch();
        setFixedSize(300, 200);
        connect(field_, &QLineEdit::textChanged, this,
                [](const QString& text) { say(QStringLiteral("field ") + text); });
    }
    QLineEdit* field() const { return field_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        QStringList urls;
        for (const QUrl& url : event->mimeData()->urls()) urls << url.toString();
        event->acceptProposedAction();
        say(QStringLiteral("dropped ") + urls.join(QLatin1Char(' ')));
    }

private:
    QLineEdit* field_;
};

void run(const QString& line, Target& window)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (command == QLatin1String("text")) {
        clipboard->setText(rest);
    } else if (command == QLatin1String("secret")) {
        auto* data = new QMimeData;
        data->setText(rest);
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
        clipboard->setMimeData(data);
    } else if (command == QLatin1String("files")) {
        QList<QUrl> urls;
        for (const QString& path : rest.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) urls << QUrl::fromLocalFile(path);
        auto* data = new QMimeData;
        data->setUrls(urls);
        clipboard->setMimeData(data);
    } else if (command == QLatin1String("png")) {
        QFile file(rest);
        file.open(QIODevice::ReadOnly);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), file.readAll());
        clipboard->setMimeData(data);
    } else if (command == QLatin1String("read")) {
        say(QStringLiteral("clipboard ") + clipboard->text());
    } else if (command == QLatin1String("focus")) {
        window.raise();
        window.activateWindow();
        window.field()->setFocus();
        // Said once the window manager has given the window the focus: on a busy machine it can
        // come late, after a window the test opens next has taken the keyboard, and take it back.
        QElapsedTimer waited;
        waited.start();
        while (!window.isActiveWindow() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    say(QStringLiteral("ok"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Target window;
    window.move(40, 40);
    window.show();
    window.field()->setFocus();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            run(line, window);
        }
    });
    say(QStringLiteral("ready"));
    return QApplication::exec();
}
