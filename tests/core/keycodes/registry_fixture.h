#pragma once

#include "core/keycodes/keycode_registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo::test {

// Every test starts from the registry as the program has it at start, so the growth of one test cannot leak into
// the next.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { reset_keycode_registry(); }
    void TearDown() override { reset_keycode_registry(); }

    static void open_keyboard(int protocol, int layers, int macros = 16, int tap_dances = 0,
                              const nlohmann::ordered_json& custom = nullptr, const QString& midi = {})
    {
        KeyboardKeycodeInfo k;
        k.kelo_protocol = protocol;
        k.layers = layers;
        k.macro_count = macros;
        k.tap_dance_count = tap_dances;
        k.custom_keycodes = std::make_shared<const nlohmann::ordered_json>(custom);
        k.midi = midi;
        recreate_keyboard_keycodes(k);
    }
};

} // namespace kelo::test
