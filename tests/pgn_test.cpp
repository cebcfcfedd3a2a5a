// The PGN reader in process, at its two seams: the lexer's tokens, and the
// games the reader makes of them. Each row is the input and what comes
// out, in full.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chess/pgn_game.h"
#include "chess/pgn_lexer.h"
#include "tests/support/book_test_support.h"

namespace {

// Every token of `input` as "KIND TEXT@LINE:COLUMN", one a line.
std::string tokens_of(const std::string &input)
{
    bytes data = to_bytes(input);
    PgnLexer lexer(data.data(), data.size());
    std::string out;
    for (;;) {
        PgnToken token;
        lexer.next(&token);
        static const char *const kinds[] = {"end", "tag", "word", "(", ")", "result", "fault"};
        out += kinds[token.kind];
        if (!token.text.empty())
            out += " " + std::string(token.text);
        if (token.kind == pgn_tag)
            out += "=" + std::string(token.value);
        out += "@" + std::to_string(token.line) + ":" + std::to_string(token.column) + "\n";
        if (token.kind == pgn_end)
            return out;
    }
}

struct LexCase {
    const char *name;
    std::string input;
    std::string tokens;
};

const LexCase lex_cases[] = {
    {"tag_pairs", "[Event \"Club\"]\n[White \"A \\\"B\\\" \\\\ C\"]\n",
     "tag Event=Club@1:1\ntag White=A \"B\" \\ C@2:1\nend@3:1\n"},
    {"move_numbers_are_no_tokens", "1. e4 1... e5 2.Nf3 2...Nc6 3.",
     "word e4@1:4\nword e5@1:12\nword Nf3@1:17\nword Nc6@1:25\nend@1:31\n"},
    {"results", "1-0 0-1 1/2-1/2 *",
     "result 1-0@1:1\nresult 0-1@1:5\nresult 1/2-1/2@1:9\n"
     "result *@1:17\nend@1:18\n"},
    {"comments_nags_and_annotations_pass", "e4 {a\nb} $14 ! ?? ; rest\ne5",
     "word e4@1:1\nword e5@3:1\nend@3:3\n"},
    {"escape_only_in_the_first_column", "%skip\n e4 % e5",
     "word e4@2:2\nword %@2:5\nword e5@2:7\nend@2:9\n"},
    {"variations", "e4 (d4 d5) e5",
     "word e4@1:1\n(@1:4\nword d4@1:5\nword d5@1:8\n)@1:10\n"
     "word e5@1:12\nend@1:14\n"},
    {"carriage_return_line_feed_and_lone_carriage_return_end_lines", "e4\r\n\re5\r\n",
     "word e4@1:1\nword e5@3:1\nend@4:1\n"},
    {"line_feed_first", "\ne4", "word e4@2:1\nend@2:3\n"},
    {"lone_carriage_return_ends_comments_and_escapes", "e4 ; c\re5\r%x\r(d4",
     "word e4@1:1\nword e5@2:1\n(@4:1\nword d4@4:2\nend@4:4\n"},
    {"byte_order_mark", "\xEF\xBB\xBF[E \"x\"] e4", "tag E=x@1:1\nword e4@1:9\nend@1:11\n"},
    {"byte_order_mark_where_files_were_joined", "*\n\xEF\xBB\xBF[E \"x\"]",
     "result *@1:1\ntag E=x@2:1\nend@2:8\n"},
    {"tag_names_with_dashes_and_pluses", "[Black-Team \"y\"]\n[W+ \"z\"]",
     "tag Black-Team=y@1:1\ntag W+=z@2:1\nend@2:9\n"},
    {"comment_not_closed", "e4 { never",
     "word e4@1:1\nfault the comment opened here is "
     "not closed@1:4\nend@1:11\n"},
    {"stray_closing_brace", "e4 } e5",
     "word e4@1:1\nfault '}' closes no comment@1:4\n"
     "word e5@1:6\nend@1:8\n"},
    {"bad_tag_pair", "[Event Club]\ne4",
     "fault the tag pair cannot be read: no quoted value "
     "after the tag name@1:1\nword e4@2:1\nend@2:3\n"},
    {"tag_value_cut_by_the_line", "[Event \"Cl\nub\"] e4",
     "fault the tag pair cannot be read: the value is not closed on its line@1:1\n"
     "word ub@2:1\nword \"@2:3\nword ]@2:4\nword e4@2:6\nend@2:8\n"},
    {"castling_with_zeros_is_a_word", "0-0 0-0-0 O-O",
     "word 0-0@1:1\nword 0-0-0@1:5\n"
     "word O-O@1:11\nend@1:14\n"},
};

TEST(PgnLexer, Table)
{
    for (const LexCase &c : lex_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens_of(c.input), c.tokens);
    }
}

struct GameCase {
    const char *name;
    std::string input;
    bool variations;
    long max_ply;
    std::string games; // as pgn_games_text gives them
};

const GameCase game_cases[] = {
    {"one_game", "[Event \"x\"]\n1. e4 e5 2. Nf3 1-0\n", false, -1,
     "game 1 at 1:1 result '1-0'\n  1: e2e4 e7e5 g1f3\n"},
    {"games_split_by_tags", "1. e4 *\n[Event \"y\"]\n1. d4 *\n[Event \"z\"]\n1. c4\n", false, -1,
     "game 1 at 1:4 result '*'\n  1: e2e4\ngame 2 at 2:1 result '*'\n  2: d2d4\n"
     "game 3 at 4:1 result ''\n  4: c2c4\n"},
    {"variations_as_lines", "1. e4 (1. d4 d5 (1... Nf6)) e5 *", true, -1,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5\n  1: d2d4 d7d5\n  1: d2d4 g8f6\n"},
    {"variations_skipped_without_the_option", "1. e4 (1. d4 d5) e5 *", false, -1,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5\n"},
    {"cut_after_two_plies", "1. e4 e5 2. Nf3 Nc6 *", false, 2,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5\n"},
    {"illegal_move_skips_the_game", "1. e4 e5 2. Ke3 *", false, -1,
     "game 1 at 1:4 result '*'\n  g:1:13: warning: game 1 skipped: 2.Ke3 is illegal: no white "
     "king can move to e3\n"},
    {"promotions_are_told", "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. h7 Ng8 5. hxg8=N *", false, -1,
     "game 1 at 1:4 result '*'\n  promotion 5.hxg8=N at 1:46\n"
     "  1: h2h4 g7g5 h4g5 h7h6 g5h6 g8f6 h6h7 f6g8 h7g8n\n"},
    {"result_inside_a_variation_ends_nothing", "1. e4 (1. d4 1-0) e5 *", true, -1,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5\n  1: d2d4\n"},
    {"games_without_tags_split_by_a_blank_line_and_move_one", "1. e4 e5\n\n1. d4 d5\n", false, -1,
     "game 1 at 1:4 result ''\n  1: e2e4 e7e5\ngame 2 at 3:4 result ''\n  3: d2d4 d7d5\n"},
    {"games_without_tags_split_past_the_cut", "1. e4 e5 2. Nf3\r\n\r\n1.d4 d5\r\n", false, 1,
     "game 1 at 1:4 result ''\n  1: e2e4\ngame 2 at 3:3 result ''\n  3: d2d4\n"},
    {"game_without_tags_after_one_skipped_before_its_moves",
     "[SetUp \"1\"]\n1. e4 e5\n\n1. d4 d5\n", false, -1,
     "game 1 at 1:1 result ''\n  g:1:1: warning: game 1 skipped: it starts from a set-up "
     "position (SetUp tag)\ngame 2 at 4:4 result ''\n  4: d2d4 d7d5\n"},
    {"blank_line_within_a_game",
     "1. e4\n\n1... e5\n\n2. Nf3 { x\n\n1. } Nc6 (1... c5\n\n2. c3) *\n", true, -1,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5 g1f3 b8c6\n  7: e2e4 e7e5 g1f3 c7c5 c2c3\n"},
    {"lone_carriage_returns",
     "[Event \"E\"]\r1. e4 ; comment\r e5 2. Nf3 Nc6 *\r\r[Event \"F\"]\r1. d4 d5 *\r", false, -1,
     "game 1 at 1:1 result '*'\n  1: e2e4 e7e5 g1f3 b8c6\ngame 2 at 5:1 result '*'\n"
     "  5: d2d4 d7d5\n"},
    {"byte_order_mark_past_the_cut", "1. e4 e5 2. Nf3 *\n\xEF\xBB\xBF[Event \"F\"] 1. d4 Qd7?? *",
     false, 1, "game 1 at 1:4 result '*'\n  1: e2e4\ngame 2 at 2:1 result '*'\n  2: d2d4\n"},
    {"null_move_past_the_cut", "1. e4 e5 2. Nf3 Nc6 3. Bb5 (3. Bc4 Bc5 4. -- Nf6) a6 *", true, 2,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5\n"},
    {"null_move_before_the_cut_named_by_its_number",
     "1. e4 e5 2. Nf3 Nc6 3. Bb5 (3. Bc4 Bc5 4. -- Nf6) a6 *", true, 8,
     "game 1 at 1:4 result '*'\n  g:1:43: warning: game 1 skipped: null move 4.--\n"},
    {"null_move_0000_is_no_move_number", "1. Nf3 Nf6 2. Nc3 0000 3. Nd5 *", false, -1,
     "game 1 at 1:4 result '*'\n  g:1:19: warning: game 1 skipped: null move 2...0000\n"},
    {"en_passant_marked_after_the_capture", "1. e4 d5 2. e5 f5 3. exf6 e.p. e6 *", false, -1,
     "game 1 at 1:4 result '*'\n  1: e2e4 d7d5 e4e5 f7f5 e5f6 e7e6\n"},
    {"variation_past_the_cut_in_a_variation", "1. e4 e5 (1... c5 2. Nf3 (2. c3 --) d6) *", true, 2,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5\n  1: e2e4 c7c5\n"},
    {"variation_nested_in_a_variation", "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) d6) 2. Nc3 *", true,
     -1,
     "game 1 at 1:4 result '*'\n  1: e2e4 e7e5 b1c3\n  1: e2e4 c7c5 g1f3 d7d6\n"
     "  1: e2e4 c7c5 c2c3 d7d5\n"},
    // A tag name longer than what is kept is read whole, wherever the
    // reader's blocks fall in its line.
    {"tag_name_longer_than_kept", "[" + std::string(300, 'N') + " \"x\"]\n1. e4 *\n", false, -1,
     "game 1 at 1:1 result '*'\n  1: e2e4\n"},
    {"no_moves", "[Event \"x\"]\n*\n", false, -1,
     "game 1 at 1:1 result '*'\n  g:1:1: warning: game 1 skipped: it has no moves\n"},
    // Inside a word a byte-order mark's bytes are the word's, and count
    // in columns, also where a skipped game is passed over and the word
    // runs across the reader's blocks.
    {"byte_order_mark_inside_a_word_of_a_skipped_game",
     "1. Kxx3 *xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xEF\xBB\xBF"
     "d4 [Event \"E\"] 1. e4 *\n",
     false, -1,
     "game 1 at 1:4 result ''\n  g:1:4: warning: game 1 skipped: cannot read 1.Kxx3 as a "
     "move\ngame 2 at 1:77 result '*'\n  1: e2e4\n"},
};

TEST(PgnGames, Table)
{
    for (const GameCase &c : game_cases) {
        SCOPED_TRACE(c.name);
        PgnReadOptions options;
        options.variations = c.variations;
        options.max_ply = c.max_ply;
        EXPECT_EQ(pgn_games_text(to_bytes(c.input), options, 0), c.games);
        // Read in small blocks, as from a file or a pipe: the same.
        EXPECT_EQ(pgn_games_text(to_bytes(c.input), options, 32), c.games);
    }
}

// Asked to keep some tags, a game keeps those alone, in the order read,
// and the three that tell where it starts, which still skip it where
// they name another start, at their own place.
TEST(PgnGames, TagsKeptAreThoseNamedAndThoseOfTheStart)
{
    bytes data = to_bytes("[Event \"E\"]\n[Site \"S\"]\n[White \"W\"]\n[Event \"F\"]\n1. e4 *\n\n"
                          "[Round \"1\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n"
                          "1. Kb2 *\n");
    PgnReadOptions options;
    options.tags_kept = {"White", "Event"};
    PgnLexer lexer(data.data(), data.size());
    PgnGameReader reader(lexer, options);
    auto tags_of = [](const PgnGame &game) {
        std::string out;
        std::size_t at = 0;
        std::string_view name, value;
        while (game.next_tag(&at, &name, &value))
            out += std::string(name) + "=" + std::string(value) + " ";
        return out;
    };
    PgnGame game;
    ASSERT_TRUE(reader.next(&game));
    EXPECT_EQ(tags_of(game), "Event=E White=W Event=F ");
    EXPECT_FALSE(game.skipped);
    ASSERT_TRUE(reader.next(&game));
    EXPECT_EQ(tags_of(game), "SetUp=1 FEN=8/8/8/8/8/8/8/K6k w - - 0 1 ");
    ASSERT_TRUE(game.skipped);
    EXPECT_EQ(game.skip.line, 9u);
    EXPECT_EQ(game.skip.column, 1u);
    EXPECT_FALSE(reader.next(&game));
}

// The scans for the bytes comments and passed-over moves stop at test
// many bytes at once where the processor can, and the last few one by
// one: each byte value, at every offset across and after the wide tests,
// is found exactly where it is a stop and passed over where it is not.
TEST(PgnLexer, ScansStopAtTheirBytesAtEveryOffset)
{
    struct Scan {
        const char *name;
        const unsigned char *(*scan)(const unsigned char *at, const unsigned char *end);
        std::string stops;
    };
    const Scan scans[] = {
        {"comment", comment_stop, std::string("}\n\r")},
        {"structure", structure_stop, std::string("\n\r{}()[;%-/*\xEF")},
    };
    for (const Scan &scan : scans) {
        for (int value = 0; value < 256; ++value) {
            auto byte = static_cast<unsigned char>(value);
            bool stops = scan.stops.find(static_cast<char>(byte)) != std::string::npos;
            for (std::size_t offset = 0; offset < 40; ++offset) {
                SCOPED_TRACE(std::string(scan.name) + ": byte " + std::to_string(value) + " at " +
                             std::to_string(offset));
                std::vector<unsigned char> text(48, 'x');
                text[offset] = byte;
                const unsigned char *begin = text.data(), *end = begin + text.size();
                EXPECT_EQ(scan.scan(begin, end) - begin,
                          stops ? static_cast<std::ptrdiff_t>(offset) : 48);
                // Ending right after it, and right before it.
                EXPECT_EQ(scan.scan(begin, begin + offset + 1) - begin,
                          static_cast<std::ptrdiff_t>(stops ? offset : offset + 1));
                EXPECT_EQ(scan.scan(begin, begin + offset) - begin,
                          static_cast<std::ptrdiff_t>(offset));
            }
        }
    }
}

// A game's tag pairs come back as they were added, in order, whatever
// their lengths up to what is kept; longer ones keep their first bytes.
TEST(PgnGame, TagPairsComeBackAsAdded)
{
    const std::string long_value(300, 'v');
    const std::string nul_value("a\0b", 3);
    const std::pair<std::string, std::string> added[] = {
        {"Event", "Club"},
        {"Site", ""},
        {"White", std::string(255, 'w')},
        {"Black", long_value},
        {"Event", "second"},
        {"Annotator", nul_value},
        {std::string(300, 'N'), "x"},
    };
    const std::pair<std::string, std::string> kept[] = {
        {"Event", "Club"},
        {"Site", ""},
        {"White", std::string(255, 'w')},
        {"Black", long_value.substr(0, 255)},
        {"Event", "second"},
        {"Annotator", "a b"},
        {std::string(255, 'N'), "x"},
    };
    PgnGame game;
    for (const auto &pair : added)
        game.add_tag(pair.first, pair.second);
    std::size_t at = 0;
    std::string_view name, value;
    for (const auto &pair : kept) {
        SCOPED_TRACE(pair.first.substr(0, 10));
        ASSERT_TRUE(game.next_tag(&at, &name, &value));
        EXPECT_EQ(name, pair.first);
        EXPECT_EQ(value, pair.second);
    }
    EXPECT_FALSE(game.next_tag(&at, &name, &value));
    EXPECT_EQ(game.tag("Event"), "second"); // the last of the name
    EXPECT_EQ(game.tag("Site"), "");
    EXPECT_EQ(game.tag("Black"), long_value.substr(0, 255));
    EXPECT_EQ(game.tag("Round"), "");
}

} // namespace
