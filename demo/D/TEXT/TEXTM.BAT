@ECHO OFF
ECHO Textmeister (Demo-Programm)
ECHO Hier liefe das Programm.
