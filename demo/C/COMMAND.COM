Lumiroad PC: der Befehlsinterpreter C:\COMMAND.COM
