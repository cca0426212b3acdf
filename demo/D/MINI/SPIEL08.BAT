@ECHO OFF
ECHO Minispiel 08 (Demo-Programm)
ECHO Hier liefe das Programm.
