/*
 * Checks the X11 input code against a real test server, with OtherClient playing a second program
 * on a connection of its own. That client types, clicks, takes selections and sets properties, and
 * the tests then wait until the sampler, the key grabbers or the direct save functions show the
 * effect. The waits are needed because each side hears from the server on its own connection. All
 * fixture tests share one server, so keys and locks have to be put back before a test ends.
 */
#include "platform/x11/X11Input.h"
#include "platform/x11/HotKeys.h"
#include "platform/x11/Xdnd.h"
#include "platform/x11/Xds.h"

#include "support/TestServers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace kestrove;
using namespace kestrove::platform;
using kestrove::testing::waitUntil;
using kestrove::testing::XServer;

namespace {

// X key codes of the server's US key map.
constexpr uint8_t ctrlKey = 37, altKey = 64, superKey = 133, numLockKey = 77, kKey = 45, aKey = 38;

// Another program on the same server: types through XTest, owns selections, sets properties.
class OtherClient {
public:
    // Needs a server that is already running, which the fixture's SetUp checks, because the root
    // window is read from the connection setup straight away.
    explicit OtherClient(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    // When the connection closes, the server drops this client's key grabs, windows and
    // selections, so they don't reach into the next test.
    ~OtherClient() { xcb_disconnect(c_); }
    xcb_connection_t* c() const { return c_; }
    xcb_window_t root() const { return root_; }

    // Returns only after the server has handled the event, so a sequence of calls keeps its order
    // even when other connections are asked in between.
    void key(uint8_t code, bool down)
    {
        xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void tap(uint8_t code)
    {
        key(code, true);
        key(code, false);
    }
    // Button 1 is the primary one; the event happens wherever the pointer is at that moment.
    void button(bool down)
    {
        xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    // A round trip. The server answers a connection's requests in order, so once this reply is
    // here all earlier requests have been carried out; the reply itself doesn't matter.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // Creates the atom if the server doesn't know the name yet, and gives XCB_ATOM_NONE if no
    // reply comes.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // Never mapped: the window only serves to own selections and carry properties.
    xcb_window_t window()
    {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return w;
    }
    void own(const char* selection, xcb_window_t w)
    {
        xcb_set_selection_owner(c_, w, atom(selection), XCB_CURRENT_TIME);
        sync();
    }
    // Replaces the old value whole. With format 8 the length counts bytes, so text in any encoding
    // goes through unchanged.
    void setProperty(xcb_window_t w, const char* name, const QByteArray& value)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), atom("text/plain"), 8, uint32_t(value.size()),
                            value.constData());
        sync();
    }
    // The length is asked for in units of four bytes, so up to 4096 bytes are read. A property
    // that isn't set gives an empty array, and reading doesn't delete it.
    QByteArray property(xcb_window_t w, const char* name)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }
    // Grabs one exact modifier state, with no variants for lock keys. The checked request waits
    // for the server's verdict, and a combination held by another client comes back as an error,
    // hence false.
    bool grabRaw(uint8_t code, uint16_t mods)
    {
        xcb_generic_error_t* e = xcb_request_check(
            c_, xcb_grab_key_checked(c_, 1, root_, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(e);
        return e == nullptr;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// The server is started once for the suite and kept in a static member, as the suite's set-up and
// tear-down are static too. Each test opens its own connections to it.
class X11Input : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new XServer; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { REQUIRE_RUNNING(*server_); }
    static QByteArray display() { return server_->displayName(); }
    static XServer* server_;
};
XServer* X11Input::server_ = nullptr;

// Waits with Qt's event loop running, so that connections read by a socket notifier get their events.
bool settle(const std::function<bool()>& done)
{
    // Events are processed before each look at the condition, so a callback that sets it has had
    // its chance to run.
    return waitUntil([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

} // namespace

TEST(X11Modifiers, TranslateBetweenTheServerMaskAndStoredBits)
{
    struct Case {
        quint16 state;
        quint64 flags;
    };
    // The server's state word also holds the mouse buttons. Button 1 held together with modifier 1
    // therefore has to give option alone.
    const Case cases[] = {
        {0, 0},
        {XCB_MOD_MASK_SHIFT, x11mod::shift},
        {XCB_MOD_MASK_LOCK, x11mod::capsLock},
        {XCB_MOD_MASK_CONTROL, x11mod::control},
        {XCB_MOD_MASK_1, x11mod::option},
        {XCB_MOD_MASK_4, x11mod::command},
        {XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_5, 0}, // num lock and the rest: not modifiers here
        {quint16(XCB_KEY_BUT_MASK_BUTTON_1) | XCB_MOD_MASK_1, x11mod::option},
        {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4, x11mod::control | x11mod::option | x11mod::command},
    };
    for (const Case& c : cases) EXPECT_EQ(modifierFlagsOfX11(c.state), c.flags) << "state " << c.state;

    EXPECT_EQ(x11ModifiersOfFlags(x11mod::option | x11mod::command), XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    EXPECT_EQ(x11ModifiersOfFlags(x11mod::control | x11mod::shift), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    // Caps lock and bits the stored format has no key for are never part of a grab.
    EXPECT_EQ(x11ModifiersOfFlags(x11mod::capsLock | 0x800000 | x11mod::option), XCB_MOD_MASK_1);
}

TEST_F(X11Input, SamplerReadsButtonModifiersTypedKeysAndDrags)
{
    std::unique_ptr<InputSampler> sampler = x11InputSampler(display());
    ASSERT_TRUE(sampler);
    OtherClient other(display());
    // The counts are running totals that start at zero with a new sampler, so the numbers below
    // add up over the whole test.
    InputState state = sampler->sample();
    EXPECT_FALSE(state.primaryButton);
    EXPECT_EQ(state.modifiers, 0u);
    EXPECT_EQ(state.keyCount, 0u);
    EXPECT_EQ(state.dragCount, 0);

    // Modifier keys are held, not typed: they change the mask, not the count.
    other.key(altKey, true);
    other.key(superKey, true);
    EXPECT_TRUE(waitUntil([&] { return sampler->sample().modifiers == (x11mod::option | x11mod::command); }));
    other.tap(aKey);
    EXPECT_TRUE(waitUntil([&] { return sampler->sample().keyCount == 1; }));
    other.key(superKey, false);
    other.key(altKey, false);
    // A made the count 1, and K makes it 2. If Ctrl were counted as well, the total would end at
    // 3.
    other.tap(ctrlKey);
    other.tap(kKey);
    EXPECT_TRUE(waitUntil([&] { return sampler->sample().keyCount == 2; }));
    // Sampled again because the wait could have stopped at a 2 that was only passing on its way to
    // 3.
    state = sampler->sample();
    EXPECT_EQ(state.keyCount, 2u) << "a modifier key was counted as typed";
    EXPECT_EQ(state.modifiers, 0u);

    other.button(true);
    EXPECT_TRUE(waitUntil([&] { return sampler->sample().primaryButton; }));
    other.button(false);
    EXPECT_TRUE(waitUntil([&] { return !sampler->sample().primaryButton; }));

    // Every new owner of the XDND selection is a drag that began; other selections are not.
    const xcb_window_t source = other.window();
    other.own("XdndSelection", source);
    EXPECT_TRUE(waitUntil([&] { return sampler->sample().dragCount == 1; }));
    other.own("CLIPBOARD", source);
    // A different window takes the selection over, which is a second drag. The clipboard change in
    // between must add nothing, so the count is 2 and not 3.
    other.own("XdndSelection", other.window());
    EXPECT_TRUE(waitUntil([&] { return sampler->sample().dragCount == 2; }));
    other.sync();
    EXPECT_EQ(sampler->sample().dragCount, 2);
}

// Watched, the sampler tells of a key or a button as it goes down or up, and a sample taken
// then already holds it: nothing waits for the next tick. At rest it tells nothing.
TEST_F(X11Input, AWatchedSamplerTellsOfAChangeAtOnceAndItsSampleHoldsIt)
{
    std::unique_ptr<InputSampler> sampler = x11InputSampler(display());
    ASSERT_TRUE(sampler);
    OtherClient other(display());
    std::vector<InputState> told;
    // Samples inside the callback, so each entry in told is what a caller would see at the very
    // moment of being told.
    sampler->watch([&] { told.push_back(sampler->sample()); });
    const auto settle = [&](const std::function<bool()>& done) {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    };
    // Gives anything already waiting a chance to arrive, so an empty list means that nothing was
    // reported.
    QCoreApplication::processEvents();
    EXPECT_TRUE(told.empty()) << "told of a change at rest";

    other.key(altKey, true);
    // This has to be an ASSERT: the lines below call told.back(), which needs at least one entry.
    ASSERT_TRUE(settle([&] { return !told.empty(); })) << "a key going down was not told of";
    EXPECT_EQ(told.back().modifiers, x11mod::option);
    other.button(true);
    ASSERT_TRUE(settle([&] { return told.back().primaryButton; }));
    EXPECT_EQ(told.back().modifiers, x11mod::option);
    other.button(false);
    other.key(altKey, false);
    // The button and the key go up one after the other and may be told of separately, so the wait
    // is for the entry where both are released.
    ASSERT_TRUE(settle([&] { return told.back().modifiers == 0 && !told.back().primaryButton; }));
    other.tap(aKey);
    ASSERT_TRUE(settle([&] { return told.back().keyCount == 1; }));

    // An empty callback ends the watch. The key events that follow are already handled by the
    // server when processEvents runs, so a watch still in place could pick them up.
    sampler->watch(nullptr);
    const std::size_t seen = told.size();
    other.key(altKey, true);
    other.key(altKey, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), seen) << "told of a change after the watch ended";
}

TEST_F(X11Input, NudgeMovesThePointerAndPutsItBack)
{
    OtherClient other(display());
    // A known starting point, which the last check compares with.
    xcb_warp_pointer(other.c(), XCB_WINDOW_NONE, other.root(), 0, 0, 0, 0, 200, 150);
    // The other client watches the pointer move over the root window.
    const uint32_t mask = XCB_EVENT_MASK_POINTER_MOTION;
    xcb_change_window_attributes(other.c(), other.root(), XCB_CW_EVENT_MASK, &mask);
    // After this round trip the events caused so far have arrived. The loop below throws them
    // away, so a motion seen later comes after the nudge was asked for.
    other.sync();
    while (xcb_generic_event_t* e = xcb_poll_for_event(other.c())) std::free(e);

    ASSERT_TRUE(nudgePointer(display()));
    bool moved = false;
    EXPECT_TRUE(waitUntil([&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(other.c())) {
            // The top bit only marks events that a client sent through the server; without it the
            // type can be compared.
            moved = moved || (e->response_type & 0x7f) == XCB_MOTION_NOTIFY;
            std::free(e);
        }
        return moved;
    }));
    // Back where it was a moment later.
    const auto pointerAt = [&] {
        // If no reply comes the position is (-1, -1), which can't equal the expected one, so the
        // wait just asks again.
        xcb_query_pointer_reply_t* p =
            xcb_query_pointer_reply(other.c(), xcb_query_pointer(other.c(), other.root()), nullptr);
        const std::pair<int, int> at = p ? std::pair<int, int>{p->root_x, p->root_y} : std::pair<int, int>{-1, -1};
        std::free(p);
        return at;
    };
    EXPECT_TRUE(waitUntil([&] {
        // Keeps Qt's event loop going, so a move back that is scheduled there can take place.
        QCoreApplication::processEvents();
        return pointerAt() == std::pair<int, int>{200, 150};
    }));
}

TEST_F(X11Input, AKeyTakenByAnotherProgramIsRefusedAndGrabsFireWithLockKeysOn)
{
    std::unique_ptr<KeyGrabber> first = x11KeyGrabber(display());
    std::unique_ptr<KeyGrabber> second = x11KeyGrabber(display());
    ASSERT_TRUE(first && second);
    std::vector<int> pressed;
    // Both grabbers write to one list, and the second adds 100 to its ids. A press that wrongly
    // reached its grab 3 would show as 103, so the final {1, 1} also proves that it stayed silent.
    first->onPressed = [&](int id) { pressed.push_back(id); };
    second->onPressed = [&](int id) { pressed.push_back(100 + id); };

    const quint64 ctrlAlt = x11mod::control | x11mod::option;
    EXPECT_TRUE(first->grab(1, kKey, ctrlAlt));
    EXPECT_FALSE(second->grab(2, kKey, ctrlAlt)) << "the same combination was granted twice";
    // One more modifier makes it a different combination, which is still free.
    EXPECT_TRUE(second->grab(3, kKey, ctrlAlt | x11mod::shift));

    OtherClient other(display());
    // The modifiers go down before K and up after it, since the grab only matches while both are
    // held.
    const auto press = [&] {
        other.key(ctrlKey, true);
        other.key(altKey, true);
        other.tap(kKey);
        other.key(altKey, false);
        other.key(ctrlKey, false);
    };
    press();
    EXPECT_TRUE(settle([&] { return pressed.size() == 1; }));
    // A release and a press within the same millisecond read as the key repeating.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With num lock on the server reports one more modifier; the grab's variants cover it.
    other.tap(numLockKey);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    press();
    EXPECT_TRUE(settle([&] { return pressed.size() == 2; }));
    // Switches num lock off again; the server is shared, and the lock would otherwise stay on for
    // the tests that follow.
    other.tap(numLockKey);
    EXPECT_EQ(pressed, (std::vector<int>{1, 1}));

    // The grabs end with their grabber: the combination is free again.
    first.reset();
    EXPECT_TRUE(second->grab(4, kKey, ctrlAlt));
    second->releaseAll();
    // A plain grab from a third connection succeeds only if releaseAll really gave the combination
    // back to the server.
    EXPECT_TRUE(other.grabRaw(kKey, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
}

// The server matches a grab on the exact modifier state, so one combination needs a grab for each
// state of the lock keys. If one of them is refused, those already granted have to be given back.
TEST_F(X11Input, AGrabRefusedInOneLockVariantKeepsNoneOfTheOthers)
{
    // Another program holds Ctrl+Alt+K only with caps lock on.
    OtherClient holder(display());
    ASSERT_TRUE(holder.grabRaw(kKey, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));
    std::unique_ptr<KeyGrabber> grabber = x11KeyGrabber(display());
    ASSERT_TRUE(grabber);
    EXPECT_FALSE(grabber->grab(1, kKey, x11mod::control | x11mod::option));
    // The grabber is still alive here, so a variant it had kept would make the server refuse this
    // grab.
    OtherClient third(display());
    EXPECT_TRUE(third.grabRaw(kKey, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1))
        << "the variant without caps lock stayed grabbed";
}

TEST_F(X11Input, DirectSaveSourceNameAndDestination)
{
    OtherClient source(display());
    const xcb_window_t w = source.window();
    source.own("XdndSelection", w);
    // The selection has an owner by now, so it is the missing property alone that makes the answer
    // empty.
    EXPECT_FALSE(xdsSource(display())) << "a source without a proposed name offers no direct save";

    source.setProperty(w, "XdndDirectSave0", QByteArray("Rapor ğüş.pdf"));
    std::optional<XdsSource> found = xdsSource(display());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->window, w);
    EXPECT_EQ(found->proposedName, QString::fromUtf8("Rapor ğüş.pdf"));

    // The byte e9 would open a three-byte sequence in UTF-8, but a full stop follows it, so the
    // name can't be UTF-8. In Latin-1 the same byte is é.
    source.setProperty(w, "XdndDirectSave0", QByteArray("caf\xe9.txt")); // not UTF-8: Latin-1
    found = xdsSource(display());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->proposedName, QString::fromUtf8("café.txt"));

    // The answer goes into the property that held the proposed name and replaces it. The URI must
    // arrive as given, with é still written as %C3%A9.
    EXPECT_TRUE(setXdsDestination(w, "file:///tmp/inbox/caf%C3%A9.txt", display()));
    EXPECT_EQ(source.property(w, "XdndDirectSave0"), QByteArray("file:///tmp/inbox/caf%C3%A9.txt"));
}
