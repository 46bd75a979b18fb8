#include "ui/startup.h"

#include "core/util/application_identity.h"
#include "core/util/ca_bundle.h"
#include "ui/app_context.h"
#include "ui/application_icon.h"
#include "ui/command_line.h"
#include "ui/exit_after_first_paint.h"
#include "ui/logger.h"
#ifdef Q_OS_LINUX
#include "ui/macro_recorder/linux_keystroke_recorder.h"
#endif
#include "ui/main_window.h"
#include "ui/responsive_wait.h"
#include "ui/uncaught_hook.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace kelo {

namespace {

QString program_dir(const char* argv0)
{
#ifdef Q_OS_LINUX
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

constexpr char USAGE[] = "Usage: kelo [--help | --version]\n";

} // namespace

int run_kelo(int argc, char** argv)
{
    setup_ca_bundle(program_dir(argc > 0 ? argv[0] : ""));

    if (const auto unknown = first_unknown_argument(argc, argv)) {
        // A mistyped option must not open the window as if nothing had been asked.
        std::fprintf(stderr, "kelo: unknown argument \"%s\"\n%s", unknown->c_str(), USAGE);
        return 2;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        std::fputs("Configures programmable keyboards; without options it opens the window.\n\n"
                   "Options:\n"
                   "  -h, --help  Shows this help and exits.\n"
                   "  --version   Shows the version and exits.\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kelo %s\n", kelo::application_version().toUtf8().constData());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--linux-recorder") == 0) {
#ifdef Q_OS_LINUX
        // The child of a macro recording, started with administrator rights: no window, only key lines.
        return run_linux_recorder();
#else
        std::fputs("kelo: the keystroke recorder child (--linux-recorder) exists on Linux only\n", stderr);
        return 2;
#endif
    }

    AppContext appctx(argc, argv);
    QApplication& app = appctx.app();
    init_logger();
    UncaughtHook hook;
    keep_window_responsive_while_retrying();

    try {
        // A keyboard that is slow to answer must not keep the window from appearing.
        MainWindow window(appctx, nullptr, nullptr, MainWindow::FirstOpen::AfterFirstPaint);
        window.setWindowIcon(application_icon());
        window.show();
        std::unique_ptr<ExitAfterFirstPaint> exit_after_paint;
        if (qgetenv("KELO_EXIT_AFTER_FIRST_PAINT") == "1") {
            exit_after_paint = std::make_unique<ExitAfterFirstPaint>(&window);
            app.installEventFilter(exit_after_paint.get());
        }
        return QApplication::exec();
    } catch (...) {
        report_current_exception(QStringLiteral("while starting up"));
        return 1;
    }
}

} // namespace kelo
