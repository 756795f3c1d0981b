# fish completion for zu: commands, options, files, and for `zu profile` the
# section and key names read from the profile file named on the line.

# The operands of `zu profile SUB ...` before the cursor, options and the
# values they take left out; fails when the cursor is at an option's value.
function __zu_profile_operands
    set -l words (commandline -opc)
    set -e words[1..3]
    set -l skip 0
    for word in $words
        if test $skip = 1
            set skip 0
        else if contains -- $word --default -d --format -f
            set skip 1
        else if not string match -q -- '-?*' $word
            echo $word
        end
    end
    test $skip = 0
end

# Which operand the cursor is at for `zu profile SUB`: file, section or key.
function __zu_profile_at -a wanted
    set -l words (commandline -opc)
    test "$words[2]" = profile; and set -q words[3]; or return 1
    set -l operands (__zu_profile_operands); or return 1
    set -l at
    switch $words[3]:(count $operands)
        case '*:0'
            set at file
        case get:1 get-long:1 set:1 set-long:1 del:1 keys:1
            set at section
        case get:2 get-long:2 set:2 set-long:2 del:2
            set at key
    end
    test "$at" = "$wanted"
end

# The section names of the file named on the line, or the keys of the
# section named after it. Only a regular file is read.
function __zu_profile_names
    set -l zu (commandline -opc)[1]
    set -l operands (__zu_profile_operands)
    set -l file (string replace -r '^~/' "$HOME/" -- $operands[1])
    test -f "$file" -a -r "$file"; or return
    if set -q operands[2]
        command $zu profile keys $file $operands[2] -z 2>/dev/null | string split0
    else
        command $zu profile sections $file -z 2>/dev/null | string split0
    end
end

# True while the line is `zu` COMMAND and the cursor is at word N (from 2).
function __zu_at -a command n
    set -l words (commandline -opc)
    test (count $words) -eq (math $n - 1)
    and begin
        test -z "$command"; or test "$words[2]" = $command
    end
end

# Whether WORD is an option of zu lock; it prints "value" when WORD takes
# the next word as its value, and "command" when WORD is -c. Long names may
# be cut short, as zu allows.
function __zu_lock_option -a word
    string match -qr -- '^-[^-0-9]|^--.' $word; or return 1
    if string match -q -- '--*' $word
        set -l name (string replace -r -- '^--([^=]*).*' '$1' $word)
        set -l found
        for rule in nonblock nb timeout wait shared exclusive command conflict-exit-code help
            if test $rule = "$name"
                set found $rule
                break
            end
            # A prefix of two names is no option at all.
            test -n "$name"; and string match -q -- "$name*" $rule; and set -a found $rule
        end
        test (count $found) = 1; or return 0
        test $found = command; and echo command
        if contains -- $found timeout wait command conflict-exit-code
            and not string match -q -- '*=*' $word
            echo value
        end
        return 0
    end
    # Flags run together; -w, -E and -c take the rest of the word or,
    # standing last, the next word.
    set -l letters (string split '' -- (string sub -s 2 -- $word))
    for k in (seq (count $letters))
        switch $letters[$k]
            case n s x h
            case w E c
                test $letters[$k] = c; and echo command
                test $k = (count $letters); and echo value
                break
            case '*'
                break
        end
    end
    return 0
end

# Where the cursor stands in zu lock [OPTIONS] FILE [OPTIONS] [--] COMMAND...:
# prints "command" and then the words of COMMAND up to the cursor, one a
# line, once past FILE (or the first --); else "value" (of an option),
# "file" (before FILE) or "after" (past FILE, after -c or at an option).
# COMMAND begins at the first operand after FILE, as zu reads the words.
function __zu_lock_state
    set -l words (commandline -opc)
    test "$words[2]" = lock; or return 1
    set -e words[1..2]
    set -l current (commandline -ct)
    if set -l dashes (contains -i -- -- $words)
        echo command
        string escape -- $words[(math $dashes + 1)..-1]
        echo $current
        return
    end
    set -l skip 0
    set -l file_seen 0
    set -l command_line 0
    for i in (seq (count $words))
        if test $skip = 1
            set skip 0
        else if set -l kind (__zu_lock_option $words[$i])
            contains command $kind; and set command_line 1
            contains value $kind; and set skip 1
        else if test $file_seen = 0
            set file_seen 1
        else
            echo command
            string escape -- $words[$i..-1]
            echo $current
            return
        end
    end
    if test $skip = 1; or string match -q -- '--*=*' $current
        # The value of -w, -E or -c, or of --timeout= and the like.
        echo value
    else if test $file_seen = 0
        echo file
    else if test $command_line = 0; and not string match -q -- '-*' $current
        echo command
        echo $current
    else
        echo after
    end
end

# True when __zu_lock_state is $argv[1].
function __zu_lock_at -a wanted
    set -l state (__zu_lock_state); or return 1
    test "$state[1]" = $wanted
end

complete -c zu -f
complete -c zu -n '__zu_at "" 2' -s h -l help -d 'show help'
complete -c zu -n '__zu_at "" 2' -s V -l version -d 'show the version'
complete -c zu -n '__zu_at "" 2' -a profile -d 'read or change profile files'
complete -c zu -n '__zu_at "" 2' -a key -d 'turn a short secret into hex key text and back'
complete -c zu -n '__zu_at "" 2' -a url -d 'escape text for a URL and back'
complete -c zu -n '__zu_at "" 2' -a hex -d 'bytes to hex digits and back'
complete -c zu -n '__zu_at "" 2' -a uuid -d 'a unique identifier'
complete -c zu -n '__zu_at "" 2' -a tempname -d 'a fresh temporary file name'
complete -c zu -n '__zu_at "" 2' -a time -d 'the local time'
complete -c zu -n '__zu_at "" 2' -a ip -d 'the host\'s first IPv4 address'
complete -c zu -n '__zu_at "" 2' -a errstr -d 'the library\'s text for an errno code'
complete -c zu -n '__zu_at "" 2' -a lock -d 'run a command while holding a lock file'
complete -c zu -n '__zu_at "" 2' -a log -d 'append a time-stamped line to a log file'
complete -c zu -n '__zu_at "" 2' -a trace -d 'listen to the trace channel, or send on it'
complete -c zu -n '__zu_at "" 2' -a copy -d 'copy a file safely'
complete -c zu -n '__zu_at "" 2' -a move -d 'move a file'
complete -c zu -n '__zu_at "" 2' -a mkdir -d 'create a directory and its missing parents'
complete -c zu -n '__zu_at "" 2' -a rmtree -d 'remove a directory tree'
complete -c zu -n '__zu_at "" 2' -a autotag -d 'the first free numbered name for a path'
complete -c zu -n '__zu_at "" 2' -a help -d 'show the help of a command'
complete -c zu -n '__zu_at help 3' -a 'profile key url hex uuid tempname time ip errstr lock log trace copy move mkdir rmtree autotag'

# zu profile
complete -c zu -n '__zu_at profile 3' -a get -d 'print the value of a key'
complete -c zu -n '__zu_at profile 3' -a set -d 'give a key a value'
complete -c zu -n '__zu_at profile 3' -a get-long -d 'print the whole-number value of a key'
complete -c zu -n '__zu_at profile 3' -a set-long -d 'give a key a whole-number value'
complete -c zu -n '__zu_at profile 3' -a del -d 'remove a key or a whole section'
complete -c zu -n '__zu_at profile 3' -a sections -d 'list the section names'
complete -c zu -n '__zu_at profile 3' -a keys -d 'list the keys of a section'
complete -c zu -n '__zu_at profile 3' -a dump -d 'print the whole file'
complete -c zu -n '__zu_at profile 3' -a add-line -d 'append a line unless one equals it'
complete -c zu -n '__zu_at profile 3' -a del-line -d 'delete the first line equal to the text'
complete -c zu -n '__zu_profile_at file' -F
complete -c zu -n '__zu_profile_at section' -a '(__zu_profile_names)' -d section
complete -c zu -n '__zu_profile_at key' -a '(__zu_profile_names)' -d key
set -l __zu_seen_profile '__fish_seen_subcommand_from profile; and __fish_seen_subcommand_from'
complete -c zu -n "$__zu_seen_profile get get-long" -l default -r -d 'value when the key is missing'
complete -c zu -n "$__zu_seen_profile sections keys" -l format -r -f -a 'lines json' -d 'output form'
complete -c zu -n "$__zu_seen_profile dump" -l format -r -f -a 'ini lines json' -d 'output form'
complete -c zu -n "$__zu_seen_profile sections keys dump" -s z -d 'end each line with NUL'

# The others
complete -c zu -n '__zu_at key 3; or __zu_at url 3; or __zu_at hex 3' -a 'encode decode'
complete -c zu -n '__zu_at trace 3' -a 'listen send'
complete -c zu -n '__fish_seen_subcommand_from trace; and __fish_seen_subcommand_from listen' -s n -r -d 'stop after COUNT messages'
complete -c zu -n '__zu_lock_at command' -x -a '(__fish_complete_subcommand --commandline (__zu_lock_state)[2..-1])'
complete -c zu -n '__zu_lock_at file' -F
set -l __zu_lock_options '__fish_seen_subcommand_from lock; and not __zu_lock_at command'
complete -c zu -n $__zu_lock_options -s s -l shared -d 'shared lock'
complete -c zu -n $__zu_lock_options -s x -l exclusive -d 'exclusive lock (the default)'
complete -c zu -n $__zu_lock_options -s n -l nonblock -d 'fail at once when busy'
complete -c zu -n $__zu_lock_options -l nb -d 'fail at once when busy'
complete -c zu -n $__zu_lock_options -s w -l timeout -x -d 'give up after SECONDS'
complete -c zu -n $__zu_lock_options -l wait -x -d 'give up after SECONDS'
complete -c zu -n $__zu_lock_options -s E -l conflict-exit-code -x -d 'exit status when busy'
complete -c zu -n $__zu_lock_options -s c -l command -x -a '(__fish_complete_command)' -d 'run COMMAND-LINE through /bin/sh -c'
complete -c zu -n '__fish_seen_subcommand_from copy' -F
complete -c zu -n '__fish_seen_subcommand_from copy' -s k -l keep -d 'fail when the target exists'
complete -c zu -n '__fish_seen_subcommand_from copy' -l progress -d 'show progress on standard error'
complete -c zu -n '__fish_seen_subcommand_from log move autotag' -F
complete -c zu -n '__fish_seen_subcommand_from mkdir rmtree' -a '(__fish_complete_directories)'
complete -c zu -n '__fish_seen_subcommand_from errstr' -l sockets -d 'the WinSock number and table'
complete -c zu -n '__fish_seen_subcommand_from errstr' -l utf8 -d 'convert the text to UTF-8'
complete -c zu -n '__fish_seen_subcommand_from errstr' -l raw -d 'the code page 949 bytes as they are'
