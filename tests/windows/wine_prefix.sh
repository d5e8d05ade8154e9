#!/bin/sh
# Makes the Wine prefix the Windows tests of one run share: removed and made again, so every
# run starts from a fresh prefix. It is a 64-bit prefix, made by the 64-bit loader; the 32-bit
# programs of the mingw32 build run in it as 32-bit programs do on 64-bit Windows. The prefix uses Wine's null graphics driver: windows exist
# (hidden, nothing is drawn) and message boxes wait for an answer as they do for a user; the
# batch tests answer them with tarvo_clicker.
#
# Wine's server keeps its socket in a folder of the temporary folder, named after the prefix's
# device and inode ("wine-*/server-<dev>-<inode>"), and leaves it there when it ends; with a
# fresh prefix every run, such folders would pile up. The run's last test (--end) ends the
# server and removes its folder; the setup removes that of a run that never got so far.
#
# Usage: wine_prefix.sh <prefix folder>        make the prefix
#        wine_prefix.sh --end <prefix folder>  end its server, remove the server's folder
set -eu
end_only=false
if [ "$1" = --end ]; then
  end_only=true
  shift
fi
prefix=$(realpath -m "$1")
export WINEPREFIX="$prefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver

# Ends the prefix's server and removes the folder it kept in the temporary folder.
end_server() {
  [ -d "$prefix" ] || return 0
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
  id=$(printf 'server-%s-%x' "$(stat -c %D "$prefix")" "$(stat -c %i "$prefix")")
  for dir in "${TMPDIR:-/tmp}"/wine-*/"$id"; do
    [ -d "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true  # only when it held nothing else
  done
}

if $end_only; then
  end_server
  exit 0
fi

start=$(date +%s%N)
if [ -d "$prefix" ]; then
  end_server  # a server of the last run ends a few seconds after its last program
  rm -rf "$prefix"
fi
mkdir -p "$prefix"
# The driver is chosen when the prefix's desktop starts, so it is set before the first program.
cat >"$prefix/user.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Wine\\Drivers]
"Graphics"="null"
REG
"$wine" wineboot -i >/dev/null 2>&1
end=$(date +%s%N)
echo "wine prefix $prefix ready in $(( (end - start) / 1000000 )) ms"
