#!/usr/bin/env python3
"""A screensaver on the test's private session bus: owns org.freedesktop.ScreenSaver and writes
one line per Inhibit ("Inhibit APP COOKIE") and UnInhibit ("UnInhibit COOKIE") to the file named
as its argument."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

LOG = sys.argv[1]
INTERFACE = "org.freedesktop.ScreenSaver"


def record(line):
    with open(LOG, "a", encoding="utf-8") as out:
        out.write(line + "\n")


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.cookie = 40

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="u")
    def Inhibit(self, application, reason):
        self.cookie += 1
        record(f"Inhibit {application} {self.cookie}")
        return dbus.UInt32(self.cookie)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        record(f"UnInhibit {int(cookie)}")


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
saver = ScreenSaver(bus)
name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
record("ready")
GLib.MainLoop().run()
