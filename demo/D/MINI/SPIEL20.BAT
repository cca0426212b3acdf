@ECHO OFF
ECHO Minispiel 20 (Demo-Programm)
ECHO Hier liefe das Programm.
