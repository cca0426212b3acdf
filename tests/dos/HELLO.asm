; Prints one line through DOS and ends with errorlevel 0.
        org 100h
        mov dx, text
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
text    db "HALLO AUS DOS", 13, 10, "$"
