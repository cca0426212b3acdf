#!/usr/bin/env python3
"""Writes the map files of the built-in C: drive (demo/C/MAPS/*.MAP).

Every entry is invented for the demo: names, descriptions and paths belong to no real product or
magazine disc. The files are DOS text in code page 437 with CR LF line ends, in the map format:
title, separator, then per entry name, medium, kind, system, rating, check file, the description
header, up to 21 description lines, the batch header, the batch lines and a separator.

Run from anywhere: python3 demo/make_maps.py
"""

import os

SEPARATOR = "█▓▒░ ░▒▓" * 10
DESCRIPTION_HEADER = "----------Beschreibung----------"
BATCH_HEADER = "----------Batch----------"

# name, kind, system, rating, directory on the medium, program file, description lines
CATALOGUES = {
    "RPG": ("Rollenspiele", "Demo-CD Rollenspiele", "Rollenspiel", [
        ("Die Runen von Karvhold", "DOS 5.0", "****", "RUNEN", "RUNEN.EXE",
         ["Ein Zauberlehrling sucht die sieben", "verlorenen Runen seines Meisters.",
          "Rundenkämpfe, über 40 Zaubersprüche", "und eine Welt aus drei Inseln."]),
        ("Schattenpfad", "DOS 6.0", "***", "SCHATTEN", "PFAD.EXE",
         ["Eine Heldengruppe von bis zu vier", "Figuren zieht durch ein finsteres Tal."]),
        ("Das Amulett von Oskrin", "DOS 5.0", "*****", "OSKRIN", "OSKRIN.EXE",
         ["Klassisches Rollenspiel mit Karten-", "automatik und einem Tagebuch, das", "jeden Hinweis festhält."]),
    ]),
    "ADV": ("Adventures", "Demo-CD Adventures", "Adventure", [
        ("Kapitän Flunder", "DOS 5.0", "****", "FLUNDER", "FLUNDER.EXE",
         ["Ein tollpatschiger Kapitän sucht", "sein verschwundenes Schiff."]),
        ("Das Uhrwerk im Turm", "DOS 6.0", "***", "UHRWERK", "TURM.EXE",
         ["Rätsel um eine Uhr, die rückwärts", "läuft, sobald es dunkel wird."]),
    ]),
    "STR": ("Strategie", "Demo-CD Strategie", "Strategie", [
        ("Grenzland 2", "DOS 6.0", "****", "GRENZ2", "GRENZ.EXE",
         ["Rohstoffe sammeln, Städte bauen und", "die Nachbarn im Zaum halten."]),
        ("Flottenmanöver", "Windows 3.1", "***", "FLOTTE", "FLOTTE.EXE",
         ["Seeschlachten auf einem Raster aus", "Sechsecken, für zwei Spieler."]),
    ]),
    "ACT": ("Action", "Demo-CD Action", "Action", [
        ("Blechkäfer", "DOS 5.0", "***", "BLECH", "KAEFER.EXE",
         ["Ein Roboterkäfer räumt eine Fabrik", "von wild gewordenen Maschinen frei."]),
        ("Sternenpatrouille", "DOS 6.0", "****", "PATROL", "PATROL.EXE",
         ["Weltraumballerei mit zwölf Sektoren", "und einem Endgegner in jedem."]),
    ]),
    "GES": ("Geschicklichkeit", "Demo-CD Geschick", "Geschicklichkeit", [
        ("Murmelbahn", "DOS 5.0", "*****", "MURMEL", "MURMEL.EXE",
         ["Eine Murmel über schmale Stege ins", "Ziel rollen, ohne herunterzufallen."]),
    ]),
    "DEN": ("Denkspiele", "Demo-CD Denkspiele", "Denkspiel", [
        ("Zahlenturm", "DOS 3.3", "****", "ZTURM", "ZTURM.EXE",
         ["Zahlen so stapeln, dass jede Reihe", "dieselbe Summe ergibt."]),
        ("Spiegelkabinett", "DOS 5.0", "***", "SPIEGEL", "SPIEGEL.EXE",
         ["Lichtstrahlen mit Spiegeln auf", "farbige Kristalle lenken."]),
    ]),
    "SIM": ("Simulationen", "Demo-CD Simulationen", "Simulation", [
        ("Kleinbahn-Betrieb", "DOS 6.0", "****", "KBAHN", "KBAHN.EXE",
         ["Eine Nebenbahn mit Fahrplan, Weichen", "und Güterverkehr betreiben."]),
        ("Segelflug über Allmen", "DOS 6.0", "***", "SEGEL", "SEGEL.EXE",
         ["Thermik suchen und sicher landen."]),
    ]),
    "SPO": ("Sportspiele", "Demo-CD Sport", "Sport", [
        ("Bolzplatz Deluxe", "DOS 5.0", "***", "BOLZ", "BOLZ.EXE",
         ["Straßenfußball mit fünf gegen fünf."]),
        ("Eiskanal", "DOS 6.0", "****", "EISKANAL", "EIS.EXE",
         ["Bobrennen auf acht Bahnen."]),
    ]),
    "JNR": ("Jump'n'Run", "Demo-CD Jump'n'Run", "Jump'n'Run", [
        ("Hopsi der Frosch", "DOS 5.0", "****", "HOPSI", "HOPSI.EXE",
         ["Ein Frosch hüpft über Seerosen und", "sammelt goldene Fliegen."]),
    ]),
    "CAR": ("Kartenspiele", "Demo-CD Karten", "Kartenspiel", [
        ("Vier Buben", "DOS 3.3", "***", "BUBEN", "BUBEN.EXE",
         ["Ein Stichspiel für einen Spieler und", "drei Rechnergegner."]),
        ("Solitär am Kamin", "Windows 3.1", "****", "KAMIN", "KAMIN.EXE",
         ["Sieben Patiencen mit Rückgängig-", "Funktion."]),
    ]),
    "TOO": ("Tools", "Demo-CD Tools", "Tool", [
        ("Plattenputzer", "DOS 5.0", "****", "PUTZER", "PUTZ.EXE",
         ["Findet doppelte und leere Dateien", "und räumt auf Wunsch auf."]),
        ("Menüwerk", "DOS 5.0", "***", "MENUWERK", "MENU.EXE",
         ["Baut Startmenüs für die Festplatte."]),
    ]),
    "UTI": ("Utilities", "Demo-CD Utilities", "Utility", [
        ("Zeichensatz-Lupe", "DOS 3.3", "***", "LUPE", "LUPE.COM",
         ["Zeigt alle 256 Zeichen der Codeseite", "mit ihren Nummern."]),
        ("Packesel", "DOS 5.0", "****", "PACKESEL", "PACKESEL.EXE",
         ["Packt Verzeichnisse in ein Archiv", "und wieder aus."]),
    ]),
    "TS_ACT": ("Topshots Action", "Topshots Demo-CD", "Action", [
        ("Raketenkurier", "DOS 6.0", "***", "KURIER", "KURIER.EXE",
         ["Pakete durch ein Asteroidenfeld", "liefern, gegen die Uhr."]),
        ("Burgwache", "DOS 5.0", "****", "BURG", "BURG.EXE",
         ["Die Mauern gegen Katapulte halten."]),
    ]),
    "PCPL9607": ("PC Player plus 07/96", "PC Player plus 07/96", "Demo", [
        ("Wüstenrallye 96", "DOS 6.0", "****", "RALLYE", "RALLYE.EXE",
         ["Spielbare Demo mit zwei Etappen", "durch Dünen und Geröll."]),
        ("Turmbau", "DOS 5.0", "***", "TURMBAU", "TURMBAU.EXE",
         ["Knobelspiel: Steine so setzen, dass", "der Turm nicht umfällt."]),
        ("Notizblock 2.1", "Windows 3.1", "**", "NOTIZ", "NOTIZ.EXE",
         ["Kleiner Zettelkasten für Windows."]),
    ]),
    "GAMESTAR": ("GameStar Demo-CD", "GameStar Demo-CD", "Demo", [
        ("Nebelfront", "DOS 6.0", "****", "NEBEL", "NEBEL.EXE",
         ["Taktik im Nebel: nur was die eigenen", "Späher sehen, ist auf der Karte."]),
        ("Pinguin-Party", "DOS 5.0", "***", "PINGUIN", "PINGUIN.EXE",
         ["Partyspiel für bis zu vier Spieler."]),
    ]),
    "PC-GAMES": ("PC-Games Demo-CD", "PC-Games Demo-CD", "Demo", [
        ("Tiefseestation", "DOS 6.0", "****", "TIEFSEE", "TIEFSEE.EXE",
         ["Eine Forschungsstation am Meeres-", "grund versorgen und ausbauen."]),
    ]),
    "BRENVIKC": ("Brenvik.c CD-ROMs", "Brenvik.c CD 1", "Sammlung", [
        ("Pixelgarten", "DOS 5.0", "***", "PIXEL", "PIXEL.EXE",
         ["Malprogramm mit 256 Farben."]),
        ("Reaktionstest", "DOS 3.3", "**", "REAKT", "REAKT.COM",
         ["Wie schnell drückt man die Taste?"]),
    ]),
}


# Programs that the demo CD on D: really holds, one at the top of some categories, so that an entry
# chosen from these menus can be started.
ON_DEMO_CD = {
    "ACT": ("Sternenflug", "MS-DOS 5.0", "****", "STERNE", "STERNE.BAT",
            ["Ein kleines Weltraumspiel von der", "Demo-CD in Laufwerk D:."]),
    "DEN": ("Zahlenküche", "MS-DOS 5.0", "***", "ZAHLEN", "ZAHLEN.BAT",
            ["Rechenrätsel von der Demo-CD in", "Laufwerk D:."]),
    "ADV": ("Grüne Hölle", "MS-DOS 5.0", "****", "HOELLE", "HOELLE.BAT",
            ["Ein Textabenteuer von der Demo-CD", "in Laufwerk D:."]),
    "TOO": ("Textmeister", "MS-DOS 5.0", "***", "TEXT", "TEXTM.BAT",
            ["Ein kleiner Texteditor von der", "Demo-CD in Laufwerk D:."]),
}


def entry_lines(medium, kind, entry, base="\\DEMO"):
    name, system, rating, directory, program, description = entry
    path = base + "\\" + directory
    lines = [name, medium, kind, system, rating, "D:" + path + "\\" + program, DESCRIPTION_HEADER]
    lines += description
    lines += [BATCH_HEADER, "D:", "CD " + path, "CALL " + program, SEPARATOR]
    return lines


def map_text(name, title, medium, kind, entries):
    lines = [title, SEPARATOR]
    if name in ON_DEMO_CD:
        lines += entry_lines("Lumiroad Demo-CD", kind, ON_DEMO_CD[name], base="")
    for entry in entries:
        lines += entry_lines(medium, kind, entry)
    return "".join(line + "\r\n" for line in lines)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "C", "MAPS")
    os.makedirs(out, exist_ok=True)
    for name, (title, medium, kind, entries) in sorted(CATALOGUES.items()):
        for entry in entries:
            assert len(entry[0]) <= 36 and all(len(d) <= 39 for d in entry[5]), entry
        with open(os.path.join(out, name + ".MAP"), "wb") as f:
            f.write(map_text(name, title, medium, kind, entries).encode("cp437"))


if __name__ == "__main__":
    main()
