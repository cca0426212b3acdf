@ECHO OFF
ECHO Minispiel 04 (Demo-Programm)
ECHO Hier liefe das Programm.
