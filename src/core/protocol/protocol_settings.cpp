/*
 * Keeps a local copy of the keyboard's QMK settings in step with the device. A reload first lists
 * the ids the keyboard has, page by page, then asks for the value of each one the definition
 * knows. A write encodes through the same definition, updates the copy and sends the bytes. Both
 * end by notifying the Settings section.
 */
#include "core/protocol/protocol_settings.h"

#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/protocol/wire.h"

#include <QtGlobal>

#include <algorithm>

namespace kelo {

namespace {

constexpr int QSIDS_PER_REPLY = 16;
constexpr int END_OF_LIST = 0xFFFF;
constexpr uint8_t STATUS_OK = 0;

} // namespace

void ProtocolSettings::reload_settings()
{
    settings_.clear();
    supported_settings_.clear();
    if (link_.kelo_protocol() < KELO_PROTOCOL_QMK_SETTINGS) {
        link_.notifier().notify(KeyboardSection::Settings);
        return;
    }

    list_settings();

    // Holding the shared pointer keeps one definition alive for the whole loop, even if another is
    // installed meanwhile.
    const auto definition = QmkSettingsDefinition::current();
    for (const int qsid : supported_settings_) {
        if (!definition->is_qsid_supported(qsid))
            continue;
        const Reply reply(
            link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_GET}.u16_le(static_cast<uint16_t>(qsid))));
        if (reply.u8(0) != STATUS_OK)
            continue;
        // The status takes byte 0, so the value starts at byte 1; its length comes from the
        // definition, not from the reply.
        settings_[qsid] = definition->qsid_deserialize(qsid, reply.bytes(1, definition->value_width(qsid)));
    }
    link_.notifier().notify(KeyboardSection::Settings);
}

void ProtocolSettings::list_settings()
{
    int cursor = 0;
    for (int queries = 0; cursor != END_OF_LIST; ++queries) {
        if (queries == QMK_SETTINGS_MAX_QUERIES) {
            qWarning("QMK settings listing has not ended after %d queries; using the %d settings found",
                     QMK_SETTINGS_MAX_QUERIES, static_cast<int>(supported_settings_.size()));
            return;
        }
        const Reply reply(link_.send(
            Request{CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_QUERY}.u16_le(static_cast<uint16_t>(cursor))));
        const int asked_after = cursor;
        for (int i = 0; i < QSIDS_PER_REPLY; ++i) {
            const int qsid = reply.u16_le(2 * i);
            // Taking the maximum makes the order inside a reply irrelevant. If the first reply
            // brings 1 to 16, the next query asks after 16; if that brings 17, 18 and 0xFFFF, both
            // ids are kept and the cursor, now 0xFFFF, ends the outer loop.
            cursor = std::max(cursor, qsid);
            if (qsid != END_OF_LIST)
                supported_settings_.insert(qsid);
        }
        if (cursor == asked_after) {
            qWarning("QMK settings listing does not advance after qsid %d; using the %d settings found", cursor,
                     static_cast<int>(supported_settings_.size()));
            return;
        }
    }
}

int ProtocolSettings::qmk_settings_set(int qsid, int64_t value)
{
    // Encoding must stay first: it is the step that throws for an unknown qsid or a value that
    // does not fit.
    const QByteArray data = QmkSettingsDefinition::current()->qsid_serialize(qsid, value);
    settings_[qsid] = value;
    const Reply reply(link_.send(
        Request{CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_SET}.u16_le(static_cast<uint16_t>(qsid)).bytes(data)));
    link_.notifier().notify(KeyboardSection::Settings);
    return reply.u8(0);
}

void ProtocolSettings::qmk_settings_reset()
{
    link_.send(Request{CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_RESET}, 1);
}

} // namespace kelo
