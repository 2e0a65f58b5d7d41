# bash completion for zelvar-cli: its commands, the options of each command and the files it
# takes (scripts *.dat, text patches *.ztp, PO and CSV files, folders). The commands and options
# are read from the program's own --help, so that they follow the program.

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

    if [[ -z $command ]]; then
        local commands
        commands=$("$program" --help 2>/dev/null |
            sed -n 's/^  zelvar-cli \([a-z][a-z-]*\).*/\1/p')
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return 0
    fi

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
        -o)
            case $command in
                extract | import) _zelvar_cli_files "$cur" ztp ;;
                apply) _zelvar_cli_files "$cur" dat ;;
                export) _zelvar_cli_files "$cur" po csv ;;
                *) _zelvar_cli_files "$cur" dat ztp po csv ;;
            esac
            return 0
            ;;
        -j | --jobs | --language)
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

    case $command in
        apply | check) _zelvar_cli_files "$cur" dat ztp ;;
        export) _zelvar_cli_files "$cur" dat ztp ;;
        import) _zelvar_cli_files "$cur" dat po csv ;;
        *) _zelvar_cli_files "$cur" dat ;;
    esac
    return 0
}

complete -F _zelvar_cli zelvar-cli
