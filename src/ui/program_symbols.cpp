#include "ui/program_symbols.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if __has_include(<elf.h>) && __has_include(<link.h>)
#include <elf.h>
#include <link.h>
#define KELO_HAVE_ELF 1
#endif

namespace kelo {

#ifdef KELO_HAVE_ELF

namespace {

struct FunctionSymbol {
    ElfW(Addr) start;
    ElfW(Xword) size;
    QByteArray name;
};

struct ProgramSymbols {
    // Where the program is loaded: symbol values are relative to it.
    ElfW(Addr) base = 0;
    ElfW(Addr) text_end = 0;
    // The end of the program's executable code, relative to base.
    ElfW(Addr) load_end = 0;
    QByteArray build_id;                   // hexadecimal
    std::vector<FunctionSymbol> functions; // by start
};

QString debug_symbols_root()
{
    // Tests put a debug file of their own in place of the system's folder.
    const QByteArray root = qgetenv("KELO_DEBUG_SYMBOLS_ROOT");
    return root.isEmpty() ? QStringLiteral("/usr/lib/debug") : QString::fromLocal8Bit(root);
}

template <typename T>
bool read_at(const QByteArray& file, qint64 offset, T& out)
{
    if (offset < 0 || offset + static_cast<qint64>(sizeof(T)) > file.size())
        return false;
    std::memcpy(&out, file.constData() + offset, sizeof(T));
    return true;
}

// The FUNC entries of the first symbol table of the ELF file `file`.
std::vector<FunctionSymbol> read_function_symbols(const QByteArray& file)
{
    std::vector<FunctionSymbol> functions;
    ElfW(Ehdr) header;
    if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_shentsize != sizeof(ElfW(Shdr)))
        return functions;
    const auto section = [&](unsigned index, ElfW(Shdr) & out) {
        return index < header.e_shnum &&
               read_at(file, static_cast<qint64>(header.e_shoff + index * sizeof(ElfW(Shdr))), out);
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) symtab;
        ElfW(Shdr) strtab;
        if (!section(i, symtab) || symtab.sh_type != SHT_SYMTAB || !section(symtab.sh_link, strtab))
            continue;
        const qint64 strings_end = static_cast<qint64>(strtab.sh_offset + strtab.sh_size);
        if (strings_end > file.size())
            return functions;
        for (ElfW(Xword) at = 0; at + sizeof(ElfW(Sym)) <= symtab.sh_size; at += sizeof(ElfW(Sym))) {
            ElfW(Sym) symbol;
            if (!read_at(file, static_cast<qint64>(symtab.sh_offset + at), symbol))
                break;
            if ((symbol.st_info & 0xf) != STT_FUNC || symbol.st_value == 0 || symbol.st_name == 0)
                continue;
            const qint64 name_at = static_cast<qint64>(strtab.sh_offset + symbol.st_name);
            if (name_at >= strings_end)
                continue;
            const char* name = file.constData() + name_at;
            const auto length = static_cast<qsizetype>(strnlen(name, static_cast<size_t>(strings_end - name_at)));
            functions.push_back({symbol.st_value, symbol.st_size, QByteArray(name, length)});
        }
        break;
    }
    std::sort(functions.begin(), functions.end(),
              [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
    return functions;
}

// The GNU build id among the notes of `size` bytes at `notes`, as hexadecimal; empty when there is none.
QByteArray build_id_in_notes(const char* notes, size_t size)
{
    size_t at = 0;
    while (at + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) note;
        std::memcpy(&note, notes + at, sizeof(note));
        const size_t name_at = at + sizeof(note);
        const size_t desc_at = name_at + ((note.n_namesz + 3) & ~size_t{3});
        const size_t next = desc_at + ((note.n_descsz + 3) & ~size_t{3});
        if (next > size || desc_at + note.n_descsz > size)
            break;
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(notes + name_at, "GNU", 4) == 0)
            return QByteArray(notes + desc_at, static_cast<qsizetype>(note.n_descsz)).toHex();
        at = next;
    }
    return {};
}

ProgramSymbols load_program_symbols()
{
    ProgramSymbols symbols;
    // The first object the loader reports is the program itself; its build id is among its loaded notes.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* out = static_cast<ProgramSymbols*>(data);
            out->base = info->dlpi_addr;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum && out->build_id.isEmpty(); ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_NOTE)
                    out->build_id = build_id_in_notes(reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr),
                                                      header.p_memsz);
                if (header.p_type == PT_LOAD && (header.p_flags & PF_X))
                    out->load_end = std::max(out->load_end, header.p_vaddr + header.p_memsz);
            }
            return 1;
        },
        &symbols);
    QFile program(QStringLiteral("/proc/self/exe"));
    if (program.open(QIODevice::ReadOnly))
        symbols.functions = read_function_symbols(program.readAll());
    // A stripped program keeps its symbols in the debug file its package's dbgsym companion installs, found by
    // the build id.
    if (symbols.functions.empty() && symbols.build_id.size() > 2) {
        QFile debug(debug_symbols_root() + QStringLiteral("/.build-id/") +
                    QString::fromLatin1(symbols.build_id.left(2)) + QLatin1Char('/') +
                    QString::fromLatin1(symbols.build_id.mid(2)) + QStringLiteral(".debug"));
        if (debug.open(QIODevice::ReadOnly))
            symbols.functions = read_function_symbols(debug.readAll());
    }
    if (!symbols.functions.empty())
        symbols.text_end = symbols.functions.back().start + std::max<ElfW(Xword)>(symbols.functions.back().size, 1);
    return symbols;
}

const ProgramSymbols& program_symbols()
{
    static std::once_flag once;
    static ProgramSymbols symbols;
    std::call_once(once, [] { symbols = load_program_symbols(); });
    return symbols;
}

} // namespace

QByteArray program_function_at(const void* address)
{
    const ProgramSymbols& symbols = program_symbols();
    const auto at = reinterpret_cast<ElfW(Addr)>(address);
    if (at < symbols.base)
        return {};
    const ElfW(Addr) offset = at - symbols.base;
    auto next = std::upper_bound(symbols.functions.begin(), symbols.functions.end(), offset,
                                 [](ElfW(Addr) value, const FunctionSymbol& f) { return value < f.start; });
    if (next == symbols.functions.begin())
        return {};
    const FunctionSymbol& function = *std::prev(next);
    // A symbol of unknown size holds the address only up to the next one.
    const ElfW(Addr) end = function.size ? function.start + function.size
                                         : (next != symbols.functions.end() ? next->start : symbols.text_end);
    return offset < end ? function.name : QByteArray();
}

QByteArray program_address_text(const void* address)
{
    const ProgramSymbols& symbols = program_symbols();
    const auto at = reinterpret_cast<ElfW(Addr)>(address);
    if (at < symbols.base || at - symbols.base >= symbols.load_end)
        return {};
    QByteArray text = "+0x" + QByteArray::number(static_cast<qulonglong>(at - symbols.base), 16);
    if (!symbols.build_id.isEmpty())
        text += " (build-id " + symbols.build_id + ")";
    return text;
}

QByteArray program_build_id()
{
    return program_symbols().build_id;
}

#else

QByteArray program_function_at(const void*)
{
    return {};
}

QByteArray program_address_text(const void*)
{
    return {};
}

QByteArray program_build_id()
{
    return {};
}

#endif

} // namespace kelo
