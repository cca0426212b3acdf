@ECHO OFF
ECHO Minispiel 01 (Demo-Programm)
ECHO Hier liefe das Programm.
