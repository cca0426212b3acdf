@ECHO OFF
ECHO Minispiel 18 (Demo-Programm)
ECHO Hier liefe das Programm.
