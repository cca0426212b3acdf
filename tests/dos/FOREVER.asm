; Never ends: a DOS program that hangs.
        org 100h
forever:
        jmp forever
