#pragma once

#include <QString>

#include <memory>

class QApplication;

namespace kelo {

class KeloApplication;

// Build settings, compiled-in resources, and the single application object.
class AppContext {
public:
    // `argc` and `argv` must outlive the context: the application keeps them.
    AppContext(int& argc, char** argv);
    ~AppContext();

    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    QString app_name() const;
    QString version() const;
    QString environment() const;

    // The application, created on first use with the program's name, version
    // and organisation domain. Where one exists already (a test runner), that
    // one is named the same way and returned.
    QApplication& app();

    // Path of the resource file `name` (for example "qmk_settings.json"),
    // readable with QFile.
    QString get_resource(const QString& name) const;

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<KeloApplication> owned_app_;
};

} // namespace kelo
