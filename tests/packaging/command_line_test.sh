#!/bin/sh
# The programs' command lines, run without a display: --help and --version of every
# program print and exit 0 (a windowed program that made its QApplication would fail
# here for want of a display); orvane-devsim and orvane-credentials name an argument
# they do not take and exit 2, orvane with its usage code 5.
# Usage: command_line_test.sh VERSION PROGRAM...
set -u
version=$1
shift
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for program in "$@"; do ln -s "$program" "$bin/$(basename "$program")"; done
status=0
# program | arguments | expected exit status | text the output must hold
cases="orvane-utility|--help|0|--version
orvane-utility|--version|0|orvane-utility $version
flashwick|--help|0|--version
flashwick|--version|0|flashwick $version
orvane-station|--help|0|JOB
orvane-station|--version|0|orvane-station $version
touchprobe|--help|0|--version
touchprobe|--version|0|touchprobe $version
orvane|--help|0|--require-journal
orvane|--version|0|orvane $version
orvane|flash image.bin --bogus|5|--bogus
orvane|dashboard --help|0|--listen ADDR:PORT
orvane|dashboard --listen nowhere:8470|5|ADDRESS:PORT
orvane-credentials|--help|0|--table PATH
orvane-credentials|--version|0|orvane-credentials $version
orvane-credentials|--table=/nonexistent/table frobnicate|2|frobnicate
orvane-credentials|list --bogus|2|--bogus
orvane-devsim|--help|0|--serial-faults
orvane-devsim|--version|0|orvane-devsim $version
orvane-devsim|touch --bogus --socket=/nonexistent/s|2|--bogus
orvane-devsim|--serial-faults=zap=1 --socket /nonexistent/s|2|zap
orvane-devsim|touch|2|--socket PATH is required"
newline='
'
IFS_saved=$IFS
IFS=$newline
for line in $cases; do
    IFS='|' read -r program arguments expected text <<EOC
$line
EOC
    IFS=' '
    # shellcheck disable=SC2086 # the arguments are split on purpose
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$bin/$program" $arguments 2>&1)
    got=$?
    IFS=$newline
    if [ "$got" -ne "$expected" ]; then
        echo "FAIL: $program $arguments: exit $got, expected $expected"; echo "$output"; status=1
    elif ! printf '%s\n' "$output" | grep -qF -- "$text"; then
        echo "FAIL: $program $arguments: output lacks \"$text\""; echo "$output"; status=1
    fi
done
IFS=$IFS_saved
[ $status -ne 0 ] || echo "command lines ok"
exit $status
