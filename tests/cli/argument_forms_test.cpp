// Every command reads its arguments the same way: "--opt=value" as "--opt value", options before or after the other
// words (unless the command takes its options first), "--" ending the options, and an unknown option or a missing
// value said as "kelo-cli COMMAND: ..." with the usage line, exit code 2, before any keyboard hears a thing.

#include "core/hid/transport.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/test_definitions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;

class ArgumentForms : public testing::Test {
protected:
    ArgumentForms()
    {
        set_hid_backend(backend_);
        sim::SimOptions options;
        options.path = "/sim/a";
        options.definition = QByteArray::fromStdString(test::grid_definition(1, 2, {{0, 0}, {0, 1}}).dump());
        options.layers = 2;
        sim_ = backend_->plug(options);
        // "--" lets a file be named "-x": the tests name it relative to the scratch folder.
        previous_dir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    ~ArgumentForms() override
    {
        QDir::setCurrent(previous_dir_);
        set_hid_backend(nullptr);
    }

    QString write(const QString& name, const QByteArray& content) const
    {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QString previous_dir_;
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim_;
};

TEST_F(ArgumentForms, EveryKindOfCommandReadsTheSameForms)
{
    const QString kle = write("-k", R"([["A", "B"]])");
    const QString definition =
        write("definition.json", QByteArray::fromStdString(test::grid_definition(1, 1, {{0, 0}}).dump()));
    QByteArray image_bytes(1000, '\0');
    for (int i = 0; i < image_bytes.size(); ++i)
        image_bytes[i] = static_cast<char>(i * 3 + 11);
    const QString image = write("image.bin", image_bytes);
    const QString backup_usage = QStringLiteral("usage: kelo-cli backup [--device PATH]");

    struct Form {
        QStringList args;
        int rc;
        QString out_starts;
        QString err_starts;
        QString writes = {}; // a file the command must have written
    };
    const std::vector<Form> forms = {
        // A keyboard command with a file.
        {{"backup", "--device=/sim/a", path("a.json")}, 0, "saved the layout of ", "", path("a.json")},
        {{"backup", "--device", "/sim/a", path("b.json")}, 0, "saved the layout of ", "", path("b.json")},
        {{"backup", path("c.json"), "--device", "/sim/a"}, 0, "saved the layout of ", "", path("c.json")},
        {{"backup", "--device", "/sim/a", "--", "-x"}, 0, "saved the layout of ", "", path("-x")},
        {{"backup", "-x"}, 2, "", "kelo-cli backup: unknown option '-x'\n" + backup_usage},
        {{"backup", "--bogus=1", path("d.json")}, 2, "", "kelo-cli backup: unknown option '--bogus'\n" + backup_usage},
        {{"backup", path("e.json"), "--device"}, 2, "", "kelo-cli backup: --device needs a path\n" + backup_usage},
        {{"backup", "--sideload"}, 2, "", "kelo-cli backup: --sideload needs a file name\n" + backup_usage},
        {{"info", "--device=/sim/b"}, 1, "", "kelo-cli info: no keyboard at /sim/b\n"},
        {{"info", "--json=yes"}, 2, "", "kelo-cli info: unexpected value after '--json'\nusage: kelo-cli info "},
        {{"info", "--json", "--device=/sim/a"}, 0, "{\n", ""},
        // A file command.
        {{"kle", "--", "-k"}, 0, "[\n", ""},
        {{"kle", "-k"}, 2, "", "kelo-cli kle: unknown option '-k'\nusage: kelo-cli kle FILE\n"},
        // A command that takes its options first: what follows the first expression is an expression.
        {{"keycode", "--layers=8", "MO(7)"}, 0, "MO(7)\t0x", ""},
        {{"keycode", "--generation", "5", "--", "KC_A"}, 0, "KC_A\t0x0004\tKC_A\n", ""},
        {{"keycode", "KC_A", "--layers", "8"}, 1, "KC_A\t0x0004", "kelo-cli keycode: --layers: "},
        {{"keycode", "--layers"}, 2, "", "kelo-cli keycode: --layers needs a value\nusage: kelo-cli keycode "},
        {{"keycode", "--colour=red", "KC_A"}, 2, "", "kelo-cli keycode: unknown option '--colour'\n"},
        // A command without other words.
        {{"list", "--dummy=" + definition}, 0, "", ""},
        {{"list", "--json", "--dummy", definition}, 0, "[\n", ""},
        {{"list", "--", "--json"}, 2, "", "kelo-cli list: unknown argument '--json'\nusage: kelo-cli list "},
        {{"list", "--dummy"}, 2, "", "kelo-cli list: --dummy needs a file name\n"},
        // A one-letter option.
        {{"package", "--id=00", "--image=" + image, "-o=" + path("a.kfw")}, 0, "wrote ", "", path("a.kfw")},
        {{"package", "--id", "00", "--image", image, "-o", path("b.kfw")}, 0, "wrote ", "", path("b.kfw")},
        {{"package", "--id", "00", "--image", image, "-o"}, 2, "", "kelo-cli package: -o needs a value\n"},
        // A device command that is not a keyboard command.
        {{"flash", "--device=/nowhere", "x.kfw"},
         1,
         "",
         "kelo-cli flash: no Kelo keyboard or Kelo Bootloader at "
         "/nowhere\n"},
        {{"flash", "--no-restore=1", "x.kfw"}, 2, "", "kelo-cli flash: unexpected value after '--no-restore'\n"},
    };
    for (const Form& form : forms) {
        const std::string what = form.args.join(QLatin1Char(' ')).toStdString();
        const size_t heard = sim_->request_log().size();
        const auto result = run_cli_captured(form.args);
        EXPECT_EQ(result.rc, form.rc) << what << "\n" << result.err.toStdString();
        EXPECT_TRUE(form.out_starts.isEmpty() || result.out.startsWith(form.out_starts)) << what << "\n"
                                                                                         << result.out.toStdString();
        EXPECT_TRUE(form.err_starts.isEmpty() || result.err.startsWith(form.err_starts)) << what << "\n"
                                                                                         << result.err.toStdString();
        if (form.err_starts.isEmpty()) {
            EXPECT_TRUE(result.err.isEmpty()) << what << "\n" << result.err.toStdString();
        }
        if (!form.writes.isEmpty()) {
            EXPECT_TRUE(QFile::exists(form.writes)) << what;
        }
        if (form.rc == 2) {
            EXPECT_EQ(sim_->request_log().size(), heard) << what;
        }
    }
}

// This test program has no cheat-sheet program beside it: export --pdf says what is missing and where it looked,
// and the keyboard is not opened for nothing.
TEST_F(ArgumentForms, ExportPdfWithoutItsDrawingProgramSaysWhatIsMissing)
{
    const auto result = run_cli_captured({"export", "--pdf", path("sheet.pdf")});
    EXPECT_EQ(result.rc, 1);
    EXPECT_TRUE(result.err.startsWith("kelo-cli export: cannot draw a PDF: kelo-cheat-sheet is not installed beside "))
        << result.err.toStdString();
    EXPECT_TRUE(sim_->request_log().empty());
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
}

} // namespace
} // namespace kelo
