#pragma once

#include "clipboard/Board.h"
#include "clipboard/ClipStore.h"
#include "platform/files/Defaults.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <memory>

namespace kestrove::testing {

// A clipboard in memory, as another program would fill it.
class MemoryBoard final : public Board {
public:
    qint64 changeCount() const override { return count_; }
    const QMimeData* content() const override { return data_.get(); }
    void write(QMimeData* data) override
    {
        data_.reset(data);
        ++count_;
        ++ownWrites;
    }
    // Another program copies.
    void copy(QMimeData* data)
    {
        data_.reset(data);
        ++count_;
    }
    void copyText(const QString& text)
    {
        auto* data = new QMimeData;
        data->setText(text);
        copy(data);
    }
    int ownWrites = 0;

private:
    std::unique_ptr<QMimeData> data_;
    qint64 count_ = 0;
};

inline QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A store on a memory board with a clock the test moves, in a folder of its own.
struct StoreFixture {
    QTemporaryDir home;
    MemoryBoard board;
    platform::MemoryDefaults defaults;
    // The store prunes at creation by the real clock, before the test's own is set.
    double now = referenceNow();
    std::unique_ptr<ClipStore> store;

    QString folder() const { return home.filePath(QStringLiteral("Kestrove/Clipboard")); }

    ClipStore& make(bool on = true)
    {
        defaults.setValue(QStringLiteral("clipboardOn"), on);
        store = std::make_unique<ClipStore>(folder(), board, defaults);
        store->clock = [this] { return now; };
        store->frontApp = [] { return std::optional<QString>(QStringLiteral("Editor")); };
        return *store;
    }
    QStringList pictures() const { return QDir(folder()).entryList({QStringLiteral("*.png")}, QDir::Files); }
};

} // namespace kestrove::testing
