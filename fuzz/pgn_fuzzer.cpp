// Feeds arbitrary bytes as PGN through booktool's PGN reader, the way the
// import reads it, and checks what must hold for every input:
// - no crash, no hang, no undefined behaviour;
// - every line of every game replays legally from the starting position;
// - a book written of the lines converts to exactly their moves;
// - read in blocks of 32 bytes, the games are the same as read whole;
// - its copies with line feeds, carriage returns and line feeds, or lone
//   carriage returns as every line end give the same games;
// - read on three threads in pieces of a few bytes, cut where a game is
//   likely to start, the games are the same too, numbered and placed alike,
//   whether the bytes stream by or each thread reads its own piece (by
//   turns, as the input's length picks);
// - read keeping a few tags, the games are the same but for their tags,
//   which are those named and those that tell where a game starts.
// The first byte picks the options: variations or not, a ply cut or not.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "booktool/lib/import/threaded_games.h"
#include "tests/support/book_test_support.h"

namespace {

// Bytes in memory, read in order, or at places too where `positioned`
// (as a regular file is read on several threads).
class MemoryBytes : public ByteSource {
  public:
    MemoryBytes(const bytes &data, bool positioned) : data_(data), positioned_(positioned) {}
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        std::size_t got = read_at(at_, data, size);
        at_ += got;
        return got;
    }
    std::string fault() const override { return ""; }
    bool positioned() const override { return positioned_; }
    std::size_t read_at(std::uint64_t offset, unsigned char *data, std::size_t size) override
    {
        if (offset >= data_.size())
            return 0;
        std::size_t got = std::min(size, data_.size() - static_cast<std::size_t>(offset));
        std::memcpy(data, data_.data() + offset, got);
        return got;
    }

  private:
    const bytes &data_;
    bool positioned_;
    std::size_t at_ = 0;
};

std::string game_text(const PgnGame &game)
{
    std::string text = std::to_string(game.number) + " " + std::to_string(game.line) + ":" +
                       std::to_string(game.column) + " " + game.result + " " + game.tags + "\n";
    if (game.skipped)
        text += std::to_string(game.skip.line) + ":" + std::to_string(game.skip.column) + " " +
                game.skip.text + "\n";
    for (const PgnPromotion &promotion : game.promotions)
        text += promotion.shown + " " + std::to_string(promotion.line) + ":" +
                std::to_string(promotion.column) + "\n";
    for (const PgnLine &line : game.lines)
        text += std::to_string(line.line) + ": " + std::to_string(line.moves.size()) + "\n";
    return text;
}

std::string games_read_whole(const bytes &pgn, const PgnReadOptions &options)
{
    PgnLexer lexer(pgn.data(), pgn.size());
    PgnGameReader reader(lexer, options);
    PgnGame game;
    std::string text;
    while (reader.next(&game))
        text += game_text(game);
    return text;
}

// The games read whole, each with the tags named in `kept` alone.
std::string games_with_tags_of(const bytes &pgn, const PgnReadOptions &options,
                               const std::vector<std::string> &kept)
{
    PgnLexer lexer(pgn.data(), pgn.size());
    PgnGameReader reader(lexer, options);
    PgnGame game;
    std::string text;
    while (reader.next(&game)) {
        PgnGame tags;
        std::size_t at = 0;
        std::string_view name, value;
        while (game.next_tag(&at, &name, &value))
            if (std::find(kept.begin(), kept.end(), name) != kept.end())
                tags.add_tag(name, value);
        game.tags = tags.tags;
        text += game_text(game);
    }
    return text;
}

std::string games_read_threaded(const bytes &pgn, const PgnReadOptions &options, std::size_t piece,
                                bool positioned)
{
    MemoryBytes source(pgn, positioned);
    std::string text;
    read_games_threaded(
        source, options, 3, [&](PgnGame &game) { text += game_text(game); }, piece);
    return text;
}

} // namespace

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
    // Streamed or read at places, by turns: each threaded read starts its
    // threads, which costs more than reading a small input.
    bool positioned = (size / 61) % 2 != 0;
    if (games_read_threaded(pgn, options, 1 + size % 61, positioned) !=
        games_read_whole(pgn, options)) {
        std::fprintf(stderr, "threaded reads%s give other games\n", positioned ? " at places" : "");
        std::abort();
    }
    PgnReadOptions keeping = options;
    keeping.tags_kept = {"White", "Event", "E"};
    if (games_read_whole(pgn, keeping) !=
        games_with_tags_of(pgn, options, {"White", "Event", "E", "FEN", "SetUp", "Variant"})) {
        std::fprintf(stderr, "keeping some tags gives other games\n");
        std::abort();
    }
    return 0;
}
