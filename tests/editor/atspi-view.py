#!/usr/bin/python3
"""What a screen reader hears of the running editor: its accessibility tree, read over the AT-SPI
bus from another process as Orca reads it. Checks each control's role, name and description,
reads each box's value as a screen reader takes it, puts a value over a box's limit in and
hears the limit announced, opens the About window through the Help menu's action and reads its
text, and counts the events the window sends while nothing happens (the ticker scrolls 20 times
a second: a screen reader must not be told of each step).
    atspi-view.py
Prints PASS or FAIL lines; the status says whether all passed."""
import os
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

PROGRAM = "kestrune-editor"
EDITOR = "Kestrune Save State Editor"
ABOUT = "About Kestrune Save State Editor"

# (role, name, description) as a screen reader announces each control of the editor.
EDITOR_CONTROLS = [
    ("text", "Name", "up to 10 letters and digits"),
    ("text", "HP (left box)", "0 to 127"),
    ("text", "HP (right box)", "0 to 127"),
    ("text", "Strength Row 1", "0 to 12"),
    ("text", "Strength Row 2", "0 to 12"),
    ("text", "Defense Row 1", "0 to 12"),
    ("text", "Defense Row 2", "0 to 12"),
    ("text", "Level", "0 to 153"),
    ("check box", "Max Gems", ""),
    ("check box", "Max Exp.", ""),
    ("check box", "Have all Stones", ""),
    ("check box", "Have all Items", ""),
    ("check box", "All Swords", ""),
    ("check box", "All Armors", ""),
    ("check box", "All Magics", ""),
    ("check box", "All Emblems", ""),
    ("menu item", "File", ""),
    ("menu item", "Open", ""),
    ("menu item", "Save", ""),
    ("menu item", "Exit", ""),
    ("menu item", "About", ""),
    ("filler", "Ticker", "Edit your Kestrune hero: name, HP, level"),
]
ABOUT_CONTROLS = [
    ("label", "About: Kestrune S.S.E", ""),
    ("image", "Picture: a feather on a night sky", ""),
    ("text", "Note from the developers", ""),
]
# A value in each box, as a load or the user puts it there.
BOX_VALUES = [
    ("Name", "HERO"),
    ("HP (left box)", "127"),
    ("HP (right box)", "100"),
    ("Strength Row 1", "7"),
    ("Strength Row 2", "12"),
    ("Defense Row 1", "9"),
    ("Defense Row 2", "10"),
    ("Level", "153"),
]
NOTE_START = "I wrote this editor because my hero never seemed to have enough gems"
QUIET_SECONDS = 3
MOST_EVENTS_WHEN_QUIET = 5

failures = 0


def check(passed, what):
    global failures
    print(("PASS: " if passed else "FAIL: ") + what)
    failures += not passed


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def announced(node):
    return (node.getRoleName(), node.name, node.description)


def wait_for(find, what, seconds=120):
    """Polls until find() gives something; the wait only ends a hang."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    print("FAIL: " + what + " never appeared on the accessibility bus")
    sys.exit(1)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            return app
    return None


def window(app, title):
    for child in app:
        if child is not None and child.name == title:
            return child
    return None


def check_controls(root, expected, where):
    heard = [announced(node) for node in descendants(root)]
    for control in expected:
        check(heard.count(control) == 1, "%s: %s %r, described %r" % ((where,) + control))
    # Every control the keyboard reaches has a name of its own.
    names = []
    for node in descendants(root):
        if node.getState().contains(pyatspi.STATE_FOCUSABLE):
            check(node.name.strip() != "", "%s: the %s it reaches has a name" % (where, node.getRoleName()))
            names.append(node.name)
    duplicates = sorted({name for name in names if names.count(name) > 1})
    check(not duplicates, "%s: no two controls share a name %s" % (where, duplicates or ""))
    # Orca speaks a box's label (its labelled-by relation) in place of the box's own name: no two
    # boxes may be labelled alike.
    spoken = []
    for node in descendants(root):
        if node.getRoleName() != "text" or not node.getState().contains(pyatspi.STATE_FOCUSABLE):
            continue
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                spoken += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    alike = sorted({name for name in spoken if spoken.count(name) > 1})
    check(not alike, "%s: no two boxes are labelled alike %s" % (where, alike or ""))


def events_during(seconds, action=None):
    """The events the program sends over `seconds`, after `action` (if any) starts them."""
    seen = []

    def listener(event):
        try:
            if event.host_application is not None and event.host_application.name == PROGRAM:
                seen.append(event.type)
        except Exception:  # an object already gone
            pass

    kinds = ("object:", "window:", "focus:")
    pyatspi.Registry.registerEventListener(listener, *kinds)
    if action:
        GLib.idle_add(lambda: action() and False)
    GLib.timeout_add(seconds * 1000, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener, *kinds)
    return seen


def focus_told_during(seconds, action):
    """The (role, name) of each control the program says has gained the keyboard over `seconds`,
    after `action` starts them: what a screen reader then speaks."""
    told = []

    def listener(event):
        try:
            if event.host_application is None or event.host_application.name != PROGRAM:
                return
            if event.type.startswith("focus") or (
                    event.type == "object:state-changed:focused" and event.detail1 == 1):
                told.append(announced(event.source)[:2])
        except Exception:  # an object already gone
            pass

    kinds = ("focus:", "object:state-changed:focused")
    pyatspi.Registry.registerEventListener(listener, *kinds)
    GLib.idle_add(lambda: action() and False)
    GLib.timeout_add(seconds * 1000, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener, *kinds)
    return told


def box_named(root, name):
    return next(node for node in descendants(root) if announced(node)[:2] == ("text", name))


def read_as_a_screen_reader(box):
    """A box's text as a screen reader takes it: run of text attributes by run, from the start
    to the end of the last run (Orca reads the line at the caret so). Each offset must lie in
    the run reported for it."""
    text = box.queryText()
    end = 0
    for offset in range(text.characterCount):
        _, start, run_end = text.getAttributeRun(offset, False)
        if not start <= offset < run_end:
            print("  %r: offset %d lies outside its run (%d, %d)" % (box.name, offset, start, run_end))
        end = max(end, run_end)
    return text.getText(0, end)


def check_values_heard_whole(editor):
    for name, value in BOX_VALUES:
        box = box_named(editor, name)
        box.queryEditableText().setTextContents(value)
        check(box.queryText().getText(0, -1) == value, "%s holds %r" % (name, value))
        heard = read_as_a_screen_reader(box)
        check(heard == value, "%s is read whole: %r, heard as %r" % (name, value, heard))


def texts_inserted_during(seconds, source, action):
    """The texts the program says were put into `source` over `seconds`, after `action`."""
    inserted = []

    def listener(event):
        try:
            if event.source == source:
                inserted.append(event.any_data)
        except Exception:  # an object already gone
            pass

    pyatspi.Registry.registerEventListener(listener, "object:text-changed:insert")
    GLib.idle_add(lambda: action() and False)
    GLib.timeout_add(seconds * 1000, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener, "object:text-changed:insert")
    return inserted


def check_limit_announced(editor):
    """Typing past a box's limit puts the limit in its place: the program tells a screen reader
    that the limit was put in, and the limit stands selected, which is what makes a screen
    reader speak it after a typed key (Orca takes an inserted text that is also the selection
    for one the program put in)."""
    hp = box_named(editor, "HP (left box)")
    hp.queryEditableText().setTextContents("1")
    hp.queryComponent().grabFocus()
    inserted = texts_inserted_during(2, hp, lambda: hp.queryEditableText().insertText(1, "99", 2))
    text = hp.queryText()
    check(text.getText(0, -1) == "127", "199 put into HP (left box) leaves 127: %r" % text.getText(0, -1))
    check("127" in inserted, "putting in the limit is told: %s" % inserted)
    selected = text.getSelection(0) if text.getNSelections() else None
    check(selected == (0, 3), "the limit stands selected: %s" % (selected,))


def main():
    app = wait_for(application, "the program")
    editor = wait_for(lambda: window(app, EDITOR), "the editor's window")
    check_controls(editor, EDITOR_CONTROLS, "editor")
    check_values_heard_whole(editor)
    check_limit_announced(editor)

    # The listener hears the program: moving the focus is told.
    level = next(node for node in descendants(editor) if announced(node)[:2] == ("text", "Level"))
    events = events_during(2, lambda: level.queryComponent().grabFocus())
    check(any("focus" in kind for kind in events), "moving the focus is told: %s" % sorted(set(events)))
    events = events_during(QUIET_SECONDS)
    check(len(events) <= MOST_EVENTS_WHEN_QUIET,
          "%d events in %d s while the ticker scrolls (at most %d): %s"
          % (len(events), QUIET_SECONDS, MOST_EVENTS_WHEN_QUIET, sorted(set(events))))

    # Help > About, as a screen reader user chooses it: through the menu item's action.
    about_item = next(node for node in descendants(editor)
                      if announced(node) == ("menu item", "About", ""))
    action = about_item.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(action.nActions > 0, "the About menu item offers an action %s" % names)
    # The action is answered while the About window it opens is still open (it stays open to the
    # end of this check), not once it closes: a screen reader waits for that answer. The time
    # limit only ends a call that is never answered.
    pyatspi.setTimeout(20000, 60000)
    try:
        action.doAction(0)
        answered = True
    except GLib.GError as error:
        answered = False
        print("  " + str(error))
    check(answered, "choosing About through its action is answered while About is open")
    about = wait_for(lambda: window(app, ABOUT), "the About window")
    check_controls(about, ABOUT_CONTROLS, "About")
    notes = [node for node in descendants(about) if announced(node)[0] == "text"]
    content = ""
    if notes:
        text = notes[0].queryText()
        content = text.getText(0, text.characterCount)
    check(content.startswith(NOTE_START), "the About window's note reads %r..." % content[:40])

    # Escape closes About, as a keyboard user closes it. The box that had the keyboard before
    # has it again, and the program says so: a screen reader then speaks where the user is.
    # Keys are made through the accessibility bus, which can make them only on X11.
    if not os.environ.get("WAYLAND_DISPLAY"):
        escape = lambda: pyatspi.Registry.generateKeyboardEvent(0xff1b, None, pyatspi.KEY_SYM)
        told = focus_told_during(3, escape)
        check(("text", "Level") in told,
              "after About closes, the box that has the keyboard is told: %s" % told)

        # File > Open the same way: its action is answered while the dialog is open, and once
        # Escape has closed the dialog, the box is told again.
        open_item = next(node for node in descendants(editor)
                         if announced(node) == ("menu item", "Open", ""))
        try:
            open_item.queryAction().doAction(0)
            answered = True
        except GLib.GError as error:
            answered = False
            print("  " + str(error))
        check(answered, "choosing Open through its action is answered while its dialog is open")
        wait_for(lambda: next((w for w in app if w.name and w.name != EDITOR), None),
                 "the Open dialog")
        told = focus_told_during(3, escape)
        check(("text", "Level") in told,
              "after the Open dialog closes, the box that has the keyboard is told: %s" % told)

        # A successful Open: the save state's path typed into the dialog, Return, and the box
        # that has the keyboard is told again, now holding the file's value.
        with tempfile.TemporaryDirectory() as folder:
            state = os.path.join(folder, "hero.st0")
            with open(state, "wb") as out:
                contents = bytearray(10240)
                contents[10109] = 42  # the level
                out.write(bytes(contents))
            open_item.queryAction().doAction(0)
            dialog = wait_for(lambda: next((w for w in app if w.name and w.name != EDITOR), None),
                              "the Open dialog")
            name_box = wait_for(lambda: next((node for node in descendants(dialog)
                                              if announced(node)[:2] == ("text", "File name:")),
                                             None), "the Open dialog's file name box")
            name_box.queryEditableText().setTextContents(state)
            enter = lambda: pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)
            told = focus_told_during(3, enter)
            check(("text", "Level") in told,
                  "after a successful Open, the box that has the keyboard is told: %s" % told)
            level_text = box_named(editor, "Level").queryText().getText(0, -1)
            check(level_text == "42", "the opened file's level stands in its box: %r" % level_text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
