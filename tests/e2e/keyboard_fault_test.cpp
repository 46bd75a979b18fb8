/*
 * Feeds the reload broken input, from lost replies and vanishing devices to damaged definitions
 * and truncated answers, and checks that each ends in a definite error instead of a half-loaded
 * keyboard. Faults are set in the simulator's options or state before the reload starts, and
 * `reload_error` turns the outcome into a string to compare. One test wraps the transport instead,
 * and the last one takes the device away from a keyboard that had already opened.
 */
#include "core/definition/lzma_codec.h"
#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::grid_definition;
using test::SimConnection;

sim::SimOptions small_grid()
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(grid_definition(2, 3, test::all_positions(2, 3)).dump());
    options.layers = 2;
    return options;
}

// Runs a reload and returns the message of the error it raised (empty when
// it raised none).
QString reload_error(Keyboard& keyboard)
{
    // ProtocolError is caught ahead of Error and reported under a fixed name, so a version refusal
    // cannot pass for one of the messages the tests expect.
    try {
        keyboard.reload();
    } catch (const ProtocolError&) {
        return QStringLiteral("ProtocolError");
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

TEST(KeyboardFaults, AReplyThatNeverComesIsATransportError)
{
    sim::SimOptions options = small_grid();
    options.faults.never_answer = true;
    SimConnection link(options);
    const auto keyboard = link.connect();

    EXPECT_EQ(reload_error(*keyboard), "failed to communicate with the device");
    // The first request was tried the full 20 times, and nothing after it.
    EXPECT_EQ(link.sim->request_count(), 20u);
}

TEST(KeyboardFaults, ALostReplyIsRetried)
{
    sim::SimOptions options = small_grid();
    // Every third reply is lost. The retry carries the next number, which is not a multiple of
    // three, so it gets its answer and the reload completes.
    options.faults.drop_every = 3;
    SimConnection link(options);
    const auto keyboard = link.connect();

    EXPECT_EQ(reload_error(*keyboard), "");
    EXPECT_EQ(keyboard->layout().size(), 2u * 6u);
}

TEST(KeyboardFaults, ADeviceThatDisappearsInTheMiddleOfTheReloadIsAClearError)
{
    // Vanishing at every point of the reload: after the version, inside the
    // definition, between keymap pieces, before the last request.
    SimConnection probe(small_grid());
    // A fault-free reload gives the number of requests, so the loop covers every point of failure
    // without a fixed count. It stops one short of the total because a device that vanishes after
    // the last request no longer disturbs the reload.
    probe.open();
    const auto requests = static_cast<int>(probe.sim->request_count());

    for (int vanish_after = 1; vanish_after < requests; ++vanish_after) {
        sim::SimOptions options = small_grid();
        options.faults.vanish_after = vanish_after;
        SimConnection link(options);
        const auto keyboard = link.connect();

        EXPECT_EQ(reload_error(*keyboard), "failed to communicate with the device") << vanish_after;
    }
}

TEST(KeyboardFaults, ADefinitionThatDoesNotDecompressIsRefused)
{
    SimConnection link(small_grid());
    // Replaced before the reload, which therefore fetches these 100 bytes as the definition. They
    // have no xz header, so decompression fails and no definition is stored.
    link.sim->state().compressed_definition = QByteArray(100, 'x');
    const auto keyboard = link.connect();

    EXPECT_FALSE(reload_error(*keyboard).isEmpty());
    EXPECT_FALSE(keyboard->definition().has_value());
}

TEST(KeyboardFaults, ADefinitionThatIsNotJsonIsRefused)
{
    SimConnection link(small_grid());
    // The xz data itself is sound here, so the failure comes one step later, from the JSON parser.
    link.sim->state().compressed_definition = lzma_compress("this is not json {", LzmaContainer::Xz);
    const auto keyboard = link.connect();

    EXPECT_FALSE(reload_error(*keyboard).isEmpty());
    EXPECT_FALSE(keyboard->definition().has_value());
}

TEST(KeyboardFaults, AHugeDefinitionSizeIsRefusedBeforeAnyBlockIsAsked)
{
    SimConnection link(small_grid());
    // One byte over the limit, so this also fixes the limit itself as the largest size allowed.
    link.sim->state().compressed_definition = QByteArray(DEFINITION_MAX_COMPRESSED_SIZE + 1, '\0');
    const auto keyboard = link.connect();

    EXPECT_EQ(reload_error(*keyboard),
              QStringLiteral("the keyboard reports a definition of %1 bytes, more than the %2 bytes allowed")
                  .arg(DEFINITION_MAX_COMPRESSED_SIZE + 1)
                  .arg(DEFINITION_MAX_COMPRESSED_SIZE));
    // Version, id and size: no block.
    EXPECT_EQ(link.sim->request_count(), 3u);
}

TEST(KeyboardFaults, ShortRepliesAreAnErrorNotAReadPastTheirEnd)
{
    // A transport that hands back only the first bytes of every reply, at
    // each length a broken keyboard might send.
    for (const int length : {1, 2, 3, 5, 11, 20, 31}) {
        SimConnection link(small_grid());
        // The wrapper lets the whole exchange take place and then cuts the reply. The keyboard is
        // built directly on the handle of `link`, which has to outlive it.
        Keyboard keyboard(link.handle.get(), [length](HidHandle* dev, const QByteArray& request, int retries) {
            return default_usb_send(dev, request, retries).left(length);
        });

        const QString error = reload_error(keyboard);

        // Only the start of the message is compared, since the number of bytes expected depends on
        // which reply was the first to be too short.
        EXPECT_TRUE(error.startsWith(QStringLiteral("the device answered %1 bytes where at least").arg(length)))
            << length << ": " << error.toStdString();
    }
}

TEST(KeyboardFaults, AKeymapNamingAPositionOutsideTheMatrixIsRefused)
{
    sim::SimOptions options;
    // Columns run from 0 to 2, so 1,3 lies just past the end of its row.
    options.definition = QByteArray::fromStdString(grid_definition(2, 3, {{0, 0}, {1, 3}}).dump());
    options.layers = 1;
    SimConnection link(options);
    const auto keyboard = link.connect();

    EXPECT_EQ(reload_error(*keyboard), "malformed kelo.json, key references 1,3 but matrix declares rows=2 cols=3");
}

TEST(KeyboardFaults, AClosedDeviceIsAnErrorNotACrash)
{
    SimConnection link(small_grid());
    const auto keyboard = link.open();
    keyboard->detach_device();

    try {
        // The key has to differ from the one held at this position: for an equal value set_key
        // returns without sending, and the missing device would go unnoticed.
        keyboard->set_key(0, 0, 0, "KC_Q");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the device is not open");
    }
}

} // namespace
} // namespace kelo
