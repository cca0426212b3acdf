@ECHO OFF
ECHO Minispiel 13 (Demo-Programm)
ECHO Hier liefe das Programm.
