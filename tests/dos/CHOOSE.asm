; A menu's chooser: waits up to about 5 seconds for a typed key and ends with the digit typed as its
; errorlevel (0 for any other key or none), after printing "WAHL" and the key.
        org 100h
        mov cx, 91              ; 5 s of 18.2 ticks
        call key_wait
        jnc show
        mov al, '-'
show:   mov [key], al
        mov dx, text
        mov ah, 09h
        int 21h
        mov al, [key]
        sub al, '0'
        cmp al, 9
        jbe done
        xor al, al
done:   mov ah, 4Ch
        int 21h

%include "key_wait.inc"

text    db "WAHL "
key     db "-", 13, 10, "$"
