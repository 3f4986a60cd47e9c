#include "platform/wayland/WaylandOverlay.h"

#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// The drag's file list is small; a source that sends more, or takes longer, is not waited for.
constexpr qsizetype dragDataLimit = 4 << 20;
constexpr int dragDataTimeoutMs = 3000;

} // namespace

// ---- the drag

WaylandOverlay::Offer* WaylandOverlay::offerOf(wl_data_offer* offer)
{
    for (Offer& known : offers_)
        if (known.offer == offer) return &known;
    return nullptr;
}

void WaylandOverlay::forgetOffer(wl_data_offer* offer)
{
    offers_.remove_if([offer](const Offer& known) { return known.offer == offer; });
    wl_data_offer_destroy(offer);
}

uint32_t WaylandOverlay::actionsFor(const Offer& offer)
{
    uint32_t actions = 0;
    if (offer.sourceActions & WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY) actions |= WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY;
    if (actions && (offer.sourceActions & WL_DATA_DEVICE_MANAGER_DND_ACTION_ASK))
        actions |= WL_DATA_DEVICE_MANAGER_DND_ACTION_ASK;
    return actions;
}

void WaylandOverlay::dragEnter(uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y, wl_data_offer* offer)
{
    if (drag_) endDrag();
    if (!offer) return; // a drag within one program offers nothing to others
    if (!surface || surface != surface_) {
        forgetOffer(offer);
        return;
    }
    drag_ = offer;
    dragSerial_ = serial;
    dragDropped_ = false;
    dragAt_ = QPoint(wl_fixed_to_int(x), wl_fixed_to_int(y));
    wantedType_.clear();
    const Offer* known = offerOf(offer);
    const QStringList types = known ? known->types : QStringList();
    wl_data_offer_accept(drag_, serial, nullptr);
    if (dataManagerVersion_ >= 3 && known)
        wl_data_offer_set_actions(drag_, actionsFor(*known),
                                  actionsFor(*known) ? WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY : 0);
    flush();
    Q_EMIT dragEntered(dragAt_, types);
}

void WaylandOverlay::dragLeave()
{
    // After a drop the offer stays until finishDrop: its data may still be read.
    if (!drag_ || dragDropped_) return;
    endDrag();
    Q_EMIT dragLeft();
}

void WaylandOverlay::endDrag()
{
    forgetOffer(drag_);
    drag_ = nullptr;
    dragDropped_ = false;
    flush();
}

void WaylandOverlay::acceptDrop(bool accept)
{
    if (!drag_ || dragDropped_) return;
    const Offer* known = offerOf(drag_);
    QString type = wantedType_;
    if (type.isEmpty() && known && !known->types.isEmpty()) type = known->types.first();
    const bool possible = accept && known && actionsFor(*known) && !type.isEmpty();
    wl_data_offer_accept(drag_, dragSerial_, possible ? type.toUtf8().constData() : nullptr);
    flush();
}

void WaylandOverlay::receive(const QString& mimeType, Received done)
{
    int ends[2];
    if (!drag_ || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        QTimer::singleShot(0, this, [done] { done(std::nullopt); });
        return;
    }
    wantedType_ = mimeType;
    wl_data_offer_receive(drag_, mimeType.toUtf8().constData(), ends[1]);
    // The request carries a copy of the descriptor; the source writes into that one.
    flush();
    ::close(ends[1]);
    readPipe(ends[0], dragDataLimit, dragDataTimeoutMs, this, std::move(done));
}

void WaylandOverlay::finishDrop(bool taken)
{
    if (!drag_ || !dragDropped_) return;
    const Offer* known = offerOf(drag_);
    if (taken && dataManagerVersion_ >= 3 && known && actionsFor(*known)) {
        // Asked to choose (Alt held on some desktops): a copy.
        if (known->action == WL_DATA_DEVICE_MANAGER_DND_ACTION_ASK)
            wl_data_offer_set_actions(drag_, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY,
                                      WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
        wl_data_offer_finish(drag_);
    }
    endDrag();
}

} // namespace kestrove::platform
