// make_journal: a made-up line's journal (journal_generator.h) into a station file or a
// PostgreSQL table, to try the dashboard on by hand.
//   make_journal (--sqlite FILE | --postgres CONNINFO) [--stations N] [--entries N] [--seed N] [--plain]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/journal_generator.h"

// Options are read left to right, and a repeated option keeps its last value. The exit status is 2
// for a usage error, 1 when filling fails and 0 on success.
int main(int argc, char** argv) {
    orv::test::JournalShape shape;
    std::string sqlite, postgres;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // --plain is the only option without a value, so it is checked before the missing-value
        // test. Any other option given as the last argument prints the usage.
        if (option == "--plain") {
            shape.hostile = false;
            continue;
        }
        if (!value) {
            std::fprintf(stderr, "usage: make_journal (--sqlite FILE | --postgres CONNINFO) [--stations N] "
                                 "[--entries N] [--seed N] [--plain]\n");
            return 2;
        }
        // Skips the value just used. An unparsable count becomes 0 through atoi or atoll and is
        // then raised to 1; --seed has no floor.
        ++i;
        if (option == "--sqlite") sqlite = value;
        else if (option == "--postgres") postgres = value;
        else if (option == "--stations") shape.stations = std::max(1, std::atoi(value));
        else if (option == "--entries") shape.entries = std::max(1LL, std::atoll(value));
        else if (option == "--seed") shape.seed = std::strtoull(value, nullptr, 10);
        else {
            std::fprintf(stderr, "make_journal: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // True when both targets or neither are given; exactly one is needed.
    if (sqlite.empty() == postgres.empty()) {
        std::fprintf(stderr, "make_journal: one of --sqlite and --postgres\n");
        return 2;
    }
    std::string problem;
    const bool ok = sqlite.empty() ? orv::test::FillPostgresJournal(postgres, shape, problem)
                                   : orv::test::FillSqliteJournal(sqlite, shape, problem);
    if (!ok) std::fprintf(stderr, "make_journal: %s\n", problem.c_str());
    return ok ? 0 : 1;
}
