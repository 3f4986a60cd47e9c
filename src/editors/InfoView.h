#pragma once

#include "tools/FileInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QGridLayout;
class QPushButton;

namespace kestrove {

// The facts of one file: its icon and name, then a table that fills in once the facts have
// been gathered off the main thread. Changes nothing; Copy puts the facts on the clipboard.
class InfoView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;

    InfoView(QString url, std::function<void()> close, QWidget* parent = nullptr);

    const QList<InfoRow>& lines() const { return lines_; }
    // Fills the table with the facts; called once they are known (loadInfo does it).
    void setLines(const QList<InfoRow>& lines);
    // Gathers the facts on a worker the first time the window shows.
    void loadInfo();
    // The name, then "label: value" per row, one per line.
    QString infoText() const;
    void copyInfo() const;

    QPushButton* copyButton() const { return copy_; }
    QPushButton* dismissButton() const { return dismiss_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    const QString url_;
    const std::function<void()> close_;
    QList<InfoRow> lines_;
    bool asked_ = false;
    QGridLayout* grid_;
    QPushButton* copy_;
    QPushButton* dismiss_;
};

} // namespace kestrove
