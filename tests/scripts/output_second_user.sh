#!/bin/bash
# The outputs of all four programs as a second user on the same machine
# meets them. Runs as two unprivileged users (root would pass every
# permission check): another user's symbolic link in a sticky
# world-writable directory is refused as the system refuses it (the
# system's protection for such links is switched on for the test), a file
# the user may not write is not replaced, root replacing another user's
# set-user-ID file makes no set-user-ID file of root's, and a temporary
# file is never open to anybody else: every open of one is exclusive,
# follows no link and gives no permission beyond the owner's, the typing
# text's later blocks included, and another user cannot open one while a
# run waits.
# Usage: output_second_user.sh BIN_DIR SOURCE_DIR
bin=$(cd "$1" && pwd) || exit 1
needs() {  # needs WHAT: skips, or fails under CI, when WHAT is missing
    if [ "${CI:-}" = true ]; then
        echo "FAIL: this test needs $1"
        exit 1
    fi
    exit 77
}
[ "$(id -u)" -eq 0 ] || needs "root, to run as two other users"
command -v setpriv >/dev/null || needs setpriv
command -v strace >/dev/null || needs strace
[ -w /proc/sys/fs/protected_symlinks ] || needs "a writable fs.protected_symlinks"
. "$2/tests/scripts/lib/work.bash"
chmod 755 "$work"
# The programs are run from a copy the two users can reach, wherever the
# build directory is (a checkout in a private directory, for one).
mkdir programs
cp "$bin/quarn" "$bin/lister" "$bin/packager" "$bin/kernelpack" programs/
chmod 755 programs programs/*
bin=$work/programs
saved_protection=$(cat /proc/sys/fs/protected_symlinks)
trap 'echo "$saved_protection" >/proc/sys/fs/protected_symlinks; rm -rf "$work"' EXIT
echo 1 >/proc/sys/fs/protected_symlinks

user=65533
other=65534
as() {  # as UID COMMAND...: runs COMMAND as that user, with no groups
    local uid=$1
    shift
    setpriv --reuid "$uid" --regid "$uid" --clear-groups -- "$@"
}
mkdir home shared
chown "$user" home
chmod 700 home
chmod 1777 shared
cd home || exit 1
as "$user" sh -c '
    printf "\torg 0E7B9h\n\tdb 1\n" >m.asm
    printf "\torg 0E7B9h\n\tdb TI81_VER_MINOR\n" >v.asm
    printf "SAFE\n" >.profile
    printf "\267\131\354" >ab.tok
    printf "\001\002" >kernel.bin'
as "$user" "$bin/packager" ab.tok -o ab.prg

# tool_runs OUTPUT: one command line per program, each writing OUTPUT.
tool_runs() {
    printf '%s\n' "$bin/quarn m.asm -r -v any -o $1" "$bin/lister ab.prg -o $1" \
        "$bin/packager ab.tok -o $1"
}

# --- Another user's link in a sticky world-writable directory.
as "$other" ln -s "$work/home/.profile" "$work/shared/out.bin"
as "$other" ln -s "$work/home/made" "$work/shared/new.bin"
as "$user" sh -c "echo x >../shared/out.bin" 2>/dev/null &&
    { echo "FAIL: the system follows another user's link here"; fail=1; }
for target in out.bin new.bin; do
    while read -r command; do
        as "$user" $command 2>err
        status=$?
        what="${command#"$bin/"} through another user's link"
        check "$what: status" 1 "$status"
        check "$what: message" "../shared/$target: Permission denied" "$(grep -v '^ \*' err)"
    done < <(tool_runs "../shared/$target")
done
printf '\001' | as "$other" tee "$work/shared/kernel.bin" >/dev/null
as "$other" ln -s "$work/home/.profile" "$work/shared/kpacked.bin"
(cd ../shared && as "$user" "$bin/kernelpack") 2>err
check "kernelpack through another user's link: status" 1 "$?"
check "kernelpack through another user's link: message" "kpacked.bin: Permission denied" "$(cat err)"
check "links: the file linked to" "SAFE" "$(cat .profile)"
[ -e made ] && { echo "FAIL: a file was made through another user's dangling link"; fail=1; }
check "links: temporary files left" "" "$(find . ../shared -name '.*.tmp')"

# --- A file the user may not write is not replaced.
while read -r command; do
    as "$user" sh -c 'echo OLD >ro.out && chmod 444 ro.out'
    as "$user" $command 2>err
    status=$?
    what="${command#"$bin/"} over a read-only file"
    check "$what: status" 1 "$status"
    # quarn names the file it left as it was.
    expected="ro.out: Permission denied"
    case $command in
    "$bin/quarn"*) expected+=$'\n'"$bin/quarn: note: ro.out is from an earlier run and was left as it was" ;;
    esac
    check "$what: message" "$expected" "$(grep -v '^ \*' err)"
    check "$what: file" OLD "$(cat ro.out)"
    rm -f ro.out
done < <(tool_runs ro.out)
as "$user" sh -c 'echo OLD >kpacked.bin && chmod 444 kpacked.bin'
as "$user" "$bin/kernelpack" 2>err
check "kernelpack over a read-only file: status" 1 "$?"
check "kernelpack over a read-only file: message" "kpacked.bin: Permission denied" "$(cat err)"
check "kernelpack over a read-only file: file" OLD "$(cat kpacked.bin)"
rm -f kpacked.bin

# --- Root replacing another user's file: the new file is root's, and of the
# old file's mode it keeps the permission bits alone, never the
# set-user-ID, set-group-ID or sticky bit, which would let the other user
# run root's file with root's rights.
mkdir ../setid
chown "$other" ../setid
cd ../setid || exit 1
as "$other" sh -c '
    printf "\torg 8000h\n\tnop\n" >evil.asm
    printf "\267\131\354" >evil.tok
    printf "\001\002" >kernel.bin'
"$bin/packager" evil.tok -o evil.prg
for modes in 4755:755 6777:777 2711:711 1640:640; do
    old=${modes%:*} new=${modes#*:}
    while read -r output command; do
        rm -f "$output"
        as "$other" sh -c "echo OLD >$output && chmod $old $output"
        $command 2>/dev/null
        what="root running ${command#"$bin/"} over another user's file of mode $old"
        check "$what: mode and owner" "$new root" "$(stat -c '%a %U' "$output")"
        grep -qx OLD "$output" && { echo "FAIL: $what: not replaced"; fail=1; }
    done < <(printf '%s\n' "evil.bin $bin/quarn evil.asm -r -v any -o evil.bin" \
        "evil.txt $bin/lister evil.prg -o evil.txt" "evil2.prg $bin/packager evil.tok -o evil2.prg" \
        "kpacked.bin $bin/kernelpack")
done
cd ../home || exit 1

# --- Every open of a temporary file, as the system saw it (umask 000, so
# that only the programs' own modes count). Four versions with four images
# give four blocks of one typing text.
# temp_opens WHAT COMMAND...: checks the opens of temporary files COMMAND makes.
temp_opens() {
    local what=$1 line bad=0 count=0
    shift
    as "$user" sh -c 'umask 000; exec strace -f -qq -e trace=open,openat,creat -o trace "$@"' sh \
        "$@" 2>/dev/null
    while read -r line; do
        count=$((count + 1))
        case $line in
        *O_EXCL*O_NOFOLLOW*O_CLOEXEC*", 0600)"* | *O_EXCL*O_NOFOLLOW*O_CLOEXEC*", 0400)"*) ;;
        *) echo "  $line"; bad=1 ;;
        esac
    done < <(grep '\.tmp"' trace)
    [ "$count" -gt 0 ] || { echo "FAIL: $what: no temporary file opened"; fail=1; }
    [ "$bad" -eq 0 ] || { echo "FAIL: $what: a temporary file opened as above"; fail=1; }
}
temp_opens "quarn with four typing-text blocks" "$bin/quarn" v.asm
check "quarn: typing-text blocks" 4 "$(grep -c -- '--- Start of' v.81)"
check "quarn: mode of a new output under umask 000" 666 "$(stat -c %a v-1.1K.prg)"
as "$user" chmod 640 v.81
temp_opens "quarn over a file of mode 640" "$bin/quarn" v.asm
check "quarn: mode of a replaced output" 640 "$(stat -c %a v.81)"
temp_opens lister "$bin/lister" ab.prg -o ab.txt
temp_opens packager "$bin/packager" ab.tok -o ab2.prg
temp_opens kernelpack "$bin/kernelpack"

# --- While a run waits with its outputs begun (its source is a FIFO held
# open), the other user can neither read nor write its temporary files,
# even in a directory open to all and under umask 000.
cd ../shared || exit 1
mkfifo in.fifo
chmod 666 in.fifo
as "$user" sh -c 'umask 000; exec "$@"' sh "$bin/quarn" - -r -v any -o w.bin -l w.lst \
    <in.fifo 2>/dev/null &
pid=$!
exec 3>in.fifo
printf '\torg 8000h\n' >&3
for _ in $(seq 200); do
    [ -n "$(find . -maxdepth 1 -name '.*.tmp')" ] && break
    sleep 0.05
done
temps=$(find . -maxdepth 1 -name '.*.tmp')
[ -n "$temps" ] || { echo "FAIL: waiting run: no temporary file seen"; fail=1; }
for temp in $temps; do
    as "$other" sh -c "cat <'$temp'" >/dev/null 2>&1 &&
        { echo "FAIL: the other user read $temp"; fail=1; }
    as "$other" sh -c ": >>'$temp'" 2>/dev/null &&
        { echo "FAIL: the other user opened $temp for writing"; fail=1; }
done
printf '\tnop\n' >&3
exec 3>&-
wait "$pid"
check "waiting run: status" 0 "$?"
check "waiting run: listing mode under umask 000" 666 "$(stat -c %a w.lst)"

exit $fail
