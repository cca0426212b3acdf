; Puts the characters of its command tail (after the first blank) into the BIOS keyboard buffer, as keys
; typed ahead (INT 16h AH=05h), for the programs that read keys after it.
        org 100h
        mov si, 82h
        xor dx, dx
        mov dl, [80h]           ; the tail's length, its first blank included
        cmp dx, 1
        jbe done
        dec dx
next:   lodsb
        mov cl, al              ; the character, no scan code
        xor ch, ch
        mov ah, 05h
        int 16h
        dec dx
        jnz next
done:   mov ax, 4C00h
        int 21h
