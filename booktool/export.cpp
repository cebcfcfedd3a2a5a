// booktool export [--image] --format pgn|tree|epd [--max-ply N]
// [--variations] [FILE]: the book as a chess program or an engine tool
// reads it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "book_openings.h"
#include "book_reader.h"
#include "book_writer.h"
#include "cli.h"
#include "commands.h"
#include "image_dump.h"
#include "opening_tree.h"
#include "san.h"

namespace {

struct ExportOptions {
    std::string format;
    // Negative means no limit. The option itself accepts only values from 1, so this stays
    // distinct from anything a user can give.
    long max_ply = -1;
    bool variations = false;
    bool image = false;
    std::string path;
};

// An opening replayed, cut at the ply limit, and whether an illegal move
// stopped it first.
struct Replayed {
    std::vector<ChessMove> moves;
    bool illegal = false;
    std::size_t illegal_ply = 0; // from 0
};

// Replays the whole opening first and applies the limit afterwards. An illegal move beyond the
// limit is therefore not reported: with a limit of 4 and the sixth move illegal, legal is 5,
// wanted is 4, and the opening counts as sound.
Replayed replay(const PlacedOpening &opening, long max_ply)
{
    Replayed replayed;
    Board board;
    std::size_t legal = replay_opening(opening, &replayed.moves, &board);
    std::size_t wanted = max_ply < 0
                             ? opening.words.size()
                             : std::min(opening.words.size(), static_cast<std::size_t>(max_ply));
    // Fewer legal moves than wanted means that the move at index legal is the one that failed.
    if (legal < wanted) {
        replayed.illegal = true;
        replayed.illegal_ply = legal;
    }
    if (replayed.moves.size() > wanted)
        replayed.moves.resize(wanted);
    return replayed;
}

// Call this only when replayed.illegal is set; otherwise illegal_ply is just 0 and would name the
// first move. The ply is stored from 0 and printed from 1.
void warn_illegal(const PlacedOpening &opening, const Replayed &replayed)
{
    std::fprintf(stderr,
                 "%s: warning: illegal move %s (ply %zu): exported up to the move before it\n",
                 opening.place.c_str(), move_text(opening.words[replayed.illegal_ply]).c_str(),
                 replayed.illegal_ply + 1);
}

// Words joined by spaces in lines of at most 80 characters.
std::string wrapped(const std::vector<std::string> &words)
{
    std::string text;
    std::size_t line_start = 0;
    for (const std::string &word : words) {
        std::size_t length = text.size() - line_start;
        // The 1 is the space before the word: after 76 characters a word of 3 still fits, as 76 +
        // 1 + 3 is 80, and a word of 4 starts a new line. A word longer than a line stands alone,
        // unsplit.
        if (length > 0 && length + 1 + word.size() > 80) {
            text += '\n';
            line_start = text.size();
        } else if (length > 0) {
            text += ' ';
        }
        text += word;
    }
    return text + "\n";
}

// Quotes and backslashes are escaped because they would end or alter the PGN tag string, and a
// place may hold a file name with either. The blank line at the end separates the tags from the
// moves.
std::string roster(const std::string &event)
{
    std::string escaped;
    for (char c : event) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "[Event \"" + escaped +
           "\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
           "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n";
}

// White's plies are even, so ply 6 gives "4.". Black's ply 7 gives "4..." if black_number is set
// and nothing otherwise; callers must not add the empty text as a word.
std::string move_number(std::size_t ply, bool black_number)
{
    if (ply % 2 == 0)
        return std::to_string(ply / 2 + 1) + ".";
    return black_number ? std::to_string(ply / 2 + 1) + "..." : "";
}

std::string pgn_game(const PlacedOpening &opening, const Replayed &replayed)
{
    std::vector<std::string> words;
    Board board;
    set_start_position(&board);
    // Two plies take three words, the number and two moves; the 2 is for the closing words. This
    // is only an estimate, and the list grows if needed.
    words.reserve(replayed.moves.size() * 3 / 2 + 2);
    for (std::size_t ply = 0; ply < replayed.moves.size(); ++ply) {
        if (ply % 2 == 0)
            words.push_back(move_number(ply, false));
        const ChessMove &move = replayed.moves[ply];
        // SAN is worked out from the position before the move, but whether the move gives check is
        // seen only after it, so both boards are needed.
        Board before = board;
        make_move(&board, move);
        words.push_back(san_text(before, move, gives_check(board, move)));
    }
    // Added as a single word, so that the line wrapping does not break inside the comment.
    if (replayed.illegal)
        words.push_back("{the book's move " + move_text(opening.words[replayed.illegal_ply]) +
                        " is not legal here}");
    words.push_back("*");
    return roster(opening.place) + wrapped(words) + "\n";
}

// The book's openings as one tree of moves, each node counting the
// openings through it; children in the order in which they first appear.
class MoveTree {
  public:
    // Sets *illegal to true when a move fails but never sets it to false, so the caller must
    // initialise it. The true given to tree_ asks for counts, which write_tree prints.
    MoveTree(const std::vector<PlacedOpening> &openings, long max_ply, bool *illegal) : tree_(true)
    {
        std::vector<move_key> keys;
        for (const PlacedOpening &opening : openings) {
            Replayed replayed = replay(opening, max_ply);
            if (replayed.illegal) {
                warn_illegal(opening, replayed);
                *illegal = true;
            }
            // The same buffer serves all openings; without clearing, each line would start with
            // the moves of the one before.
            keys.clear();
            for (const ChessMove &move : replayed.moves)
                keys.push_back(key_of(move));
            tree_.add_line(keys);
        }
    }

    const OpeningTree &tree() const { return tree_; }

    std::vector<OpeningTree::node_id> children(OpeningTree::node_id node) const
    {
        return tree_.children_in_order(node);
    }

    // The move of `node`, played from `board`: a legal move, replayed
    // before, so only its kind needs telling from the board.
    ChessMove move(const Board &board, OpeningTree::node_id node) const
    {
        // The key has only the squares and the promotion. The board must be the position just
        // before the move, or the piece and the flags derived from it come out wrong.
        move_key key = tree_.key(node);
        ChessMove move{};
        move.from = key_from(key);
        move.to = key_to(key);
        move.promotion = key_promotion(key);
        int piece = std::abs(board.square[move.from]);
        bool sideways = file_of(move.from) != file_of(move.to);
        // Only castling takes a king two files sideways, so e1 to g1 by a king is castling.
        move.castling = piece == king && std::abs(file_of(move.from) - file_of(move.to)) == 2;
        // A pawn changes file only when it captures, so an empty target square means en passant.
        move.en_passant = piece == pawn && sideways && board.square[move.to] == 0;
        return move;
    }

  private:
    OpeningTree tree_;
};

// Text written in lines of at most 80 characters, words never split,
// handed on in blocks.
class WrappedText {
  public:
    explicit WrappedText(ResultWriter *writer) : writer_(writer) {}
    void word(const std::string &text)
    {
        std::size_t length = out_.size() - line_start_;
        if (length > 0 && length + 1 + text.size() > 80) {
            out_ += '\n';
            line_start_ = out_.size();
        } else if (length > 0) {
            out_ += ' ';
        }
        out_ += text;
        // Only finished lines are handed on; the current one stays, moved to the front, so its
        // length is still known for the next word.
        if (line_start_ > block) {
            writer_->put(out_.substr(0, line_start_));
            out_.erase(0, line_start_);
            line_start_ = 0;
        }
    }
    // Attaches to the last word without a space. That word is still in the buffer, since word()
    // keeps the unfinished line back.
    void close_word() { out_ += ')'; }
    // To be called once, after the last word: until then the rest of the text has not reached the
    // writer.
    void finish() { writer_->put(out_ + "\n"); }

  private:
    static constexpr std::size_t block = std::size_t{64} * 1024;
    // Not owned; it must outlive this object.
    ResultWriter *writer_;
    std::string out_;
    std::size_t line_start_ = 0;
};

// The tree as lines, depth first and without recursion (a line may be as
// long as a book's opening): each branch starts a line, indented by its
// ply, and a move with one continuation is followed by it on that line.
void write_tree(const MoveTree &moves, ResultWriter *writer)
{
    struct Start {
        Board board; // before the move
        OpeningTree::node_id node;
        std::size_t ply;
    };
    // A stack of lines still to write. Children are pushed last to first so that the first is
    // popped first, and its whole subtree is written before its sibling. With openings e4 e5, e4
    // c5 and d4 the output is "1.e4 (2)", then "1...e5 (1)" and "1...c5 (1)" each indented by two
    // spaces, then "1.d4 (1)".
    std::vector<Start> pending;
    Board start;
    set_start_position(&start);
    std::vector<OpeningTree::node_id> kids = moves.children(OpeningTree::root);
    for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
        pending.push_back({start, *kid, 0});
    std::string out;
    while (!pending.empty()) {
        Start line = pending.back();
        pending.pop_back();
        out.append(2 * line.ply, ' ');
        bool line_starts = true;
        for (;;) {
            ChessMove move = moves.move(line.board, line.node);
            Board after = line.board;
            make_move(&after, move);
            // A black move has its number only where a line starts.
            if (line.ply % 2 == 0 || line_starts) {
                out += std::to_string(line.ply / 2 + 1);
                out += line.ply % 2 == 0 ? "." : "...";
            }
            out += san_text(line.board, move, gives_check(after, move));
            out += " (";
            out += std::to_string(moves.tree().count(line.node));
            out += ')';
            // Looking at the first child and its sibling is enough to tell an end, a single
            // continuation and a branch, so the list of children is built only for a branch.
            OpeningTree::node_id first = moves.tree().first_child(line.node);
            if (first == OpeningTree::absent)
                break;
            if (moves.tree().next_sibling(first) != OpeningTree::absent) {
                // The branch is put off rather than written here: each child becomes a line of its
                // own, starting from the position after this move.
                kids = moves.children(line.node);
                for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
                    pending.push_back({after, *kid, line.ply + 1});
                break;
            }
            out += ' ';
            // Stays on the same output line. Position, node and ply have to advance together,
            // since the move is read against its board.
            line = {after, first, line.ply + 1};
            line_starts = false;
        }
        out += '\n';
        // Checked only between lines; what remains after the last one is put after the loop.
        if (out.size() > std::size_t{64} * 1024) {
            writer->put(out);
            out.clear();
        }
    }
    writer->put(out);
}

// The tree as PGN movetext: at each position the first child is the main
// line and the others are variations of that move. Without recursion.
void write_rav(const MoveTree &moves, WrappedText *text)
{
    // A position whose main move has been written while its alternatives and the rest of the main
    // line are still due. PGN wants the variations straight after the move they replace, so the
    // main line has to wait here.
    struct Frame {
        Board board;      // before the children's moves
        Board after_main; // after the first child's move
        std::vector<OpeningTree::node_id> kids;
        std::size_t alternative; // the next one to write
        std::size_t ply;
        bool closes; // a variation that ends with this line
    };
    std::vector<Frame> stack;
    auto san = [&](const Board &board, OpeningTree::node_id node, Board *after) {
        ChessMove move = moves.move(board, node);
        *after = board;
        make_move(after, move);
        return san_text(board, move, gives_check(*after, move));
    };
    // Writes the line from `node` on, down its first children, until a
    // position with variations (which gets a frame) or the line's end.
    auto write_line = [&](OpeningTree::node_id node, Board board, std::size_t ply, bool number_due,
                          bool closes) {
        // The node is one already written; each turn writes its main continuation. For openings e4
        // e5, e4 c5 and d4, write_rav gives "1. e4 (1. d4) 1... e5 (1... c5)".
        for (;;) {
            OpeningTree::node_id first = moves.tree().first_child(node);
            if (first == OpeningTree::absent) {
                if (closes)
                    text->close_word();
                return;
            }
            bool branches = moves.tree().next_sibling(first) != OpeningTree::absent;
            std::vector<OpeningTree::node_id> kids;
            if (branches) {
                kids = moves.children(node);
                // The main line is the first child in the order of children(), which need not be
                // the one that first_child gives when there are several.
                first = kids[0];
            }
            std::string number = move_number(ply, number_due);
            if (!number.empty())
                text->word(number);
            Board after;
            text->word(san(board, first, &after));
            if (branches) {
                // The duty to write the closing parenthesis passes to the frame, because the line
                // goes on after its alternatives. Alternative 1 is next, as kids[0] has just been
                // written.
                stack.push_back({board, after, std::move(kids), 1, ply, closes});
                return;
            }
            node = first;
            board = after;
            ++ply;
            number_due = false;
        }
    };
    Board start;
    set_start_position(&start);
    // The root stands for the start position and not for a move, so nothing is written for it, and
    // the main line has no parenthesis to close.
    write_line(OpeningTree::root, start, 0, true, false);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.alternative < frame.kids.size()) {
            OpeningTree::node_id node = frame.kids[frame.alternative++];
            // Copied out of the frame because write_line may push onto the stack, which can move
            // its elements and leave the frame reference dangling.
            Board board = frame.board;
            std::size_t ply = frame.ply;
            // The parenthesis is joined to the number, so a variation always opens with one, also
            // for black.
            text->word("(" + move_number(ply, true));
            Board after;
            text->word(san(board, node, &after));
            write_line(node, after, ply + 1, false, true);
            continue;
        }
        // Taken off the stack before the main line goes on, since write_line may push the next
        // frame. The number is due again because variations have come between, and closes is
        // carried over so that an enclosing variation still ends.
        Frame done = std::move(stack.back());
        stack.pop_back();
        write_line(done.kids[0], done.after_main, done.ply + 1, true, done.closes);
    }
}

bool parse_export_options(const Arguments &arguments, ExportOptions *options, std::string *error)
{
    for (const Option &option : arguments.options) {
        if (option.name == "--format") {
            options->format = option.value;
        } else if (option.name == "--max-ply") {
            if (!count_option(option, 1, &options->max_ply, error))
                return false;
        } else if (option.name == "--variations") {
            options->variations = true;
        } else {
            options->image = true;
        }
    }
    // Checked after the loop, so that --variations and --format may come in either order.
    if (options->format != "pgn" && options->format != "tree" && options->format != "epd") {
        *error = options->format.empty() ? "export needs --format pgn, tree or epd"
                                         : "unknown format '" + options->format + "'";
        return false;
    }
    if (options->variations && options->format != "pgn") {
        *error = "--variations is for --format pgn";
        return false;
    }
    if (arguments.operands.size() > 1) {
        *error = "too many arguments";
        return false;
    }
    options->path = !arguments.operands.empty() ? arguments.operands[0]
                    : options->image            ? image_file_name
                                                : book_file_name;
    return true;
}

} // namespace

int export_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    ExportOptions options;
    // The options are interpreted only if parse_arguments succeeded; either failure leaves its
    // message in error.
    if (!parse_arguments(
            args,
            {{"--format", true}, {"--max-ply", true}, {"--variations", false}, {"--image", false}},
            &arguments, &error) ||
        !parse_export_options(arguments, &options, &error))
        return usage_error(error);
    std::vector<PlacedOpening> openings;
    if (!load_placed_openings(options.path, options.image, &openings))
        return 2;

    // Written as it is made: the PGN of a large book runs to tens of MB.
    ResultWriter writer("");
    bool illegal = false;
    if (options.format == "tree" || options.variations) {
        MoveTree moves(openings, options.max_ply, &illegal);
        if (options.format == "tree") {
            write_tree(moves, &writer);
        } else {
            // The tags go straight to the writer, ahead of the wrapped moves, because their line
            // breaks are fixed.
            writer.put(roster(input_named(options.path).name));
            WrappedText text(&writer);
            write_rav(moves, &text);
            text.word("*");
            text.finish();
            writer.put("\n");
        }
    } else {
        for (const PlacedOpening &opening : openings) {
            Replayed replayed = replay(opening, options.max_ply);
            if (replayed.illegal) {
                warn_illegal(opening, replayed);
                illegal = true;
            }
            if (options.format == "pgn") {
                writer.put(pgn_game(opening, replayed));
                continue;
            }
            // Played again from the start because replay keeps only the moves, already cut at the
            // limit, so this is the position at that limit.
            Board board;
            set_start_position(&board);
            for (const ChessMove &move : replayed.moves)
                make_move(&board, move);
            writer.put(epd_position(board) + " id \"" + opening.place + "\";\n");
        }
    }
    if (!writer.commit())
        return 2;
    // An illegal move gives status 1 even though the output has been written, with that opening
    // cut short.
    return illegal ? 1 : 0;
}
