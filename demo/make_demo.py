#!/usr/bin/env python3
"""Writes the built-in drives: a launcher installation on C/ and a demo CD on D/ (L/ holds the
launcher's host programs, a read-only native drive).

Every text file is code page 437 with CR LF line ends. Run it from anywhere; it writes next to itself.
The entries are made up for the demo.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SEPARATOR = bytes([0xDB, 0xB2, 0xB1, 0xB0, 0x20, 0xB0, 0xB1, 0xB2]) * 10


def write(relative, data):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text(lines, last_line_end=True):
    out = b"\r\n".join(line if isinstance(line, bytes) else line.encode("cp437") for line in lines)
    return out + (b"\r\n" if last_line_end else b"")


ENTRIES = [
    {
        "Name": "Sternenflug",
        "Medium": "Lumiroad Demo-CD",
        "Art": "Actionspiel",
        "System": "MS-DOS 5.0",
        "Bewertung": "****",
        "Pruefdatei": "D:\\STERNE\\STERNE.BAT",
        "Beschreibung": [
            "Ein kleines Weltraumspiel: Sie steuern",
            "ein Schiff durch ein Feld von Sternen.",
            "",
            "Steuerung mit den Pfeiltasten.",
        ],
        "Batch": ["D:", "CD \\STERNE", "CALL STERNE.BAT"],
    },
    {
        "Name": "Zahlenküche",
        "Medium": "Lumiroad Demo-CD",
        "Art": "Lernspiel",
        "System": "MS-DOS 5.0",
        "Bewertung": "***",
        "Pruefdatei": "D:\\ZAHLEN\\ZAHLEN.BAT",
        "Beschreibung": [
            "Rechnen üben mit Töpfen und Löffeln.",
            "Für Kinder ab acht Jahren.",
        ],
        "Batch": ["D:", "CD \\ZAHLEN", "CALL ZAHLEN.BAT"],
    },
    {
        "Name": "Grüne Hölle",
        "Medium": "Lumiroad Demo-CD",
        "Art": "Adventure",
        "System": "Windows 3.1",
        "Bewertung": "*****",
        "Pruefdatei": "D:\\HOELLE\\HOELLE.BAT",
        "Beschreibung": [
            "Ein Abenteuer im Dschungel, in dem Sie",
            "einen verschollenen Forscher suchen.",
            "Braucht Windows.",
        ],
        "Batch": ["D:", "CD \\HOELLE", "CALL HOELLE.BAT"],
    },
    {
        "Name": "Textmeister",
        "Medium": "Lumiroad Demo-CD",
        "Art": "Werkzeug",
        "System": "MS-DOS 3.3",
        "Bewertung": "**",
        "Pruefdatei": "D:\\TEXT\\TEXTM.BAT",
        "Beschreibung": ["Ein einfacher Editor für Textdateien."],
        "Batch": ["D:", "CD \\TEXT", "CALL TEXTM.BAT"],
    },
]


# Twenty small games of one collection fill more than a page of the list; one is marked (its name ends
# in the byte 0xFF and shows brighter), one starts through many batch lines.
for n in range(1, 21):
    entry = {
        "Name": "Minispiel %02d" % n,
        "Medium": "Lumiroad Demo-CD",
        "Art": "Geschicklichkeit",
        "System": "MS-DOS 5.0",
        "Bewertung": "*" * (1 + n % 5),
        "Pruefdatei": "D:\\MINI\\SPIEL%02d.BAT" % n,
        "Beschreibung": ["Minispiel Nummer %d der Sammlung." % n],
        "Batch": ["D:", "CD \\MINI", "CALL SPIEL%02d.BAT" % n],
    }
    if n == 7:
        entry["Name"] = entry["Name"].encode("cp437") + b"\xff"
        entry["Beschreibung"].append("Ein Tipp der Redaktion!")
    if n == 12:
        entry["Batch"] = ["@ECHO OFF", "D:", "CD \\MINI"] + ["ECHO Vorbereitung Schritt %d" % k for k in range(1, 41)] + [
            "CALL SPIEL12.BAT"]
    ENTRIES.append(entry)


def demo_map():
    lines = ["Lumiroad Demo-CD: Spiele und Werkzeuge", SEPARATOR]
    for e in ENTRIES:
        lines += [e["Name"], e["Medium"], e["Art"], e["System"], e["Bewertung"], e["Pruefdatei"]]
        lines.append("----------Beschreibung----------")
        lines += e["Beschreibung"]
        lines.append("----------Batch----------")
        lines += e["Batch"]
        lines.append(SEPARATOR)
    return text(lines)


def box_line(notice):
    return b"\xdb " + notice.ljust(39).encode("cp437") + b"\xdb"


def configuration():
    lines = [
        b"\xdb" + b"\xdf" * 40 + b"\xdb",
        "█ Lumiroad Version 10 Configuration File █",
        b"\xdb" + b"\xc4" * 40 + b"\xdb",
        box_line("Lumiroad - Demo-Installation"),
        box_line("Frei weiterzugeben."),
        b"\xdb" + b"\xc4" * 40 + b"\xdb",
        box_line("Geschrieben von make_demo.py"),
        b"\xdb" + b"\xdc" * 40 + b"\xdb",
        "",
        "@Colors",
        "rGb",
        "RGB",
        "",
        "@Map",
        "DEMO",
        "1",
        "1",
        "1",
        "",
        "@End",
    ]
    return text(lines, last_line_end=False)


def program(title):
    return text(["@ECHO OFF", "ECHO " + title + " (Demo-Programm)", "ECHO Hier liefe das Programm."])


def main():
    write("C/LUMIROAD.EXE", b"Lumiroad\r\n")
    write("C/GRAPH/VGAVESA.BGI", b"VGAVESA 640x480x256\r\n")
    # L/LC/LC.EXE and C/COMMAND.COM are kept by hand: a host script (on a drive of its own, read-only and
    # native, reached by the machine's PATH) and a DOS program assembled from demo/COMMAND.asm. The file
    # manager's directory stays on C:, where the hand-over changes to it.
    write("C/LC/.keep", b"")
    write("C/TEMPORY/.keep", b"")
    write("C/MAPS/DEMO.MAP", demo_map())
    write("C/LUMIROAD.INI", configuration())
    write("D/STERNE/STERNE.BAT", program("Sternenflug"))
    write("D/ZAHLEN/ZAHLEN.BAT", program("Zahlenküche"))
    write("D/HOELLE/HOELLE.BAT", program("Grüne Hölle"))
    write("D/TEXT/TEXTM.BAT", program("Textmeister"))
    for n in range(1, 21):
        write("D/MINI/SPIEL%02d.BAT" % n, program("Minispiel %02d" % n))
    # The launcher appends to its run log but never creates it.
    write("C/INSPECT.LOG", b"")


if __name__ == "__main__":
    main()
