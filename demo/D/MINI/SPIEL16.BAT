@ECHO OFF
ECHO Minispiel 16 (Demo-Programm)
ECHO Hier liefe das Programm.
