; Tells whether the handler of TSR.COM is resident: INT 66h points at its signature.
        org 100h
        mov ax, 3566h           ; ES:BX = the vector of INT 66h
        int 21h
        mov di, bx
        add di, 2
        mov si, signature
        mov cx, 5
        repe cmpsb
        mov dx, found
        je .say
        mov dx, missing
.say:   mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
signature db "LRTSR"
found   db "TSR GEFUNDEN", 13, 10, "$"
missing db "TSR FEHLT", 13, 10, "$"
