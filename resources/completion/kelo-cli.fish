# fish completion for kelo-cli: the commands, each command's options, and files where a command takes a file. The
# commands and options are read from "kelo-cli --help", so they follow the installed program.

function __kelo_cli_commands
    kelo-cli --help 2>/dev/null | awk '/^  [a-z]/ { name = $1; next } name != "" && /^      / { sub(/^ +/, ""); print name "\t" $0; name = "" }'
end

function __kelo_cli_options
    set -l command (commandline -opc)[2]
    kelo-cli --help 2>/dev/null | awk -v c="$command" '$1 == c' | grep -o -- '--[a-z-]*' | sort -u
end

function __kelo_cli_devices
    # "kelo-cli list" ends each line with ", PATH)".
    kelo-cli list 2>/dev/null | sed -n 's/.*, \(.*\))$/\1/p'
end

complete -c kelo-cli -f
complete -c kelo-cli -n __fish_use_subcommand -a '(__kelo_cli_commands)'
complete -c kelo-cli -n __fish_use_subcommand -a help -d "shows a command's usage"
complete -c kelo-cli -n __fish_use_subcommand -l help -d 'lists the commands'
complete -c kelo-cli -n __fish_use_subcommand -l version -d 'shows the version'
complete -c kelo-cli -n '__fish_seen_subcommand_from help' -a '(__kelo_cli_commands)'
complete -c kelo-cli -n 'not __fish_use_subcommand; and not __fish_seen_subcommand_from help' -a '(__kelo_cli_options)'
complete -c kelo-cli -n 'not __fish_use_subcommand; and __fish_prev_arg_in --device' -x -a '(__kelo_cli_devices)'
complete -c kelo-cli -n 'not __fish_use_subcommand; and __fish_prev_arg_in --via-definitions --sideload --dummy --custom-keycodes --image -o' -F
# "--opt=value" completes its value as "--opt value" does.
complete -c kelo-cli -n 'not __fish_use_subcommand; and string match -q -- "--device=*" (commandline -ct)' -x -a '--device=(__kelo_cli_devices)'
complete -c kelo-cli -n 'not __fish_use_subcommand; and string match -qr -- "^--(via-definitions|sideload|dummy|custom-keycodes|image)=" (commandline -ct)' -F
complete -c kelo-cli -n 'not __fish_use_subcommand; and not __fish_seen_subcommand_from help' -F
