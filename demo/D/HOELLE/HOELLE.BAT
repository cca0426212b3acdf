@ECHO OFF
ECHO GrÅne Hîlle (Demo-Programm)
ECHO Hier liefe das Programm.
