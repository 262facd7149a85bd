#!/bin/sh
# Prints the Debian package mirror this machine's own apt sources name, or
# nothing when they name none: the first archive of a release itself (a
# suite that is one word: not -security, -updates or -backports) with
# Debian's main component. The checks that make fresh Debian roots start
# from it (fresh-machine-check.sh, buildd-check.sh).
set -eu

# The Debian archives in the machine's apt sources, one "URI SUITE COMPONENTS"
# line each: one-line entries (sources.list, *.list) and deb822 (*.sources).
apt_archives() {
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]*\)\{0,1\}//p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        delete f
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^#/ || $i !~ /:/) continue
          key = tolower(substr($i, 1, index($i, ":") - 1))
          f[key] = substr($i, index($i, ":") + 1)
        }
        if (f["types"] !~ /(^|[ \t])deb([ \t]|$)/ || f["enabled"] ~ /no/) next
        n = split(f["uris"], uris, /[ \t]+/); m = split(f["suites"], suites, /[ \t]+/)
        for (u = 1; u <= n; u++) for (s = 1; s <= m; s++)
          if (uris[u] != "" && suites[s] != "") print uris[u], suites[s], f["components"]
      }' "$file"
  done
}

apt_archives |
  awk '$1 ~ /^(https?|file):/ && $2 ~ /^[a-z]+$/ && (" " $0 " ") ~ / main / {
         sub(/\/$/, "", $1); print $1; exit }'
