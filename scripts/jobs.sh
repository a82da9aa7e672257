#!/usr/bin/env bash
# Prints how many jobs of about <MiB> each this machine can run at once: no more than the
# CPUs this process may use (its affinity and its control group's CPU quota) and no more than
# fit in the memory available to it (the control group's limit when it has one), keeping
# 1 GiB aside. At least 1.  Usage: bash scripts/jobs.sh <MiB per job>
set -euo pipefail
per_job=${1:?MiB per job}
# Where the kernel's files are (a test plants its own).
proc_cgroup=${ZORV_PROC_CGROUP:-/proc/self/cgroup}
cg=${ZORV_CGROUP_ROOT:-/sys/fs/cgroup}
meminfo=${ZORV_MEMINFO:-/proc/meminfo}

cpus=$(nproc)

# The files of this process's own control group: cgroup v1 names a folder per controller
# ("4:memory:/a/b" is /sys/fs/cgroup/memory/a/b), v2 one folder for all ("0::/a/b").
cgroup_files() { # controller file -> the paths that exist, innermost first
  local line path
  while IFS= read -r line; do
    path=${line#*:}; local ctl=${path%%:*}; path=${path#*:}
    if [ -z "$ctl" ]; then
      for root in "$cg" "$cg/unified"; do
        [ -r "$root$path/$2" ] && echo "$root$path/$2"
        [ -r "$root/$2" ] && echo "$root/$2"
      done
    elif [[ ",$ctl," == *",$1,"* ]]; then
      [ -r "$cg/$ctl$path/$2" ] && echo "$cg/$ctl$path/$2"
      [ -r "$cg/$1$path/$2" ] && echo "$cg/$1$path/$2"
    fi
  done < "$proc_cgroup" 2>/dev/null
  return 0
}

quota() { # prints the CPU count a quota allows, or nothing
  local f q p
  for f in $(cgroup_files cpu cpu.max); do
    read -r q p < "$f" || continue
    if [ "$q" != max ] && [ "${p:-0}" -gt 0 ]; then echo $(( (q + p - 1) / p )); return 0; fi
  done
  for f in $(cgroup_files cpu cpu.cfs_quota_us); do
    q=$(cat "$f"); p=$(cat "${f%quota_us}period_us" 2>/dev/null || echo 0)
    if [ "$q" -gt 0 ] && [ "$p" -gt 0 ]; then echo $(( (q + p - 1) / p )); return 0; fi
  done
  return 0
}
q=$(quota)
if [ -n "$q" ] && [ "$q" -lt "$cpus" ]; then cpus=$q; fi

# Memory, in MiB: what the kernel says is available, and what the control group still allows.
mem=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' "$meminfo")
limit_left() { # limit file, usage file
  [ -r "$1" ] && [ -r "$2" ] || return 0
  local l u
  l=$(cat "$1"); u=$(cat "$2")
  case $l in max|'') return 0 ;; esac
  # cgroup v1 reports "no limit" as a huge number.
  [ "$l" -ge 4611686018427387904 ] 2>/dev/null && return 0
  echo $(( (l - u) / 1048576 ))
}
for f in $(cgroup_files memory memory.max) $(cgroup_files memory memory.high) \
         $(cgroup_files memory memory.limit_in_bytes); do
  case $f in
    *limit_in_bytes) left=$(limit_left "$f" "${f%limit_in_bytes}usage_in_bytes") ;;
    *) left=$(limit_left "$f" "${f%/*}/memory.current") ;;
  esac
  if [ -n "$left" ] && [ "$left" -lt "$mem" ]; then mem=$left; fi
done
by_mem=$(( (mem - 1024) / per_job ))

jobs=$cpus
if [ "$by_mem" -lt "$jobs" ]; then jobs=$by_mem; fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi
echo "$jobs"
