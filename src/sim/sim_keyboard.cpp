#include "sim/sim_keyboard.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/definition/definition_document.h"
#include "core/hid/serial_markers.h"
#include "core/hid/transport.h"
#include "core/util/error.h"
#include "sim/feature_groups.h"
#include "sim/lzma_encode.h"

namespace kelo::sim {

namespace {

// What the firmware was built with, read from the definition it carries:
// the matrix size, and the encoders its layout names (read by the firmware's
// own simple reading, never by the program's definition classifier, so that
// a fault there shows against the simulator).
struct BuildConfig {
    int rows = 0;
    int cols = 0;
    int encoder_count = 0;
};

// Reads one dimension of the definition's matrix. A missing or non-integer value gives 0, and
// others are held to 0 to 255: 300 becomes 255.
int matrix_member(const nlohmann::ordered_json& document, const char* name)
{
    const auto matrix = document.find("matrix");
    if (matrix == document.end() || !matrix->is_object())
        return 0;
    const auto value = matrix->find(name);
    if (value == matrix->end() || !value->is_number_integer())
        return 0;
    return std::clamp(value->get<int>(), 0, 255);
}

BuildConfig build_config(const QByteArray& definition)
{
    BuildConfig config;
    nlohmann::ordered_json document;
    try {
        document = parse_definition_text(definition);
    } catch (const Error&) {
        // A definition that cannot be parsed gives zero rows, columns and encoders, hence an empty
        // keymap unless the options state the sizes.
        return config;
    }
    if (!document.is_object())
        return config;
    config.rows = matrix_member(document, "rows");
    config.cols = matrix_member(document, "cols");
    config.encoder_count = encoder_count_of_layout(definition);
    return config;
}

void fill_keymap(SimState& state, const SimOptions& options)
{
    const BuildConfig config = build_config(options.definition);
    state.rows = options.rows.value_or(config.rows);
    state.cols = options.cols.value_or(config.cols);
    state.encoder_count = options.encoder_count.value_or(config.encoder_count);

    const auto entries =
        static_cast<size_t>(state.layers) * static_cast<size_t>(state.rows) * static_cast<size_t>(state.cols);
    state.keymap.assign(entries, 0);
    for (size_t i = 0; i < entries; ++i) {
        if (options.keymap)
            state.keymap[i] = i < options.keymap->size() ? (*options.keymap)[i] : 0;
        else
            state.keymap[i] =
                keymap_pattern(static_cast<int>(i), state.rows * state.cols, numbers_generation6(options));
    }
    // Not "slots": Qt 6's headers reach this file and define that as a macro.
    const auto encoder_slots = static_cast<size_t>(state.layers) * static_cast<size_t>(state.encoder_count);
    state.encoders.assign(encoder_slots, {0, 0});
    for (size_t i = 0; i < encoder_slots; ++i) {
        if (options.encoders)
            state.encoders[i] = i < options.encoders->size() ? (*options.encoders)[i] : std::array<uint16_t, 2>{};
        else
            state.encoders[i] = encoder_pattern(static_cast<int>(i));
    }
    state.layout_options = options.layout_options;
    state.pressed = options.pressed;
    state.bouncing = options.bouncing;
    state.unlocked = options.unlocked;
    state.unlock_keys = options.unlock_keys;
    if (state.unlock_keys.size() > 15)
        state.unlock_keys.resize(15);
    state.unlock_counter_start = std::clamp(options.unlock_counter, 0, 255);
}

} // namespace

SimKeyboard::SimKeyboard(SimOptions options, std::shared_ptr<const SimResident> resident)
    : options_(std::move(options)), resident_(std::move(resident))
{
    install_feature_groups(commands_);

    state_.via_protocol = options_.via_protocol;
    state_.kelo_protocol = options_.kelo_protocol;
    state_.keyboard_id = options_.keyboard_id;
    state_.extension = options_.extension;
    state_.layers = options_.layers;
    state_.lighting = options_.lighting.value_or(lighting_for_definition(options_.definition));
    state_.custom = custom_values_for_definition(options_.definition);
    state_.macro_count = options_.macro_count;
    state_.macro_buffer = options_.macro_buffer.left(options_.macro_memory);
    state_.macro_buffer.append(QByteArray(options_.macro_memory - state_.macro_buffer.size(), '\0'));
    state_.qmk_settings = SimQmkSettings(options_.qmk_settings.value_or(default_qmk_settings()));
    state_.dynamic = options_.dynamic;
    state_.bootloader = options_.bootloader;
    state_.bootloader_version = options_.bootloader_version;
    if (options_.bootloader_uid) {
        state_.bootloader_uid = *options_.bootloader_uid;
    } else {
        state_.bootloader_uid = QByteArray(8, '\0');
        put_u64_le(state_.bootloader_uid, 0, options_.keyboard_id);
    }
    if (!options_.bootloader || !options_.definition.isEmpty())
        set_definition(options_.definition, options_.compression);
    if (!options_.bootloader)
        fill_keymap(state_, options_);
}

HidDescriptor SimKeyboard::descriptor() const
{
    HidDescriptor desc;
    desc.path = options_.path;
    desc.vendor_id = options_.vendor_id;
    desc.product_id = options_.product_id;
    // The default serial marker depends on the mode, which is why the options made for a restart
    // drop the explicit serial number.
    desc.serial_number = options_.serial_number.value_or(
        QString::fromLatin1(options_.bootloader ? KEBL_SERIAL_NUMBER_MAGIC : KELO_SERIAL_NUMBER_MAGIC));
    desc.manufacturer_string = options_.manufacturer;
    desc.product_string = options_.product;
    desc.usage_page = options_.usage_page;
    desc.usage = options_.usage;
    return desc;
}

void SimKeyboard::set_definition(const QByteArray& text, Compression compression)
{
    // Compression runs before the lock; the text and its compressed form are then replaced
    // together, so that no report sees a mismatched pair.
    QByteArray compressed = lzma_encode(text, compression);
    std::lock_guard guard(mutex_);
    state_.definition = text;
    state_.compressed_definition = std::move(compressed);
}

// Caller holds `mutex_`. No answer comes for a wrong report id or length, but receive() still
// counts and logs such a report.
std::optional<QByteArray> SimKeyboard::respond(const QByteArray& report)
{
    // Reports carry report id 0 in front of a message of fixed length; the
    // firmware never sees anything else.
    if (report.isEmpty() || report[0] != '\0')
        return std::nullopt;
    const QByteArray message = report.mid(1);
    if (state_.bootloader) {
        // The two modes take messages of different fixed lengths, so one mode's traffic is ignored
        // by the other where the lengths differ.
        if (message.size() != KEBL_FRAME_LEN)
            return std::nullopt;
        return receive_bootloader_frame(state_, commands_, message, options_.faults);
    }
    if (message.size() != MSG_LEN)
        return std::nullopt;
    return commands_.dispatch(state_, message);
}

std::optional<QByteArray> SimKeyboard::receive(const QByteArray& report)
{
    std::lock_guard guard(mutex_);
    if (!present_)
        return std::nullopt;
    const uint64_t number = ++received_;
    const bool jumped_before = state_.jumped_to_bootloader;
    // The firmware acts on every report it gets; the faults only lose the
    // answer on its way back.
    std::optional<QByteArray> reply = respond(report);
    const SimFaults& faults = options_.faults;
    if (faults.never_answer || (faults.drop_every > 0 && number % static_cast<uint64_t>(faults.drop_every) == 0))
        reply.reset();
    if (faults.lose_jump_reply && !jumped_before && state_.jumped_to_bootloader)
        reply.reset();
    log_.push_back({number, report, reply});
    if (state_.jumped_to_bootloader || state_.rebooted || state_.vanished)
        present_ = false;
    if (faults.vanish_after > 0 && number >= static_cast<uint64_t>(faults.vanish_after))
        present_ = false;
    return reply;
}

SimFaults SimKeyboard::current_faults() const
{
    std::lock_guard guard(mutex_);
    return options_.faults;
}

bool SimKeyboard::jumped_to_bootloader() const
{
    std::lock_guard guard(mutex_);
    return state_.jumped_to_bootloader;
}

SimOptions SimKeyboard::bootloader_options() const
{
    std::lock_guard guard(mutex_);
    SimOptions options = options_;
    options.bootloader = true;
    // Keeps the identifier, so that the bootloader can be matched to the keyboard it came from.
    options.bootloader_uid = state_.bootloader_uid;
    options.bootloader_after_reset = false;
    // The suffix gives the bootloader a path of its own, and the cleared serial number lets
    // descriptor() show the bootloader's marker.
    options.path = options_.path + BOOTLOADER_PATH_SUFFIX;
    options.serial_number.reset();
    // The bootloader serves no definition; it shows its own faults.
    options.definition.clear();
    options.faults = options_.bootloader_faults;
    options.faults.latency_ms = options_.faults.latency_ms;
    return options;
}

// Returns null for a device that stays away, which includes one that left through `vanish_after`
// without a restart flag set.
std::shared_ptr<SimKeyboard> SimKeyboard::successor() const
{
    std::lock_guard guard(mutex_);
    if (state_.jumped_to_bootloader) {
        if (!options_.bootloader_after_reset)
            return nullptr;
        // The keyboard's options and state travel with the bootloader as its resident, from which
        // rebooted_keyboard() restores them.
        return std::make_shared<SimKeyboard>(bootloader_options(),
                                             std::make_shared<const SimResident>(SimResident{options_, state_}));
    }
    if (state_.vanished) {
        SimOptions options = options_;
        options.bootloader_uid = state_.bootloader_uid;
        // The new device starts with a fresh state and without the data frame faults; kept, they
        // would strike again at the same frame of the repeated transfer.
        options.faults.drop_data_frame = 0;
        options.faults.refuse_data_frame = 0;
        options.faults.fail_data_frame = 0;
        options.faults.vanish_at_data_frame = 0;
        return std::make_shared<SimKeyboard>(options, resident_);
    }
    // The resident was handed on at each earlier restart, so it is still at hand here even if the
    // bootloader vanished in between.
    if (state_.rebooted && !options_.faults.never_come_back)
        return rebooted_keyboard();
    return nullptr;
}

// Caller holds `mutex_`. Returns null when there is neither a resident nor a definition to build a
// keyboard from.
std::shared_ptr<SimKeyboard> SimKeyboard::rebooted_keyboard() const
{
    SimOptions options;
    const SimState* kept = nullptr;
    if (resident_) {
        options = resident_->options;
        kept = &resident_->state;
    } else if (!options_.definition.isEmpty()) {
        // A bootloader started on its own comes back as the keyboard its
        // definition describes, under its identifier.
        options = options_;
        options.bootloader = false;
        options.serial_number.reset();
        options.keyboard_id = 0;
        // Reads the little-endian identifier from its highest byte down: bytes 01 02 followed by
        // zeros give 0x0201. The identifier must hold at least eight bytes.
        for (int i = 7; i >= 0; --i)
            options.keyboard_id = options.keyboard_id << 8 | static_cast<uint8_t>(state_.bootloader_uid.at(i));
    } else {
        return nullptr;
    }
    // The restarted keyboard keeps only the latency; other faults do not carry over.
    options.faults = SimFaults{};
    options.faults.latency_ms = options_.faults.latency_ms;
    options.unlocked = state_.flash_insecure;
    auto keyboard = std::make_shared<SimKeyboard>(options);
    SimState& fresh = keyboard->state_;
    // The constructor has filled the tables from the options. The user's settings from before the
    // jump replace them, unless the options ask for a keyboard that comes back blank.
    if (kept && !options.blank_after_flash) {
        fresh.keymap = kept->keymap;
        fresh.encoders = kept->encoders;
        fresh.layout_options = kept->layout_options;
        fresh.macro_buffer = kept->macro_buffer;
        fresh.dynamic = kept->dynamic;
        fresh.qmk_settings = kept->qmk_settings;
        fresh.lighting = kept->lighting;
    }
    fresh.firmware_image = state_.flash_image;
    return keyboard;
}

// Consulted before receive(). A value returned here is the write's result and the report goes no
// further, so the state still expects the same frame when the host tries again.
std::optional<int> SimKeyboard::host_write_fault(const QByteArray& report)
{
    std::lock_guard guard(mutex_);
    const std::optional<int> frame = next_data_frame(state_);
    if (!frame)
        return std::nullopt;
    const SimFaults& faults = options_.faults;
    // Looks like a write one byte short, and repeats for as long as this frame is the next one.
    if (faults.refuse_data_frame == *frame)
        return static_cast<int>(report.size()) - 1;
    // Fails a limited number of times: with `fail_data_frame_times` at 2, the first two tries
    // return -1 and the third goes through.
    if (faults.fail_data_frame == *frame && data_frame_write_failures_ < faults.fail_data_frame_times) {
        ++data_frame_write_failures_;
        return -1;
    }
    return std::nullopt;
}

bool SimKeyboard::present() const
{
    std::lock_guard guard(mutex_);
    return present_;
}

void SimKeyboard::set_present(bool present)
{
    std::lock_guard guard(mutex_);
    present_ = present;
}

std::vector<SimRequest> SimKeyboard::request_log() const
{
    std::lock_guard guard(mutex_);
    return log_;
}

// Counts the log's entries, so unlike the report numbers it falls back to 0 when the log is
// cleared.
uint64_t SimKeyboard::request_count() const
{
    std::lock_guard guard(mutex_);
    return log_.size();
}

void SimKeyboard::clear_request_log()
{
    std::lock_guard guard(mutex_);
    log_.clear();
}

} // namespace kelo::sim
