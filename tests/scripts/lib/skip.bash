# Shared by the scripts that need a tool the machine may lack (the
# cross-checks, the signal-window check): skip says why the script cannot
# run here and exits 77 (skipped). Under CI (CI=true) they are required, so
# the same note fails the script there instead.
skip() {
    if [ "${CI:-}" = true ]; then
        echo "$1: required under CI, failed"
        exit 1
    fi
    echo "$1: skipped"
    exit 77
}
