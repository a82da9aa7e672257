#!/usr/bin/env bash
# Prints how many jobs of about <MiB> each this machine can run at once: no more than the
# CPUs this process may use (its affinity and its control group's CPU quota) and no more than
# fit in the memory available to it (the control group's limit when it has one), keeping
# 1 GiB aside. At least 1.  Usage: bash scripts/jobs.sh <MiB per job>
set -euo pipefail
per_job=${1:?MiB per job}

cpus=$(nproc)
quota() { # prints the CPU count a quota allows, or nothing
  if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r q p < /sys/fs/cgroup/cpu.max || return 0
    [ "$q" != max ] && [ "${p:-0}" -gt 0 ] && echo $(( (q + p - 1) / p ))
  elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
    q=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us); p=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
    [ "$q" -gt 0 ] && [ "$p" -gt 0 ] && echo $(( (q + p - 1) / p ))
  fi
  return 0
}
q=$(quota)
if [ -n "$q" ] && [ "$q" -lt "$cpus" ]; then cpus=$q; fi

# Memory, in MiB: what the kernel says is available, and what the control group still allows.
mem=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
limit_left() { # limit file, usage file
  [ -r "$1" ] && [ -r "$2" ] || return 0
  l=$(cat "$1"); u=$(cat "$2")
  case $l in max|'') return 0 ;; esac
  # cgroup v1 reports "no limit" as a huge number.
  [ "$l" -ge 4611686018427387904 ] 2>/dev/null && return 0
  echo $(( (l - u) / 1048576 ))
}
for pair in "/sys/fs/cgroup/memory.max /sys/fs/cgroup/memory.current" \
            "/sys/fs/cgroup/memory.high /sys/fs/cgroup/memory.current" \
            "/sys/fs/cgroup/memory/memory.limit_in_bytes /sys/fs/cgroup/memory/memory.usage_in_bytes"; do
  # shellcheck disable=SC2086
  left=$(limit_left $pair)
  if [ -n "$left" ] && [ "$left" -lt "$mem" ]; then mem=$left; fi
done
by_mem=$(( (mem - 1024) / per_job ))

jobs=$cpus
if [ "$by_mem" -lt "$jobs" ]; then jobs=$by_mem; fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi
echo "$jobs"
