/*
 * Hands out the program's name, version, resource paths and its one QApplication. The constructor
 * registers the core resources, so paths from get_resource() can be opened once a context exists.
 * app() creates the application or adopts the running one, and names it either way.
 */
#include "ui/app_context.h"

#include "core/util/application_identity.h"
#include "core/util/error.h"
#include "ui/kelo_application.h"
#include "ui/product.h"

// Resources compiled into the static core library are only linked in when
// something names them.
static void init_core_resources()
{
    // The macro must be used outside any namespace, so this function stands before kelo opens.
    Q_INIT_RESOURCE(core);
}

namespace kelo {

AppContext::AppContext(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    init_core_resources();
}

// Defined here because unique_ptr needs the complete KeloApplication to delete it.
AppContext::~AppContext() = default;

QString AppContext::app_name() const
{
    return QString::fromLatin1(APPLICATION_NAME);
}

QString AppContext::version() const
{
    return application_version();
}

QString AppContext::environment() const
{
    return QStringLiteral("local");
}

QApplication& AppContext::app()
{
    auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (existing == nullptr && QCoreApplication::instance() != nullptr)
        throw Error("a non-GUI application object exists already");
    if (existing == nullptr) {
        // Only an application made here is owned and dies with the context; later calls find it
        // through instance().
        owned_app_ = std::make_unique<KeloApplication>(argc_, argv_);
        existing = owned_app_.get();
    }
    set_application_identity();
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(PRODUCT_DOMAIN));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_APP_ID));
    return *existing;
}

QString AppContext::get_resource(const QString& name) const
{
    return QStringLiteral(":/kelo/") + name;
}

} // namespace kelo
