# bash completion for zelvar-cli: its commands ("help" and, after it, the commands again), the
# options of each command and the files each position takes (scripts *.dat, text patches *.ztp,
# PO and CSV files, game projects *.zgp, folders; any file for the boot executable and its
# table). The commands, their options and the options that take a value are read from the
# program's own --help, so that they follow the program.

# The files among the completions of the word being typed whose extension is one of "$@", and
# every folder.
_zelvar_cli_files()
{
    local cur=$1
    shift
    local path extension
    local IFS=$'\n'
    for path in $(compgen -f -- "$cur"); do
        if [[ -d $path ]]; then
            COMPREPLY+=("$path")
            continue
        fi
        for extension in "$@"; do
            if [[ $path == *."$extension" ]]; then
                COMPREPLY+=("$path")
                break
            fi
        done
    done
    compopt -o filenames 2>/dev/null
}

# Every file and folder among the completions of the word being typed.
_zelvar_cli_any_file()
{
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
    compopt -o filenames 2>/dev/null
}

_zelvar_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()

    # The command is the first word after the program that is no option.
    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    local commands
    if [[ -z $command || $command == help ]]; then
        # A command with two usage lines (boot-replace) is offered once.
        commands=$("$program" --help 2>/dev/null |
            sed -n 's/^  zelvar-cli \([a-z][a-z-]*\).*/\1/p' | awk '!seen[$0]++')
    fi
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "help $commands --help --version" -- "$cur"))
        return 0
    fi
    # "help COMMAND": the command names, once.
    if [[ $command == help ]]; then
        ((COMP_CWORD == i + 1)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return 0
    fi

    # The options of the command that take a value, as its --help shows them ("--at <offset>",
    # "-j, --jobs <N>"); the known ones should the program not answer.
    local valued
    valued=" $("$program" "$command" --help 2>/dev/null | sed -n '/^Options:/,$p' |
        grep -o -- '^ *-[-a-zA-Z, ]*<' | grep -o -- '--*[a-zA-Z][-a-zA-Z]*' | tr '\n' ' ') "
    [[ $valued == "  " ]] &&
        valued=" -o --codec --source-codec --format --out-dir -j --jobs --language --at --table --glossary --substitutes "

    # The position of the word among the files after the command: options and their values
    # are no files.
    local position=0 j
    for ((j = i + 1; j < COMP_CWORD; j++)); do
        case ${COMP_WORDS[j]} in
            -?*) [[ $valued == *" ${COMP_WORDS[j]} "* ]] && ((j++)) ;;
            *) ((position++)) ;;
        esac
    done

    case $prev in
        --codec | --source-codec)
            COMPREPLY=($(compgen -W "Shift-JIS CP1251" -- "$cur"))
            return 0
            ;;
        --format)
            COMPREPLY=($(compgen -W "po csv" -- "$cur"))
            return 0
            ;;
        --out-dir)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --table)
            _zelvar_cli_any_file "$cur"
            return 0
            ;;
        --glossary | --substitutes)
            _zelvar_cli_files "$cur" csv
            return 0
            ;;
        -o)
            case $command in
                boot-replace) _zelvar_cli_any_file "$cur" ;;
                extract | import | migrate) _zelvar_cli_files "$cur" ztp ;;
                apply) _zelvar_cli_files "$cur" dat ;;
                export) _zelvar_cli_files "$cur" po csv ;;
                *) _zelvar_cli_files "$cur" dat ztp po csv ;;
            esac
            return 0
            ;;
        -j | --jobs | --language | --at)
            return 0
            ;;
    esac

    if [[ $cur == -* ]]; then
        local options
        options=$("$program" "$command" --help 2>/dev/null |
            sed -n '/^Options:/,$p' | grep -o -- '^ *-[-a-zA-Z, ]*' | grep -o -- '--*[a-zA-Z][-a-zA-Z]*')
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    # The first file is a script (the boot executable, a game project or its folders for the
    # commands that take those); after it, more scripts or the companion the command takes.
    case $command:$position in
        boot-replace:0) _zelvar_cli_any_file "$cur" ;;
        boot-replace:*) ;; # the text to write
        status:0 | build:0) _zelvar_cli_files "$cur" zgp ;;
        status:* | build:*) _zelvar_cli_files "$cur" ;;
        qa:*) _zelvar_cli_files "$cur" dat zgp ;;
        migrate:1) _zelvar_cli_files "$cur" ztp ;;
        migrate:*) _zelvar_cli_files "$cur" dat ;;
        *:0) _zelvar_cli_files "$cur" dat ;;
        apply:* | check:* | export:*) _zelvar_cli_files "$cur" dat ztp ;;
        import:*) _zelvar_cli_files "$cur" dat po csv ;;
        *) _zelvar_cli_files "$cur" dat ;;
    esac
    return 0
}

complete -F _zelvar_cli zelvar-cli
