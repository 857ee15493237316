# Completion for qwj2-flash in bash: commands, options, module and model
# names, the serial ports present, and file names where an option takes a
# file. Installed as /usr/share/bash-completion/completions/qwj2-flash, where
# bash-completion loads it the first time qwj2-flash is completed; sourcing
# it by hand works as well, since it needs nothing from bash-completion.

# The serial ports present, one a line: the program being completed lists
# them without opening any; a program that cannot (not found, too old) leaves
# the device names that exist.
_qwj2_flash_ports()
{
    local program=${COMP_WORDS[0]} paths
    [[ $program == */* && -x $program ]] || program=qwj2-flash
    if ! paths=$("$program" ports --paths 2>/dev/null); then
        paths=$(compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'; compgen -G '/dev/ttyS*')
    fi
    printf '%s\n' "$paths"
}

# COMPREPLY: the words of $1 (or, with -f, the file names) that begin with
# $cur; one a line, so names with spaces stay whole.
_qwj2_flash_reply()
{
    if [[ $1 == -f ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    else
        local IFS=$' \t\n'
        mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
    fi
}

_qwj2_flash()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--port=/dev/tty" at the "=": complete the value.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    # The command (and the settings subcommand) so far, passing over the
    # values of the options that take one.
    local command= sub= word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --port | --model | --modules | --on-error | --log | --trace | --finish)
                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                ((i++))
                ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                elif [[ ($command == settings || $command == help) && -z $sub ]]; then
                    sub=$word
                fi
                ;;
        esac
    done

    # The value of an option.
    case $prev in
        --port)
            _qwj2_flash_reply "$(_qwj2_flash_ports)"
            return
            ;;
        --model | -model)
            if [[ $prev == --model || $command == program ]]; then
                # Taken in any letter case.
                cur=${cur^^} _qwj2_flash_reply "R410 R420 R430 R440 R450"
                return
            fi
            ;;
        --modules)
            # A comma-separated list: complete its last name.
            local done= name names=
            [[ $cur == *,* ]] && done=${cur%,*},
            for name in main dsp video vxp velmo; do
                [[ ,$done == *,$name,* ]] || names+=" $done$name"
            done
            _qwj2_flash_reply "$names"
            return
            ;;
        --on-error)
            _qwj2_flash_reply "ask retry skip abort"
            return
            ;;
        --log | --trace | --finish)
            _qwj2_flash_reply -f
            return
            ;;
    esac

    # -q, -v and --help go with every command, and before it.
    local options="-q --quiet -v --verbose -h --help"
    case $command in
        '') options+=" --version" ;;
        ports) options+=" --json --paths" ;;
        detect) options+=" --port --all --model --json --log --trace" ;;
        update) options+=" --port --all --modules --yes --finish --json --on-error --log --trace" ;;
        program) options+=" --port --all --yes --finish --json --on-error --log --trace" ;;
        settings) options+=" --port --json --log --trace" ;;
    esac

    if [[ $cur == -* ]]; then
        if [[ $command == program ]]; then
            options+=" -mcu -dsp -dx740 -kd510 -kd550 -kd560-mcu -kd560-vxp -kd570 -uart -velmo"
            options+=" -fast -pages -log-settings -model"
        fi
        _qwj2_flash_reply "$options"
        return
    fi

    case $command in
        '')
            _qwj2_flash_reply "ports detect update program settings help"
            ;;
        help)
            # "help COMMAND": that command's help.
            [[ -z $sub ]] && _qwj2_flash_reply "ports detect update program settings"
            ;;
        settings)
            if [[ -z $sub ]]; then
                _qwj2_flash_reply "save restore"
            else
                _qwj2_flash_reply -f
            fi
            ;;
        program)
            # The image files of the module options; -pages takes a number,
            # -mcu's second word a configuration word, NULL skips an image.
            if [[ $prev != -pages ]]; then
                _qwj2_flash_reply -f
                [[ NULL == "$cur"* ]] && COMPREPLY+=(NULL)
            fi
            ;;
    esac
}

complete -F _qwj2_flash qwj2-flash
