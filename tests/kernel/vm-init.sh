#!/bin/busybox sh
# /init of the kernel test's virtual machine: load the HID modules, run the test
# program, print its verdict on the console and power off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
echo "orv-vm: init started"
for module in hid uhid hid-generic; do
  insmod "/modules/$module.ko" || echo "orv-vm: insmod $module failed"
done
/kernel_hidraw_test --gtest_color=no
echo "orv-vm: exit $?"
poweroff -f
