// booktool import: the lines of play of PGN games as a text book.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "book_text.h"
#include "book_types.h"
#include "cli.h"
#include "commands.h"
#include "opening_tree.h"
#include "pgn_reader.h"

namespace {

struct ImportOptions {
    PgnReadOptions read;
    long min_games = 1;
    bool keep_duplicates = false;
    std::string output; // empty: standard output
};

// Where a line came from, for its "!" line.
struct LineSource {
    std::uint32_t input;
    std::uint32_t game; // index into the games' descriptions
    std::size_t line;
};

// PGN writes "?" for a value that is not known, so it is treated like a missing tag.
bool known(std::string_view value)
{
    return !value.empty() && value != "?";
}

// Appends "White - Black; Event; ECO Opening", from the tags a game has.
void describe_game(const PgnGame &game, std::string *out)
{
    // The text already holds the descriptions of earlier games; from this mark add_part can tell
    // whether the current one has a part yet and needs a separator.
    std::size_t start = out->size();
    std::string &text = *out;
    auto add_part = [&](std::string_view part) {
        if (text.size() > start)
            text += "; ";
        text += part;
    };
    // The tags looked at, in one pass; the first of each name counts.
    std::string_view white, black, event, eco, opening;
    std::size_t at = 0;
    std::string_view name, value;
    while (game.next_tag(&at, &name, &value)) {
        std::string_view *wanted = name == "White"     ? &white
                                   : name == "Black"   ? &black
                                   : name == "Event"   ? &event
                                   : name == "ECO"     ? &eco
                                   : name == "Opening" ? &opening
                                                       : nullptr;
        // A default string_view has a null data pointer, which marks a tag not yet seen. Testing
        // for an empty value instead would let a later tag replace an empty first one.
        if (wanted != nullptr && wanted->data() == nullptr)
            *wanted = value;
    }
    // One known player is enough; the other is then shown as "?", as in "A - ?".
    if (known(white) || known(black)) {
        add_part(known(white) ? white : "?");
        text.append(" - ").append(known(black) ? black : "?");
    }
    if (known(event))
        add_part(event);
    if (known(eco) && known(opening)) {
        add_part(eco);
        text.append(" ").append(opening);
    } else if (known(eco) || known(opening)) {
        add_part(known(eco) ? eco : opening);
    }
}

// Everything the import gathers before it writes.
struct Gathered {
    // counted says whether the tree keeps counts of the lines through its nodes.
    explicit Gathered(bool counted) : tree(counted) {}
    OpeningTree tree;
    // Runs parallel to sources: entry i of both belongs to the same line, so they must be added to
    // together.
    std::vector<OpeningTree::node_id> ends;
    std::vector<LineSource> sources;
    // The games' descriptions one after the other, and where each starts:
    // one allocation for them all.
    std::string descriptions;
    // Holds one entry more than there are games, so the end of a description is the start of the
    // next. Descriptions of 10 and 5 characters give 0, 10, 15, and game 1 is the 5 characters
    // from 10.
    std::vector<std::size_t> description_starts{0};
    std::string_view description(std::uint32_t game) const
    {
        // The view points into descriptions and is valid only until more text is added, so it is
        // for use once gathering is over.
        return std::string_view(descriptions)
            .substr(description_starts[game],
                    description_starts[game + 1] - description_starts[game]);
    }
    bool skipped = false;
};

void gather_game(const PgnGame &game, std::uint32_t input, const std::string &name,
                 Gathered *gathered)
{
    // A skipped game adds neither lines nor a description; it is reported and later turns the exit
    // status to 1.
    if (game.skipped) {
        std::fputs(format_diagnostic(name, game.skip).c_str(), stderr);
        gathered->skipped = true;
        return;
    }
    std::fputs(format_diagnostics(name, game.warnings).c_str(), stderr);
    // Taken before the new end is pushed, when the size less one is the number of games described
    // so far, and so this game's index.
    auto description = static_cast<std::uint32_t>(gathered->description_starts.size() - 1);
    describe_game(game, &gathered->descriptions);
    gathered->description_starts.push_back(gathered->descriptions.size());
    std::vector<move_key> keys;
    // A game can give several lines, and all of them share its one description.
    for (const PgnLine &line : game.lines) {
        keys.clear();
        for (const ChessMove &move : line.moves)
            keys.push_back(key_of(move));
        gathered->ends.push_back(gathered->tree.add_line(keys));
        gathered->sources.push_back(LineSource{input, description, line.line});
    }
}

// The move as the book writes it, into `text`; its length (4, or 5 with
// a promotion letter).
std::size_t coordinate_of_key(move_key key, char text[5])
{
    // The text gets no terminating zero, so callers must use the returned length.
    int from = key_from(key), to = key_to(key);
    text[0] = static_cast<char>('a' + file_of(from));
    text[1] = static_cast<char>('1' + rank_of(from));
    text[2] = static_cast<char>('a' + file_of(to));
    text[3] = static_cast<char>('1' + rank_of(to));
    piece_type promotion = key_promotion(key);
    if (promotion == no_piece)
        return 4;
    // Indexed by the piece type itself, so the letters must stay in the order of that enum. The
    // "?" only fills place 0.
    text[4] = "?pnbrqk"[promotion];
    return 5;
}

void write_book(const Gathered &gathered, const std::vector<KeptLine> &kept,
                const std::vector<Input> &inputs, ResultWriter *writer)
{
    std::string book;
    std::vector<move_key> keys;
    for (const KeptLine &line : kept) {
        // The tree stores only shared nodes, so the moves of a line are recovered from the node
        // where it ends.
        gathered.tree.line_to(line.end, &keys);
        OpeningText opening(&book);
        char text[5];
        for (move_key key : keys)
            opening.add_move(text, coordinate_of_key(key, text));
        const LineSource &source = gathered.sources[line.index];
        // Makes a note such as "games.pgn:12 A - B; Event", which leads back to the line's place
        // in its input.
        std::string note = inputs[source.input].name + ":" + std::to_string(source.line);
        std::string_view game = gathered.description(source.game);
        if (!game.empty())
            note.append(" ").append(game);
        opening.close(note);
        // Tested after an opening is closed, so each block handed on ends with a whole opening.
        if (book.size() >= std::size_t{16} * 1024) {
            writer->put(book);
            book.clear();
        }
    }
    writer->put(book);
}

bool parse_import_options(const Arguments &arguments, ImportOptions *options, std::string *error)
{
    for (const Option &option : arguments.options) {
        if (option.name == "--max-ply") {
            if (!count_option(option, 1, &options->read.max_ply, error))
                return false;
        } else if (option.name == "--min-games") {
            if (!count_option(option, 1, &options->min_games, error))
                return false;
        } else if (option.name == "--variations") {
            options->read.variations = true;
        } else if (option.name == "--keep-duplicates") {
            options->keep_duplicates = true;
        } else {
            options->output = option.value;
        }
    }
    return true;
}

} // namespace

int import_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    ImportOptions options;
    if (!parse_arguments(args,
                         {{"--max-ply", true},
                          {"--min-games", true},
                          {"--variations", false},
                          {"--keep-duplicates", false},
                          {"-o", true}},
                         &arguments, &error) ||
        !parse_import_options(arguments, &options, &error))
        return usage_error(error);
    // Without operands the import reads "-", standard input.
    if (arguments.operands.empty())
        arguments.operands.push_back("-");
    std::vector<Input> inputs;
    for (const std::string &operand : arguments.operands)
        inputs.push_back(input_named(operand));

    // Counts are needed only to apply a minimum above 1, so the tree goes without them otherwise.
    Gathered gathered(options.min_games > 1);
    for (std::uint32_t index = 0; index < inputs.size(); ++index) {
        const Input &input = inputs[index];
        // Declared inside the loop so that whatever it holds is released before the next input is
        // opened.
        unique_file owned;
        std::FILE *file = open_input(input, &owned);
        if (file == nullptr) {
            say_cannot_read(input);
            return 2;
        }
        PgnLexer lexer(file);
        PgnGameReader reader(lexer, options.read);
        PgnGame game;
        while (reader.next(&game))
            gather_game(game, index, input.name, &gathered);
        // The reader stops in the same way at the end of the input and at a read error, so the
        // lexer has to be asked which it was. Otherwise a cut-off file would pass for a complete
        // one.
        if (lexer.read_failed()) {
            say_cannot_read(input);
            return 2;
        }
    }

    std::vector<KeptLine> kept =
        select_lines(gathered.tree, gathered.ends, static_cast<std::uint32_t>(options.min_games),
                     options.keep_duplicates);
    // Checked before the writer is made, so an import that is too large writes no book.
    if (kept.size() > static_cast<std::size_t>(opening_count_max)) {
        std::fprintf(stderr,
                     "booktool: the import gives %zu openings, more than the %d a book can hold; "
                     "cut the lines with --max-ply or --min-games\n",
                     kept.size(), opening_count_max);
        return 1;
    }
    ResultWriter writer(options.output);
    write_book(gathered, kept, inputs, &writer);
    if (!writer.commit())
        return 2;
    // Skipped games give status 1 although the book of the remaining games has been written.
    return gathered.skipped ? 1 : 0;
}
