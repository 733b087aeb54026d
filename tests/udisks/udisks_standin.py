#!/usr/bin/python3
"""Stand-in for udisks2 on a private D-Bus, for the tests of opening devices through it.

Owns org.freedesktop.UDisks2 on the bus at --address and serves the few calls the
desktop program makes: Manager.GetBlockDevices, the Device and PreferredDevice properties
of each block object, and Block.OpenDevice, which answers with a descriptor of an image
file. Each --block NAME=DEVICE=IMAGE=BEHAVIOUR adds the object
/org/freedesktop/UDisks2/block_devices/NAME; BEHAVIOUR is "read" (a read-only descriptor),
"write" (a read-write one, which the program must refuse) or "refuse" (polkit said no).
Prints "ready" once the name is owned.
"""
import argparse
import os
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.UDisks2"
BLOCK = "org.freedesktop.UDisks2.Block"
MANAGER = "org.freedesktop.UDisks2.Manager"
PREFIX = "/org/freedesktop/UDisks2/block_devices/"


class Block(dbus.service.Object):
    def __init__(self, bus, name, device, image, behaviour):
        super().__init__(bus, PREFIX + name)
        self.device, self.image, self.behaviour = device, image, behaviour

    def _props(self):
        raw = dbus.ByteArray(self.device.encode() + b"\0")
        return {"Device": raw, "PreferredDevice": raw}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        props = self._props() if interface == BLOCK else {}
        if prop not in props:
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return props[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props() if interface == BLOCK else {}

    @dbus.service.method(BLOCK, in_signature="sa{sv}", out_signature="h")
    def OpenDevice(self, mode, options):
        if self.behaviour == "refuse":
            raise dbus.exceptions.DBusException("Not authorized to perform operation",
                                                name="org.freedesktop.UDisks2.Error.NotAuthorized")
        if mode != "r" or len(options) != 0:
            raise dbus.exceptions.DBusException("expected mode \"r\" and no options, got %r %r" % (mode, dict(options)),
                                                name="org.freedesktop.UDisks2.Error.Failed")
        fd = os.open(self.image, os.O_RDWR if self.behaviour == "write" else os.O_RDONLY)
        try:
            return dbus.types.UnixFd(fd)
        finally:
            os.close(fd)


class Manager(dbus.service.Object):
    def __init__(self, bus, names):
        super().__init__(bus, "/org/freedesktop/UDisks2/Manager")
        self.names = names

    @dbus.service.method(MANAGER, in_signature="a{sv}", out_signature="ao")
    def GetBlockDevices(self, options):
        return [dbus.ObjectPath(PREFIX + n) for n in self.names]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--block", action="append", default=[])
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    objects, names = [], []
    for spec in args.block:
        name, device, image, behaviour = spec.split("=")
        objects.append(Block(bus, name, device, image, behaviour))
        names.append(name)
    objects.append(Manager(bus, names))
    bus.request_name(SERVICE, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
