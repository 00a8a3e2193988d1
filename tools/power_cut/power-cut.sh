#!/usr/bin/env bash
# Power cuts on a small disk of its own: what the disk holds when the power goes, booted again.
#
# A file-backed ext4 disk (mkfs.ext4 and mount with their default options) is mounted at FOLDER/disk; the
# programs under test keep their root folder there and are stopped at a step. An image is a copy of the
# backing file taken WITHOUT a sync: only what the kernel had written to the disk by then, which is what the
# disk holds if the power drops at that moment. Booting an image runs `e2fsck -fy` on it (as a boot replays the
# journal) and mounts it at FOLDER/disk in place of the disk, on a loop device of its own, so that every path
# the programs use holds again.
#
#   power-cut.sh check                    root, loop devices and the disk tools are there (else says why, exit 1)
#   power-cut.sh make-disk FOLDER [MB]    makes and mounts the disk (512 MB, sparse: 4 KiB blocks as on a stall)
#   power-cut.sh image FOLDER NAME        FOLDER/NAME.img: what the disk holds now
#   power-cut.sh images FOLDER SECONDS... one image per delay after now, named cut-<SECONDS>s
#   power-cut.sh unplug FOLDER            unmounts the disk (stop every program on it first)
#   power-cut.sh boot FOLDER NAME         e2fsck -fy FOLDER/NAME.img (report in NAME.fsck.txt), mounts it at FOLDER/disk
#   power-cut.sh eject FOLDER             unmounts what is at FOLDER/disk
#   power-cut.sh close FOLDER             unmounts everything at FOLDER/disk and detaches the loop devices backed by
#                                         files in FOLDER (and no other): for traps and clean-ups, never fails
#
# Needs root and loop devices. Run it in a mount namespace of its own (`unshare -m --propagation private`, as
# the C++ helper tests/support/PowerCutDisk does): the loop devices are made by `mount -o loop`, which detaches
# them when they are unmounted, so a test that dies leaves nothing behind once its namespace goes. No setting
# of the machine is changed (/proc/sys/vm stays as it is).
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"

fail() {
    echo "power-cut: $*" >&2
    exit 1
}

check() {
    [[ $(id -u) -eq 0 ]] || fail "needs root (loop devices and mounts); run it as ./test.sh does"
    [[ -e /dev/loop-control ]] || fail "no loop devices here (/dev/loop-control is missing)"
    local tool
    for tool in mkfs.ext4 e2fsck losetup mount umount; do
        command -v "$tool" >/dev/null || fail "$tool is missing (e2fsprogs, mount)"
    done
}

mounted_at() {
    findmnt -n -o SOURCE --mountpoint "$1" >/dev/null 2>&1
}

make_disk() {
    local folder=$1 size=${2:-512}
    check
    mkdir -p "$folder/disk"
    rm -f "$folder/disk.img"
    truncate -s "${size}M" "$folder/disk.img"
    mkfs.ext4 -q -F "$folder/disk.img" >/dev/null || fail "mkfs.ext4 failed on $folder/disk.img"
    mount -o loop "$folder/disk.img" "$folder/disk" || fail "cannot mount $folder/disk.img on a loop device"
}

image() {
    local folder=$1 name=$2
    # No sync before, none after: the copy must not push anything to the disk.
    cp --sparse=always "$folder/disk.img" "$folder/$name.img"
}

images() {
    local folder=$1 start delay
    shift
    start=$(date +%s.%N)
    for delay in "$@"; do
        sleep "$(awk -v start="$start" -v delay="$delay" -v now="$(date +%s.%N)" \
            'BEGIN { left = start + delay - now; print (left > 0 ? left : 0) }')"
        image "$folder" "cut-${delay}s"
    done
}

unmount() {
    local mountpoint=$1
    mounted_at "$mountpoint" || return 0
    umount "$mountpoint" 2>/dev/null || fail "cannot unmount $mountpoint: a program still uses it"
}

boot() {
    local folder=$1 name=$2 status=0
    unmount "$folder/disk"
    e2fsck -fy "$folder/$name.img" >"$folder/$name.fsck.txt" 2>&1 || status=$?
    # 1 and 2: errors corrected. 4 and up: the file system is left damaged, as no boot would take it.
    ((status < 4)) || fail "e2fsck left $name.img damaged (exit $status), see $folder/$name.fsck.txt"
    mount -o loop "$folder/$name.img" "$folder/disk" || fail "cannot mount $folder/$name.img on a loop device"
}

close_all() {
    local folder=$1 tries device
    folder=$(realpath -m "$folder")
    for tries in 1 2 3 4 5 6 7 8; do
        mounted_at "$folder/disk" || break
        umount "$folder/disk" 2>/dev/null || umount -l "$folder/disk" 2>/dev/null || true
    done
    # Only the loop devices whose backing file lies in this folder: another test's are left alone.
    losetup -n -l -O NAME,BACK-FILE 2>/dev/null | while read -r device backing; do
        case $backing in
        "$folder"/*.img*) losetup -d "$device" 2>/dev/null || true ;;
        esac
    done
    return 0
}

command=${1:-}
shift || true
case $command in
check) check ;;
make-disk) make_disk "$@" ;;
image) image "$@" ;;
images) images "$@" ;;
unplug) unmount "$1/disk" ;;
boot) boot "$@" ;;
eject) unmount "$1/disk" ;;
close) close_all "$@" ;;
*) fail "usage: power-cut.sh check|make-disk|image|images|unplug|boot|eject|close FOLDER ..." ;;
esac
