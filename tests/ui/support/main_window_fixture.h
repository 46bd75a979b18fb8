#pragma once

#include "core/devices/autorefresh.h"
#include "core/devices/autorefresh_thread_web.h"
#include "core/devices/device_timing.h"
#include "core/devices/kelo_device.h"
#include "core/devices/udev_rules.h"
#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "ui/app_context.h"
#include "ui/main_window.h"
#include "ui/support/find_named.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelo::test {

using kelo::MainWindow;

// A 1 x 1 keyboard at `path`.
inline kelo::sim::SimOptions keyboard_at(const char* path, const char* product)
{
    kelo::sim::SimOptions options;
    options.path = path;
    options.product = QString::fromLatin1(product);
    options.definition = R"({"matrix": {"rows": 1, "cols": 1}, "layouts": {"keymap": [["0,0"]]}})";
    return options;
}

// A keyboard of stock QMK firmware with VIA `via_protocol` (no extension,
// no product marker): the window recognises it through the VIA collection
// (via_collection_for).
inline kelo::sim::SimOptions stock_via_keyboard(kelo::sim::SimOptions options, int via_protocol)
{
    options.extension = false;
    options.via_protocol = static_cast<uint16_t>(via_protocol);
    options.serial_number = QStringLiteral("not-a-marker");
    return options;
}

// A VIA definition collection holding the definition `options` serves.
inline QByteArray via_collection_for(const kelo::sim::SimOptions& options)
{
    nlohmann::ordered_json collection;
    collection["definitions"][kelo::via_identifier(options.vendor_id, options.product_id).toStdString()] =
        nlohmann::ordered_json::parse(options.definition.toStdString());
    return QByteArray::fromStdString(collection.dump());
}

// Settings, cache and log of the window go to a scratch folder; devices come
// from an in-process simulator; no refresh thread polls, so every list update
// happens when the test asks for it.
class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            saved_env_.emplace_back(name, qgetenv(name));
            qputenv(name, scratch_.filePath(QString::fromLatin1(name)).toLocal8Bit());
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch_.filePath(QStringLiteral("ini")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch_.filePath(QStringLiteral("ini")));
        backend_ = std::make_shared<kelo::sim::SimBackend>();
        kelo::set_hid_backend(backend_);
        // udev as the window sees it lives in the scratch folder, and its
        // privileged commands are recorded, never run.
        kelo::UdevSystem udev;
        udev.rule_dirs =
            QStringList{scratch_.filePath(QStringLiteral("udev/etc")), scratch_.filePath(QStringLiteral("udev/lib"))};
        udev.install_dir = udev.rule_dirs.first();
        udev.run = [this](const QString& program, const QStringList& args) {
            udev_calls_.push_back(QStringList{program} + args);
            return udev_command_ ? udev_command_(args) : 0;
        };
        udev_.emplace(udev);
    }

    void TearDown() override
    {
        window_.reset();
        kelo::set_hid_backend(nullptr);
        for (const auto& [name, value] : saved_env_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    MainWindow& open_window()
    {
        window_ = std::make_unique<MainWindow>(appctx_, std::make_unique<kelo::AutorefreshThreadWeb>());
        return *window_;
    }

    QSettings settings() { return QSettings(QStringLiteral("Kelo"), QStringLiteral("Kelo")); }

    QStringList selector_items() const
    {
        QStringList items;
        for (int i = 0; i < window_->combobox_devices()->count(); ++i)
            items << window_->combobox_devices()->itemText(i);
        return items;
    }

    QByteArray current_path() const
    {
        const auto& device = window_->autorefresh().current_device();
        return device ? device->desc().path : QByteArray();
    }

    QTemporaryDir scratch_;
    std::vector<std::pair<const char*, QByteArray>> saved_env_;
    int argc_ = 1;
    char arg0_[5] = "kelo";
    char* argv_[2] = {arg0_, nullptr};
    kelo::AppContext appctx_{argc_, argv_};
    kelo::ScopedDeviceTiming timing_{{0, 50, [](int) {}}};
    std::optional<kelo::ScopedUdevSystem> udev_;
    std::vector<QStringList> udev_calls_;
    // What a recorded udev command does and returns; none returns 0.
    std::function<int(const QStringList& args)> udev_command_;
    std::shared_ptr<kelo::sim::SimBackend> backend_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace kelo::test
