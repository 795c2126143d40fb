# fish completion for stowbox-cli

set -l commands encrypt decrypt config login logout folders mkdir rmdir mvdir ls put get rm mv inbox recover reencrypt
set -l settings ImapServer ImapPort ImapSSL SMTPServer SMTPPort SMTPTLS SMTPRequiresLogin SMTPReuseCredentials \
    SMTPUser SMTPPassword ContainerPassphrase ContainerFormat ReadFormat1 NotifyTransfers ListingCache CaFile ConnectTimeout ReadTimeout \
    DeliveryTimeout UploadMethod MaxMessageSize AuthMethod OAuthProvider OAuthAuthorizeUrl OAuthTokenUrl \
    OAuthDeviceUrl OAuthScopes OAuthClientId OAuthClientSecret

complete -c stowbox-cli -f
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -l config -r -F -d 'Use the settings in FILE'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -l user -x -d 'Log in as NAME'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -l password-file -r -F -d 'Read the password from FILE'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -l verbose -d 'Show the protocol on stderr'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -s q -l quiet -d 'Show no progress'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -l no-cache -d 'List folders from the server in full'

complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a encrypt -d "Write a file's encrypted container"
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a decrypt -d 'Write the plain file back'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a config -d 'Show or change the settings'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a login -d 'Log in and remember the user name'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a logout -d 'Delete the stored OAuth sign-in'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a folders -d 'List the folders'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a mkdir -d 'Create a folder'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a rmdir -d 'Delete a folder and its files'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a mvdir -d 'Rename or move a folder'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a ls -d 'List the files of a folder'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a put -d 'Store files'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a get -d 'Download stored files'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a rm -d 'Delete stored files'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a mv -d 'Move stored files to another folder'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a inbox -d 'List uploads waiting in Inbox'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a recover -d 'File uploads waiting in Inbox'
complete -c stowbox-cli -n "not __fish_seen_subcommand_from $commands" -a reencrypt -d 'Store files again in another format'

complete -c stowbox-cli -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'
complete -c stowbox-cli -n '__fish_seen_subcommand_from encrypt decrypt put' -F
complete -c stowbox-cli -n '__fish_seen_subcommand_from encrypt decrypt get' -s o -l output -r -F -d 'Write to this path'
complete -c stowbox-cli -n '__fish_seen_subcommand_from encrypt decrypt get' -l force -d 'Replace existing files'
complete -c stowbox-cli -n '__fish_seen_subcommand_from encrypt decrypt reencrypt' -l format -x -a '1 2' -d 'Container format'
complete -c stowbox-cli -n '__fish_seen_subcommand_from decrypt' -l set-id -x -d "The chunk set's id"
complete -c stowbox-cli -n '__fish_seen_subcommand_from config folders ls inbox reencrypt' -l json -d 'Print JSON'
complete -c stowbox-cli -n '__fish_seen_subcommand_from config; and not __fish_seen_subcommand_from show set' -a 'show set'
complete -c stowbox-cli -n '__fish_seen_subcommand_from set' -a "$settings"
complete -c stowbox-cli -n '__fish_seen_subcommand_from login' -l oauth -d 'Sign in with OAuth 2.0'
complete -c stowbox-cli -n '__fish_seen_subcommand_from rmdir reencrypt' -l recursive -d 'With the folders below'
complete -c stowbox-cli -n '__fish_seen_subcommand_from put mv recover' -l to -x -a / -d 'Into FOLDER'
complete -c stowbox-cli -n '__fish_seen_subcommand_from get rm mv' -l from -x -a / -d 'From FOLDER'
complete -c stowbox-cli -n '__fish_seen_subcommand_from get rm mv recover' -l all -d 'Every file'
complete -c stowbox-cli -n '__fish_seen_subcommand_from get' -l allow-format1 -d 'Read container format 1'
complete -c stowbox-cli -n '__fish_seen_subcommand_from reencrypt' -l old-passphrase-file -r -F -d 'Read the old pass phrase from FILE'
complete -c stowbox-cli -n '__fish_seen_subcommand_from reencrypt' -x -a / -d 'FOLDER'
