#!/usr/bin/env bash
# Runs the given command held to two of the cores this process may use, as on
# a small laptop, whatever the machine.
set -euo pipefail
allowed=$(taskset -pc $$ | sed 's/.*: //')
cores=()
IFS=, read -ra parts <<<"$allowed"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((core = ${part%-*}; core <= ${part#*-}; core++)); do cores+=("$core"); done
  else
    cores+=("$part")
  fi
done
two=${cores[0]}
if ((${#cores[@]} > 1)); then two="${cores[0]},${cores[1]}"; fi
exec taskset -c "$two" "$@"
