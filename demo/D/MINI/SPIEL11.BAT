@ECHO OFF
ECHO Minispiel 11 (Demo-Programm)
ECHO Hier liefe das Programm.
