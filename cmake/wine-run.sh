#!/usr/bin/env bash
# Runs a Windows program under wine64, the emulator of the win64 build's tests.
# The wine prefix is a throw-away one: $TOLVANE_WINEPREFIX when set, else one per user in the
# temporary folder; it is made on first use (wineboot takes a while), guarded by a lock so
# that tests started in parallel wait for one another. Nothing is fetched from the network.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi

wine=$(command -v wine64 || true)
[[ -n $wine ]] || { [[ -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64; }
if [[ -z $wine ]]; then
    echo "wine64 is not installed (Debian package wine64)" >&2
    exit 2
fi

export WINEPREFIX=${TOLVANE_WINEPREFIX:-${TMPDIR:-/tmp}/tolvane-wine-$(id -u)}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export WINEARCH=win64

mkdir -p "$WINEPREFIX"
{
    flock 9
    if [[ ! -e $WINEPREFIX/.tolvane-ready ]]; then
        if ! "$wine" wineboot --init >"$WINEPREFIX.boot.log" 2>&1; then
            echo "wineboot could not set up $WINEPREFIX (see $WINEPREFIX.boot.log)" >&2
            exit 2
        fi
        touch "$WINEPREFIX/.tolvane-ready"
    fi
} 9>"$WINEPREFIX.lock"

# Windows programs end their lines with CR LF; ctest and gtest_discover_tests read LF.
"$wine" "$@" | tr -d '\r'
