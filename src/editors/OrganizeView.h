#pragma once

#include "editors/EditorFrame.h"
#include "editors/Organizer.h"

#include <QCheckBox>
#include <QList>
#include <QSet>
#include <QWidget>

namespace kestrove {

// The organizer's plan before anything moves: a row per group with its first file names and
// count, each switchable off. Organize hands the shell a fresh organize of the chosen groups.
class OrganizeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 500;

    OrganizeView(QString folder, Organizer::Plan plan, EditorHooks hooks, QWidget* parent = nullptr);

    // The files the chosen groups hold.
    int fileCount() const;
    QSet<Organizer::Group> chosenGroups() const;
    void organize();

    QCheckBox* toggle(Organizer::Group group) const;
    EditorButtons* buttons() const { return buttons_; }

private:
    const QString folder_;
    const Organizer::Plan plan_;
    const EditorHooks hooks_;
    QSet<Organizer::Group> off_;
    QList<QCheckBox*> toggles_; // in plan order
    EditorButtons* buttons_;
};

} // namespace kestrove
