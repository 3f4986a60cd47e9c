#pragma once

#include "editors/EditorFrame.h"

#include <QString>
#include <QWidget>

class QLineEdit;

namespace kestrove {

// A name field for one file; Rename hands the shell the rename as a job.
class RenameView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;

    RenameView(QString url, EditorHooks hooks, QWidget* parent = nullptr);

    // Rename is possible for a name that is not blank and differs from the current one.
    bool canRename() const;
    void rename();
    QLineEdit* field() const { return field_; }
    EditorButtons* buttons() const { return buttons_; }

private:
    const QString url_;
    const EditorHooks hooks_;
    QLineEdit* field_;
    EditorButtons* buttons_;
};

} // namespace kestrove
