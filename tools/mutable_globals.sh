#!/bin/bash
# Usage: tools/mutable_globals.sh ARCHIVE  lists the archive's external mutable globals (.data/.bss, not relro), one a line
nm --format=sysv "$1" 2>/dev/null | awk -F'|' '{n=$1; gsub(/ +$/,"",n); c=$3; gsub(/ /,"",c); s=$7; gsub(/ /,"",s); if ((c=="D"||c=="B") && (s==".data"||s==".bss"||s ~ /^\.(data|bss)\./) && s !~ /rel\.ro/) print n}' | grep -v '^__odr_asan\|^__asan\|_GLOBAL__\|^\.' | sort -u
