# Shared by the test scripts that compare values: an empty scratch
# directory as the working directory (removed on exit), and check, which
# records a failure in $fail and says what differed. A script ends with
# "exit $fail".
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        echo "  expected: $2"
        echo "  got:      $3"
        fail=1
    fi
}
