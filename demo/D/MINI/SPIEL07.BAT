@ECHO OFF
ECHO Minispiel 07 (Demo-Programm)
ECHO Hier liefe das Programm.
