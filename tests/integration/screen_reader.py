"""What a screen reader finds in the running program through AT-SPI, and a button it presses.

Usage: screen_reader.py COMMAND...   where COMMAND is one of
  wait                      until the program's application is on the accessibility bus
  names                     the buttons of the visible windows, one "role|name" a line
  tree                      the names of the stream tree's items, one a line
  children WINDOW           the names of a window's direct children
  press NAME                the press action of the button so named
"""
import sys
import time

import pyatspi


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Zintaro":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def buttons(app):
    return [n for n in walk(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]


def main(args):
    app = None
    for _ in range(150):
        app = application()
        if app is not None and app.childCount > 0:
            break
        time.sleep(0.2)
    if app is None:
        print("no application named Zintaro on the accessibility bus", file=sys.stderr)
        return 1
    command = args[0]
    if command == "wait":
        return 0
    if command == "names":
        for b in buttons(app):
            print(f"{b.getRoleName()}|{b.name}")
        return 0
    if command == "tree":
        for n in walk(app):
            if n.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE):
                for item in walk(n):
                    if item is not n and item.name:
                        print(item.name)
        return 0
    if command == "children":
        for window in app:
            if window.name == args[1]:
                for child in window:
                    print(child.name)
                return 0
        print(f"no window named {args[1]}", file=sys.stderr)
        return 1
    if command == "press":
        for b in buttons(app):
            if b.name == args[1]:
                action = b.queryAction()
                for i in range(action.nActions):
                    if action.getName(i) == "Press":
                        return 0 if action.doAction(i) else 1
                print(f"{args[1]} has no press action", file=sys.stderr)
                return 1
        print(f"no button named {args[1]}", file=sys.stderr)
        return 1
    print(f"unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
