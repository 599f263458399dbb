"""Brings up the loopback interface of the network namespace it runs in,
then becomes the command it is given:

    unshare -rnpf --mount-proc python3 loopback.py COMMAND [ARG]...

so that servers a test starts (a Dask scheduler on its fixed port) have an
address of their own, apart from every other run on the machine; they end
with the command, as the namespace's processes do."""

import fcntl
import os
import socket
import struct
import sys

SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
IFREQ = "16sH22x"  # struct ifreq: the name, the flags, the rest of its 40 bytes

with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
    flags = struct.unpack(IFREQ, fcntl.ioctl(probe, SIOCGIFFLAGS, struct.pack(IFREQ, b"lo", 0)))[1]
    fcntl.ioctl(probe, SIOCSIFFLAGS, struct.pack(IFREQ, b"lo", flags | IFF_UP))
os.execvp(sys.argv[1], sys.argv[1:])
