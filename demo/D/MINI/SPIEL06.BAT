@ECHO OFF
ECHO Minispiel 06 (Demo-Programm)
ECHO Hier liefe das Programm.
