// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Converts each input, taken as a Jet file, into a new SQLite file, as
// kestuva-import does (without putting the result in place). Every input
// must end in a converted file or in an ImportError with a message; the
// sanitizers and libFuzzer catch the rest (a crash, a hang, a call to exit).
//
// A Jet file whose length is not a whole number of pages is refused before it
// is read, so the mutator keeps the length: it changes a window of up to 64
// bytes, as damage on a disk or in a transfer would, more often where the
// pages' own structure lies.
#include "conversion.h"
#include "importerror.h"
#include "jetsource.h"
#include "sqlitetarget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string tempFolder()
{
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/jet_fuzzer-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("jet_fuzzer: mkdtemp");
        std::abort();
    }
    return pattern;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}   // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    if (size == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    // A third of the windows fall on the start of a data page or a table
    // definition (row offsets, counts, the rows of the page maps, column
    // definitions), a third in the first eight 4 KiB pages (header, list of
    // tables, first table definitions), the rest anywhere.
    const size_t pageSize = size > 0x14 && data[0x14] == 0 ? 2048 : 4096;
    size_t start = 0;
    if (seed % 3 == 0 && size >= pageSize) {
        const size_t pages = size / pageSize;
        size_t page = (seed >> 2) % pages;
        for (size_t tried = 0; tried < pages && data[page * pageSize] != 1 && data[page * pageSize] != 2;
             ++tried)
            page = (page + 1) % pages;
        start = page * pageSize + (seed >> 12) % 160;
    } else {
        const size_t span = seed % 3 == 1 ? std::min<size_t>(size, 8 * 4096) : size;
        start = (seed >> 2) % span;
    }
    start = std::min(start, size - 1);
    const size_t length = std::min<size_t>(size - start, 1 + (seed >> 22) % 64);
    LLVMFuzzerMutate(data + start, length, length);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = tempFolder();
    const std::string source = folder + "/source.mdb";
    const std::string target = folder + "/target.sqlite";
    if (!writeFile(source, data, size)) {
        std::perror("jet_fuzzer: writing the input");
        std::abort();
    }
    unlink(target.c_str());
    unlink((target + "-journal").c_str());

    CopyProgress quiet;
    try {
        jet::Source jet(source);
        SqliteTarget db(target);
        db.finish(copyTables(jet, db, quiet));
    } catch (const ImportError& e) {
        if (!*e.what() && !std::getenv("KESTUVA_FUZZ_QUIET")) {
            std::fprintf(stderr, "jet_fuzzer: an error without a message\n");
            std::abort();
        }
    }
    if (std::getenv("KESTUVA_FUZZ_VERBOSE"))
        std::fprintf(stderr, "jet_fuzzer: done\n");
    return 0;
}
