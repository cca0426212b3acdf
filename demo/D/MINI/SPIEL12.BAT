@ECHO OFF
ECHO Minispiel 12 (Demo-Programm)
ECHO Hier liefe das Programm.
