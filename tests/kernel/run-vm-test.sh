#!/bin/sh
# Runs a kernel test program as /init's job in a virtual machine: Debian's kernel
# under qemu (software emulation) with an initramfs of busybox, the modules /init loads
# and the program with its shared libraries. Reads the verdict from the serial console.
# Usage: run-vm-test.sh [--virtual-clock] TEST_PROGRAM KERNEL_DIR WORK_DIR [MODULE[:PARAM=VALUE,...]...]
# MODULE: a path under the kernel's module folder without ".ko", in loading order.
# --virtual-clock: the machine's clock counts executed instructions (one a nanosecond)
# and skips idle time, so a busy host slows the run but never makes a reply miss the
# programs' time-outs.
# Exit: 0 passed, 1 failed, 77 skipped (no qemu, kernel, module or busybox, or qemu
# would not start).
set -u
clock=""
if [ "${1:-}" = --virtual-clock ]; then
  clock="-icount shift=0,sleep=off"
  shift
fi
program=$1 kernel_dir=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$program")

skip() {
  echo "SKIPPED $name: $*"
  exit 77
}
fail() {
  echo "FAILED $name: $*"
  exit 1
}

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 missing (package qemu-system-x86)"
[ -x /bin/busybox ] || skip "/bin/busybox missing (package busybox-static)"
command -v cpio >/dev/null || skip "cpio missing (package cpio)"
kernel=$(ls "$kernel_dir"/boot/vmlinuz-* 2>/dev/null | head -n 1)
[ -n "$kernel" ] || skip "no kernel under $kernel_dir (scripts/install-deps.sh unpacks linux-image-amd64 there)"
version=${kernel##*/vmlinuz-}
modules=$kernel_dir/lib/modules/$version/kernel

root=$work/root
rm -rf "$root" && mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/sys" "$root/tmp" "$root/modules" ||
  fail "cannot make $root"
cp /bin/busybox "$root/bin/busybox"
cp "$here/vm-init.sh" "$root/init"
chmod +x "$root/init"
# /init loads the modules of /modules/load in its order, with their parameters.
for wanted in "$@"; do
  path=${wanted%%:*} params=""
  [ "$path" = "$wanted" ] || params=$(echo "${wanted#*:}" | tr , ' ')
  module=$(basename "$path")
  base=$modules/$path.ko
  # busybox's insmod reads plain modules only.
  if [ -f "$base" ]; then cp "$base" "$root/modules/"
  elif [ -f "$base.xz" ]; then xz -dc "$base.xz" >"$root/modules/$module.ko"
  elif [ -f "$base.zst" ]; then zstd -qdc "$base.zst" >"$root/modules/$module.ko"
  else skip "module $module missing under $modules (tests/kernel/unpack-kernel.sh unpacks it)"
  fi
  echo "$module $params" >>"$root/modules/load"
done
# No static libudev on Debian: the program goes in with its libraries and loader, at
# the paths it was linked against.
strip -o "$root/test-program" "$program" 2>/dev/null || cp "$program" "$root/test-program"
for library in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz" || fail "cannot pack the initramfs"

console=$work/console.log
started=$(date +%s.%N)
# shellcheck disable=SC2086 # the clock's options are words of their own
timeout 240 qemu-system-x86_64 $clock -nographic -no-reboot -m 512 -smp 1 -nic none \
  -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 quiet panic=-1" </dev/null >"$work/console.raw" 2>&1
status=$?
seconds=$(echo "$(date +%s.%N) $started" | awk '{ printf "%.1f", $1 - $2 }')
tr -d '\r' <"$work/console.raw" >"$console"
sed -n '/orv-vm: init started/,$p' "$console"

if ! grep -q "orv-vm: init started" "$console"; then
  tail -n 5 "$console"
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && skip "qemu could not start the machine (exit $status)"
  fail "the machine did not reach /init within ${seconds} s (exit $status)"
fi
passed=$(grep -c '^\[       OK \]' "$console")
failed=$(grep -cE '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$console")
echo "$name: ${seconds} s for boot and run under $(basename "$kernel"); $passed passed, $failed failed"
grep -q "orv-vm: exit 0" "$console" || fail "the test program did not finish cleanly"
exit 0
