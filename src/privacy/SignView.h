#pragma once

#include "editors/EditorFrame.h"
#include "privacy/Stamping.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QPushButton;

namespace kestrove {

// The drawing area of the signature pad and its strokes.
class PadCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit PadCanvas(QWidget* parent = nullptr);
    const QList<QList<QPointF>>& strokes() const { return strokes_; }
    void clear();

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QList<QPointF>> strokes_;
    bool open_ = false;
};

// Where a signature is drawn once; "Use signature" hands it to the owner, Cancel hands none.
class SignaturePad final : public QWidget {
    Q_OBJECT

public:
    explicit SignaturePad(std::function<void(std::optional<Signature>)> finish, QWidget* parent = nullptr);
    PadCanvas* canvas() const { return canvas_; }
    QPushButton* clearButton() const { return clear_; }
    EditorButtons* buttons() const { return buttons_; }
    void useSignature();

protected:
    // Closing the pad from its title bar is Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void finish(std::optional<Signature> result);

    const std::function<void(std::optional<Signature>)> finish_;
    bool finished_ = false;
    PadCanvas* canvas_;
    QPushButton* clear_;
    EditorButtons* buttons_;
};

// The size of a page as it is shown: its crop box, turned with the page; A4 for no page.
QSizeF shownPageSize(QPdfDocument& document, int page);
// An item dragged by (dx, dy) view points on a page view w × h: its box stays on the page.
SignItem moveItem(const SignItem& base, QPointF translation, double w, double h);
// An item resized by dragging its corner; it grows right and down, 0.012 to 0.5 of the width.
SignItem resizeItem(const SignItem& base, QPointF translation, double w);
// The width of an item's box over its height.
double itemAspect(const SignItem& item);

// The save job: each PDF stamped with the items on their pages, placed with " signed".
JobResult signJob(const JobContext& ctx, const QStringList& files, const QList<SignItem>& items);

class SignPage;

// Signatures, texts, dates and ticks placed on the pages of a PDF; Save hands the shell the
// stamping of a signed copy.
class SignView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 688;

    SignView(QString url, std::shared_ptr<QPdfDocument> document, EditorHooks hooks, std::optional<Signature> signature,
             QWidget* parent = nullptr);
    ~SignView() override;

    const QList<SignItem>& items() const { return items_; }
    const std::optional<QUuid>& selected() const { return selected_; }
    int page() const { return page_; }
    const std::optional<Signature>& signature() const { return signature_; }
    QSizeF pageBounds() const;

    void addItem(const SignItem::Content& content, double ratio);
    void movePage(int delta);
    void deleteSelected();
    void setSelectedText(const QString& text);
    void select(const std::optional<QUuid>& id);
    // Replaces the item with that id (a drag step).
    void replaceItem(const SignItem& item);
    void padFinished(std::optional<Signature> signature);
    void openPad();
    void save();

    SignPage* pageView() const { return page_view_; }
    SignaturePad* pad() const { return pad_; }
    QPushButton* button(const QString& name) const;
    QLineEdit* textField() const { return text_; }
    QLabel* counter() const { return counter_; }
    EditorButtons* buttons() const { return buttons_; }
    // Where the signature is stored when the pad gives a new one.
    QString signatureFile;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void renderPage();

    const QString url_;
    const std::shared_ptr<QPdfDocument> document_;
    const EditorHooks hooks_;
    std::optional<Signature> signature_;
    QList<SignItem> items_;
    int page_ = 0;
    std::optional<QUuid> selected_;
    bool padShownOnce_ = false;
    SignPage* page_view_;
    QPointer<SignaturePad> pad_;
    QPushButton* newSignature_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* counter_;
    QLineEdit* text_;
    QPushButton* delete_;
    EditorButtons* buttons_;
};

// The page picture with the items' ink, boxes and the selected item's handle.
class SignPage final : public QWidget {
    Q_OBJECT

public:
    explicit SignPage(SignView& view);
    void setPicture(QImage picture);
    void fit(QSizeF size);
    // The grown box of an item and the centre of its handle, in view points.
    QRectF boxOf(const SignItem& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SignView& view_;
    QImage picture_;
    std::optional<SignItem> start_;
    bool resizing_ = false;
    QPointF pressed_;
};

} // namespace kestrove
