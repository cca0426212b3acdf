; Stays resident with a handler for INT 66h whose first bytes are the signature "LRTSR".
        org 100h
        jmp install
handler:
        jmp short .iret
        db "LRTSR"
.iret:  iret
install:
        mov dx, handler
        mov ax, 2566h           ; set the vector of INT 66h to DS:DX
        int 21h
        mov dx, msg
        mov ah, 09h
        int 21h
        mov dx, (install - $$ + 100h + 15) / 16   ; paragraphs to keep: the PSP and the handler
        mov ax, 3100h
        int 21h
msg     db "TSR GELADEN", 13, 10, "$"
