// Loading keyboard definitions: JSON text to classified keys, as a keyboard
// connection or the offline dummy does it for every open.
#include "core/definition/definition_document.h"
#include "core/definition/keyboard_definition.h"
#include "core/definition/lzma_codec.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

namespace {

// Pairs a definition's file name, used for the benchmark label, with its raw JSON bytes. Largest
// and smallest are judged by the length of `text`, so formatting in the file counts and the number
// of keys does not.
struct CorpusFile {
    QString name;
    QByteArray text;
};

// The corpus definitions that load (three have 13-line labels and are refused).
const std::vector<CorpusFile>& loadable_definitions()
{
    // Filled once, on the first call, and kept until the program ends, so references into it stay
    // valid. The benchmarks ask for it before their timed loops, which keeps the disk reads and
    // trial loads out of the results.
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> out;
        const QDir dir(QStringLiteral(KELO_SOURCE_DIR "/tests/data/corpus/definitions"));
        // Sorting by name fixes the order, so two files of equal size always give the same pick.
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            CorpusFile file{name, f.readAll()};
            try {
                // A trial load whose result is dropped: a refused definition throws here and so
                // never reaches the push_back.
                kelo::load_definition(kelo::parse_definition_text(file.text));
                out.push_back(std::move(file));
            } catch (const kelo::Error&) {
            }
        }
        return out;
    }();
    return files;
}

const CorpusFile& largest_definition()
{
    const auto& files = loadable_definitions();
    // Relies on at least one definition having loaded, since the iterator is dereferenced
    // directly.
    return *std::max_element(files.begin(), files.end(),
                             [](const CorpusFile& a, const CorpusFile& b) { return a.text.size() < b.text.size(); });
}

void BM_LargestDefinition(benchmark::State& state)
{
    const CorpusFile& file = largest_definition();
    state.SetLabel(file.name.toStdString() + " (" + std::to_string(file.text.size()) + " bytes)");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::load_definition(kelo::parse_definition_text(file.text)));
}
BENCHMARK(BM_LargestDefinition)->Unit(benchmark::kMicrosecond);

void BM_LargestDefinitionFromKeyboard(benchmark::State& state)
{
    const CorpusFile& file = largest_definition();
    // Packed once, outside the loop, so an iteration pays for unpacking, parsing and loading but
    // not for compressing.
    const QByteArray packed = kelo::lzma_compress(file.text, kelo::LzmaContainer::Xz);
    state.SetLabel(std::to_string(packed.size()) + " bytes xz");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::load_definition(kelo::decode_keyboard_definition(packed)));
}
BENCHMARK(BM_LargestDefinitionFromKeyboard)->Unit(benchmark::kMicrosecond);

void BM_AllLoadableCorpusDefinitions(benchmark::State& state)
{
    const auto& files = loadable_definitions();
    state.SetLabel(std::to_string(files.size()) + " definitions");
    for (auto _ : state) {
        // One iteration covers the whole list, so the reported time is the total for the corpus,
        // not a mean per file.
        for (const CorpusFile& file : files)
            benchmark::DoNotOptimize(kelo::load_definition(kelo::parse_definition_text(file.text)));
    }
}
BENCHMARK(BM_AllLoadableCorpusDefinitions)->Unit(benchmark::kMillisecond);

// The smallest loadable corpus definition with `state.range(0)` members
// more at its top level: the time to read it should grow with its size.
QByteArray widened_definition(int64_t members)
{
    const auto& files = loadable_definitions();
    const CorpusFile& small =
        *std::min_element(files.begin(), files.end(),
                          [](const CorpusFile& a, const CorpusFile& b) { return a.text.size() < b.text.size(); });
    // Parsing and dumping again gives compact JSON with nothing after the closing brace, so
    // chop(1) removes exactly that brace and the object can be extended.
    QByteArray text = QByteArray::fromStdString(kelo::parse_definition_text(small.text).dump());
    text.chop(1);
    // Each name is new, so no member replaces another. With members = 2, `{"a":1}` becomes
    // `{"a":1,"x0":0,"x1":1}` once the brace is put back.
    for (int64_t i = 0; i < members; ++i)
        text += ",\"x" + QByteArray::number(static_cast<qlonglong>(i)) +
                "\":" + QByteArray::number(static_cast<qlonglong>(i));
    return text + "}";
}

void BM_WideDefinition(benchmark::State& state)
{
    const QByteArray text = widened_definition(state.range(0));
    state.SetLabel(std::to_string(text.size()) + " bytes");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::load_definition(kelo::parse_definition_text(text)));
}
// From 50000 to 400000 the added members grow eightfold, so reading in linear time should take
// roughly eight times as long.
BENCHMARK(BM_WideDefinition)->Arg(50000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The same text through the library's own ordered parse, which searches the
// members already read for every new name: what reading took before.
void BM_WideDefinitionLibraryOrderedParse(benchmark::State& state)
{
    const QByteArray text = widened_definition(state.range(0));
    // Only the parse is timed, without load_definition, so this covers less work than an iteration
    // of BM_WideDefinition.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size()));
}
// Searching all earlier names costs about n²/2 comparisons: some 1.25 billion for 50000 members
// and 5 billion for 100000. The 400000 of BM_WideDefinition would need about 80 billion.
BENCHMARK(BM_WideDefinitionLibraryOrderedParse)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
