# bash completion for booktool: its commands, each command's options, and
# file names for the rest. The commands and options are those of booktool's
# command table (booktool/commands/command_table.cpp); a test holds the two
# against each other.
_booktool()
{
    local cur prev commands options
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    commands="dump check convert import merge fix prune results export probe stats analyse --help --version"
    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    case ${COMP_WORDS[1]} in
        dump) options="--help" ;;
        check) options="--transpositions --help" ;;
        convert) options="-o --help" ;;
        import) options="--max-ply --min-games --variations --keep-duplicates --min-score --min-elo --player --jobs -q --quiet -o --help" ;;
        merge) options="-o --help" ;;
        fix) options="--keep-image --diff -o --help" ;;
        prune) options="--engine --below --min-games --diff -o -f --help" ;;
        results) options="--engine --min-games --image -f --help" ;;
        export) options="--image --format --max-ply --variations --unique --cache -o --help" ;;
        probe) options="--image -f --by-position --fen --help" ;;
        stats) options="--image --help" ;;
        analyse) options="--engine --option --nodes --depth --movetime --timeout --max-ply --threshold --jobs --format --cache --no-cache -q --quiet --help" ;;
        *) options="" ;;
    esac
    if [[ $prev == --format && ${COMP_WORDS[1]} == analyse ]]; then
        COMPREPLY=($(compgen -W "text epd" -- "$cur"))
        return
    fi
    if [[ $prev == --format ]]; then
        COMPREPLY=($(compgen -W "pgn tree epd html" -- "$cur"))
        return
    fi
    if [[ $prev == --engine && ${COMP_WORDS[1]} == analyse ]]; then
        COMPREPLY=($(compgen -c -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _booktool booktool
