// Feeds arbitrary bytes as PGN through booktool's PGN reader, the way the
// import reads it, and checks what must hold for every input:
// - no crash, no hang, no undefined behaviour;
// - every line of every game replays legally from the starting position;
// - a book written of the lines converts to exactly their moves;
// - read in blocks of 32 bytes, the games are the same as read whole;
// - its copies with line feeds, carriage returns and line feeds, or lone
//   carriage returns as every line end give the same games.
// The first byte picks the options: variations or not, a ply cut or not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/book_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    PgnReadOptions options;
    options.variations = (data[0] & 1) != 0;
    options.max_ply = (data[0] & 2) != 0 ? 1 + (data[0] >> 2) % 12 : -1;
    bytes pgn(data + 1, data + size);
    std::string fault = pgn_import_fault(pgn, options);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    if (pgn_games_text(pgn, options, 32) != pgn_games_text(pgn, options, 0)) {
        std::fprintf(stderr, "block reads give other games\n");
        std::abort();
    }
    std::string with_line_feeds = pgn_games_text(with_line_ends(pgn, "\n"), options, 0);
    for (const char *line_end : {"\r\n", "\r"}) {
        if (pgn_games_text(with_line_ends(pgn, line_end), options, 32) != with_line_feeds) {
            std::fprintf(stderr, "line ends %s give other games\n",
                         line_end[1] != '\0' ? "CR LF" : "CR");
            std::abort();
        }
    }
    return 0;
}
