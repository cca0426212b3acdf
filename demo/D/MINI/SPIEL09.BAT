@ECHO OFF
ECHO Minispiel 09 (Demo-Programm)
ECHO Hier liefe das Programm.
