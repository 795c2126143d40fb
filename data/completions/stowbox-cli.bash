# bash completion for stowbox-cli
#
# Folder names come from the server only when STOWBOX_COMPLETE_FOLDERS=1: listing them logs in,
# which takes a moment and the password (STOWBOX_PASSWORD, --password-file or the keychain; never
# a prompt here).

_stowbox_cli_folders() {
    [ "${STOWBOX_COMPLETE_FOLDERS:-0}" = 1 ] || return 0
    local -a global=()
    local i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        case ${COMP_WORDS[i]} in
            --config | --user | --password-file) global+=("${COMP_WORDS[i]}" "${COMP_WORDS[i + 1]}") ;;
        esac
    done
    timeout 20 "${COMP_WORDS[0]}" "${global[@]}" folders </dev/null 2>/dev/null
}

_stowbox_cli() {
    local cur prev command="" i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="encrypt decrypt config login logout folders mkdir rmdir mvdir ls put get rm mv inbox recover reencrypt"
    local settings="ImapServer ImapPort ImapSSL SMTPServer SMTPPort SMTPTLS SMTPRequiresLogin SMTPReuseCredentials
        SMTPUser SMTPPassword ContainerPassphrase ContainerFormat ReadFormat1 NotifyTransfers ListingCache CaFile ConnectTimeout ReadTimeout
        DeliveryTimeout UploadMethod MaxMessageSize AuthMethod OAuthProvider OAuthAuthorizeUrl OAuthTokenUrl
        OAuthDeviceUrl OAuthScopes OAuthClientId OAuthClientSecret"

    # The command is the first word that is neither a global option nor its value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --config | --user | --password-file) ((i++)) ;;
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    case $prev in
        --config | --password-file | -o | --output | --old-passphrase-file)
            COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null; return ;;
        --user | --set-id) return ;;
        --format) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
        --to | --from)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(printf '/\n'; _stowbox_cli_folders)" -- "$cur")); return ;;
    esac

    if [ -z "$command" ]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version --config --user --password-file --verbose --quiet -q --no-cache" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case $command in
        encrypt) options="--output -o --force --format" ;;
        decrypt) options="--output -o --force --format --set-id" ;;
        config) options="--json" ;;
        login) options="--oauth" ;;
        folders | ls | inbox) options="--json" ;;
        rmdir) options="--recursive" ;;
        put) options="--to" ;;
        get) options="--from --output -o --force --all --allow-format1" ;;
        rm) options="--from --all" ;;
        mv) options="--from --to --all" ;;
        recover) options="--to --all" ;;
        reencrypt) options="--recursive --format --old-passphrase-file --json" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    case $command in
        encrypt | decrypt | put)
            COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null ;;
        config)
            if [ "$prev" = config ]; then
                COMPREPLY=($(compgen -W "show set" -- "$cur"))
            elif [ "$prev" = set ]; then
                COMPREPLY=($(compgen -W "$settings" -- "$cur"))
            fi ;;
        ls | mkdir | rmdir | mvdir | reencrypt)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(printf '/\n'; _stowbox_cli_folders)" -- "$cur")) ;;
    esac
}

complete -F _stowbox_cli stowbox-cli
