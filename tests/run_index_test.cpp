// The one rule on what openings share, on the runs the image holds: which
// opening repeats an earlier one, which is contained in another, and what
// a book of them keeps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "booktool/lib/book/image.h"
#include "booktool/lib/book/run_index.h"

namespace {

struct RunCase {
    const char *name;
    std::vector<std::vector<move_word>> openings;
    std::vector<std::uint32_t> repeats; // of each: the opening it repeats, or none
    std::string contained;              // "opening<longer:moves" each
    std::vector<std::uint32_t> kept;
};

constexpr std::uint32_t none = RunIndex::none;

const RunCase run_cases[] = {
    {"distinct", {{1, 2}, {3}}, {none, none}, "", {0, 1}},
    {"repeat_of_the_first", {{1, 2}, {3}, {1, 2}}, {none, none, 0}, "", {0, 1}},
    {"earlier_opening_contained", {{1}, {1, 2}}, {none, none}, "0<1:1 ", {1}},
    {"later_opening_contained", {{1, 2}, {1}}, {none, none}, "1<0:1 ", {0}},
    // Contained in the first that goes on from it.
    {"first_longer_one_named", {{1}, {1, 3, 4}, {1, 2}}, {none, none, none}, "0<1:1 ", {1, 2}},
    // The image ends a run at its first 0 word: what follows is no part of it.
    {"words_after_a_zero_word", {{1, 0, 5}, {1, 0, 6}, {1, 7}}, {none, 0, none}, "0<2:1 ", {2}},
    {"empty_runs_take_no_part", {{}, {0, 4}, {4}}, {none, none, none}, "", {2}},
};

TEST(RunIndex, Table)
{
    for (const RunCase &c : run_cases) {
        SCOPED_TRACE(c.name);
        RunIndex runs;
        std::vector<std::uint32_t> repeats;
        for (const std::vector<move_word> &opening : c.openings)
            repeats.push_back(runs.add(opening));
        EXPECT_EQ(repeats, c.repeats);
        std::string contained;
        for (const RunIndex::Contained &found : runs.contained())
            contained += std::to_string(found.opening) + "<" + std::to_string(found.longer) + ":" +
                         std::to_string(found.moves) + " ";
        EXPECT_EQ(contained, c.contained);
        EXPECT_EQ(runs.unshared(), c.kept);
    }
}

// The rule on lines in a tree gives what it gives on the lines written
// out: random lines of few moves, so that many repeat or hold others;
// whole, where every leaf of the tree ends a line, and cut short of the
// moves the tree holds, as --min-games cuts an import's lines.
TEST(RunIndex, TreeLinesKeptAsRunsAre)
{
    std::mt19937 random(7);
    for (bool cut : {false, true}) {
        for (int round = 0; round < 200; ++round) {
            RunIndex runs;
            OpeningTree tree(false);
            std::vector<OpeningTree::node_id> ends;
            int lines = 1 + static_cast<int>(random() % 12);
            for (int line = 0; line < lines; ++line) {
                std::vector<move_word> words;
                std::vector<move_key> keys;
                for (auto ply = static_cast<unsigned>(random() % 6); ply > 0; --ply) {
                    auto from = static_cast<unsigned>(random() % 3);
                    auto to = static_cast<unsigned>(8 + random() % 2);
                    move_word word = make_move_word(from, to);
                    words.push_back(word);
                    keys.push_back(image_key(word));
                }
                OpeningTree::node_id end = tree.add_line(keys);
                for (auto drop = cut ? random() % 3 : 0; drop > 0 && !words.empty(); --drop) {
                    words.pop_back();
                    end = tree.parent(end);
                }
                runs.add(words);
                ends.push_back(end);
            }
            std::vector<std::size_t> expected;
            for (std::uint32_t index : runs.unshared())
                expected.push_back(index);
            EXPECT_EQ(unshared_lines(tree, ends), expected)
                << "round " << round << (cut ? " cut" : "");
        }
    }
}

} // namespace
