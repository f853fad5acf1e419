#!/bin/busybox sh
# /init of the kernel tests' virtual machine: load the modules of /modules/load, run
# the test program, print its verdict on the console and power off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
echo "orv-vm: init started"
while read -r module params; do
  # shellcheck disable=SC2086 # each parameter a word of its own
  insmod "/modules/$module.ko" $params || echo "orv-vm: insmod $module failed"
done </modules/load
# USB gadgets are made in configfs, which appears with its module.
[ -d /sys/kernel/config ] && mount -t configfs configfs /sys/kernel/config
/test-program --gtest_color=no
echo "orv-vm: exit $?"
poweroff -f
