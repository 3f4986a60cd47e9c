#pragma once

#include "core/Dial.h"
#include "core/DialArrangement.h"
#include "core/Prefs.h"
#include "settings/SettingsTabs.h"

#include <QSet>

#include <QWidget>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kestrove {

class DialModel;
class Group_;
class Settings;

// The arrangement saved for a dial key; empty when there is none.
DialPrefs savedArrangement(const Prefs& prefs, const QString& key);
// Every slice of the chosen dial (its recipe slice included, and the ones switched off) in the
// order the user gave, the others after in their default order.
QList<DialSlice> orderedSlices(DialChoice choice, const Prefs& prefs);
// The settings with this arrangement stored under the key; an empty one is removed instead.
Prefs withArrangement(const Prefs& prefs, const QString& key, const DialPrefs& arrangement);

// The Dial tab: which tools the chosen dial shows, in which order, and which of their options.
class ArrangePane final : public QWidget {
    Q_OBJECT
public:
    ArrangePane(Settings& settings, DialChoice choice, const DialModel& preview, QWidget* parent = nullptr);

    DialChoice choice() const { return choice_; }
    void moveUp(int index);
    void moveDown(int index);
    void setToolOn(const DialSlice& slice, bool on);
    void saveOption(const QString& key, bool on);
    void resetDial();
    void toggleOpen(const DialSlice& slice);
    bool isPreviewSelected(const DialSlice& slice) const;

    // Shows the settings again.
    void refresh();

    Group_* toolsGroup() const { return group_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void save(const DialPrefs& arrangement);
    QString key() const;

    Settings& settings_;
    DialChoice choice_;
    const DialModel& preview_;
    QSet<QString> open_;
    // What the rows show, to make them again only when that changed (a look change leaves them).
    struct Shown {
        QList<DialSlice> slices;
        DialPrefs saved;
        QSet<QString> open;
        bool atMinimum = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
    Group_* group_;
    QWidget* rows_ = nullptr;
    QPushButton* reset_;
    QVBoxLayout* layout_;
};

} // namespace kestrove
