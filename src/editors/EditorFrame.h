#pragma once

#include "tools/JobContext.h"
#include "tools/JobResult.h"

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QButtonGroup;
class QVBoxLayout;

namespace kestrove {

// What an editor hands the shell when the user saves: the job's work. It runs on a worker
// with the job's context, holds copies of everything it needs and never throws.
using EditorWork = std::function<JobResult(const JobContext& ctx)>;

// The two closures every editor gets from the shell. `close` closes the editor's window (and
// does nothing once it is gone); `done` starts the work as a job and returns at once. An
// editor's Save calls `done` and then `close`, so the window is gone before the work begins.
struct EditorHooks {
    std::function<void()> close;
    std::function<void(EditorWork)> done;

    void save(EditorWork work) const
    {
        if (done) done(std::move(work));
        if (close) close();
    }
};

// Every editor's content sits 24 pixels in from the window's edges.
inline constexpr int kEditorInset = 24;
// How long a cancelling Esc waits for its release before it cancels anyway.
inline constexpr int kEscapeReleaseWaitMs = 500;

// Makes `view` an editor column of its fixed width: a vertical layout with the inset on every
// side and `spacing` between rows.
QVBoxLayout* editorColumn(QWidget& view, int width, int spacing);

// The Cancel and save row at the bottom of an editor. Escape cancels and Return saves while
// the editor's window is active; Return does nothing while saving is not possible.
class EditorButtons final : public QWidget {
    Q_OBJECT

public:
    EditorButtons(const QString& title, bool enabled, std::function<void()> cancel, std::function<void()> save,
                  QWidget* parent = nullptr);

    void setSaveEnabled(bool enabled) { save_->setEnabled(enabled); }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancelOnRelease();

    QPushButton* cancel_;
    QPushButton* save_;
    bool escapeDown_ = false;
};

// A row of buttons of which exactly one is chosen, for a small fixed set of values.
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    // `accessibleName` names the picker for screen readers; it is not shown.
    SegmentedPicker(const QString& accessibleName, const QStringList& labels, int current, QWidget* parent = nullptr);

    int current() const;
    void setCurrent(int index); // no signal
    QAbstractButton* segment(int index) const;
    int count() const;

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup* group_;
};

// The round colour chip of the drawing editors: one colour fills it flat, more make a
// diagonal gradient; a coral ring marks the chosen chip.
class Swatch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit Swatch(QStringList colours, QWidget* parent = nullptr);

    const QStringList& colours() const { return colours_; }
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList colours_;
    bool on_ = false;
};

// The icon of a symbol name, drawn in the palette's text colour; a null icon for an unknown
// name.
QIcon symbolIcon(const QString& symbol, const QWidget& widget);
// Gives a button a title (already localized) beside a symbol.
void setSymbolLabel(QAbstractButton& button, const QString& title, const QString& symbol);

} // namespace kestrove
