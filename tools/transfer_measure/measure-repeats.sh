#!/usr/bin/env bash
# Measures when a download asks for blocks again, with the real stall and the store simulator on the design's
# own waits (the suite's tests shorten them):
#   talk  the time until a lost block answer is asked for again while the store sends a 1 KB message on
#         another channel every 1.5 s (SECONDS: how long the store talks at most; default 240)
#   loss  block requests per block accepted and the wait of the store's messages (one every 3 s) at PERCENT
#         random packet loss both ways (nft, in a network of the run's own), 64 KiB blocks, 8 in flight, over
#         SECONDS (default 600), in packets of at most MTU bytes (environment, default 1500, as on an Ethernet
#         link); BLOCKS (environment, default 400) sizes the package
#
#   tools/transfer_measure/measure-repeats.sh [BUILD_FOLDER] [talk|loss] [SECONDS] [PERCENT]
set -euo pipefail

build=${1:-build}
what=${2:-loss}
binary=$build/tests/stall/stall_tests
[ -x "$binary" ] || { echo "no $binary" >&2; exit 2; }
export VALKO_DRY_RUN=1

case $what in
talk)
    VALKO_TRANSFER_WAIT_PERCENT=100 VALKO_TRANSFER_TALK_SECONDS=${3:-240} \
        "$binary" --gtest_filter='*.ALostBlockIsAskedForAgainWhileTheStoreTalksOnAnotherChannel' |
        grep -E 'transfer-measure|Failure|never asked|\[ +(OK|FAILED) +\]'
    ;;
loss)
    VALKO_LOSSY_LINK_WAIT_PERCENT=100 VALKO_LOSSY_LINK_SECONDS=${3:-600} VALKO_LOSSY_LINK_PERCENT=${4:-30} \
        VALKO_LOSSY_LINK_BLOCKS=${BLOCKS:-400} VALKO_LOSSY_LINK_BLOCK_BYTES=65536 VALKO_LOSSY_LINK_IN_FLIGHT=8 \
        VALKO_LOSSY_LINK_MTU=${MTU:-1500} \
        "$binary" --gtest_filter='*.OnALossyLinkBlocksAreAskedForAgainRarelyAndThePackageCompletes' |
        grep -E 'lossy-link|Failure|\[ +(OK|FAILED|SKIPPED) +\]'
    ;;
*)
    echo "talk or loss, not $what" >&2
    exit 2
    ;;
esac
