#pragma once

#include "card/CardContent.h"

#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

namespace kestrove {

class CardView;

// The result card as the shell sees it.
class CardPort {
public:
    virtual ~CardPort() = default;
    virtual void showCard(const CardContent& content) = 0;
    virtual void hideCard() = 0;
};

// The one result card of the run: a small floating card at the bottom-right corner of the
// screen under the pointer that reports what just happened. Every report replaces the previous
// one. Main thread only.
class ResultCard final : public QObject, public CardPort {
    Q_OBJECT

public:
    explicit ResultCard(QObject* parent = nullptr);
    ~ResultCard() override;

    // Replaces the content, places and shows the card, restarts the hide timer. Outputs without
    // a recorded identity get the one they have now.
    void showCard(const CardContent& content) override;
    // The error card: a yellow warning sign and the error's finished text.
    void showErrorCard(const std::exception& error);
    void showErrorCard(const QString& text);
    void hideCard() override;

    // Selects files in the file manager.
    std::function<void(const QStringList& paths)> revealFiles;
    // Moves one file to the Trash; false and the reason in `error` when it could not go.
    std::function<bool(const QString& path, QString* error)> trashFile;

    const CardContent& content() const;
    CardView& view() const { return *view_; }
    bool isShown() const;
    const QTimer& hideTimer() const { return timer_; }
    QTimer& hideTimer() { return timer_; } // tests hurry it along

Q_SIGNALS:
    // Undo on a card with moves: the shell puts those moves back and reports.
    void putBack(const QList<Move>& moves);

private:
    void startCardTimer(std::chrono::seconds delay);
    void cardHover(bool inside);
    void revealResults();
    void undoResults();

    std::unique_ptr<CardView> view_;
    QTimer timer_;
};

} // namespace kestrove
