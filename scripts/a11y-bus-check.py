#!/usr/bin/env python3
"""Reads the running program through the accessibility bus, as a screen reader does.

Run by scripts/a11y-bus-test.sh, which starts the program; exits 1 on any fault found."""
import sys
import time

import pyatspi
from gi.repository import GLib

MENUS = {
    "File": ["Print", "Save as audio..."],
    "Random": ["a-z with aoa", "Mix of all + aoa"],
    "Training": ["Copy check...", "Koch course...", "Speed drill...", "Band conditions...",
                 "Class...", "Manual"],
    "Help": ["About Dravelkine"],
}
faults = []


def wait_for(what, find, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # a node may vanish while the tree is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    faults.append(f"not found on the bus: {what}")
    return None


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "dravelkine" and app.childCount > 0:
            return app
    return None


def window(app, title):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == title:
            return child
    return None


def text_of(node):
    """What a screen reader can read of node: name, description and text."""
    parts = [node.name, node.description]
    try:
        text = node.queryText()
        parts.append(text.getText(0, text.characterCount))
    except NotImplementedError:
        pass
    return " | ".join(parts)


app = wait_for("the program", application)
if app is None:
    print("\n".join(faults))
    sys.exit(1)
main = wait_for("the main window", lambda: window(app, "Dravelkine    2.03"))

# Every menu's items, each a menu item with its caption.
for menu_name, items in MENUS.items():
    # The menu bar holds each menu as a menu item whose one child is the menu itself.
    title = find(main, "menu item", menu_name)
    menu = title and find(title, "popup menu")
    if menu is None:
        faults.append(f'menu "{menu_name}" missing')
        continue
    found = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
    names = [item.name for item in found if item.getRoleName() == "menu item"]
    print(f'menu "{menu_name}": {names}')
    if names != items:
        faults.append(f'menu "{menu_name}" reads {names}, not {items}')

# "Fill in with char": the count after a fill typed through the bus.
field = find(main, "text", "Fill in with char")
count = find(main, "label", "Characters in the set")
if field is None or count is None:
    faults.append("the fill-in field or its count is missing")
else:
    field.queryEditableText().setTextContents("abcdefg")
    read = wait_for("the count 7", lambda: "7" in text_of(count) and text_of(count))
    print(f"fill-in count: {read}")

# The history-file message after a damaged database, in "Copy check" (opened by its menu item).
copy_item = find(main, "menu item", "Copy check...")
if copy_item is None:
    faults.append('menu item "Copy check..." missing')
else:
    copy_item.queryAction().doAction(0)
    copy_window = wait_for('the "Copy check" window', lambda: window(app, "Copy check"))
    message = copy_window and wait_for(
        "the history-file message", lambda: find(copy_window, "label", "History file"))
    if message is not None:
        read = text_of(message)
        print(f"history-file message: {read}")
        if "could not be used" not in read:
            faults.append(f"the history-file message reads only: {read}")

# A check's summary is announced: it becomes showing, which a screen reader speaks.
shown = []


def on_showing(event):
    if event.detail1 == 1 and event.source is not None:
        shown.append((event.source.getRoleName(), event.source.name))


if copy_item is not None and copy_window is not None:
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    copy_box = find(copy_window, "text", "Your copy:")
    check = find(copy_window, "push button", "Check")
    if copy_box is None or check is None:
        faults.append('the copy box or "Check" is missing')
    else:
        copy_box.queryEditableText().setTextContents("paris")
        for attempt in range(2):  # a second check is announced again
            del shown[:]
            check.queryAction().doAction(0)
            context = GLib.MainContext.default()
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and not any(r == "notification" for r, _ in shown):
                context.iteration(False)
                time.sleep(0.01)
            spoken = [name for role, name in shown if role == "notification"]
            print(f"check {attempt + 1} announced: {spoken}")
            if not spoken:
                faults.append(f"check {attempt + 1}: no result was announced")

def combo_labels(combo):
    """The names of the labels a combo box is labelled by (it reads its choice as its name)."""
    labels = []
    for relation in combo.getRelationSet() if combo is not None else []:
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return labels


def check_window(menu_item, title, what, controls, combo=None):
    """Opens a window by its menu item; every control must read with its role and name, and
    combo, a (label, choice) pair, names the combo box's label and the choice it shows."""
    item = find(main, "menu item", menu_item)
    if item is None:
        faults.append(f'menu item "{menu_item}" missing')
        return
    item.queryAction().doAction(0)
    shown = wait_for(f'the "{title}" window', lambda: window(app, title))
    if shown is None:
        return
    missing = [f"{role} {name}" for role, name in controls if find(shown, role, name) is None]
    if combo is not None:
        label, choice = combo
        box = find(shown, "combo box")
        labels = combo_labels(box)
        print(f"{what} combo: {box and box.name}, labelled {labels}")
        if box is None or box.name != choice or label not in labels:
            missing.append(f"combo box {label} {choice}")
    print(f"{what} controls: {len(controls) - len(missing)} read")
    if missing:
        read = [(n.getRoleName(), n.name) for n in descendants(shown)]
        faults.append(f"{what}: not read: {missing} among {read}")


# The training windows, each opened by its menu item.
check_window("Speed drill...", "Speed drill", "speed drill", [
    ("spin button", "Start speed (wpm):"),
    ("spin button", "Run length (items):"),
    ("spin button", "Step up (wpm):"),
    ("spin button", "Step down (wpm):"),
    ("push button", "Start"),
    ("text", "Answer:"),
    ("push button", "Replay (F9)"),
    ("table", "Missed items"),
    ("page tab", "History"),
], combo=("Mode:", "Callsigns"))
check_window("Band conditions...", "Band conditions", "band conditions", [
    ("check box", "Band conditions on"),
    ("spin button", "Receiver filter width (Hz):"),
    ("check box", "Noise"),
    ("spin button", "Signal-to-noise ratio (dB):"),
    ("spin button", "Station 1 offset (Hz)"),
    ("text", "Seed:"),
    ("push button", "New seed"),
    ("spin button", "Soft edges (ms):"),
])
check_window("Class...", "Class", "class", [
    ("text", "Broker address:"),
    ("text", "Class name:"),
    ("password text", "Instructor password:"),
    ("push button", "Connect"),
    ("text", "Text for the class:"),
    ("push button", "Take from main window"),
    ("check box", "Class uses my speed, spacing and tone"),
    ("push button", "Send to class"),
    ("table", "Learners"),
    ("push button", "Export CSV..."),
], combo=("Role:", "Instructor"))
check_window("Manual", "Dravelkine manual", "manual", [
    ("label", "Manual"),
])
# The manual reads from its title on: the program finds the copy beside it.
with open("docs/manual.md", encoding="utf-8") as manual_file:
    manual_title = manual_file.readline().lstrip("#").strip()
manual_window = window(app, "Dravelkine manual")
manual_text = manual_window and find(manual_window, "label", "Manual")
manual_read = text_of(manual_text) if manual_text else ""
print(f"manual reads: {manual_read[:70]!r}")
if manual_title not in manual_read:
    faults.append(f'the manual does not read its title "{manual_title}"')

print("\n".join(faults) if faults else "accessibility bus: all read")
sys.exit(1 if faults else 0)
