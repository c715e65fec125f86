/*
 * Checks the plug-in both as a built shared object and as directly called code. One test parses
 * the ELF file for its exported names, one loads it with dlopen and looks the entries up, and the
 * last drives the event functions and watches the flag.
 */
#include "plugin/tallyleaf.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The defined, global names in a shared object's dynamic symbol table.
std::set<std::string> ExportedNames(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A file that could not be opened reads as empty and ends here with no names, which fails the
    // comparison in the test.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    std::copy_n(file.data(), sizeof eh, reinterpret_cast<char*>(&eh));
    auto section = [&](std::size_t i) {
        // A header that would run past the file stays zeroed; its type is then SHT_NULL, so the
        // loop below skips it.
        Elf64_Shdr sh{};
        std::size_t at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof sh <= file.size()) std::copy_n(file.data() + at, sizeof sh, reinterpret_cast<char*>(&sh));
        return sh;
    };
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr dynsym = section(i);
        if (dynsym.sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol table, sh_link is the index of the string table that st_name
        // offsets point into.
        Elf64_Shdr strtab = section(dynsym.sh_link);
        for (std::size_t at = dynsym.sh_offset; at + sizeof(Elf64_Sym) <= dynsym.sh_offset + dynsym.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::copy_n(file.data() + at, sizeof sym, reinterpret_cast<char*>(&sym));
            int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are imports, and local ones cannot be bound from outside; neither
            // counts as exported.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            if (strtab.sh_offset + sym.st_name < file.size())
                names.insert(std::string(file.data() + strtab.sh_offset + sym.st_name));
        }
    }
    return names;
}

TEST(Tallyleaf, ExportsExactlyTheTwoEventEntries) {
    // Set equality also fails on extra names, so exporting EscapePressed would break this test.
    EXPECT_EQ(ExportedNames(TALLYLEAF_PATH),
              (std::set<std::string>{"TallyleafKeyEvent", "TallyleafMouseEvent"}));
}

TEST(Tallyleaf, LoadsByNameWithoutADrawEntry) {
    void* lib = dlopen(TALLYLEAF_PATH, RTLD_NOW | RTLD_LOCAL);
    // A fatal assertion, because the lookups below need a valid handle.
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "TallyleafKeyEvent"), nullptr);
    EXPECT_NE(dlsym(lib, "TallyleafMouseEvent"), nullptr);
    EXPECT_EQ(dlsym(lib, "TallyleafProc"), nullptr);
    using KeyEvent = void (*)(std::uint32_t);
    auto key = reinterpret_cast<KeyEvent>(dlsym(lib, "TallyleafKeyEvent"));
    key(27);  // callable through the looked-up address
    dlclose(lib);
}

TEST(Tallyleaf, OnlyEscapeSetsTheFlagAndItStaysSet) {
    // Nothing resets the flag, so this holds only while no earlier test has sent Escape to this
    // same copy of the code.
    EXPECT_FALSE(tallyleaf::EscapePressed);
    // 26 and 28 are the neighbours of 27, and 27 + 256 = 283 would match if the code were cut to
    // its low byte.
    for (std::uint32_t code : {0u, 13u, 26u, 28u, std::uint32_t('q'), 27u + 256u}) TallyleafKeyEvent(code);
    EXPECT_FALSE(tallyleaf::EscapePressed);
    TallyleafMouseEvent(0x0201, 1, 0x00100010);
    EXPECT_FALSE(tallyleaf::EscapePressed) << "mouse events change nothing";
    TallyleafKeyEvent(27);
    EXPECT_TRUE(tallyleaf::EscapePressed);
    TallyleafKeyEvent(13);
    TallyleafMouseEvent(0x0202, 0, 0);
    EXPECT_TRUE(tallyleaf::EscapePressed) << "nothing clears it";
}

}  // namespace
