# Timing helpers the peer scripts source: `. "$(dirname "$0")/peer_timing.sh"`.

# The command's wall time in milliseconds, the best of three runs (its
# output is thrown away).
best_ms() {
    local best=""
    for _ in 1 2 3; do
        local start end ms
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
