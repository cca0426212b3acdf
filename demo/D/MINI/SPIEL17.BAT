@ECHO OFF
ECHO Minispiel 17 (Demo-Programm)
ECHO Hier liefe das Programm.
