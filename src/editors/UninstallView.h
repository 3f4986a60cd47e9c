#pragma once

#include "editors/AppRemover.h"
#include "editors/EditorFrame.h"

#include <QCheckBox>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestrove {

// An app and what it left behind, each with its size and a switch; the app itself always goes.
// The search runs on a worker once the window shows. "Move to Trash" hands the shell the move
// of the app and the chosen leftovers.
class UninstallView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 480;

    UninstallView(RemovableApp app, LeftoverPlaces places, EditorHooks hooks, QWidget* parent = nullptr);

    const std::optional<QList<Leftover>>& found() const { return found_; }
    // Shows the search's findings (the search calls it when it is done).
    void setFound(const QList<Leftover>& found);
    void startSearch();
    // The size of what is switched on, the app included.
    qint64 total() const;
    QStringList chosenItems() const;
    void moveToTrash();

    QCheckBox* toggle(const QString& url) const;
    QLabel* summary() const { return summary_; }
    EditorButtons* buttons() const { return buttons_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    const RemovableApp app_;
    const LeftoverPlaces places_;
    const EditorHooks hooks_;
    std::optional<QList<Leftover>> found_;
    QSet<QString> off_;
    bool searching_ = false;
    QLabel* summary_;
    QScrollArea* scroll_;
    QVBoxLayout* rows_;
    QLabel* note_;
    QList<QCheckBox*> toggles_;
    EditorButtons* buttons_;
};

} // namespace kestrove
