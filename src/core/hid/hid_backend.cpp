#include "core/hid/hid_backend.h"

#include "core/hid/hid_trace.h"
#include "core/hid/hidapi_backend.h"
#include "core/hid/virtual_backend.h"
#include "core/hid/web_host_backend.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <mutex>
#include <utility>

namespace kelo {

namespace {

std::mutex backend_mutex;

// Returns a reference so that callers can assign to the slot; they must hold backend_mutex.
std::shared_ptr<HidBackend>& installed_backend()
{
    static std::shared_ptr<HidBackend> backend;
    return backend;
}

std::shared_ptr<HidBackend> platform_backend()
{
    // Tested ahead of the platform branches, so a non-empty folder replaces real devices in the
    // web build too.
    const QByteArray vhid_dir = qgetenv("KELO_VHID_DIR");
    if (!vhid_dir.isEmpty())
        return std::make_shared<VirtualBackend>(QFile::decodeName(vhid_dir));
#ifdef __EMSCRIPTEN__
    return std::make_shared<WebHostBackend>(host_channel());
#else
    return std::make_shared<HidapiBackend>();
#endif
}

std::shared_ptr<HidBackend> traced(std::shared_ptr<HidBackend> backend)
{
    return hid_trace_enabled() ? make_tracing_backend(std::move(backend)) : backend;
}

} // namespace

QByteArray device_identity(const HidDescriptor& desc)
{
    return desc.instance.isEmpty() ? desc.path : desc.path + '\n' + desc.instance;
}

QByteArray file_instance(const QByteArray& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return {};
    // A node made again gets a new inode or, reusing one, a later change time.
    return QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
           QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_nsec));
#else
    Q_UNUSED(path);
    return {};
#endif
}

std::shared_ptr<HidBackend> hid()
{
    std::lock_guard lock(backend_mutex);
    auto& backend = installed_backend();
    if (!backend)
        backend = traced(platform_backend());
    return backend;
}

void set_hid_backend(std::shared_ptr<HidBackend> backend)
{
    std::shared_ptr<HidBackend> replaced;
    {
        std::lock_guard lock(backend_mutex);
        replaced = std::exchange(installed_backend(), backend ? traced(std::move(backend)) : nullptr);
    }
    // The replaced backend, when this was its last share, is destroyed here, after the lock: however long its
    // closing takes, hid() on another thread does not wait for it.
}

} // namespace kelo
