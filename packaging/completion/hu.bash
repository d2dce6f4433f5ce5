# bash completion of the head unit programs and stand-ins: their options, the commands of
# those that take one, and the values of the options that take a few known ones.
# Installed once per program, under its name, so that bash-completion finds it on first use.

# Every option of a program, as its usage text lists them ("=": the value follows it).
_hu_options() {
    case $1 in
        cfgshell) echo --noconnect --setstate= --exitonerror --help ;;
        FlashTerm) echo -p -R -l -t -B -F -S -P -f -h ;;
        FlashClient) echo -w -s -S -P -r -n -p -i ;;
        hdrx-adv748x) echo -v ;;
        iplcheck) echo -v -p -d ;;
        plugctl) echo --n --h --Q -s -p -t -q -h -ic -ie -is -iv -n ;;
        sysetsrvora)
            echo --data-dir= --state= --help --refuse-store --fail-reload --io-failure \
                --page-failure --delay= --drop-after= --no-answer= ;;
        adv748x_chip) echo -a ;;
        slogger) echo -o ;;
        sloginfo) echo -f -o -l ;;
        hddec-client) echo --help -h -t -n ;;
        mkipl) echo -s -x -c -w -f ;;
    esac
}

# The commands of a program that takes one as its first word.
_hu_commands() {
    case $1 in
        vwdtool) echo info dump add wait remove historyscreenshot ;;
        adv748xctl) echo set get latch fail journal mhl ;;
        hddec-client) echo devices source lanes output rxflag status events wait help ;;
    esac
}

_hu_complete() {
    local program=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local option=$prev words=
    COMPREPLY=()
    # "--state=Re" reaches us as three words: "--state", "=", "Re".
    if [ "$prev" = = ] && [ "$COMP_CWORD" -ge 2 ]; then option=${COMP_WORDS[COMP_CWORD - 2]}=; fi
    [ "$cur" = = ] && { option=$prev=; cur=; }

    case $program:$option in
        FlashTerm:-p | FlashTerm:-l | iplcheck:-p | slogger:-o | sloginfo:-l)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
        sysetsrvora:--data-dir=) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
        sysetsrvora:--state=) words="Unloaded ReadOnly FullyOperable" ;;
        sysetsrvora:--no-answer=) words="trigger store storageinfo reload actionlog versioninfo" ;;
        adv748x_chip:-a | adv748xctl:set | adv748xctl:get | adv748xctl:latch | adv748xctl:fail)
            words="io rep hdmi cbus cec cp txa txb dll edid infoframe sdp" ;;
        adv748xctl:mhl) words="connect disconnect seq answer caps send send-now flush fifo" ;;
        adv748xctl:journal) words=clear ;;
        mkipl:-x | mkipl:-c) words="fallback secondary primary" ;;
    esac
    if [ -z "$words" ]; then
        local first=${COMP_WORDS[1]:-}
        case $program in
            # The tool comes first; its control options after it.
            plugctl) [ "$COMP_CWORD" = 1 ] && words="--n --h --Q" || words="-s -p -t -q -h -ic -ie -is -iv" ;;
            # Options belong to "wait", or stand alone.
            hddec-client)
                if [ "$COMP_CWORD" = 1 ]; then words="$(_hu_commands "$program") --help -h"
                elif [ "$first" = wait ]; then words="-t -n"; fi ;;
            *)
                words=$(_hu_options "$program")
                [ "$COMP_CWORD" = 1 ] && words="$words $(_hu_commands "$program")" ;;
        esac
        # Operands are files for the programs that read or write one.
        case $program in
            iplcheck | mkipl | vwdtool) [[ $cur != -* ]] && [ "$COMP_CWORD" -gt 1 ] && {
                mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return; } ;;
        esac
    fi
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    # An option that takes its value after "=" leaves no space behind it.
    if [ ${#COMPREPLY[@]} = 1 ] && [[ ${COMPREPLY[0]} == *= ]]; then compopt -o nospace 2>/dev/null; fi
}

complete -F _hu_complete cfgshell FlashTerm FlashClient hdrx-adv748x iplcheck iocprotocheck vwdtool \
    plugctl sysetsrvora adv748x_chip adv748xctl slogger sloginfo hddec-client mkipl
