#include "core/protocol/qmk_settings_definition.h"
#include "ui/app_context.h"

#include <gtest/gtest.h>

// The main window loads the settings definition through the application
// context, by name.
TEST(QmkSettingsResourceLookup, TheApplicationContextServesTheDefinition)
{
    int argc = 1;
    char name[] = "kelo";
    char* argv[] = {name, nullptr};
    const kelo::AppContext context(argc, argv);

    const auto definition =
        kelo::QmkSettingsDefinition::load(context.get_resource(QStringLiteral("qmk_settings.json")));

    EXPECT_TRUE(definition.is_qsid_supported(7));
    EXPECT_EQ(definition.settings_defs(), kelo::QmkSettingsDefinition::current()->settings_defs());
}
