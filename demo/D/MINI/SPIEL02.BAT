@ECHO OFF
ECHO Minispiel 02 (Demo-Programm)
ECHO Hier liefe das Programm.
