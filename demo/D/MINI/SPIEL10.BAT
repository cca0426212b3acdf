@ECHO OFF
ECHO Minispiel 10 (Demo-Programm)
ECHO Hier liefe das Programm.
