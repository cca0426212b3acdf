@ECHO OFF
ECHO Minispiel 19 (Demo-Programm)
ECHO Hier liefe das Programm.
