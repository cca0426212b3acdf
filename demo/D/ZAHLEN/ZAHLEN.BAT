@ECHO OFF
ECHO ZahlenkÅche (Demo-Programm)
ECHO Hier liefe das Programm.
