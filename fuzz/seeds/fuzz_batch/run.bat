@ECHO OFF
CLS
ECHO  Lumiroad startet ...
D:
CD \SPIELE
CALL START
C:
CD C:\
LUMIROAD.EXE -RUN.BATÿ
