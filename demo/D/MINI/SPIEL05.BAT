@ECHO OFF
ECHO Minispiel 05 (Demo-Programm)
ECHO Hier liefe das Programm.
