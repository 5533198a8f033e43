#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A delayed, lossy link between two network namespaces, made by an unprivileged user for the
# online tests; run it as `unshare -rn tests/e2e/lossy_link.sh DIR FRAME_PLUG`:
#
#   namespace A (10.77.0.1) - veth - vde_switch - wirefilter - vde_switch - veth - namespace B
#                                                 (10.77.0.2)
#
# wirefilter delays every frame 50 ms +- 10 each way and loses 5 % of them (the kernel here has no
# netem). Each veth end in the middle namespace is joined to its switch by vde_plug and the tests'
# frame_plug (vde2's own pcap plug forwards nothing on a veth here, and a tap device needs
# /dev/net/tun, which only root may open on some systems). Checksum offload is switched off at the
# ends, since a frame taken off a veth before its checksum is filled in would arrive broken.
#
# Once all is started and the link carries frames each way, it writes "PID_A PID_B" into
# DIR/ready (nsenter -t PID -U -n enters that side, as the same user) and waits. Everything it starts stays in its process group, which the
# test ends as a whole.
set -euo pipefail
# ethtool (and ip, on some systems) lives in sbin, which a normal user's PATH leaves out.
export PATH="$PATH:/usr/sbin:/sbin"
dir=$1
plug=$2

ip link set lo up
unshare -n sleep infinity &
a=$!
unshare -n sleep infinity &
b=$!
# The namespaces exist once the sleeps run in them.
for _ in $(seq 100); do
  [[ $(readlink /proc/$a/ns/net) != "$(readlink /proc/$$/ns/net)" &&
    $(readlink /proc/$b/ns/net) != "$(readlink /proc/$$/ns/net)" ]] && break
  sleep 0.01
done

side() {  # $1 pid, $2 end name, $3 middle name, $4 address
  ip link add "$2" type veth peer name "$3"
  ip link set "$2" netns "$1"
  ip link set "$3" up
  nsenter -t "$1" -n sh -c "ip link set lo up && ip addr add $4/24 dev $2 && ip link set $2 up &&
    ethtool -K $2 tx off >/dev/null"
}
side "$a" a0 a1 10.77.0.1
side "$b" b0 b1 10.77.0.2

# A switch ends when its console (standard input) does: this one never does.
for switch in switch_a switch_b; do
  vde_switch -x -s "$dir/$switch" < <(exec sleep infinity) >/dev/null &
done
for switch in switch_a switch_b; do
  for _ in $(seq 200); do
    [[ -S $dir/$switch/ctl ]] && break
    sleep 0.01
  done
done
dpipe vde_plug "$dir/switch_a" = "$plug" a1 &
dpipe vde_plug "$dir/switch_b" = "$plug" b1 &
wirefilter -v "$dir/switch_a:$dir/switch_b" -d 50+10U -l 5 < <(exec sleep infinity) >/dev/null &

# The plugs and the filter join their switches in their own time, on a busy machine seconds
# later: a program started before then would lose its first frames, and TCP waits seconds before
# it sends a lost SYN again. The link is ready once it carries a frame each way: a connection to
# a port where nothing listens is refused by the other side. A lost frame leaves an attempt
# unanswered; the next one may pass.
carries() {  # $1 pid, $2 address of the other side
  local said
  said=$(nsenter -t "$1" -n timeout 1 bash -c "exec 3<>/dev/tcp/$2/9" 2>&1) || true
  [[ $said == *refused* ]]
}
await_link() {  # $1 pid, $2 address of the other side
  for _ in $(seq 10); do
    carries "$1" "$2" && return 0
  done
  echo "nothing reached $2 over the link in 10 attempts" >&2
  exit 1
}
await_link "$a" 10.77.0.2
await_link "$b" 10.77.0.1

echo "$a $b" >"$dir/ready.tmp"
mv "$dir/ready.tmp" "$dir/ready"
wait
