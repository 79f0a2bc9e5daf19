// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// kestuva-pg load FILE: loads a content file into a PostgreSQL database.
// kestuva-pg dump FILE: writes a database's content into a new content file.

#include "transfer.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Printed on stdout for --help, and on stderr after each usage problem.
const char* kUsage =
    "Usage: kestuva-pg load [--replace] [--database CONNINFO] FILE\n"
    "       kestuva-pg dump [--force] [--database CONNINFO] FILE\n"
    "\n"
    "load  makes the eight content tables in the database and fills them from the\n"
    "      content file FILE (kestuva.dat), in one transaction: all or nothing.\n"
    "      --replace  replaces the tables when the database has them already.\n"
    "dump  writes the database's eight tables into a new content file FILE.\n"
    "      --force    replaces FILE when it exists.\n"
    "\n"
    "CONNINFO is a libpq connection string or URI (\"host=/run/postgresql\n"
    "dbname=kestuva\", \"postgresql://okul.example/kestuva?sslmode=verify-full\",\n"
    "\"service=kestuva\"); without --database, KESTUVA_DATABASE holds it, and without\n"
    "either libpq's PG* environment and defaults apply. Keep passwords in\n"
    "~/.pgpass or pg_service.conf, not on the command line.\n";

// Returns 2, the status for wrong use, so that main can return its result directly.
int usage(const char* problem)
{
    std::cerr << "kestuva-pg: " << problem << "\n"
              << kUsage;
    return 2;
}

}

int main(int argc, char** argv)
{
    // Checked before the command so that "kestuva-pg --help" works without one.
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::cout << kUsage;
        return 0;
    }
    if (argc < 2)
        return usage("give a command: load or dump");
    const std::string command = argv[1];
    if (command != "load" && command != "dump")
        return usage(("unknown command \"" + command + "\"").c_str());

    bool replace = false;
    bool force = false;
    std::string file;
    // Read before the options so that a later --database overrides it; an empty string leaves
    // libpq's PG* environment and defaults to decide.
    const char* fromEnvironment = std::getenv("KESTUVA_DATABASE");
    std::string conninfo = fromEnvironment ? fromEnvironment : "";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // --replace belongs to load and --force to dump only; with the other command they fall
        // through to "unknown option".
        if (arg == "--replace" && command == "load")
            replace = true;
        else if (arg == "--force" && command == "dump")
            force = true;
        else if (arg == "--database" && i + 1 < argc)
            conninfo = argv[++i];
        else if (arg.rfind("--database=", 0) == 0)
            conninfo = arg.substr(std::strlen("--database="));
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--")
            return usage(("unknown option \"" + arg + "\"").c_str());
        else if (file.empty())
            file = arg == "--" && i + 1 < argc ? argv[++i] : arg;
        else
            return usage("give one content file");
    }
    if (file.empty())
        return usage("give the content file");

    // Any exception becomes status 1, with a second line saying that nothing was loaded or
    // written.
    try {
        const auto report = command == "load" ? loadContent(file, conninfo, LoadOptions{replace})
                                              : dumpContent(conninfo, file, force);
        for (const std::string& line : report)
            std::cout << line << '\n';
    } catch (const std::exception& e) {
        std::cerr << "kestuva-pg: " << e.what() << '\n'
                  << (command == "load" ? "kestuva-pg: nothing was loaded\n" : "kestuva-pg: no file was written\n");
        return 1;
    }
    return 0;
}
