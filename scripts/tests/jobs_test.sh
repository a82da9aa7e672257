#!/usr/bin/env bash
# scripts/jobs.sh against planted kernel files: CPU quotas and memory limits of cgroup v1 and v2.
set -euo pipefail
jobs_sh=${1:?path of scripts/jobs.sh}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
gib=1073741824

# case name, MiB per job, expected jobs; the planted files are made before each call.
check() {
  local got
  got=$(OMP_NUM_THREADS=16 ZORV_PROC_CGROUP="$tmp/cgroup" ZORV_CGROUP_ROOT="$tmp/fs" \
        ZORV_MEMINFO="$tmp/meminfo" bash "$jobs_sh" "$2")
  if [ "$got" != "$3" ]; then echo "FAIL $1: $got jobs, expected $3"; fail=1; else echo "ok   $1: $got"; fi
}
plant() { # meminfo MiB available
  rm -rf "$tmp/fs" "$tmp/cgroup"; mkdir -p "$tmp/fs"
  echo "MemAvailable:   $(( $1 * 1024 )) kB" > "$tmp/meminfo"
  : > "$tmp/cgroup"
}

plant 24576
check "16 CPUs, 24 GiB, no control group" 3072 7
check "the same for light jobs: CPU-bound" 512 16

plant 24576
echo "0::/ci" > "$tmp/cgroup"; mkdir -p "$tmp/fs/ci"
echo "200000 100000" > "$tmp/fs/ci/cpu.max"; echo max > "$tmp/fs/ci/memory.max"; echo 0 > "$tmp/fs/ci/memory.current"
check "v2 quota of 2 CPUs" 3072 2

plant 24576
echo "0::/ci" > "$tmp/cgroup"; mkdir -p "$tmp/fs/ci"
echo "max 100000" > "$tmp/fs/ci/cpu.max"; echo $(( 8 * gib )) > "$tmp/fs/ci/memory.max"; echo $gib > "$tmp/fs/ci/memory.current"
check "v2 memory limit of 8 GiB with 1 GiB used" 3072 2

plant 24576
printf '4:memory:/p/q\n1:cpu,cpuacct:/p/q\n0::/\n' > "$tmp/cgroup"
mkdir -p "$tmp/fs/memory/p/q" "$tmp/fs/cpu,cpuacct/p/q"
echo $(( 13 * gib )) > "$tmp/fs/memory/p/q/memory.limit_in_bytes"; echo 0 > "$tmp/fs/memory/p/q/memory.usage_in_bytes"
echo -1 > "$tmp/fs/cpu,cpuacct/p/q/cpu.cfs_quota_us"; echo 100000 > "$tmp/fs/cpu,cpuacct/p/q/cpu.cfs_period_us"
check "v1 memory limit of 13 GiB, no CPU quota" 3072 4
echo 300000 > "$tmp/fs/cpu,cpuacct/p/q/cpu.cfs_quota_us"
check "v1 quota of 3 CPUs" 512 3
echo 9223372036854771712 > "$tmp/fs/memory/p/q/memory.limit_in_bytes"
echo -1 > "$tmp/fs/cpu,cpuacct/p/q/cpu.cfs_quota_us"
check "v1 without limits" 3072 7

plant 2048
check "too little memory for one: still one" 3072 1
exit $fail
