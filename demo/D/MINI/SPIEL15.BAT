@ECHO OFF
ECHO Minispiel 15 (Demo-Programm)
ECHO Hier liefe das Programm.
