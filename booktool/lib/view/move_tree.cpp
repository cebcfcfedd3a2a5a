#include "booktool/lib/view/move_tree.h"

#include <string>

#include "chess/notation.h"
#include "chess/san.h"

std::string stopped_comment(const Opening &opening, std::size_t ply)
{
    move_word word = opening.words[ply];
    if (word == 0)
        return "{the book's move is stored as 0 (a token naming no two squares, or a1a1), "
               "which ends this opening's run}";
    return "{the book's move " + move_text(word) + " is not legal here}";
}

std::vector<std::string> comment_words(const std::string &comments)
{
    std::vector<std::string> words;
    for (std::size_t start = 0; start < comments.size();) {
        std::size_t end = comments.find(' ', start);
        if (end == std::string::npos)
            end = comments.size();
        if (end > start)
            words.push_back(comments.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

MoveTree::MoveTree(const std::vector<Opening> &openings, std::size_t max_plies,
                   std::vector<StoppedOpening> *illegal)
    : tree_(true)
{
    std::vector<move_key> keys;
    for (std::size_t index = 0; index < openings.size(); ++index) {
        Replayed replayed = replay_opening(openings[index], max_plies);
        keys.clear();
        for (const ChessMove &move : replayed.moves)
            keys.push_back(key_of(move));
        OpeningTree::node_id end = tree_.add_line(keys);
        if (replayed.legal) {
            if (replayed.moves.size() == openings[index].words.size())
                add_name(end, opening_name(openings[index]));
            continue;
        }
        illegal->push_back({index, replayed.illegal_ply});
        std::string text = stopped_comment(openings[index], replayed.illegal_ply);
        std::string &comment = comments_[end];
        if (comment.find(text) == std::string::npos)
            comment += (comment.empty() ? "" : " ") + text;
    }
}

void MoveTree::add_name(OpeningTree::node_id node, const std::string &name)
{
    if (name.empty())
        return;
    std::string &names = names_[node];
    // Each once: a book repeats a line under one name more often than not.
    std::size_t at = 0;
    while ((at = names.find(name, at)) != std::string::npos) {
        std::size_t end = at + name.size();
        if ((at == 0 || names.compare(at - 2, 2, "; ") == 0) &&
            (end == names.size() || names.compare(end, 2, "; ") == 0))
            return;
        at = end;
    }
    names += (names.empty() ? "" : "; ") + name;
}

std::string MoveTree::name(OpeningTree::node_id node) const
{
    auto found = names_.find(node);
    return found == names_.end() ? "" : found->second;
}

std::string MoveTree::comment(OpeningTree::node_id node) const
{
    auto found = comments_.find(node);
    return found == comments_.end() ? "" : found->second;
}

ChessMove MoveTree::move(const Board &board, OpeningTree::node_id node) const
{
    move_key key = tree_.key(node);
    return known_move(board, key_from(key), key_to(key), key_promotion(key));
}

// Depth first and without recursion: a line may be as long as a book's
// opening.
void write_tree(const MoveTree &moves, OutputWriter *writer)
{
    struct Start {
        Board board; // before the move
        OpeningTree::node_id node;
        std::size_t ply;
    };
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
            out += move_number(line.ply, line_starts);
            out += san_text(line.board, move, gives_check(after, move));
            out += " (";
            out += std::to_string(moves.tree().count(line.node));
            out += ')';
            std::string name = moves.name(line.node);
            if (!name.empty())
                for (const std::string &word : pgn_comment_words(name))
                    out.append(" ").append(word);
            OpeningTree::node_id first = moves.tree().first_child(line.node);
            if (first == OpeningTree::absent)
                break;
            if (moves.tree().next_sibling(first) != OpeningTree::absent) {
                kids = moves.children(line.node);
                for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
                    pending.push_back({after, *kid, line.ply + 1});
                break;
            }
            out += ' ';
            line = {after, first, line.ply + 1};
            line_starts = false;
        }
        out += '\n';
        if (out.size() > std::size_t{64} * 1024) {
            writer->put(out);
            out.clear();
        }
    }
    writer->put(out);
}

Board main_line_end(const MoveTree &moves)
{
    Board board;
    set_start_position(&board);
    for (OpeningTree::node_id node = OpeningTree::root;;) {
        std::vector<OpeningTree::node_id> kids = moves.children(node);
        if (kids.empty())
            return board;
        node = kids[0];
        make_move(&board, moves.move(board, node));
    }
}

// Without recursion, as write_tree.
void write_variations(const MoveTree &moves, MovetextWriter *text, OutputWriter *writer)
{
    // Handed on in blocks: the movetext of a large book runs to tens of MB.
    auto word = [&](const std::string &written) {
        text->word(written);
        if (text->completed() > std::size_t{64} * 1024)
            writer->put(text->take_lines());
    };
    struct Frame {
        Board board;      // before the children's moves
        Board after_main; // after the first child's move
        std::vector<OpeningTree::node_id> kids;
        std::size_t alternative; // the next one to write
        std::size_t ply;
        bool closes; // a variation that ends with this line
    };
    std::vector<Frame> stack;
    // A move, and the comment of openings stopped after it.
    auto move_word_of = [&](const std::string &prefix, const Board &board,
                            OpeningTree::node_id node, Board *after) {
        ChessMove move = moves.move(board, node);
        *after = board;
        make_move(after, move);
        word(prefix + san_text(board, move, gives_check(*after, move)));
        for (const std::string &name_word : pgn_comment_words(moves.name(node)))
            word(name_word);
        for (const std::string &comment_word : comment_words(moves.comment(node)))
            word(comment_word);
    };
    // Writes the line from `node` on, down its first children, until a
    // position with variations (which gets a frame) or the line's end.
    auto write_line = [&](OpeningTree::node_id node, Board board, std::size_t ply, bool number_due,
                          bool closes) {
        for (;;) {
            OpeningTree::node_id first = moves.tree().first_child(node);
            if (first == OpeningTree::absent) {
                if (closes)
                    text->close_variation();
                return;
            }
            bool branches = moves.tree().next_sibling(first) != OpeningTree::absent;
            std::vector<OpeningTree::node_id> kids;
            if (branches) {
                kids = moves.children(node);
                first = kids[0];
            }
            std::string number = move_number(ply, number_due);
            if (!number.empty())
                word(number);
            Board after;
            move_word_of("", board, first, &after);
            if (branches) {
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
    for (const std::string &comment_word : comment_words(moves.comment(OpeningTree::root)))
        word(comment_word);
    write_line(OpeningTree::root, start, 0, true, false);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.alternative < frame.kids.size()) {
            OpeningTree::node_id node = frame.kids[frame.alternative++];
            Board board = frame.board;
            std::size_t ply = frame.ply;
            word("(" + move_number(ply, true));
            Board after;
            move_word_of("", board, node, &after);
            write_line(node, after, ply + 1, false, true);
            continue;
        }
        Frame done = std::move(stack.back());
        stack.pop_back();
        write_line(done.kids[0], done.after_main, done.ply + 1, true, done.closes);
    }
}
