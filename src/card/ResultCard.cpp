#include "card/ResultCard.h"

#include "card/CardView.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "platform/dbus/Reveal.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"
#include "platform/x11/X11Windows.h"
#include "tools/ToolError.h"

#include <QBitmap>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

namespace kestrove {

ResultCard::ResultCard(QObject* parent) : QObject(parent), view_(std::make_unique<CardView>())
{
    QPointer<ResultCard> card(this);
    revealFiles = [card](const QStringList& paths) {
        platform::revealInFileManager(paths, [card](bool opened) {
            if (card && !opened) card->showErrorCard(localize("No file manager could open the folder"));
        });
    };
    trashFile = [](const QString& path, QString* error) { return platform::moveToTrash(path, error).has_value(); };

    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &ResultCard::hideCard);

    QPointer<ResultCard> self(this);
    view_->dismiss = [self] {
        if (self) self->hideCard();
    };
    view_->hover = [self](bool inside) {
        if (self) self->cardHover(inside);
    };
    view_->reveal = [self] {
        if (self) self->revealResults();
    };
    view_->undo = [self] {
        if (self) self->undoResults();
    };
}

ResultCard::~ResultCard() = default;

const CardContent& ResultCard::content() const
{
    return view_->content();
}

bool ResultCard::isShown() const
{
    return view_->isVisible();
}

void ResultCard::showCard(const CardContent& given)
{
    // Outputs whose identity the job didn't record (made elsewhere) are known from now on.
    CardContent content = given;
    recordIdentities(content.identities, content.outputs);
    const platform::Backdrop backdrop = platform::prepareOverlay(*view_);
    view_->setContent(content);
    const QSize size = view_->sizeHint();

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The card's own transparent margin keeps the visible card off the screen's edges.
    view_->setGeometry(QRect(area.x() + area.width() - size.width(), area.y() + area.height() - size.height(),
                             size.width(), size.height()));
    if (backdrop == platform::Backdrop::shaped) {
        // Without a compositor the transparent margin would be black: cut the window to the card.
        QPainterPath shape;
        shape.addRoundedRect(view_->cardRect(), 18, 18);
        view_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    view_->show();
    platform::raiseOverlay(*view_, platform::OverlayLevel::status);
    view_->update();

    timer_.stop();
    if (const auto delay = cardHideDelay(content)) startCardTimer(*delay);
}

void ResultCard::showErrorCard(const std::exception& error)
{
    showErrorCard(errorText(error));
}

void ResultCard::showErrorCard(const QString& text)
{
    CardContent content;
    content.symbol = QStringLiteral("exclamationmark.triangle.fill");
    content.title = text;
    content.isError = true;
    showCard(content);
}

void ResultCard::hideCard()
{
    timer_.stop();
    view_->hide();
}

void ResultCard::startCardTimer(std::chrono::seconds delay)
{
    timer_.start(delay);
}

void ResultCard::cardHover(bool inside)
{
    if (content().busy) return;
    // The card stays while the pointer rests on it, and a short while after it leaves.
    if (inside)
        timer_.stop();
    else
        startCardTimer(cardHoverDelay);
}

void ResultCard::revealResults()
{
    if (revealFiles) revealFiles(content().results());
    hideCard();
}

void ResultCard::undoResults()
{
    const CardContent current = content();
    // Moves are put back, never trashed: the moved files are the user's own.
    if (!current.moves.isEmpty()) {
        Q_EMIT putBack(current.moves);
        return;
    }
    if (!current.undoable) return;
    // Only what is still the result the job placed goes: a file made under its name since, an
    // edited result or a link in its place is the user's, and stays.
    QStringList changed;
    for (const QString& output : current.outputs) {
        const auto placed = current.identities.constFind(output);
        if (placed != current.identities.cend() && !platform::stillSame(output, *placed)) {
            changed << output;
            continue;
        }
        // The system's reason comes in its own words and language; the card names the file.
        QString reason;
        if (!trashFile || !trashFile(output, &reason)) {
            showErrorCard(format(localize("%@ couldn't be moved to the Trash"), QFileInfo(output).fileName()));
            return;
        }
    }
    CardContent done;
    done.symbol = QStringLiteral("trash");
    done.title = localize("Moved to the Trash");
    if (changed.size() == 1) {
        done.title =
            format(localize("%@ has changed since and was left as it is"), QFileInfo(changed.first()).fileName());
    } else if (!changed.isEmpty()) {
        done.title = format(localize("%d files have changed since and were left as they are"),
                            static_cast<long long>(changed.size()));
    }
    if (!changed.isEmpty() && changed.size() < current.outputs.size()) done.detail = localize("Moved to the Trash");
    showCard(done);
}

} // namespace kestrove
