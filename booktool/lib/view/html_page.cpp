#include "booktool/lib/view/html_page.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "booktool/lib/view/book_probe.h"
#include "booktool/lib/view/html_sources.h"
#include "booktool/lib/book/opening_tree.h"
#include "chess/notation.h"
#include "chess/position_key.h"
#include "chess/san.h"
#include "src/book_types.h"

// The page's data, JSON read by page.js:
//
// - name: the book's file, as places name it.
// - tree: the tree of legal moves in preorder, children in the order in
//   which the book first plays them. A node is its from- and to-square
//   (one character each of square_alphabet), its SAN, a '*' where the
//   position after it has an en passant square in its EPD, then how many
//   children follow: ' ' one, ';' none, '|N ' N. The root is only that
//   count.
// - ends: for each opening, the preorder number of the node where its
//   legal moves end; the openings through a node are those ending within
//   its subtree.
// - lines: each opening's line in a text book (places FILE:LINE), or
//   nothing for an image (places FILE#N).
// - stops: openings an illegal move stopped: [opening, word as e2e4].
// - findings: check's warnings, [opening, "FILE:LINE:COLUMN: warning: ..."].
// - plies, firstMoves: stats' figures, [plies, openings] and [SAN, openings];
//   storedAs0: the openings whose first move is stored as 0 (no move).
// - meetings: where openings reach one position by more than one move
//   order. `classes` gives each node of such a position its class; `at`
//   probe --by-position's answer at a node, by its own move order;
//   `again` the answer in a class's position after a move order no
//   opening follows. An answer is a list of moves [e2e4, SAN, exact,
//   transposed, target, by_other_order]: the target is the preorder
//   number of a node in the position after the move (-1 for a move that
//   is not legal there), by_other_order 1 where the page's moves so far
//   are not that node's own.
// - evals: where the book was analysed, by preorder number, the
//   position after the node's move as the engine judged it: [its
//   evaluation from White's side, the engine's move there in SAN, the
//   depth].
namespace {

// Text as a JSON string that is safe inside a <script> element: quotes,
// backslashes, control characters and <, >, & escaped.
std::string json_string(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

constexpr char square_alphabet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";

std::string number_list(const std::vector<std::uint32_t> &numbers)
{
    std::string out = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(numbers[i]);
    }
    return out + "]";
}

// The openings cut after `max_plies`, in *cut when any is longer; the
// ones to use.
const std::vector<Opening> &cut_openings(const std::vector<Opening> &openings,
                                         std::size_t max_plies, std::vector<Opening> *cut)
{
    if (std::none_of(openings.begin(), openings.end(),
                     [&](const Opening &opening) { return opening.words.size() > max_plies; }))
        return openings;
    *cut = openings;
    for (Opening &opening : *cut) {
        if (opening.words.size() > max_plies) {
            opening.words.resize(max_plies);
            opening.promotions.resize(max_plies);
        }
    }
    return *cut;
}

// The tree of the openings' legal moves, numbered in preorder.
class PageTree {
  public:
    // With `evaluate`, the evaluations known of the nodes' positions too.
    explicit PageTree(const std::vector<Opening> &openings,
                      const PageEvaluator *evaluate = nullptr);

    std::size_t size() const { return node_at_.size(); }
    // The openings through the node of preorder number `at`, in book order.
    std::vector<std::uint32_t> openings_through(std::uint32_t at) const;
    std::uint64_t key(std::uint32_t at) const { return keys_[at]; }
    std::uint32_t end(std::uint32_t opening) const { return preorder_[ends_[opening]]; }
    std::uint32_t subtree_end(std::uint32_t at) const { return subtree_end_[at]; }
    // The board at the node, and the image words from the start to it.
    Board board_at(std::uint32_t at, std::vector<move_word> *words) const;
    // The children of a node, by preorder number, with their moves.
    std::vector<std::pair<std::uint32_t, ChessMove>> children(std::uint32_t at,
                                                              const Board &board) const;
    // The node an opening reaches after `plies` of its legal moves.
    std::uint32_t along(std::uint32_t opening, std::size_t plies) const;
    const std::string &records() const { return records_; }
    // The evals object of the page's data.
    std::string evaluations() const { return "{" + evaluations_ + "}"; }
    std::uint32_t legal_plies(std::uint32_t opening) const { return legal_plies_[opening]; }

  private:
    void number_nodes();

    OpeningTree tree_{false};
    std::vector<OpeningTree::node_id> ends_;
    std::vector<std::uint32_t> legal_plies_;
    std::vector<std::uint32_t> preorder_;                         // by node id
    std::vector<OpeningTree::node_id> node_at_;                   // by preorder number
    std::vector<std::uint32_t> subtree_end_;                      // by preorder number
    std::vector<std::uint64_t> keys_;                             // by preorder number
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_end_; // (end, opening), sorted
    std::string records_;
    const PageEvaluator *evaluate_;
    std::string evaluations_;
};

PageTree::PageTree(const std::vector<Opening> &openings, const PageEvaluator *evaluate)
    : evaluate_(evaluate != nullptr && *evaluate ? evaluate : nullptr)
{
    std::vector<move_key> keys;
    for (const Opening &opening : openings) {
        Replayed replayed = replay_opening(opening);
        keys.clear();
        for (const ChessMove &move : replayed.moves)
            keys.push_back(key_of(move));
        ends_.push_back(tree_.add_line(keys));
        legal_plies_.push_back(static_cast<std::uint32_t>(replayed.moves.size()));
    }
    number_nodes();
    for (std::uint32_t opening = 0; opening < ends_.size(); ++opening)
        by_end_.emplace_back(end(opening), opening);
    std::sort(by_end_.begin(), by_end_.end());
}

// Depth first without recursion, writing each node's record as it is
// numbered.
void PageTree::number_nodes()
{
    struct Pending {
        OpeningTree::node_id node;
        Board before;      // the position the node's move is made in
        PositionKeys keys; // of that position
    };
    preorder_.assign(tree_.size(), 0);
    std::vector<std::uint32_t> parent_at;
    std::vector<Pending> pending;
    Board start;
    set_start_position(&start);
    pending.push_back({OpeningTree::root, start, PositionKeys(start)});
    while (!pending.empty()) {
        Pending current = pending.back();
        pending.pop_back();
        auto at = static_cast<std::uint32_t>(node_at_.size());
        preorder_[current.node] = at;
        node_at_.push_back(current.node);
        Board after = current.before;
        if (current.node != OpeningTree::root) {
            move_key key = tree_.key(current.node);
            ChessMove move =
                known_move(current.before, key_from(key), key_to(key), key_promotion(key));
            make_move(&after, move);
            current.keys.update(current.before, move, after);
            records_ += square_alphabet[key_from(key)];
            records_ += square_alphabet[key_to(key)];
            records_ += san_text(current.before, move, gives_check(after, move));
            if (en_passant_capture_legal(after))
                records_ += '*';
            parent_at.push_back(preorder_[tree_.parent(current.node)]);
        } else {
            parent_at.push_back(0);
        }
        keys_.push_back(current.keys.key());
        PageEvaluation evaluation;
        if (evaluate_ != nullptr && (*evaluate_)(after, &evaluation))
            evaluations_ += (evaluations_.empty() ? "\"" : ",\"") + std::to_string(at) + "\":[" +
                            json_string(evaluation.score) + "," + json_string(evaluation.best) +
                            "," + std::to_string(evaluation.depth) + "]";
        std::vector<OpeningTree::node_id> kids = tree_.children_in_order(current.node);
        for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
            pending.push_back({*kid, after, current.keys});
        if (kids.size() == 1)
            records_ += ' ';
        else if (kids.empty())
            records_ += ';';
        else
            records_ += "|" + std::to_string(kids.size()) + " ";
    }
    subtree_end_.resize(node_at_.size());
    for (std::uint32_t at = 0; at < node_at_.size(); ++at)
        subtree_end_[at] = at + 1;
    for (auto at = static_cast<std::uint32_t>(node_at_.size()); at-- > 1;)
        subtree_end_[parent_at[at]] = std::max(subtree_end_[parent_at[at]], subtree_end_[at]);
}

std::vector<std::uint32_t> PageTree::openings_through(std::uint32_t at) const
{
    auto low = std::lower_bound(by_end_.begin(), by_end_.end(), std::make_pair(at, 0U));
    auto high =
        std::lower_bound(by_end_.begin(), by_end_.end(), std::make_pair(subtree_end_[at], 0U));
    std::vector<std::uint32_t> found;
    for (auto entry = low; entry != high; ++entry)
        found.push_back(entry->second);
    std::sort(found.begin(), found.end());
    return found;
}

Board PageTree::board_at(std::uint32_t at, std::vector<move_word> *words) const
{
    Board board;
    set_start_position(&board);
    words->clear();
    for (move_key key : tree_.line_to(node_at_[at])) {
        make_move(&board, known_move(board, key_from(key), key_to(key), key_promotion(key)));
        words->push_back(make_move_word(static_cast<unsigned>(key_from(key)),
                                        static_cast<unsigned>(key_to(key))));
    }
    return board;
}

std::vector<std::pair<std::uint32_t, ChessMove>> PageTree::children(std::uint32_t at,
                                                                    const Board &board) const
{
    std::vector<std::pair<std::uint32_t, ChessMove>> found;
    for (OpeningTree::node_id kid : tree_.children_in_order(node_at_[at])) {
        move_key key = tree_.key(kid);
        found.emplace_back(preorder_[kid],
                           known_move(board, key_from(key), key_to(key), key_promotion(key)));
    }
    return found;
}

std::uint32_t PageTree::along(std::uint32_t opening, std::size_t plies) const
{
    std::vector<OpeningTree::node_id> nodes;
    tree_.path_to(ends_[opening], &nodes);
    return plies == 0 ? 0 : preorder_[nodes[plies - 1]];
}

// The node an opening reaches by playing `word` from the position of
// `key`, at any ply where it stands there (the start too): the position,
// not the order, is what the page goes on from. -1 when it never does.
long node_after(const PageTree &tree, const Opening &opening, std::uint32_t id, std::uint64_t key,
                move_word word, ChessMove *move)
{
    Replayed replayed = replay_opening(opening);
    Board board;
    set_start_position(&board);
    PositionKeys keys(board);
    for (std::size_t ply = 0; ply < replayed.moves.size(); ++ply) {
        const ChessMove &next = replayed.moves[ply];
        if (keys.key() == key && next.from == word_from(word) && next.to == word_to(word)) {
            *move = next;
            return tree.along(id, ply + 1);
        }
        Board before = board;
        make_move(&board, next);
        keys.update(before, next, board);
    }
    return -1;
}

// Where openings reach one position by more than one move order: the
// nodes of each such position (a class), and probe --by-position's
// answer there, from book_continuations on the openings that reach it.
class MeetingPoints {
  public:
    MeetingPoints(const std::vector<Opening> &openings, const PageTree &tree);
    std::string json() const;

  private:
    struct Reached {
        std::vector<Opening> openings;   // those through the class's nodes, in book order
        std::vector<std::uint32_t> ids;  // their numbers in the book
        std::vector<FirstReach> reaches; // where each first stands on the position
    };
    Reached reached(std::uint32_t position_class) const;
    std::string answer(const Reached &reached, std::uint32_t at, bool by_this_order,
                       const std::vector<move_word> &probed,
                       std::vector<std::pair<std::uint32_t, std::vector<move_word>>> *onward) const;
    void follow_other_orders(std::vector<std::pair<std::uint32_t, std::vector<move_word>>> pending);

    const std::vector<Opening> &openings_;
    const PageTree &tree_;
    std::unordered_map<std::uint32_t, std::uint32_t> class_of_;
    std::vector<std::vector<std::uint32_t>> class_nodes_;
    std::unordered_map<std::uint32_t, std::string> at_;    // by node
    std::unordered_map<std::uint32_t, std::string> again_; // by class
};

MeetingPoints::MeetingPoints(const std::vector<Opening> &openings, const PageTree &tree)
    : openings_(openings), tree_(tree)
{
    // The nodes by their positions' keys, in preorder within a key.
    std::vector<std::uint32_t> by_key(tree.size());
    for (std::uint32_t at = 0; at < tree.size(); ++at)
        by_key[at] = at;
    std::sort(by_key.begin(), by_key.end(), [&tree](std::uint32_t a, std::uint32_t b) {
        return tree.key(a) != tree.key(b) ? tree.key(a) < tree.key(b) : a < b;
    });
    for (std::size_t first = 0; first < by_key.size();) {
        std::size_t last = first;
        while (last < by_key.size() && tree.key(by_key[last]) == tree.key(by_key[first]))
            ++last;
        if (last - first > 1) {
            auto position_class = static_cast<std::uint32_t>(class_nodes_.size());
            class_nodes_.emplace_back();
            for (std::size_t i = first; i < last; ++i) {
                class_nodes_.back().push_back(by_key[i]);
                class_of_[by_key[i]] = position_class;
            }
        }
        first = last;
    }
    std::vector<std::pair<std::uint32_t, std::vector<move_word>>> onward;
    for (std::uint32_t position_class = 0; position_class < class_nodes_.size(); ++position_class) {
        Reached openings_there = reached(position_class);
        for (std::uint32_t at : class_nodes_[position_class]) {
            std::vector<move_word> words;
            tree.board_at(at, &words);
            at_[at] = answer(openings_there, at, true, words, &onward);
        }
    }
    follow_other_orders(std::move(onward));
}

MeetingPoints::Reached MeetingPoints::reached(std::uint32_t position_class) const
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t at : class_nodes_[position_class]) {
        std::vector<std::uint32_t> through = tree_.openings_through(at);
        ids.insert(ids.end(), through.begin(), through.end());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Reached found;
    for (std::uint32_t id : ids)
        found.openings.push_back(openings_[id]);
    found.ids = std::move(ids);
    found.reaches = first_reaches(found.openings, tree_.key(class_nodes_[position_class].front()));
    return found;
}

// The answer at node `at` (by its own move order, or by `probed`, one no
// opening follows), as the page's list of moves; the moves that lead on
// by another move order go to *onward.
std::string
MeetingPoints::answer(const Reached &reached, std::uint32_t at, bool by_this_order,
                      const std::vector<move_word> &probed,
                      std::vector<std::pair<std::uint32_t, std::vector<move_word>>> *onward) const
{
    std::vector<move_word> words;
    Board board = tree_.board_at(at, &words);
    std::uint64_t key = tree_.key(at);
    std::vector<Continuation> found = book_continuations(reached.openings, probed, reached.reaches);
    std::vector<std::pair<std::uint32_t, ChessMove>> kids = tree_.children(at, board);
    std::string out = "[";
    for (const Continuation &continuation : found) {
        long target = -1;
        ChessMove move{};
        bool other_order = !by_this_order;
        for (const auto &kid : kids)
            if (kid.second.from == word_from(continuation.word) &&
                kid.second.to == word_to(continuation.word)) {
                target = kid.first;
                move = kid.second;
                break;
            }
        if (target < 0) {
            // Where the first opening that plays it from this position
            // goes with it.
            std::uint32_t opening = reached.ids[continuation.first];
            target = node_after(tree_, openings_[opening], opening, key, continuation.word, &move);
            other_order = true;
        }
        if (out.size() > 1)
            out += ',';
        out += "[\"" + move_text(continuation.word) + "\",\"" +
               (target >= 0 ? san_text(board, move) : std::string()) + "\"," +
               std::to_string(continuation.exact) + "," + std::to_string(continuation.transposed) +
               "," + std::to_string(target) + "," + (other_order ? "1" : "0") + "]";
        if (target >= 0 && other_order) {
            std::vector<move_word> next = probed;
            next.push_back(continuation.word);
            onward->emplace_back(static_cast<std::uint32_t>(target), std::move(next));
        }
    }
    return out + "]";
}

// Positions a move order no opening follows leads to. The page goes on
// from such a position with the moves of a node in it, and so through
// that node's subtree; where the subtree holds a node of a position that
// openings reach by several orders, probe's answer after such an order is
// asked for once for that position, and the moves it lists by other
// orders lead on in turn.
void MeetingPoints::follow_other_orders(
    std::vector<std::pair<std::uint32_t, std::vector<move_word>>> pending)
{
    std::vector<std::uint32_t> shared;
    for (const auto &entry : class_of_)
        shared.push_back(entry.first);
    std::sort(shared.begin(), shared.end());
    std::vector<bool> walked(tree_.size(), false);
    while (!pending.empty()) {
        std::uint32_t at = pending.back().first;
        std::vector<move_word> probed = std::move(pending.back().second);
        pending.pop_back();
        if (walked[at])
            continue;
        std::uint32_t end = tree_.subtree_end(at);
        for (std::uint32_t node = at; node < end; ++node)
            walked[node] = true;
        std::vector<move_word> to_at;
        tree_.board_at(at, &to_at);
        for (auto node = std::lower_bound(shared.begin(), shared.end(), at);
             node != shared.end() && *node < end; ++node) {
            std::uint32_t position_class = class_of_.at(*node);
            if (again_.count(position_class) != 0)
                continue;
            std::vector<move_word> words;
            tree_.board_at(*node, &words);
            std::vector<move_word> path = probed;
            path.insert(path.end(), words.begin() + static_cast<std::ptrdiff_t>(to_at.size()),
                        words.end());
            again_[position_class] = answer(reached(position_class), *node, false, path, &pending);
        }
    }
}

std::string MeetingPoints::json() const
{
    auto object = [](const std::unordered_map<std::uint32_t, std::string> &entries) {
        std::vector<std::pair<std::uint32_t, std::string>> sorted(entries.begin(), entries.end());
        std::sort(sorted.begin(), sorted.end());
        std::string out = "{";
        for (const auto &entry : sorted) {
            if (out.size() > 1)
                out += ',';
            out += "\"" + std::to_string(entry.first) + "\":" + entry.second;
        }
        return out + "}";
    };
    std::unordered_map<std::uint32_t, std::string> classes;
    for (const auto &entry : class_of_)
        classes[entry.first] = std::to_string(entry.second);
    return "{\"classes\":" + object(classes) + ",\"at\":" + object(at_) +
           ",\"again\":" + object(again_) + "}";
}

// Each opening's line, its illegal move and check's findings.
std::string openings_json(const PageBook &book, const std::vector<Opening> &openings,
                          const PageTree &tree)
{
    std::vector<std::uint32_t> ends, lines;
    std::string stops = "[";
    // Each opening's name (its "!" text), or none at all where none has one.
    std::string names = "[";
    bool named = false;
    for (std::uint32_t opening = 0; opening < openings.size(); ++opening) {
        std::string name = opening_name(openings[opening]);
        named = named || !name.empty();
        names += (opening > 0 ? "," : "") + json_string(name);
        ends.push_back(tree.end(opening));
        lines.push_back(static_cast<std::uint32_t>(openings[opening].line));
        std::uint32_t legal = tree.legal_plies(opening);
        const std::vector<move_word> &words = openings[opening].words;
        if (legal < words.size() && words[legal] != 0)
            stops += (stops.size() > 1 ? ",[" : "[") + std::to_string(opening) + "," +
                     json_string(move_text(words[legal])) + "]";
    }
    std::string findings = "[";
    if (book.findings != nullptr) {
        for (const Diagnostic &diagnostic : *book.findings) {
            if (diagnostic.kind == diagnostic_note)
                continue;
            // The opening whose first move is the last at or before it.
            auto after = std::upper_bound(
                openings.begin(), openings.end(), diagnostic.line,
                [](std::size_t line, const Opening &opening) { return line < opening.line; });
            if (after == openings.begin())
                continue;
            auto opening = static_cast<std::size_t>(after - openings.begin() - 1);
            std::string text = format_diagnostic(book.name, diagnostic);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            findings += (findings.size() > 1 ? ",[" : "[") + std::to_string(opening) + "," +
                        json_string(text) + "]";
        }
    }
    bool image = !openings.empty() && openings.front().line == 0;
    return "\"ends\":" + number_list(ends) + ",\"lines\":" + (image ? "[]" : number_list(lines)) +
           ",\"names\":" + (named ? names + "]" : "[]") + ",\"stops\":" + stops +
           "],\"findings\":" + findings + "]";
}

// stats' figures: how many openings have each number of plies, and the
// first moves, most played first.
std::string figures_json(const BookFigures &figures)
{
    std::vector<long> plies = figures.plies;
    std::sort(plies.begin(), plies.end());
    std::string lengths = "[";
    for (std::size_t first = 0; first < plies.size();) {
        std::size_t last = first;
        while (last < plies.size() && plies[last] == plies[first])
            ++last;
        lengths += (lengths.size() > 1 ? ",[" : "[") + std::to_string(plies[first]) + "," +
                   std::to_string(last - first) + "]";
        first = last;
    }
    NamedFirstMoves named = named_first_moves(figures);
    std::string first_moves = "[";
    for (const auto &entry : named.moves)
        first_moves += (first_moves.size() > 1 ? ",[" : "[") + json_string(entry.first) + "," +
                       std::to_string(entry.second) + "]";
    return "\"plies\":" + lengths + "],\"firstMoves\":" + first_moves +
           "],\"storedAs0\":" + std::to_string(named.stored_as_0);
}

void append_source(const char *const *chunks, std::string *out)
{
    for (; *chunks != nullptr; ++chunks)
        *out += *chunks;
}

// The page's template with its title, style and script filled in, up to
// where the data goes; the template after the data goes to *rest. Each
// mark is filled where the template has it, so that no text put in (a
// file named @DATA@.book) is ever read as a mark.
std::string filled_template(const std::string &name, std::string *rest)
{
    std::string page, style, script;
    append_source(page_html_source, &page);
    append_source(page_css_source, &style);
    append_source(page_rules_source, &script);
    script += "\n";
    append_source(page_js_source, &script);
    std::string title;
    for (char c : name)
        title += c == '<'   ? std::string("&lt;")
                 : c == '&' ? std::string("&amp;")
                            : std::string(1, c);
    const std::pair<const char *, const std::string *> marks[] = {
        {"@TITLE@", &title}, {"@STYLE@", &style}, {"@SCRIPT@", &script}, {"@DATA@", nullptr}};
    std::string filled;
    std::string *out = &filled;
    for (std::size_t at = 0; at < page.size();) {
        std::size_t next = page.size();
        const std::pair<const char *, const std::string *> *found = nullptr;
        for (const auto &mark : marks) {
            std::size_t where = page.find(mark.first, at);
            if (where < next) {
                next = where;
                found = &mark;
            }
        }
        *out += page.substr(at, next - at);
        if (found == nullptr)
            break;
        at = next + std::string(found->first).size();
        if (found->second != nullptr)
            *out += *found->second;
        else
            out = rest;
    }
    return filled;
}

} // namespace

std::string html_page(const PageBook &book, std::vector<StoppedOpening> *stopped)
{
    std::string rest;
    std::string page = filled_template(book.name, &rest);

    // The data appended in place: the tree of a large book runs to tens
    // of MB, and what made it is let go before the page is handed on.
    {
        std::vector<Opening> cut;
        const std::vector<Opening> &openings = cut_openings(*book.openings, book.max_plies, &cut);
        PageTree tree(openings, &book.evaluate);
        for (std::uint32_t opening = 0; opening < openings.size(); ++opening)
            if (tree.legal_plies(opening) < openings[opening].words.size())
                stopped->push_back({opening, tree.legal_plies(opening)});
        MeetingPoints meetings(openings, tree);
        page.reserve(page.size() + tree.records().size() + 64 * openings.size() + rest.size());
        page += "{\"name\":" + json_string(book.name);
        // The records' characters (square_alphabet, SAN, the marks) need
        // no escaping.
        page += ",\"tree\":\"";
        page += tree.records();
        page += "\",";
        page += openings_json(book, openings, tree);
        page += ",";
        page += figures_json(*book.figures);
        page += ",\"meetings\":";
        page += meetings.json();
        page += ",\"evals\":";
        page += tree.evaluations();
        page += "}";
    }
    page += rest;
    return page;
}
