; A menu's chooser: waits up to about 5 seconds for a typed key and ends with the digit typed as its
; errorlevel (0 for any other key or none), after printing "WAHL" and the key.
        org 100h
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]        ; the BIOS tick count at the start
wait_key:
        mov ah, 01h             ; a key waiting?
        int 16h
        jnz got_key
        mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, 91              ; 5 s of 18.2 ticks
        jb wait_key
        mov al, '-'
        jmp show
got_key:
        xor ah, ah              ; take it
        int 16h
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
text    db "WAHL "
key     db "-", 13, 10, "$"
