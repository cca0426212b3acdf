@ECHO OFF
ECHO Sternenflug (Demo-Programm)
ECHO Hier liefe das Programm.
