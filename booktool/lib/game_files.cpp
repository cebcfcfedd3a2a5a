#include "booktool/lib/game_files.h"

bool read_game_files(const std::vector<Input> &inputs, const PgnReadOptions &options,
                     const std::function<void(const PgnGame &game, std::size_t input)> &take,
                     std::size_t *failed)
{
    PgnGame game;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        *failed = index;
        unique_file owned;
        std::FILE *file = open_input(inputs[index], &owned);
        if (file == nullptr)
            return false;
        PgnLexer lexer(file);
        PgnGameReader reader(lexer, options);
        while (reader.next(&game))
            take(game, index);
        if (lexer.read_failed())
            return false;
    }
    return true;
}
