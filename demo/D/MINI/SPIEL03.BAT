@ECHO OFF
ECHO Minispiel 03 (Demo-Programm)
ECHO Hier liefe das Programm.
