@ECHO OFF
ECHO Minispiel 14 (Demo-Programm)
ECHO Hier liefe das Programm.
