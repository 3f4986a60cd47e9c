#pragma once

#include "core/Prefs.h"
#include "dial/DialModel.h"
#include "settings/SettingsTabs.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QStyle;
class QHBoxLayout;

namespace kestrove {

class Settings;
class SettingsPorts;
class ClipHistory;
class DialView;
class Pill;
class Scenery;
class IconButton;

// The right column of the settings window: the real dial drawing over a landscape, the bar of
// the nine dials and the day and evening button. The pointer over it selects slices with the
// dial's own hit test and plays the dial's hover sound.
class DialPreview final : public QWidget {
    Q_OBJECT
public:
    DialPreview(DialModel& model, QWidget* parent = nullptr);

    DialView& view() const { return *view_; }
    Scenery& scenery() const { return *scenery_; }
    Pill* pill(DialChoice choice) const { return pills_.at(qsizetype(choice)); }
    QAbstractButton* sceneToggle() const;
    void setChoice(DialChoice choice);
    void setPrefs(const Prefs& prefs);
    // Makes the texts again, for a change of the interface language.
    void retitle();

Q_SIGNALS:
    void choicePicked(DialChoice choice);
    // The pointer moved over the area (in its own coordinates), or left it.
    void hovered(std::optional<QPointF> point);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void place();
    void placeDial();

    Scenery* scenery_;
    DialView* view_;
    QWidget* bar_;
    QHBoxLayout* barLayout_;
    QList<Pill*> pills_;
    QAbstractButton* toggle_;
    DialChoice choice_ = DialChoice::image;
};

// The settings window: six tabs over a scrolling pane on the left, 440 points wide, the live
// dial preview on the right. Made once by the shell and kept; its tab, its dial choice, the
// landscape and the preview's model last as long as the app runs. It always has the dark look
// of its own, whatever the desktop's theme.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    // `clips` may be none while the app has no clipboard history.
    SettingsView(Settings& settings, SettingsPorts& ports, ClipHistory* clips, SettingsTab tab = SettingsTab::dial,
                 DialChoice choice = DialChoice::image, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows the window in front.
    void present();

    SettingsTab tab() const { return tab_; }
    void setTab(SettingsTab tab);
    DialChoice choice() const { return choice_; }
    void setChoice(DialChoice choice);
    bool evening() const { return evening_; }

    // Rebuilds the preview's dial from the settings and the choice: a dial that changed loses
    // its selection, an unchanged one keeps it.
    void refreshPreview();
    // The pointer over the preview at a point of its area, or none when it left.
    void previewHover(std::optional<QPointF> point);

    DialModel& previewModel() { return model_; }
    DialPreview& preview() const { return *preview_; }
    QWidget* pane() const { return pane_; }
    QAbstractButton* tabButton(SettingsTab tab) const { return tabs_.at(qsizetype(tab)); }

private:
    void settingsChanged();
    void buildTabs();
    // A new pane of the selected tab, for the choice of the moment.
    QWidget* paneForTab();
    void showPane();
    void retitle();

    Settings& settings_;
    SettingsPorts& ports_;
    QPointer<ClipHistory> clips_;
    SettingsTab tab_;
    DialChoice choice_;
    bool evening_ = false;
    DialModel model_;
    std::unique_ptr<QStyle> style_;
    QWidget* tabBar_;
    QList<QAbstractButton*> tabs_;
    QScrollArea* scroll_;
    QWidget* pane_ = nullptr;
    DialPreview* preview_;
    AppLanguage shownLanguage_;
    bool shownTurkish_;
};

} // namespace kestrove
